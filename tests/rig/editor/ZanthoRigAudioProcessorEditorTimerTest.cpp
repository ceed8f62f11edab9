/*
 * Tests what the rig editor's timer refresh shows. Each test opens the editor through the fixture,
 * changes parameters or fields on the processor, then calls tick() and checks the controls or the
 * rendered pixels. Some refreshes run on every tick: meters, the limiter mark, looper flashes, the
 * marquee, the strobe and the window bounds. The section refreshers, by contrast, wait until
 * processor.stateSerial changes. EditorTimer adds helpers that find the strobe and the compressor
 * readout, and that count lit rows in the input meter from a rendered image.
 */
#include "RigEditorFixture.h"

#include <cmath>

using namespace rigeditortest;
using zantho::Palette;

namespace
{
class EditorTimer : public RigEditorFixture
{
protected:
    StrobeView& strobe() { return child<StrobeView>(); }

    // Returns the first content child that is a label ending in " dB". If none exists it throws,
    // so the test fails with a message instead of reading through a null pointer.
    juce::Label& compressorReadout()
    {
        for (auto* c : content().getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->getText().endsWith (" dB"))
                return *label;
        throw std::runtime_error ("no compressor readout");
    }

    /** The input meter stands 128 units right of its "IN" caption. */
    Rect inputMeter()
    {
        const auto* caption = labelWithText ("IN");
        // Only the x position follows the caption. The top (19), width (10) and height (34) are
        // fixed, so the meter rectangle tracks the caption sideways only.
        return { caption->getX() + 128, 19, 10, 34 };
    }

    /** Lit meter rows, counted down the meter's middle column. */
    int litMeterRows()
    {
        const auto image = render();
        const auto meter = inputMeter();
        int rows = 0;
        // Two rows are skipped at the top and bottom. With y = 19 and height 34 this scans y from
        // 21 to 50, which is 30 rows.
        for (int y = meter.getY() + 2; y < meter.getBottom() - 2; ++y)
            rows += near (image.getPixelAt (meter.getCentreX(), y), Palette::well, 3) ? 0 : 1;
        return rows;
    }
};

/** A window on the desktop's first display, or far outside every display. */
juce::Rectangle<int> onDisplay()
{
    // Takes the combined bounds of all displays, using full areas rather than user areas. Returns
    // a 300 x 200 rectangle inset 10 units from their top-left corner.
    const auto area = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
    return { area.getX() + 10, area.getY() + 10, 300, 200 };
}
} // namespace

// With nothing compressed, the readout shows "0.0 dB" with no minus sign.
TEST_F (EditorTimer, ReadsTheCompressorReductionAsANegativeDecibelText)
{
    openEditor();
    tick();
    EXPECT_EQ (compressorReadout().getText(), "0.0 dB");

    FrontEndCompressor& compressor = processor.compressor;
    compressor.prepare (48000.0);
    // The input is 0.1 s of a full-scale-ish square wave at 48 kHz. It sits at 0.9 for 24 samples
    // and -0.9 for 24, a 1 kHz square, which is loud enough to engage the compressor.
    std::vector<float> left (4800), right (4800);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = (i % 48 < 24) ? 0.9f : -0.9f;
    compressor.process (left.data(), right.data(), (int) left.size());
    ASSERT_GT (compressor.getGainReductionDb(), 0.05f) << "a loud square wave is compressed";
    tick();
    EXPECT_EQ (compressorReadout().getText(), "-" + juce::String (compressor.getGainReductionDb(), 1) + " dB");
}

// With chorus_stereo on, the spread control is visible. Hiding it by hand survives a plain tick.
// Bumping stateSerial makes the refreshers run again, and they show it.
TEST_F (EditorTimer, AStateChangeRerunsTheSectionRefreshers)
{
    setNormalised ("chorus_stereo", 1.0f);
    openEditor();
    auto& spread = controlFor ("chorus_spread");
    ASSERT_TRUE (spread.isVisible());

    spread.setVisible (false);
    tick();
    EXPECT_FALSE (spread.isVisible()) << "the refreshers wait for a state change";

    ++processor.stateSerial;
    tick();
    EXPECT_TRUE (spread.isVisible());
}

