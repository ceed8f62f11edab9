/*
 * Tests the rig editor's amp panels. It covers which controls each voice shows, the model-file
 * button with its menu and chooser, and the name line's status text, colour and sample-rate
 * warning. It also covers the arrows that step through the .nam files in a folder, and the fixed
 * layout of the controls. The fixture sets the processor to 48000 Hz with 512-sample blocks and
 * drives buttons by calling onClick directly. Model loading finishes asynchronously, so checks on
 * names and paths poll with eventually. loadAndHandOver takes a stage through its hand-over until
 * the model is installed.
 */
#include "RigEditorPanelSupport.h"

#include <algorithm>
#include <optional>

namespace
{
using Rect = juce::Rectangle<int>;
using paneltest::eventually;
using paneltest::RigEditorPanels;
using paneltest::writeModel;

// Areas and a point on the canvas where buttonIn and labelAt look for controls. The rows hold each
// amp's voice and Color model controls; the point lies on amp A's model name label.
const Rect ampAVoiceRow { 14, 470, 651, 30 };
const Rect ampAColorRow { 14, 590, 651, 28 };
const Rect ampBVoiceRow { 675, 470, 651, 30 };
const juce::Point<int> ampANameLine { 150, 574 };

// Texts of the buttons that step to the previous and next file; press finds the button in a row by
// this text.
const juce::String previous = juce::CharPointer_UTF8 ("\xe2\x97\x80");
const juce::String next = juce::CharPointer_UTF8 ("\xe2\x96\xb6");

// Depth-first search that checks each child before descending into it and returns the first
// component of Type, or nullptr when there is none. It is used to reach the file browser inside a
// chooser dialog.
template <typename Type>
Type* findDescendant (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child))
            return typed;
        if (auto* found = findDescendant<Type> (*child))
            return found;
    }
    return nullptr;
}

class AmpPanels : public RigEditorPanels
{
protected:
    // Fixes a known device rate for the rate warning. ANameWarnsOfAModelMadeForAnotherRate changes
    // it per case.
    AmpPanels() { processor.setRateAndBufferSizeDetails (48000.0, 512); }

    juce::String ampAName()
    {
        // Brings the editor's amp state up to date first, so the label read next reflects the
        // processor as it is now.
        editor->refreshAmpEnables();
        return labelAt (ampANameLine).getText();
    }

    /** Loads the file into the stage and lets the audio side take the model in. */
    void loadAndHandOver (NamStage& stage, const juce::File& file)
    {
        stage.setModelFile (file.getFullPathName());
        // The stage first has to finish reading the file and offer the model for hand-over.
        ASSERT_TRUE (eventually ([&stage] { return stage.isHandOverWaiting(); }));
        // The hand-over waits while the model it replaced is still being freed.
        ASSERT_TRUE (eventually ([&stage] {
            // Each poll retries the hand-over until nothing is waiting any more.
            stage.handOverPendingModel();
            return ! stage.isHandOverWaiting();
        }));
        ASSERT_TRUE (stage.hasModel());
    }

    void press (const juce::String& arrow, Rect row) { buttonIn (arrow, row).onClick(); }

    // Only the file name is compared, so expectations need not include the temporary folder's
    // path.
    juce::String ampAModelName() { return juce::File (processor.namA.getModelPath()).getFileName(); }

    bool shown (const char* id) { return controlFor (id).isVisible(); }
};
} // namespace

TEST_F (AmpPanels, WithoutAModelTheButtonOpensTheChooserAndItsChoiceLoads)
{
    // The test needs the framework's own chooser dialog, which it can find and drive as a
    // component.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a native chooser cannot be driven here";
    openEditor();
    EXPECT_EQ (ampAName(), "No amp loaded");
    const auto model = writeModel (models, "Clean.nam");

    buttonIn ("Choose .nam", ampAVoiceRow).onClick();
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr) << "the chooser, not a menu";
    // dismissAllActiveMenus reports whether any menu was open; no menu should open alongside the
    // chooser.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    auto* browser = findDescendant<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    // Sets the browser's file name to the model and ends the dialog with result 1, which the
    // editor treats as a confirmed choice.
    browser->setFileName (model.getFullPathName());
    dialog->exitModalState (1);

    ASSERT_TRUE (eventually ([this, &model] { return processor.namA.getModelPath() == model.getFullPathName(); }));
    // The name line shows the file name without its extension.
    EXPECT_TRUE (eventually ([this] { return ampAName() == "Clean"; })) << ampAName();
}

