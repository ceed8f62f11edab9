/*
 * Tests the wah processor's editor: its fixed layout, the per-mode memory of calibration, invert
 * and output, the Manual-only frequency controls, the Set buttons, the NERD view and a rendered
 * snapshot. Each test builds a fresh fixture that prepares the processor at 48 kHz and opens an
 * editor on it. Parameters are changed with setPlain, and settle then pumps the message loop so
 * the editor's timer and attachments catch up before anything is read. The per-mode memory appears
 * in the state tree as m<mode>_ properties; a mode's values are written there when that mode is
 * left. Controls are found by caption or button text, or by their position among children of one
 * type.
 */
#include "plugins/quackle/WahWahAudioProcessor.h"

#include "plugins/common/EditorProbe.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

using zantho::Palette;
using namespace editorprobe;

namespace
{
// Searches only direct children and returns the first whose Label text or Button text equals text,
// cast to Type. The return happens as soon as the text matches, so if the matching child is not a
// Type the result is nullptr and the search does not go on to later children. Returns nullptr when
// nothing matches.
template <typename Type>
Type* childWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
            return dynamic_cast<Type*> (child);
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return dynamic_cast<Type*> (child);
    }
    return nullptr;
}

// Sliders in set-up order.
enum SliderIndex
{
    // Each value is passed straight to childOfType as the slider's index, so pedal is the first
    // Slider child and sweep the ninth.
    pedal,
    output,
    pedalLow,
    pedalHigh,
    lowFreq,
    highFreq,
    q,
    grit,
    sweep
};

class WahEditor : public ::testing::Test
{
protected:
    // The processor is prepared before the editor is created, so the editor opens on a processor
    // already set up for 48 kHz blocks of 512.
    WahEditor() { processor.prepareToPlay (48000.0, 512); openEditor(); }

    // Also used to reopen after editor.reset(), so that a new editor starts from whatever the
    // processor state holds at that moment.
    void openEditor() { editor.reset (processor.createEditor()); }

    // Dereferences without a check, so the requested slider must exist.
    juce::Slider& slider (SliderIndex index) { return *childOfType<juce::Slider> (*editor, index); }

    // Reads the parameter's plain value in its own units, not the normalised 0..1 value.
    float plain (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    void setPlain (const char* id, float value)
    {
        setPlainValue (processor.parameters, id, value);
    }

    // Long enough for the 33 ms timer and the attachments' async updates.
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (120); }

    // Writes the four values that each mode remembers; invert is stored as 1 or 0.
    void setCalibration (float low, float high, bool invert, float outputDb)
    {
        setPlain ("pedallow", low);
        setPlain ("pedalhigh", high);
        setPlain ("invert", invert ? 1.0f : 0.0f);
        setPlain ("output", outputDb);
    }

    void expectCalibration (float low, float high, bool invert, float outputDb)
    {
        EXPECT_NEAR (plain ("pedallow"), low, 1.0e-4f);
        EXPECT_NEAR (plain ("pedalhigh"), high, 1.0e-4f);
        // Invert is read as on when above the midpoint 0.5, not compared for exact equality.
        EXPECT_EQ (plain ("invert") > 0.5f, invert);
        EXPECT_NEAR (plain ("output"), outputDb, 1.0e-4f);
    }