TEST_F (EditorTimer, ALoadedPresetShowsInThePresetBar)
{
    // Deletes the file before the test starts and again at the end, so each run saves "Unlisted"
    // fresh and leaves no entry behind.
    const auto unlisted = ZanthoRigAudioProcessor::getPresetFolder().getChildFile ("Unlisted.grunto");
    unlisted.deleteFile();
    openEditor();
    tick();
    // The preset button is found by its current text: the loaded preset's name, or the "- presets
    // -" placeholder when no name is set.
    const auto text = processor.getCurrentPresetName().isEmpty() ? juce::String ("- presets -")
                                                                   : processor.getCurrentPresetName();
    juce::TextButton* presetButton = nullptr;
    for (auto* c : content().getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (c); button != nullptr && button->getButtonText().startsWith (text))
            presetButton = button;
    ASSERT_NE (presetButton, nullptr);
    ASSERT_TRUE (processor.saveUserPreset ("Unlisted"));
    ASSERT_TRUE (processor.loadUserPreset ("Unlisted"));
    tick();
    EXPECT_EQ (presetButton->getButtonText(), "- presets -") << "a name the bar does not list";

    // Loading factory preset 0 puts a name the bar knows back on the button.
    processor.loadFactoryPreset (0);
    tick();
    EXPECT_TRUE (presetButton->getButtonText().startsWith ("Default")) << presetButton->getButtonText();
    unlisted.deleteFile();
}

TEST_F (EditorTimer, ColoursAGateKnobAmberOnlyWhileItsThresholdIsInUse)
{
    struct Case
    {
        float threshold;
        bool inUse;
    };
    // The boundary for "in use" falls between -79.5 (off) and -79.4 (on). The final -80 checks
    // that the amber goes away again.
    const Case cases[] = { { -80.0f, false }, { -79.5f, false }, { -79.4f, true }, { -40.0f, true }, { -80.0f, false } };

    openEditor();
    auto& gate = dynamic_cast<juce::Slider&> (controlFor ("springgate"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.threshold);
        setPlain ("springgate", c.threshold);
        tick();
        EXPECT_EQ (gate.findColour (juce::Slider::rotarySliderFillColourId), c.inUse ? Palette::amber : Palette::accent);
        EXPECT_EQ (gate.findColour (juce::Slider::textBoxTextColourId), c.inUse ? Palette::amber : Palette::valueText);
        EXPECT_EQ (captionOf (gate, "Gate").findColour (juce::Label::textColourId),
                   c.inUse ? Palette::amber : Palette::text);
    }

    // A colour set by hand stays until stateSerial changes. The threshold is still -80 from the
    // last case, so the state change restores the accent colour.
    gate.setColour (juce::Slider::rotarySliderFillColourId, Palette::purple);
    tick();
    EXPECT_EQ (gate.findColour (juce::Slider::rotarySliderFillColourId), Palette::purple) << "unchanged: not recoloured";
    ++processor.stateSerial;
    tick();
    EXPECT_EQ (gate.findColour (juce::Slider::rotarySliderFillColourId), Palette::accent)
        << "a state change recolours every gate knob";
}

