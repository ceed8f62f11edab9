/*
 * Tests the editor's skin menu and impulse response menus: listing .wsz files from the skins
 * folder, building and answering the skin and cab menus, choosing files, and the folders the
 * choosers start in. Skins and WAV files are written on the fly into the test home, and the shared
 * SkinManager shows through getAtlas whether a skin is worn. Each test builds a menu with the
 * editor's build function, then feeds a chosen id or file back through the matching handle or
 * choose function and checks the processor's remembered folders.
 */
#include "EditorMenuFixture.h"

#include "ui/lookandfeel/SkinFiles.h"

using namespace menutest;

namespace
{
class SkinAndIrMenus : public EditorMenus
{
protected:
    static juce::File skinsFolder() { return zanthoskin::SkinManager::getSkinsFolder(); }

    static juce::File writeSkin (const juce::File& file)
    {
        // Creates the parent first so the archive can be written into a folder that may not exist
        // yet.
        file.getParentDirectory().createDirectory();
        skintest::writeArchive (file, { { "pledit.txt", skintest::textBlock ("Normal=#00ff00\nNormalBG=#000080") } });
        return file;
    }

    /** A short decaying stereo impulse response. */
    static juce::File writeImpulseResponse (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> response (2, 64);
        // Both channels decay as 0.8 to the power i: 1 at sample 0, about 0.107 at sample 10, and
        // under 0.000001 by sample 63.
        for (int i = 0; i < response.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                response.setSample (channel, i, std::pow (0.8f, (float) i));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        EXPECT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
        return file;
    }

    static std::shared_ptr<zanthoskin::SkinManager> manager() { return zanthoskin::SkinManager::getInstance(); }
};
} // namespace

TEST_F (SkinAndIrMenus, TheSkinMenuOffersTheWszFilesOfTheSkinsFolder)
{
    openEditor();
    const juce::String none = "None (default Zantho skin)";
    EXPECT_EQ (texts (editor->buildSkinMenu (editor->listSkinFiles())),
               (juce::StringArray { "Load .wsz skin...", none }))
        << "a missing folder gives only the fixed items";
    skinsFolder().createDirectory();
    skinsFolder().getChildFile ("notes.txt").replaceWithText ("not a skin");
    // Only .wsz files are listed, so a text file in the folder adds nothing.
    EXPECT_EQ (editor->listSkinFiles().size(), 0);
    EXPECT_FALSE (lineWithText (editor->buildSkinMenu ({}), none)->isEnabled) << "no skin is worn";

    writeSkin (skinsFolder().getChildFile ("Lime.wsz"));
    writeSkin (skinsFolder().getChildFile ("Dusk.v2.wsz"));
    const auto skins = editor->listSkinFiles();
    ASSERT_EQ (skins.size(), 2);
    const auto all = lines (editor->buildSkinMenu (skins));
    // Two fixed items, a separator at index 2, then the skins from index 3 with ids 100 and 101 in
    // the order listSkinFiles returns them.
    ASSERT_EQ (all.size(), 5u);
    EXPECT_TRUE (all[2].isSeparator);
    juce::StringArray listed;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (all[(size_t) i + 3].itemID, 100 + i);
        EXPECT_EQ (all[(size_t) i + 3].text, skins[i].getFileNameWithoutExtension());
        listed.add (all[(size_t) i + 3].text);
    }
    // The menu text drops only the last extension, so Dusk.v2.wsz appears as Dusk.v2.
    EXPECT_TRUE (listed.contains ("Dusk.v2"));
}

TEST_F (SkinAndIrMenus, AListedSkinIsWornWithoutMovingTheLastFolderAndNoneTakesItOff)
{
    openEditor();
    const auto skin = writeSkin (skinsFolder().getChildFile ("Lime.wsz"));
    processor->lastSkinFolder = "/somewhere/else";

    // Id 100 is the first entry of the list passed in; wearing a listed skin leaves lastSkinFolder
    // alone.
    editor->handleSkinMenuResult (100, { skin });
    EXPECT_NE (manager()->getAtlas(), nullptr);
    EXPECT_EQ (processor->lastSkinFolder, "/somewhere/else");
    EXPECT_TRUE (lineWithText (editor->buildSkinMenu ({}), "None (default Zantho skin)")->isEnabled);

    // 101 is one past this one-entry list and 0 is a dismissed menu; neither changes the worn
    // skin.
    editor->handleSkinMenuResult (101, { skin });
    editor->handleSkinMenuResult (0, { skin });
    EXPECT_NE (manager()->getAtlas(), nullptr) << "ids outside the list change nothing";

    // Id 2 is the None item: it takes the skin off and removes the saved skinPath setting.
    editor->handleSkinMenuResult (2, { skin });
    EXPECT_EQ (manager()->getAtlas(), nullptr);
    EXPECT_FALSE (manager()->settings.getUserSettings()->containsKey ("skinPath"));
}