TEST_F (AmpPanels, WithAModelTheButtonOffersLoadAndClear)
{
    const auto model = writeModel (models, "Crunchy.nam");
    processor.namA.setModelFile (model.getFullPathName());
    openEditor();

    buttonIn ("Choose .nam", ampAVoiceRow).onClick();
    // With a model already loaded, the button opens a menu instead of the chooser.
    EXPECT_EQ (dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()), nullptr);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu was open";
    // Dismissed menus are removed on the message loop, so it runs briefly before the path is
    // checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (processor.namA.getModelPath(), model.getFullPathName()) << "a dismissed menu changes nothing";

    // Menu results are passed in directly: 0 leaves the model, 1 opens the chooser and 2 clears
    // the model.
    editor->handleModelMenuResult (0, processor.namA);
    EXPECT_EQ (processor.namA.getModelPath(), model.getFullPathName());
    if (! juce::FileChooser::isPlatformDialogAvailable())
    {
        editor->handleModelMenuResult (1, processor.namA);
        auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (dialog, nullptr);
        // Exiting with 0 cancels the chooser.
        dialog->exitModalState (0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (processor.namA.getModelPath(), model.getFullPathName()) << "a cancelled chooser changes nothing";
    }

    editor->handleModelMenuResult (2, processor.namA);
    EXPECT_TRUE (processor.namA.getModelPath().isEmpty());
    EXPECT_TRUE (eventually ([this] { return ampAName() == "No amp loaded"; })) << ampAName();
}

TEST_F (AmpPanels, TheNameLineShowsTheModelsState)
{
    // The dot inside "Plexi.Lead" shows that only the final extension is stripped from the name.
    const auto good = writeModel (models, "Plexi.Lead.nam");
    const auto broken = models.getChildFile ("Broken.nam");
    broken.replaceWithText ("not a model");
    openEditor();

    // The loader tries the file too, and the line reads "loading..." meanwhile.
    for (const auto& missing : { models.getChildFile ("Gone.nam").getFullPathName(), juce::String ("relative/Gone.nam") })
    {
        processor.namA.setModelFile (missing);
        // An absolute path and a relative path both show the base name followed by two spaces and
        // "(missing)".
        EXPECT_TRUE (eventually ([this] { return ampAName() == "Gone  (missing)"; })) << ampAName();
    }

    processor.namA.setModelFile (broken.getFullPathName());
    ASSERT_TRUE (eventually ([this] { return ampAName() == "Broken  (load failed)"; })) << ampAName();

    loadAndHandOver (processor.namA, good);
    EXPECT_TRUE (eventually ([this] { return ampAName() == "Plexi.Lead"; })) << ampAName();

    auto& name = labelAt (ampANameLine);
    // namona starts above 0.5. While it is, the name uses valueText; setting it to 0 dims the
    // name, but the pan knob stays enabled.
    ASSERT_GT (plain ("namona"), 0.5f);
    EXPECT_EQ (name.findColour (juce::Label::textColourId), zantho::Palette::valueText);
    setPlain ("namona", 0.0f);
    editor->refreshAmpEnables();
    EXPECT_EQ (name.findColour (juce::Label::textColourId), zantho::Palette::textDim);
    EXPECT_TRUE (controlFor ("nampana").isEnabled());
}

TEST_F (AmpPanels, ANameWarnsOfAModelMadeForAnotherRate)
{
    struct Case
    {
        std::optional<double> modelRate;
        double deviceRate;
        const char* suffix;
    };
    // At a 44100 Hz device, a 48000 Hz model gets "  (48.0k!)", the model rate in kHz to one
    // decimal. A 0.5 Hz difference gives no suffix. A model without a rate, or a device rate of 0,
    // also gives none.
    const Case cases[] = {
        { 48000.0, 44100.0, "  (48.0k!)" },
        { 44100.0, 44100.5, "" },
        { 44100.0, 48000.0, "  (44.1k!)" },
        { std::nullopt, 44100.0, "" },
        { 48000.0, 0.0, "" },
    };
    openEditor();
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.deviceRate);
        // A new file name per case makes each load a new path.
        const auto file = models.getChildFile ("Rate" + juce::String (n++) + ".nam");
        // Writes a model that carries the case's rate, or no rate when it is nullopt.
        file.replaceWithText (juce::String (testsupport::gainModel (0.5f, c.modelRate).dump()));
        loadAndHandOver (processor.namA, file);
        // The device rate changes after the load, so the name must follow the device as well as
        // the model.
        processor.setRateAndBufferSizeDetails (c.deviceRate, 512);
        const auto expected = file.getFileNameWithoutExtension() + c.suffix;
        EXPECT_TRUE (eventually ([this, &expected] { return ampAName() == expected; })) << ampAName();
    }
}