TEST_F (EditorTimer, AUserWahModeChangeKeepsEachModesSettingsButAPresetLoadDoesNot)
{
    auto& state = processor.parameters.state;
    openEditor();
    setPlain ("output", 2.0f);

    // While stateLoading is set, a mode change counts as arriving with a preset, so no
    // "m<mode>_out" property is written. Bumping stateSerial afterwards lets the editor take mode
    // 1 as current without storing anything.
    processor.stateLoading = true;
    setPlain ("mode", 1.0f);
    tick();
    EXPECT_FALSE (state.hasProperty ("m0_out")) << "a mode that arrives with a preset stores nothing";
    processor.stateLoading = false;
    ++processor.stateSerial;
    tick();

    // Leaving mode 1 with output 6 stores m1_out. Returning to mode 1 with output -3 puts the
    // stored 6 back. The wahlow control is enabled in mode 3 and disabled in mode 1.
    setPlain ("output", 6.0f);
    setPlain ("mode", 3.0f);
    tick();
    EXPECT_TRUE (state.hasProperty ("m1_out"));
    EXPECT_FALSE (state.hasProperty ("m0_out"));
    EXPECT_TRUE (controlFor ("wahlow").isEnabled()) << "Manual opens the frequency range";

    setPlain ("output", -3.0f);
    setPlain ("mode", 1.0f);
    tick();
    EXPECT_NEAR (plain ("output"), 6.0f, 0.01f) << "Chicago's output comes back";
    EXPECT_FALSE (controlFor ("wahlow").isEnabled());
}

TEST_F (EditorTimer, DimsTheTempoKnobWhileTheHostSuppliesTheTempo)
{
    openEditor();
    auto& bpm = controlFor ("bpm_manual");
    // The sequence ends on true again to check that the knob dims a second time after being
    // re-enabled.
    for (const auto fromHost : { true, false, true })
    {
        SCOPED_TRACE (fromHost);
        processor.tempoFromHost = fromHost;
        tick();
        EXPECT_EQ (bpm.isEnabled(), ! fromHost);
        EXPECT_NEAR (bpm.getAlpha(), fromHost ? 0.45f : 1.0f, 0.005f);
    }
}

TEST_F (EditorTimer, MetersJumpToAPeakAndFallBackSlowly)
{
    openEditor();
    // A peak of 1.0 (0 dBFS) lights all 30 scanned rows, and the pixel at y = 30 shows the red top
    // segment.
    processor.inputPeak = 1.0f;
    tick();
    EXPECT_NEAR (litMeterRows(), 30, 2) << "0 dBFS fills the meter";
    EXPECT_EQ (render().getPixelAt (inputMeter().getCentreX(), 30), juce::Colour (0xffff0000));

    processor.inputPeak = 0.0f;
    tick (20);
    // The shown peak is multiplied by 0.86 each tick. After 20 ticks that is 0.86^20 ≈ 0.049, or
    // about -26.2 dB. On a -60..0 dB scale over 31 rows this gives 31 × 33.8 / 60 ≈ 17.5 lit rows.
    const auto expectedDb = 20.0f * std::log10 (std::pow (0.86f, 20.0f));
    EXPECT_NEAR (litMeterRows(), 31.0f * (expectedDb + 60.0f) / 60.0f, 2.0f) << "falls by 0.86 per tick";
}

TEST_F (EditorTimer, TheLimiterMarkAppearsAtOnceAndRecoversByATenthPerTick)
{
    openEditor();
    // The output meter sits 156 units to the right of the input meter.
    const auto outputMeter = inputMeter().translated (156, 0);
    const auto markRows = [this, outputMeter] {
        const auto image = render();
        int rows = 0;
        for (int y = outputMeter.getY() + 2; y < outputMeter.getBottom() - 2; ++y)
            rows += image.getPixelAt (outputMeter.getCentreX(), y) == juce::Colour (0xffff0000) ? 1 : 0;
        return rows;
    };

    // A gain of 0.25 is about -12 dB of limiting. That marks 40 % of 31 rows, roughly 12 rows.
    processor.limiterGain = 0.25f;
    tick();
    EXPECT_NEAR (markRows(), 12, 2) << "12 dB of limiting marks 40 % of the meter";

    processor.limiterGain = 1.0f;
    tick (10);
    // The shown gain recovers a tenth of the way toward 1 each tick. After 10 ticks it is 1 - 0.75
    // × 0.9^10 ≈ 0.74, about 2.6 dB. That gives 31 × 0.4 × 2.6 / 12 ≈ 2.7 marked rows.
    const auto shown = 1.0f - 0.75f * std::pow (0.9f, 10.0f);
    const auto expected = 31.0f * 0.4f * std::min (1.0f, -20.0f * std::log10 (shown) / 12.0f);
    EXPECT_NEAR (markRows(), expected, 2.0f);
    tick (80);
    EXPECT_EQ (markRows(), 0) << "back at no limiting";
}

