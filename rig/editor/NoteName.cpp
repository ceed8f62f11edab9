/*
 * Maps a MIDI note to its pitch-class name. The note is wrapped into 0..11 so that -1 gives B,
 * then the sharp or flat table is indexed.
 */
#include "rig/editor/NoteName.h"

juce::String noteName (int note, bool flats)
{
    static const char* const sharpNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const char* const flatNames[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    const auto index = ((note % 12) + 12) % 12;
    return flats ? flatNames[index] : sharpNames[index];
}
