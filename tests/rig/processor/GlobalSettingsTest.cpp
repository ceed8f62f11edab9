/*
 * Checks how ZanthoRigAudioProcessor keeps settings shared by all its instances in one XML file:
 * window bounds, last-used folders and the controller-to-parameter map. Each test either writes
 * that file by hand before constructing a processor, whose constructor reads it, or lets a
 * processor go out of scope and reads back what it saved. The save on destruction keeps only
 * folders that exist and windows with a width. Loading drops relative folders and stray controller
 * entries.
 */
#include "RigTestSupport.h"

namespace
{
class GlobalSettings : public rigtest::RigFixture
{
protected:
    // Both helpers below go through this one path, so what a test writes is what the constructor
    // reads.
    juce::File settingsFile() const { return ZanthoRigAudioProcessor::getGlobalSettingsFile(); }

    void writeSettings (const juce::String& xml) const
    {
        // The parent folder is created first so the write also succeeds on a settings root that is
        // still empty.
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (xml));
    }

    // Returns null when the file is missing or is not XML, so callers check it before use.
    std::unique_ptr<juce::XmlElement> savedSettings() const { return juce::XmlDocument::parse (settingsFile()); }

    // Not created here; tests that need the folder to exist create it themselves.
    juce::File folder = settingsRoot.getChildFile ("chosen folder");
};
} // namespace

TEST_F (GlobalSettings, KeepsTheWindowAndFoldersThatExist)
{
    // The IR and preset folders must exist to be saved, while the skin path below is never
    // created.
    ASSERT_TRUE (folder.createDirectory());
    {
        ZanthoRigAudioProcessor processor;
        processor.windowBounds = { 40, 50, 1340, 900 };
        processor.lastIrFolder = folder.getFullPathName();
        processor.lastSkinFolder = settingsRoot.getChildFile ("deleted since").getFullPathName();
        processor.lastPresetFolder = folder.getFullPathName();
    }

    // Read after the processor's scope has ended, so the file holds what its destruction saved.
    const auto saved = savedSettings();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("winx"), 40);
    EXPECT_EQ (saved->getIntAttribute ("winh"), 900);
    EXPECT_EQ (saved->getStringAttribute ("lastdir_ir"), folder.getFullPathName());
    EXPECT_FALSE (saved->hasAttribute ("lastdir_skin")) << "a folder that no longer exists is left out";

    // A second processor reads the same file: the bounds and existing folders come back, and the
    // dropped skin folder reads as empty.
    ZanthoRigAudioProcessor reopened;
    EXPECT_EQ (reopened.windowBounds, juce::Rectangle<int> (40, 50, 1340, 900));
    EXPECT_EQ (reopened.lastIrFolder, folder.getFullPathName());
    EXPECT_EQ (reopened.lastPresetFolder, folder.getFullPathName());
    EXPECT_TRUE (reopened.lastSkinFolder.isEmpty());
}