TEST_F (EditorTimer, LooperUndoAndClearFlashWhenTheirSwitchesMove)
{
    openEditor();
    auto& undo = childWithText<MidiToggle> ("UNDO");
    auto& clear = childWithText<MidiToggle> ("CLEAR");
    tick();
    EXPECT_EQ (undo.chipColour(), Palette::control);

    setNormalised ("looper_undo", 1.0f);
    tick();
    EXPECT_EQ (undo.chipColour(), Palette::accent) << "the undo flash";
    EXPECT_EQ (clear.chipColour(), Palette::control);

    // The clear chip flashes when looper_eject moves. Its flash colour (amber) differs from undo's
    // (accent).
    setNormalised ("looper_eject", 1.0f);
    tick();
    EXPECT_EQ (clear.chipColour(), Palette::amber) << "the clear flash";

    // The wait is 170 ms rather than 150 ms, leaving a margin so the flash has surely ended before
    // the check.
    juce::Thread::sleep (170);
    tick();
    EXPECT_EQ (undo.chipColour(), Palette::control) << "150 ms later";
    EXPECT_EQ (clear.chipColour(), Palette::control);
}

TEST_F (EditorTimer, TheMarqueeScrollsEveryTickWhileTheScopeIsOff)
{
    setNormalised ("scope_on", 0.0f);
    openEditor();
    tick();
    // The snapshot strip is trimmed by 10 units at the sides and 40 at the top and bottom. The
    // count of changed pixels over 20 ticks shows the marquee moved.
    const auto before = render().getClippedImage (scopeStrip.reduced (10, 40));
    tick (20);
    const auto after = render().getClippedImage (scopeStrip.reduced (10, 40));
    int moved = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            moved += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (moved, 100) << "18 units further left";
}

TEST_F (EditorTimer, TheStrobeFadesAfterSilenceAndFollowsTheDrift)
{
    openEditor();
    // The test sets the strobe's fields directly and feeds no pitch. Each tick moves level and
    // smoothedCents 4 % toward their targets: 1 → 0.982 toward 0.55, and 2 → 1.92 toward 0. The
    // expected phase step uses 0.1 s even though 110 ms pass.
    strobe().level = 1.0f;
    strobe().smoothedCents = 2.0f;
    juce::Thread::sleep (110);
    tick();
    EXPECT_NEAR (strobe().level, 1.0f + (0.55f - 1.0f) * 0.04f, 1e-4f) << "no pitch: the target is 0.55 at first";
    EXPECT_NEAR (strobe().smoothedCents, 1.92f, 1e-4f);
    EXPECT_NEAR (strobe().phase[0], 1.92f * 0.5f * 0.1f, 1e-3f) << "the lowest band steps by half the drift";
    EXPECT_NEAR (strobe().phase[2], 0.22f, 1e-4f) << "steps stop at 0.22";

    // Seven more ticks of about 110 ms each push silenceTime past 0.7 s. Once it is past, the
    // level target drops to 0.
    for (int i = 0; i < 7; ++i)
    {
        juce::Thread::sleep (110);
        tick();
    }
    EXPECT_GE (strobe().silenceTime, 0.7f);
    const auto before = strobe().level;
    juce::Thread::sleep (110);
    tick();
    EXPECT_NEAR (strobe().level, before * 0.96f, 1e-4f) << "after 0.7 s the level falls toward 0 by 4 % a tick";
}