TEST_F (AmpPanels, ArrowsStepThroughTheFolderInNameOrderAndWrapRound)
{
    // The expected order is b, C, Zed, _x. Letters compare regardless of case, and _x sorts after
    // them. notes.txt and sub/a.nam are left out, and stepping past either end wraps round.
    for (const auto* name : { "Zed.nam", "b.nam", "_x.nam", "C.nam" })
        writeModel (models, name);
    models.getChildFile ("notes.txt").replaceWithText ("not a model");
    models.getChildFile ("sub").createDirectory();
    writeModel (models.getChildFile ("sub"), "a.nam");
    processor.namA.setModelFile (models.getChildFile ("b.nam").getFullPathName());
    openEditor();

    struct Step
    {
        const juce::String& arrow;
        const char* expected;
    };
    const Step steps[] = { { next, "C.nam" }, { next, "Zed.nam" }, { next, "_x.nam" }, { next, "b.nam" },
                           { previous, "_x.nam" }, { previous, "Zed.nam" } };
    for (const auto& step : steps)
    {
        press (step.arrow, ampAVoiceRow);
        EXPECT_EQ (ampAModelName(), step.expected);
    }

    // amp.model is not in the list. From it, next goes to the first file (b) and previous to the
    // last (_x).
    const auto outsider = models.getChildFile ("amp.model");
    outsider.replaceWithText ("x");
    for (const auto& [arrow, expected] : { std::pair { next, "b.nam" }, std::pair { previous, "_x.nam" } })
    {
        processor.namA.setModelFile (outsider.getFullPathName());
        press (arrow, ampAVoiceRow);
        EXPECT_EQ (ampAModelName(), expected) << "a file outside the list starts at an end";
    }
}

TEST_F (AmpPanels, TheFolderIsScannedAgainOnlyWhenItChanged)
{
    for (const auto* name : { "b.nam", "C.nam", "Zed.nam" })
        writeModel (models, name);
    processor.namA.setModelFile (models.getChildFile ("b.nam").getFullPathName());
    openEditor();
    press (next, ampAVoiceRow);
    ASSERT_EQ (ampAModelName(), "C.nam");

    // Ca.nam is added, but the folder's modification time is put back. The cached list therefore
    // still steps from C straight to Zed.
    const auto scanned = models.getLastModificationTime();
    writeModel (models, "Ca.nam");
    models.setLastModificationTime (scanned);
    press (next, ampAVoiceRow);
    EXPECT_EQ (ampAModelName(), "Zed.nam") << "the cached list";

    // A later modification time forces a rescan. From Zed, previous then finds Ca between C and
    // Zed.
    models.setLastModificationTime (scanned + juce::RelativeTime::seconds (5));
    press (previous, ampAVoiceRow);
    EXPECT_EQ (ampAModelName(), "Ca.nam") << "rescanned";
}

TEST_F (AmpPanels, AnArrowWithoutAFileOnlySelectsLoadNam)
{
    setPlain ("ampavoice", 1.0f);
    openEditor();
    EXPECT_FALSE (shown ("ampa_gain"));
    // With no model path, the arrow does not step through files; it switches ampavoice from 1 to
    // 6, the voice that shows the Choose .nam button.
    press (next, ampAVoiceRow);
    EXPECT_EQ ((int) plain ("ampavoice"), 6);
    EXPECT_TRUE (processor.namA.getModelPath().isEmpty());
    EXPECT_TRUE (shown ("ampa_gain")) << "the panel follows the voice";
    EXPECT_TRUE (buttonIn ("Choose .nam", ampAVoiceRow).isVisible());

    // A path to a file that does not exist gives no list, so the arrow leaves the path as it is.
    processor.namA.setModelFile (models.getChildFile ("Gone.nam").getFullPathName());
    press (previous, ampAVoiceRow);
    EXPECT_EQ (ampAModelName(), "Gone.nam") << "a missing file gives no list";

    // The Color row works the same way for ampa_fuzz_voice, moving it from 2 to 13. The path stays
    // on Only.nam, the single .nam file in the folder.
    setPlain ("ampa_fuzz_voice", 2.0f);
    const auto only = writeModel (models, "Only.nam");
    processor.colorNamA.setModelFile (only.getFullPathName());
    press (next, ampAColorRow);
    EXPECT_EQ ((int) plain ("ampa_fuzz_voice"), 13);
    EXPECT_EQ (processor.colorNamA.getModelPath(), only.getFullPathName());
}

