/*
 * Tests the Scintil editor's fixed grid of controls, how Sync swaps the rate knob for the division
 * box, where the voice ticks fall in the top strip as the LFO moves, and the rendered header and
 * knobs. The fixture derives from editorprobe::EditorTest, which provides processor, editor and
 * setPlain, and prepares the processor at 48 kHz. renderWith processes one silent block so the
 * chorus picks up the voice count, then overwrites publishedLfo and pumps the message loop before
 * taking a snapshot. tickColumns scans one pixel row of that snapshot to find where each tick
 * starts.
 */
#include "plugins/scintil/ScintilAudioProcessorEditor.h"

#include "plugins/common/EditorProbe.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

#include <vector>

using zantho::Palette;
using namespace editorprobe;

namespace
{
const juce::Colour stripFill (0xff0e0820);

/** Left edges of the accent runs along one row of the strip. */
std::vector<int> tickColumns (const juce::Image& image, juce::Rectangle<int> strip, int y)
{
    std::vector<int> starts;
    bool inTick = false;
    // Skips the strip's first and last columns so the outline is not counted as a tick.
    for (int x = strip.getX() + 1; x < strip.getRight() - 1; ++x)
    {
        // Any pixel more than 24 away from the strip fill counts as lit. A run start is recorded
        // on each unlit-to-lit step, so lit pixels at 100, 101 and 150 give starts {100, 150}.
        const auto lit = ! near (image.getPixelAt (x, y), stripFill, 24);
        if (lit && ! inTick)
            starts.push_back (x);
        inTick = lit;
    }
    return starts;
}

class ScintilEditor : public editorprobe::EditorTest<ScintilAudioProcessor>
{
protected:
    ScintilEditor() { processor.prepareToPlay (48000.0, 256); }

    /** One block, so the chorus takes the voice count; then the LFO position
        the timer will show. */
    juce::Image renderWith (int voicesIndex, float lfo)
    {
        setPlain ("voices", (float) voicesIndex);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        // Set after the block, so the timer draws this value rather than whatever the block
        // published.
        processor.publishedLfo = lfo;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }
};
} // namespace

TEST_F (ScintilEditor, PlacesItsControlsOnTheFixedGrid)
{
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 560, 430));
    auto* scintil = dynamic_cast<ScintilAudioProcessorEditor*> (editor.get());
    ASSERT_NE (scintil, nullptr);
    EXPECT_EQ (scintil->getStripArea(), juce::Rectangle<int> (12, 62, 536, 26));

    // The first Label is the Voices caption, which is why the knob captions below start at Label
    // index 1.
    EXPECT_EQ (childOfType<juce::Label> (*editor)->getBounds(), juce::Rectangle<int> (12, 98, 56, 26));
    EXPECT_EQ (childOfType<juce::Label> (*editor)->getText(), "Voices");
    EXPECT_EQ (childOfType<juce::ComboBox> (*editor, 0)->getBounds(), juce::Rectangle<int> (68, 98, 120, 26));
    EXPECT_EQ (childOfType<juce::ComboBox> (*editor, 1)->getBounds(), juce::Rectangle<int> (370, 98, 120, 26));
    EXPECT_EQ (childOfType<juce::ToggleButton> (*editor)->getBounds(), juce::Rectangle<int> (282, 98, 86, 26));
    EXPECT_EQ (childOfType<juce::ToggleButton> (*editor)->getButtonText(), "Sync");

    const char* captions[] = { "Rate", "Depth", "Spread", "Tone", "Feedback", "Mix", "Output" };
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (captions[i]);
        // Seven cells on a 4-column, 134-px grid. For example, Mix (i = 5) sits at column 12 + 134
        // = 146 in row 254, so its knob is at (150, 274, 126, 86).
        const auto column = 12 + 134 * (i % 4);
        const auto row = i < 4 ? 136 : 254;
        auto* caption = childOfType<juce::Label> (*editor, i + 1);
        auto* knob = childOfType<juce::Slider> (*editor, i);
        ASSERT_NE (caption, nullptr);
        ASSERT_NE (knob, nullptr);
        EXPECT_EQ (caption->getText(), captions[i]);
        EXPECT_EQ (caption->getBounds(), juce::Rectangle<int> (column, row, 134, 16));
        EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (column + 4, row + 20, 126, 86));
        EXPECT_EQ (knob->getTextBoxWidth(), 70);
        EXPECT_EQ (knob->getTextBoxHeight(), 18);
        EXPECT_TRUE (knob->isTextBoxEditable());
    }
    // Seven knobs fill seven of the eight cells, so an eighth Slider must not exist.
    EXPECT_EQ (childOfType<juce::Slider> (*editor, 7), nullptr) << "the last cell stays empty";
}

