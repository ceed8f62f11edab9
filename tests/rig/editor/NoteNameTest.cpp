/*
 * Checks noteName's spelling of MIDI note numbers with sharps or flats, including how negative
 * numbers wrap: -1 and -13 both land on B, and -11 on Db.
 */
#include "rig/editor/NoteName.h"

#include <gtest/gtest.h>

TEST (NoteName, SpellsNotesWithSharpsOrFlatsAndWrapsNegativeNotes)
{
    struct Case
    {
        int note;
        bool flats;
        const char* name;
    };
    const Case cases[] = {
        { 60, false, "C" },  { 61, false, "C#" }, { 61, true, "Db" }, { 69, false, "A" }, { 70, true, "Bb" },
        { 71, true, "B" },   { 0, true, "C" },    { -1, false, "B" }, { -11, true, "Db" }, { -13, false, "B" },
        { 127, false, "G" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        EXPECT_EQ (noteName (c.note, c.flats), c.name);
    }
}