TEST_F (EditorTimer, ShowsTheTunersReadingOnceTheAnalyserHasIt)
{
    setNormalised ("tuner_on", 1.0f);
    processor.tuner.prepare (48000.0);
    processor.tuner.setEnabled (true);
    openEditor();

    // Blocks of 480 samples are 10 ms at 48 kHz. The loop feeds a 0.5-amplitude 440 Hz sine with
    // continuous phase for up to 400 blocks (4 s), until the analyser reports a confident note 69.
    std::vector<float> block (480);
    double phase = 0.0;
    TunerReading reading;
    for (int round = 0; round < 400 && ! (reading.confident && reading.note == 69); ++round)
    {
        for (auto& sample : block)
        {
            sample = 0.5f * (float) std::sin (phase);
            phase += juce::MathConstants<double>::twoPi * 440.0 / 48000.0;
        }
        const float* channels[] = { block.data() };
        processor.tuner.pushSamples (channels, 1, (int) block.size());
        juce::Thread::sleep (10);
        tick();
        reading = processor.tuner.readReading();
    }
    ASSERT_TRUE (reading.confident && reading.note == 69) << "the analyser found A4";
    EXPECT_GT (strobe().level, 0.4f) << "a pitch lifts the strobe";

    const auto image = render();
    const auto& strobeBounds = strobe().getBounds();
    // The readout area is 56 units tall, just below the strobe. Its left 3/5 holds the note,
    // coloured by whether it is in tune. The lower half of its right 2/5 holds the frequency in
    // textDim.
    const Rect readout (strobeBounds.getX(), strobeBounds.getBottom() + 4, strobeBounds.getWidth(), 56);
    const auto noteColour = reading.inTune ? Palette::accent : Palette::accentDim;
    EXPECT_GT (countNear (image, readout.withWidth (readout.getWidth() * 3 / 5), noteColour, 40), 60) << "the note";
    EXPECT_GT (countNear (image, readout.withTrimmedLeft (readout.getWidth() * 3 / 5).withTrimmedTop (28),
                          Palette::textDim, 40),
               10)
        << "the frequency";
    // Turns the tuner off again so later tests start with it disabled.
    processor.tuner.setEnabled (false);
}

TEST_F (EditorTimer, TheStandaloneProgramRestoresAndRecordsItsWindow)
{
    struct Case
    {
        bool standalone;
        juce::Rectangle<int> stored;
        bool restores;
    };
    // The shell stands in for the window. It keeps these bounds whenever the stored ones are not
    // restored.
    const auto shellBounds = juce::Rectangle<int> (5, 6, 1340, 1410);
    // Bounds are restored only in the standalone program, and only for a stored rectangle on a
    // display with a nonzero width. A plug-in leaves windowBounds as it was stored.
    const Case cases[] = {
        { true, onDisplay(), true },
        { true, { -90000, -90000, 300, 200 }, false },
        { true, onDisplay().withWidth (0), false },
        { false, onDisplay(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString() + (c.standalone ? " standalone" : " plug-in"));
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                   : juce::AudioProcessor::wrapperType_VST3);
        ZanthoRigAudioProcessor shellProcessor;
        // The plug-in type is reset right after construction so that later processors are not
        // created with this wrapper type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        shellProcessor.windowBounds = c.stored;
        juce::Component shell;
        shell.setBounds (shellBounds);
        {
            ZanthoRigAudioProcessorEditor rigEditor (shellProcessor);
            shell.addAndMakeVisible (rigEditor);
            rigEditor.timerCallback();
            EXPECT_EQ (shell.getBounds(), c.restores ? c.stored : shellBounds);
            EXPECT_EQ (shellProcessor.windowBounds, c.standalone ? shell.getBounds() : c.stored);

            // Moving the shell and ticking again checks that the standalone program records the
            // new bounds on each tick, not only once at startup.
            shell.setBounds (shell.getBounds().translated (7, 8));
            rigEditor.timerCallback();
            EXPECT_EQ (shellProcessor.windowBounds, c.standalone ? shell.getBounds() : c.stored)
                << "every tick records the window";
            // The editor is detached before its scope ends, so the shell never holds a pointer to
            // a destroyed child.
            shell.removeChildComponent (&rigEditor);
        }
    }
}