TEST_F (ScintilEditor, SyncDisablesTheRateAndEnablesTheDivision)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    auto* rate = childOfType<juce::Slider> (*editor);
    auto* rateCaption = childOfType<juce::Label> (*editor, 1);
    auto* division = childOfType<juce::ComboBox> (*editor, 1);

    struct Case
    {
        bool sync;
        float divisionAlpha;
        juce::uint8 captionAlpha;
    };
    // The last case turns sync off again, to check that the dimming is undone and not merely set
    // once.
    for (const auto& c : { Case { false, 0.4f, 0xff }, Case { true, 1.0f, 0x66 }, Case { false, 0.4f, 0xff } })
    {
        SCOPED_TRACE (c.sync);
        setPlain ("sync", c.sync ? 1.0f : 0.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (rate->isEnabled(), ! c.sync);
        EXPECT_EQ (division->isEnabled(), c.sync);
        EXPECT_FLOAT_EQ (division->getAlpha(), c.divisionAlpha);
        EXPECT_EQ (rateCaption->findColour (juce::Label::textColourId), Palette::text.withAlpha (c.captionAlpha));
    }

    setPlain ("voices", 4.0f);
    setPlain ("division", 9.0f);
    // These values are read straight after setPlain, without pumping the loop. Voices index 4
    // shows "6" and division index 9 shows "1/16T".
    EXPECT_EQ (childOfType<juce::ComboBox> (*editor, 0)->getText(), "6");
    EXPECT_EQ (division->getText(), "1/16T");
}

TEST_F (ScintilEditor, VoiceTicksSweepWithTheLfo)
{
    const juce::Rectangle<int> strip (12, 62, 536, 26);
    const auto tickRow = 75;
    // Tick i's left edge sits at x + w (i / (n - 1) x 0.2 + 0.2 + 0.6 lfo) - 1;
    // the first whole pixel of it is the rounded-up edge.
    auto expectedStarts = [&] (int voices, float lfo)
    {
        std::vector<int> starts;
        for (int i = 0; i < voices; ++i)
        {
            // For example, 6 voices at lfo 0.5 give 12 + 536 × 0.5 − 1 = 279 for the first tick
            // and 12 + 536 × 0.7 − 1 = 386.2, floored to 386, for the last.
            const auto edge = 12.0f + 536.0f * ((float) i / (float) (voices - 1) * 0.2f + 0.2f + 0.6f * lfo) - 1.0f;
            starts.push_back ((int) std::floor (edge));
        }
        return starts;
    };

    struct Case
    {
        int voicesIndex;
        int voices;
        float lfo;
    };
    // Voice indices 0, 2 and 4 select 2, 4 and 6 voices.
    const Case cases[] = { { 4, 6, 0.5f }, { 0, 2, 0.5f }, { 4, 6, 0.0f }, { 2, 4, 0.9f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.voices << " voices at " << c.lfo);
        const auto image = renderWith (c.voicesIndex, c.lfo);
        const auto starts = tickColumns (image, strip, tickRow);
        const auto expected = expectedStarts (c.voices, c.lfo);
        ASSERT_EQ (starts.size(), expected.size());
        for (size_t i = 0; i < starts.size(); ++i)
            EXPECT_NEAR (starts[i], expected[i], 1) << i;

        EXPECT_TRUE (near (image.getPixelAt (expected[0] + 1, tickRow), Palette::accent, 8));
        // Row y + 1 lies above the ticks, which stop 2 px inside the strip.
        EXPECT_TRUE (near (image.getPixelAt (expected[0] + 1, strip.getY() + 1), stripFill, 4)) << "ticks end 2 px in";
        // x = 30 is left of every tick; the leftmost possible start, at lfo 0, is about 12 + 536 ×
        // 0.2 − 1 ≈ 118.
        EXPECT_TRUE (near (image.getPixelAt (30, tickRow), stripFill, 4));
    }

    // Renders a fixed setting again so the saved snapshot does not depend on which case ran last.
    renderWith (4, 0.5f);
    const auto image = saveSnapshot (*editor, "scintil-editor.png");

    EXPECT_TRUE (near (image.getPixelAt (200, strip.getY()), Palette::purple, 2)) << "strip outline";
    EXPECT_TRUE (near (image.getPixelAt (200, strip.getBottom() - 1), Palette::purple, 2));
    EXPECT_TRUE (near (image.getPixelAt (strip.getX(), 75), Palette::purple, 2));
}

TEST_F (ScintilEditor, RendersTheHeaderAndKnobs)
{
    setPlain ("mix", 100.0f);
    setPlain ("feedback", 0.0f);
    // Voice index 2, so four voices.
    const auto image = renderWith (2, 0.5f);

    expectPluginHeader (image, 110);
    EXPECT_TRUE (near (image.getPixelAt (5, 420), Palette::windowBg, 1));
    EXPECT_GT (countNear (image, { 380, 10, 166, 32 }, headerBand.interpolatedWith (juce::Colours::white, 0.4f), 40), 10)
        << "subtitle";

    // Mix at 100 % shows a full value arc; Feedback at 0 only its pointer.
    const juce::Rectangle<int> feedbackKnob (16, 274, 126, 68);
    const juce::Rectangle<int> mixKnob (150, 274, 126, 68);
    const auto feedbackAccent = countNear (image, feedbackKnob, Palette::accent, 30);
    // Mix at 100 % must show far more accent than Feedback at 0: over four times its count plus
    // 150.
    EXPECT_GT (countNear (image, mixKnob, Palette::accent, 30), 4 * feedbackAccent + 150);
    EXPECT_GT (countNear (image, { 12, 136, 134, 16 }, Palette::text, 60), 10) << "Rate caption";
    EXPECT_GT (countNear (image, { 150, 342, 126, 18 }, Palette::valueText, 60), 10) << "Mix value text";
}