TEST_F (AmpPanels, EachVoiceShowsItsOwnControls)
{
    struct Case
    {
        int voice;
        bool ampKnobs, toneStack, roundhouse, modelFile;
    };
    // Per voice, these flags say whether it shows the amp knobs, the tone stack, the rh controls
    // and the model-file button.
    const Case cases[] = {
        { 0, true, false, false, false }, { 1, false, true, false, false }, { 4, false, true, false, false },
        { 5, true, false, true, false },  { 6, true, false, false, true },
    };
    openEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.voice);
        setPlain ("ampavoice", (float) c.voice);
        for (const auto* id : { "ampa_gain", "ampa_treble", "ampa_bass" })
        {
            EXPECT_EQ (shown (id), c.ampKnobs) << id;
            // Hidden amp knobs are also disabled, not merely invisible.
            EXPECT_EQ (controlFor (id).isEnabled(), c.ampKnobs) << id;
        }
        for (const auto* id : { "ampa_tone_bass", "ampa_tone_mid", "ampa_tone_treble" })
            EXPECT_EQ (shown (id), c.toneStack) << id;
        for (const auto* id : { "ampa_rh_mic", "ampa_rh_preamp" })
            EXPECT_EQ (shown (id), c.roundhouse) << id;
        EXPECT_EQ (buttonIn ("Choose .nam", ampAVoiceRow).isVisible(), c.modelFile);
        // Character and quality stay hidden for every voice listed.
        EXPECT_FALSE (shown ("ampa_character"));
        EXPECT_FALSE (shown ("ampa_quality"));
        for (const auto* id : { "namvola", "nampana", "namona", "ampa_fuzz_on", "ampa_pregate", "ampa_fuzz_gate",
                                "ampa_elec_on", "ampa_reverb_on", "ampa_wah_on" })
            EXPECT_TRUE (shown (id)) << id;
        // Only amp A's voice changes here, so amp B's button stays as it was.
        EXPECT_TRUE (buttonIn ("Choose .nam", ampBVoiceRow).isVisible()) << "amp B keeps its own voice";
    }
}

TEST_F (AmpPanels, TheColorModelRowBelongsToColorLoadNam)
{
    const auto fuzz = writeModel (models, "Fuzzbox.nam");
    processor.colorNamA.setModelFile (fuzz.getFullPathName());
    openEditor();
    auto& choose = buttonIn ("Choose .nam", ampAColorRow);
    EXPECT_TRUE (choose.isVisible());
    ASSERT_TRUE (eventually ([this] {
        // This point lies inside the Color row's name area below ampAColorRow.
        auto& line = labelAt ({ 100, 630 });
        return line.getText() == "Fuzzbox";
    })) << "the timer shows the Color model's name";

    setPlain ("ampa_fuzz_voice", 3.0f);
    ASSERT_TRUE (eventually ([&choose] { return ! choose.isVisible(); }));
    // Once the Color voice moves to 3, no visible label remains at the point and labelAt throws.
    EXPECT_THROW (labelAt ({ 100, 630 }), std::runtime_error);
}

TEST_F (AmpPanels, ThePanelsAreLaidOutOnTheCanvas)
{
    openEditor();
    struct Case
    {
        const char* id;
        Rect bounds;
    };
    // ampa_gain and ampa_tone_bass share bounds because each voice shows only one of them. The two
    // voice parameters have empty bounds. Amp B's gain sits 661 pixels right of amp A's.
    const Case cases[] = {
        { "namona", { 605, 446, 54, 22 } },      { "ampa_elec_on", { 539, 446, 62, 22 } },
        { "ampa_quality", { 78, 505, 64, 22 } }, { "ampa_reverb_on", { 104, 704, 91, 22 } },
        { "ampa_wah_on", { 468, 704, 91, 22 } }, { "ampa_character", { 276, 496, 114, 104 } },
        { "ampa_gain", { 395, 495, 81, 104 } },  { "ampa_tone_bass", { 395, 495, 81, 104 } },
        { "ampa_bass", { 569, 495, 81, 104 } },  { "namvola", { 277, 625, 57, 70 } },
        { "ampa_pregate", { 403, 625, 57, 54 } }, { "ampa_pregate_hard", { 402, 683, 59, 14 } },
        { "ampa_fuzz_mix", { 592, 625, 58, 70 } }, { "ampavoice", { 0, 0, 0, 0 } },
        { "ampa_fuzz_voice", { 0, 0, 0, 0 } },   { "ampb_gain", { 395 + 661, 495, 81, 104 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (controlFor (c.id).getBounds(), c.bounds);
    }
    EXPECT_EQ (buttonIn ("Choose .nam", ampAVoiceRow).getBounds(), Rect (96, 478, 148, 22));
    EXPECT_EQ (buttonIn (next, ampAColorRow).getBounds(), Rect (244, 593, 18, 22));
    std::vector<Rect> lamps;
    // Collects the bounds of every GateLed on the canvas. One of them must sit on the Pre Gate
    // knob.
    for (auto* child : content().getChildren())
        if (dynamic_cast<ZanthoRigAudioProcessorEditor::GateLed*> (child) != nullptr)
            lamps.push_back (child->getBounds());
    EXPECT_NE (std::find (lamps.begin(), lamps.end(), Rect (446, 626, 13, 13)), lamps.end()) << "on the Pre Gate knob";
}