TEST_F (GlobalSettings, ReadsTheWindowOnlyWithItsWidth)
{
    struct Case
    {
        const char* name;
        const char* xml;
        juce::Rectangle<int> expected;
    };
    // A width is what makes bounds count: without winw x, y and h are ignored, and with winw alone
    // every other part reads as 0.
    const Case cases[] = {
        { "complete", "<ZanthoGruntoGlobal winx=\"5\" winy=\"6\" winw=\"700\" winh=\"800\"/>", { 5, 6, 700, 800 } },
        { "no width", "<ZanthoGruntoGlobal winx=\"5\" winy=\"6\" winh=\"800\"/>", {} },
        { "missing parts read as 0", "<ZanthoGruntoGlobal winw=\"700\"/>", { 0, 0, 700, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeSettings (c.xml);
        ZanthoRigAudioProcessor processor;
        EXPECT_EQ (processor.windowBounds, c.expected);
        // Cleared before destruction, so the save this processor makes leaves no window for the
        // next case to find.
        processor.windowBounds = {};
    }

    // An empty element gives a processor a width of 0, and its save then writes no window at all.
    writeSettings ("<ZanthoGruntoGlobal/>");
    {
        ZanthoRigAudioProcessor processor;
    }
    EXPECT_FALSE (savedSettings()->hasAttribute ("winx")) << "a window of width 0 is not written";
}

TEST_F (GlobalSettings, StoresFoldersOnlyAsAbsolutePaths)
{
    writeSettings ("<ZanthoGruntoGlobal lastdir_ir=\"relative/folder\" lastdir_skin=\"" + folder.getFullPathName()
                   + "\" lastdir_preset=\"/gone/away\"/>");
    // Loading checks only that a path is absolute, so the missing "/gone/away" survives here,
    // unlike the first test where saving drops a folder that doesn't exist.
    ZanthoRigAudioProcessor processor;
    EXPECT_TRUE (processor.lastIrFolder.isEmpty()) << "a relative path would depend on the working folder";
    EXPECT_EQ (processor.lastSkinFolder, folder.getFullPathName()) << "kept whether or not it exists";
    EXPECT_EQ (processor.lastPresetFolder, "/gone/away");
}

TEST_F (GlobalSettings, RestoresTheControllerMapAndSavesItInParameterOrder)
{
    // The entries cover a shared number 7, a plain mapping, an unknown identifier, the number 128
    // and an entry without n; of these, only the first three end up mapped.
    writeSettings ("<ZanthoGruntoGlobal>"
                   "<cc param=\"main_out\" n=\"7\"/>"
                   "<cc param=\"main_in\" n=\"7\"/>"
                   "<cc param=\"engine\" n=\"20\"/>"
                   "<cc param=\"no_such_parameter\" n=\"21\"/>"
                   "<cc param=\"scope_on\" n=\"128\"/>"
                   "<cc param=\"lvl_raw\"/>"
                   "</ZanthoGruntoGlobal>");

    ZanthoRigAudioProcessor processor;
    const auto mainIn = processor.findParameterIndex ("main_in");
    const auto mainOut = processor.findParameterIndex ("main_out");
    const auto engine = processor.findParameterIndex ("engine");
    // Both indices must be found before they are used to index the map vectors.
    ASSERT_GE (std::min (mainIn, mainOut), 0);

    EXPECT_EQ (processor.parameterToCc[(size_t) mainIn], 7);
    EXPECT_EQ (processor.parameterToCc[(size_t) mainOut], 7) << "both keep the number";
    // Of the two parameters on 7, the reverse table keeps only the higher index.
    EXPECT_EQ (processor.ccToParameter[7].load(), std::max (mainIn, mainOut)) << "the higher index drives the controller";
    EXPECT_EQ (processor.ccToParameter[20].load(), engine);
    EXPECT_EQ (processor.parameterToCc[(size_t) processor.findParameterIndex ("scope_on")], -1);
    EXPECT_EQ (processor.parameterToCc[(size_t) processor.findParameterIndex ("lvl_raw")], -1);
    // -1 marks an unmapped parameter; main_in, main_out and engine are the only three left.
    EXPECT_EQ (std::count_if (processor.parameterToCc.begin(), processor.parameterToCc.end(), [] (int n) { return n >= 0; }), 3);

    // Saved explicitly so the file reflects this processor's map while it is still alive.
    processor.saveGlobalSettings();
    const auto saved = savedSettings();
    std::vector<int> savedOrder;
    for (auto* child : saved->getChildWithTagNameIterator ("cc"))
        savedOrder.push_back (processor.findParameterIndex (child->getStringAttribute ("param")));
    EXPECT_EQ (savedOrder.size(), 3u);
    EXPECT_TRUE (std::is_sorted (savedOrder.begin(), savedOrder.end())) << "written in parameter index order";
}

TEST_F (GlobalSettings, FindsParametersByExactIdentifier)
{
    ZanthoRigAudioProcessor processor;
    // The match is exact: a different case or an empty identifier finds nothing.
    EXPECT_EQ (processor.findParameterIndex ("main_in"), processor.parameters.getParameter ("main_in")->getParameterIndex());
    EXPECT_EQ (processor.findParameterIndex ("MAIN_IN"), -1);
    EXPECT_EQ (processor.findParameterIndex (""), -1);
}