TEST_F (SkinAndIrMenus, AChosenSkinFileIsWornAndItsFolderRemembered)
{
    openEditor();
    EXPECT_EQ (editor->skinChooserFolder(), skinsFolder());
    const auto skin = writeSkin (home.folder.getChildFile ("mine").getChildFile ("Lime.wsz"));

    // A missing file, an empty File and a folder are each rejected without wearing anything or
    // moving the last folder.
    editor->chooseSkinFile (skin.getSiblingFile ("Gone.wsz"));
    editor->chooseSkinFile ({});
    editor->chooseSkinFile (skin.getParentDirectory());
    EXPECT_EQ (manager()->getAtlas(), nullptr);
    EXPECT_TRUE (processor->lastSkinFolder.isEmpty()) << "a cancelled or missing choice changes nothing";

    editor->chooseSkinFile (skin);
    EXPECT_NE (manager()->getAtlas(), nullptr);
    EXPECT_EQ (processor->lastSkinFolder, skin.getParentDirectory().getFullPathName());
    EXPECT_EQ (editor->skinChooserFolder(), skin.getParentDirectory());
    EXPECT_EQ (manager()->settings.getUserSettings()->getValue ("skinPath"), skin.getFullPathName());
}

TEST_F (SkinAndIrMenus, TheCabMenuClearsOnlyAnAmpThatHoldsAResponse)
{
    openEditor();
    const auto response = writeImpulseResponse (home.folder.getChildFile ("irs").getChildFile ("cab.wav"));
    for (const auto ampB : { false, true })
    {
        SCOPED_TRACE (ampB ? "amp B" : "amp A");
        // Each pass loads into one cabinet and checks the other stays empty, so one amp's menu
        // never acts on the other amp's cabinet.
        auto& cabinet = ampB ? processor->cabB : processor->cabA;
        auto& other = ampB ? processor->cabA : processor->cabB;
        const auto menu = editor->buildCabMenu (ampB);
        EXPECT_EQ (texts (menu), (juce::StringArray { ampB ? "Load Amp B cab IR..." : "Load Amp A cab IR...", "Clear" }));
        EXPECT_FALSE (lineWithText (menu, "Clear")->isEnabled);

        editor->loadIrFile (cabinet, response);
        EXPECT_TRUE (cabinet.hasResponse());
        EXPECT_FALSE (other.hasResponse());
        EXPECT_TRUE (lineWithText (editor->buildCabMenu (ampB), "Clear")->isEnabled);

        // Result 2 is the Clear item; clearing drops both the response and the stored path.
        editor->handleCabMenuResult (2, ampB);
        EXPECT_FALSE (cabinet.hasResponse());
        EXPECT_TRUE (cabinet.getPath().isEmpty());
    }
}

TEST_F (SkinAndIrMenus, ImpulseResponseChoosersStartAtTheLoadedFileOrTheLastFolder)
{
    openEditor();
    EXPECT_EQ (editor->irChooserFolder (processor->springIr), juce::File()) << "the chooser's own default";

    const auto reverb = writeImpulseResponse (home.folder.getChildFile ("reverbs").getChildFile ("plate.wav"));
    const auto cab = writeImpulseResponse (home.folder.getChildFile ("cabs").getChildFile ("4x12.wav"));
    editor->loadIrFile (processor->springIr, reverb);
    EXPECT_EQ (processor->springIr.getPath(), reverb.getFullPathName());
    EXPECT_EQ (processor->lastIrFolder, reverb.getParentDirectory().getFullPathName());

    editor->loadIrFile (processor->cabA, cab);
    // A loaded file's folder wins over lastIrFolder, which by now points at the cabs folder; cabB
    // has no file and so uses lastIrFolder.
    EXPECT_EQ (editor->irChooserFolder (processor->springIr), reverb.getParentDirectory()) << "the loaded file's folder";
    EXPECT_EQ (editor->irChooserFolder (processor->cabB), cab.getParentDirectory()) << "the last folder picked";

    editor->loadIrFile (processor->springIr, reverb.getSiblingFile ("missing.wav"));
    EXPECT_EQ (processor->springIr.getPath(), reverb.getFullPathName()) << "a missing file changes nothing";
    EXPECT_EQ (processor->lastIrFolder, cab.getParentDirectory().getFullPathName());

    // Once the remembered folder is deleted, the chooser falls back to an empty File again.
    cab.getParentDirectory().deleteRecursively();
    EXPECT_EQ (editor->irChooserFolder (processor->cabB), juce::File());
}