    // Declared first so it is built before the processor and editor and destroyed after them,
    // keeping JUCE's GUI support alive while they exist.
    juce::ScopedJuceInitialiser_GUI gui;
    WahWahAudioProcessor processor;
    // Declared after the processor, so it is destroyed first and never outlives the processor it
    // shows.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

TEST_F (WahEditor, PlacesItsControlsOnTheFixedWindow)
{
    // The window is fixed at 560 x 392 and is not resizable, so the bounds in the table are
    // absolute.
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 560, 392));
    EXPECT_FALSE (editor->isResizable());

    struct Case
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // Entries may hold nullptr when a lookup finds nothing; the loop asserts on that before it
    // reads the bounds.
    const Case cases[] = {
        { childWithText<juce::Label> (*editor, "Mode"), { 12, 62, 44, 26 } },
        { childOfType<juce::ComboBox> (*editor), { 56, 62, 160, 26 } },
        { childWithText<juce::Button> (*editor, "NORM"), { 440, 62, 70, 26 } },
        { childWithText<juce::Label> (*editor, "Output"), { 12, 98, 128, 16 } },
        { &slider (output), { 38, 114, 76, 76 } },
        { childWithText<juce::Label> (*editor, "Pedal"), { 12, 194, 128, 16 } },
        { &slider (pedal), { 12, 210, 128, 172 } },
        { childWithText<juce::Label> (*editor, "Pedal High"), { 154, 98, 76, 26 } },
        { &slider (pedalHigh), { 234, 98, 194, 26 } },
        { childWithText<juce::Button> (*editor, "Set High"), { 432, 98, 78, 26 } },
        { childWithText<juce::Label> (*editor, "Pedal Low"), { 154, 130, 76, 26 } },
        { &slider (pedalLow), { 234, 130, 194, 26 } },
        { childWithText<juce::Button> (*editor, "Set Low"), { 432, 130, 78, 26 } },
        { childWithText<juce::Button> (*editor, "Invert"), { 154, 162, 110, 24 } },
        { childWithText<juce::Label> (*editor, "Low Freq"), { 154, 192, 76, 26 } },
        { &slider (lowFreq), { 234, 192, 272, 26 } },
        { childWithText<juce::Label> (*editor, "High Freq"), { 154, 224, 76, 26 } },
        { &slider (highFreq), { 234, 224, 272, 26 } },
        { childWithText<juce::Label> (*editor, "Q"), { 154, 256, 118, 14 } },
        { childWithText<juce::Label> (*editor, "Grit"), { 272, 256, 118, 14 } },
        { childWithText<juce::Label> (*editor, "Sweep"), { 390, 256, 118, 14 } },
        { &slider (q), { 160, 272, 106, 108 } },
        { &slider (grit), { 278, 272, 106, 108 } },
        { &slider (sweep), { 396, 272, 106, 108 } },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Traces the table index, so a failure names the row that broke.
        SCOPED_TRACE (i);
        ASSERT_NE (cases[i].component, nullptr);
        EXPECT_EQ (cases[i].component->getBounds(), cases[i].bounds);
    }
    EXPECT_EQ (slider (pedal).getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (slider (pedalLow).getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider (pedalLow).getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (slider (q).getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
}

TEST_F (WahEditor, EachModeKeepsItsOwnCalibrationInvertAndOutput)
{
    // Lets the new editor finish its initial async updates before any parameter moves.
    settle();
    setCalibration (0.1f, 0.9f, true, 3.0f);
    settle();

    // The editor starts in mode 2. Leaving it writes the current values to m2_*. Mode 1 has no
    // stored values, so the current ones stay in place.
    setPlain ("mode", 1.0f); // Chicago: nothing stored yet
    settle();
    expectCalibration (0.1f, 0.9f, true, 3.0f);
    const auto& state = processor.parameters.state;
    EXPECT_NEAR ((double) state.getProperty ("m2_plow"), 0.1, 1.0e-6);
    EXPECT_NEAR ((double) state.getProperty ("m2_phigh"), 0.9, 1.0e-6);
    EXPECT_DOUBLE_EQ ((double) state.getProperty ("m2_inv"), 1.0);
    EXPECT_NEAR ((double) state.getProperty ("m2_out"), 3.0, 1.0e-6);
    // Mode 1 has not been left yet, so nothing is stored under m1.
    EXPECT_FALSE (state.hasProperty ("m1_plow"));

    // There is no settle between these values and the mode change. The test expects them to be
    // saved as mode 1's values all the same.
    setCalibration (0.3f, 0.6f, false, -4.5f);
    setPlain ("mode", 2.0f);
    settle();
    expectCalibration (0.1f, 0.9f, true, 3.0f);

    setPlain ("mode", 1.0f);
    settle();
    expectCalibration (0.3f, 0.6f, false, -4.5f);
}

// Modes here are 0 and 2. Each switch stores the outgoing mode's values under its own prefix and
// recalls the incoming mode's values if any are stored.
TEST_F (WahEditor, ReopeningRecallsTheModesMemoryAndHostStatesCountAsModeSwitches)
{
    settle();
    setCalibration (0.2f, 0.7f, false, 1.0f);
    setPlain ("mode", 0.0f);
    settle(); // Seattle's values stored under m2
    setCalibration (0.05f, 0.95f, true, -2.0f);
    setPlain ("mode", 2.0f);
    settle(); // Kingston's under m0, Seattle's recalled
    expectCalibration (0.2f, 0.7f, false, 1.0f);

    // With no editor open, the calibration change below is not recorded. Reopening recalls mode
    // 2's stored values over it.
    editor.reset();
    setCalibration (0.4f, 0.5f, true, 6.0f);
    openEditor();
    settle();
    expectCalibration (0.2f, 0.7f, false, 1.0f);

    // A host state on Kingston with its own range arrives while Seattle shows.
    WahWahAudioProcessor other;
    // Normalised 0 selects mode 0, so the incoming state lands on a different mode from the one
    // shown.
    other.parameters.getParameter ("mode")->setValueNotifyingHost (0.0f);
    setPlainValue (other.parameters, "pedallow", 0.33f);
    setPlainValue (other.parameters, "pedalhigh", 0.66f);
    // The chunk carries only m0_plow for mode 0. That is why pedallow is expected to take 0.11
    // while pedalhigh keeps the restored 0.66.
    other.parameters.state.setProperty ("m0_plow", 0.11, nullptr);
    juce::MemoryBlock chunk;
    other.getStateInformation (chunk);
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    settle();

    const auto& state = processor.parameters.state;
    // Restoring a state that changes the mode counts as a mode switch. The restored values are
    // filed under the mode that was showing, which is 2.
    EXPECT_NEAR ((double) state.getProperty ("m2_plow"), 0.33, 1.0e-6) << "restored values kept under the old mode";
    EXPECT_NEAR (plain ("pedallow"), 0.11f, 1.0e-4f) << "the new mode's memory wins where it exists";
    EXPECT_NEAR (plain ("pedalhigh"), 0.66f, 1.0e-4f);
}

TEST_F (WahEditor, FrequencyRangeIsLiveOnlyInManual)
{
    settle();
    auto* lowCaption = childWithText<juce::Label> (*editor, "Low Freq");
    auto* highCaption = childWithText<juce::Label> (*editor, "High Freq");
    EXPECT_FALSE (slider (lowFreq).isEnabled());
    EXPECT_FALSE (slider (highFreq).isEnabled());
    // Outside Manual the frequency controls stay visible but disabled, and their captions are
    // dimmed to alpha 0x66.
    EXPECT_EQ (lowCaption->findColour (juce::Label::textColourId), Palette::text.withAlpha ((juce::uint8) 0x66));
    EXPECT_TRUE (slider (lowFreq).isVisible());

    // Mode 3 is Manual. It enables both sliders and restores full caption colour.
    setPlain ("mode", 3.0f);
    settle();
    EXPECT_TRUE (slider (lowFreq).isEnabled());
    EXPECT_TRUE (slider (highFreq).isEnabled());
    EXPECT_EQ (highCaption->findColour (juce::Label::textColourId), Palette::text);
}

TEST_F (WahEditor, SetButtonsCopyThePedalPosition)
{
    // Settling first lets the editor see the new position before the buttons are clicked.
    setPlain ("position", 0.37f);
    settle();
    // onClick is called directly, so the effect is visible at once without pumping the loop.
    childWithText<juce::Button> (*editor, "Set Low")->onClick();
    EXPECT_NEAR (plain ("pedallow"), 0.37f, 1.0e-6f);
    // Set Low leaves pedalhigh at its default of 1.
    EXPECT_NEAR (plain ("pedalhigh"), 1.0f, 1.0e-6f);

    childWithText<juce::Button> (*editor, "Set High")->onClick();
    EXPECT_NEAR (plain ("pedalhigh"), 0.37f, 1.0e-6f);
    // Both ends now sit at 0.37. The resulting empty range maps any position to 0.
    EXPECT_FLOAT_EQ (WahWahAudioProcessor::calibratedPedal (0.37f, plain ("pedallow"), plain ("pedalhigh"), false), 0.0f)
        << "an empty range holds the pedal at heel";
}

TEST_F (WahEditor, NerdViewTogglesTheExtraKnobsAndIsStored)
{
    EXPECT_FALSE (slider (q).isVisible());
    EXPECT_FALSE (childWithText<juce::Label> (*editor, "Sweep")->isVisible());

    // Clicking the view button writes ui_nerd into the state and renames the button to NERD.
    childWithText<juce::Button> (*editor, "NORM")->onClick();
    EXPECT_TRUE ((bool) processor.parameters.state.getProperty ("ui_nerd"));
    ASSERT_NE (childWithText<juce::Button> (*editor, "NERD"), nullptr);
    for (const auto index : { q, grit, sweep })
        EXPECT_TRUE (slider (index).isVisible());

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    // The old editor is dropped before an editor is built on the restored processor.
    editor.reset();
    WahWahAudioProcessor restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    editor.reset (restored.createEditor());
    EXPECT_TRUE (slider (grit).isVisible()) << "the view comes back with the host state";
    // restored is local and is destroyed at the end of the test, before the fixture's members. The
    // editor pointing at it must therefore go first.
    editor.reset();
}

TEST_F (WahEditor, RendersHeaderAndThePedalMeter)
{
    setPlain ("position", 0.25f);
    juce::AudioBuffer<float> buffer (2, 2048);
    buffer.clear();
    juce::MidiBuffer midi;
    // Runs one 2048-sample block of silence so the processor publishes the 0.25 pedal that the
    // meter draws.
    processor.processBlock (buffer, midi);
    ASSERT_NEAR (processor.getPublishedPedal(), 0.25f, 1.0e-6f);
    settle();

    const auto image = saveSnapshot (*editor, "quackle-editor.png");

    expectPluginHeader (image, 130);
    EXPECT_TRUE (near (image.getPixelAt (3, 300), Palette::windowBg, 1));

    // Meter 522, 64, 26 x 316: a quarter lit from the bottom (79 rows).
    const juce::Colour meterFill (0xff0e0820);
    // The outline is checked at x 522 on the left edge and at y 64 on the top edge.
    EXPECT_TRUE (near (image.getPixelAt (522, 200), Palette::purple, 1)) << "outline";
    EXPECT_TRUE (near (image.getPixelAt (535, 64), Palette::purple, 1));
    // Columns 523..546 are the 24-column interior inside the 1-px outline. Rows 65..299 must be
    // entirely unlit fill, rows 301..378 (78 rows) entirely accent, and row 300 is left out of
    // both counts.
    EXPECT_EQ (countNear (image, { 523, 65, 24, 235 }, meterFill, 1), 24 * 235);
    EXPECT_EQ (countNear (image, { 523, 301, 24, 78 }, Palette::accent, 1), 24 * 78);

    // A wide tolerance of 60 lets anti-aliased glyph pixels count as text.
    EXPECT_GT (countNear (image, { 12, 62, 44, 26 }, Palette::text, 60), 10) << "Mode caption";
    // The NERD knob area must show almost no accent while the normal view is on.
    EXPECT_LT (countNear (image, { 154, 256, 354, 120 }, Palette::accent, 60), 5) << "NERD knobs hidden";
}
