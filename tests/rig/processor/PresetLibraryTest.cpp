/*
 * Tests the preset library against a real temporary folder. It checks which files are listed as
 * presets and how a typed name becomes a file that stays inside the user or factory folder. It
 * also covers how factory overrides are pruned and how stepTarget picks the next entry of a list.
 * The fixture's folder does not exist until a test writes into it, and its root is deleted when
 * the fixture is destroyed.
 */
#include "rig/processor/PresetLibrary.h"

#include <gtest/gtest.h>

namespace
{
class PresetFolder : public ::testing::Test
{
protected:
    ~PresetFolder() override { root.deleteRecursively(); }

    // Creates directory if needed and writes a minimal parameters document into the named file,
    // expecting both steps to succeed.
    juce::File write (const juce::File& directory, const juce::String& fileName)
    {
        EXPECT_TRUE (directory.createDirectory());
        const auto file = directory.getChildFile (fileName);
        EXPECT_TRUE (file.replaceWithText ("<PARAMETERS/>"));
        return file;
    }

    // getNonexistentChildFile gives each fixture a root of its own, so tests never see each
    // other's files.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zantho-presets", {});
    juce::File folder = root.getChildFile ("Presets");
    PresetLibrary library { folder };
};
} // namespace

TEST_F (PresetFolder, ListsPresetFilesByNameIgnoringCase)
{
    EXPECT_TRUE (library.getUserPresetNames().isEmpty()) << "no folder yet";

    // Only the .grunto extension counts, so gamma.GRUNTO.txt is skipped. A name with inner dots
    // loses just its last extension, and a file named only .grunto keeps its whole name. The list
    // is sorted without regard to case.
    for (auto* name : { "beta.grunto", "Alpha.grunto", "gamma.GRUNTO.txt", "two.dots.grunto", ".grunto" })
        write (folder, name);
    // Files in subfolders, and a directory whose name ends in .grunto, are not listed.
    write (folder.getChildFile ("sub"), "nested.grunto");
    ASSERT_TRUE (folder.getChildFile ("folder.grunto").createDirectory());

    EXPECT_EQ (library.getUserPresetNames(), juce::StringArray ({ ".grunto", "Alpha", "beta", "two.dots" }));
}

TEST_F (PresetFolder, EveryNameStaysInsideTheFolder)
{
    struct Case
    {
        const char* name;
        const char* expectedFileName; // empty: no legal form
    };
    // Path separators and the characters <>:*? are dropped and both ends are trimmed. That turns
    // "../x" into "..x" and ".." into "..." before the extension. A name with nothing left maps to
    // an empty juce::File.
    const Case cases[] = {
        { "Clean Lead", "Clean Lead.grunto" },
        { "  padded  ", "padded.grunto" },
        { "../x", "..x.grunto" },
        { "..", "...grunto" },
        { "/etc/passwd", "etcpasswd.grunto" },
        { "~victim", "~victim.grunto" },
        { "a<b>c:d?", "abcd.grunto" },
        { "\\/:*?", "" },
        { "   ", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& file : { library.getUserPresetFile (c.name), library.getFactoryOverrideFile (c.name) })
        {
            if (juce::String (c.expectedFileName).isEmpty())
            {
                EXPECT_EQ (file, juce::File());
                continue;
            }
            EXPECT_EQ (file.getFileName(), c.expectedFileName);
            EXPECT_TRUE (file.getParentDirectory() == folder || file.getParentDirectory() == library.getFactoryFolder());
        }
    }
}

TEST_F (PresetFolder, PrunesOverridesOfNoFactoryPreset)
{
    const auto factory = library.getFactoryFolder();
    const auto kept = write (factory, "Default.grunto");
    const auto stale = write (factory, "Gone.grunto");
    const auto other = write (factory, "notes.txt");

    // The table name is trimmed before the lookup, so " Default " keeps Default.grunto. Files with
    // other extensions are left alone.
    library.pruneFactoryOverrides ({ " Default " });
    EXPECT_TRUE (kept.existsAsFile()) << "looked up and pruned by the same trimmed name";
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (other.existsAsFile());

    library.pruneFactoryOverrides ({});
    EXPECT_TRUE (kept.existsAsFile()) << "an empty table deletes nothing";
}

TEST (PresetStepping, MovesCyclicallyFromTheFirstMatch)
{
    const juce::StringArray entries { "Default", "Default", "Lead", "default" };
    struct Case
    {
        const char* current;
        int direction;
        int expected;
    };
    // stepTarget finds the first exact, case-sensitive match and moves one entry from it, wrapping
    // at both ends. Default matches index 0, so forward gives 1 and back gives 3, while default
    // matches index 3 and forward wraps to 0. With no match, forward gives the first entry and
    // back gives the last.
    const Case cases[] = {
        { "Default", 1, 1 },  { "Default", -1, 3 }, { "Lead", 1, 3 },  { "default", 1, 0 },
        { "", 1, 0 },         { "", -1, 3 },        { "None", 1, 0 },  { "None", -1, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " " + juce::String (c.direction));
        EXPECT_EQ (PresetLibrary::stepTarget (entries, c.current, c.direction), c.expected);
    }
    // A single entry steps to itself, and an empty list gives -1.
    EXPECT_EQ (PresetLibrary::stepTarget ({ "Default" }, "Default", 1), 0);
    EXPECT_EQ (PresetLibrary::stepTarget ({}, "Default", 1), -1);
}
