/*
 * Tests for the Brumo editor: its fixed layout, the per-voicing knob memory, the sync-driven
 * enabling of Rate and Division, and what it paints. The fixture prepares a processor at 48 kHz,
 * opens an editor and ticks its timer once so the editor records the current voicing. A voicing
 * change is only acted on when the editor's timer ticks. On that tick the editor stores the six
 * knob values as state properties named "v" + old voicing index + "_" + id. It then recalls
 * whichever of those keys exist for the new voicing, or the voicing's factory values when none
 * were stored.
 */
#include "plugins/brumo/BrumoAudioProcessorEditor.h"

#include "plugins/common/EditorProbe.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

using zantho::Palette;
using namespace editorprobe;

namespace
{
// The six parameters the voicing memory covers. Arrays passed to setKnobs and expectKnobs follow
// this order.
const char* const memoryIds[] = { "rate", "color", "width", "brumo", "depth", "mix" };

/** Left edges of the runs of a colour along one pixel row. */
std::vector<int> runsAlongRow (const juce::Image& image, int y, int fromX, int toX, juce::Colour colour)
{
    std::vector<int> starts;
    bool inside = false;
    for (int x = fromX; x < toX; ++x)
    {
        // A pixel within 40 of the colour counts as a hit, which tolerates the antialiased edges
        // of thin ticks.
        const auto hit = near (image.getPixelAt (x, y), colour, 40);
        // A run starts only where a miss turns into a hit, so a tick several pixels wide counts
        // once: hits at x = 10, 11, 12 and 20 give {10, 20}.
        if (hit && ! inside)
            starts.push_back (x);
        inside = hit;
    }
    return starts;
}

// Fixture with one prepared processor and an editor that setKnobs, switchVoicing and snapshot
// drive through parameters and manual timer ticks.
class BrumoEditor : public ::testing::Test
{
protected:
    BrumoEditor()
    {
        processor.prepareToPlay (48000.0, 512);
        openEditor();
    }

    // Resets the old editor before creating the new one, so two editors never exist at once.
    void openEditor()
    {
        editor.reset();
        editor.reset (dynamic_cast<BrumoAudioProcessorEditor*> (processor.createEditor()));
        editor->timerCallback(); // the first tick only notes the voicing
    }

    void setPlain (const char* id, float value)
    {
        setPlainValue (processor.parameters, id, value);
    }

    float plain (const char* id) const { return processor.parameters.getRawParameterValue (id)->load(); }

    // values[i] goes to memoryIds[i].
    void setKnobs (const float (&values)[6])
    {
        for (size_t i = 0; i < 6; ++i)
            setPlain (memoryIds[i], values[i]);
    }

    // The trace names the failing id, since all six checks share one line.
    void expectKnobs (const float (&values)[6])
    {
        for (size_t i = 0; i < 6; ++i)
        {
            SCOPED_TRACE (memoryIds[i]);
            EXPECT_NEAR (plain (memoryIds[i]), values[i], 1.0e-4f);
        }
    }

    // Without the tick the editor never sees the new voicing, so nothing is stored or recalled.
    void switchVoicing (int voicing)
    {
        setPlain ("voicing", (float) voicing);
        editor->timerCallback();
    }

    // The zero-sample block lets the processor take in new settings such as the stage count
    // without moving the LFO. The tick then lets the editor pick them up before the image is
    // rendered and saved.
    juce::Image snapshot (const char* fileName)
    {
        juce::AudioBuffer<float> empty (2, 0);
        juce::MidiBuffer midi;
        processor.processBlock (empty, midi);
        editor->timerCallback();
        return saveSnapshot (*editor, fileName);
    }

    // Declared first, so the GUI subsystem is set up before, and torn down after, the processor
    // and editor. The editor, declared last, is destroyed before the processor it belongs to.
    juce::ScopedJuceInitialiser_GUI gui;
    BrumoAudioProcessor processor;
    std::unique_ptr<BrumoAudioProcessorEditor> editor;
};
} // namespace

TEST_F (BrumoEditor, PlacesItsControlsOnTheFixedWindow)
{
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 560, 430));

    // Combo boxes in child order: voicing, stages, then the division box that
    // SyncSwapsRateForDivision reaches as index 2.
    const juce::Rectangle<int> combos[] = { { 68, 98, 150, 26 }, { 336, 98, 120, 26 }, { 418, 288, 126, 26 } };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (childOfType<juce::ComboBox> (*editor, i)->getBounds(), combos[i]) << "combo " << i;

    // Sliders in set-up order: Rate, Depth, Color, Mix, Width, Brumo, Output.
    const juce::Rectangle<int> knobs[] = { { 16, 156, 126, 86 }, { 150, 156, 126, 86 }, { 284, 156, 126, 86 },
                                           { 418, 156, 126, 86 }, { 16, 274, 126, 86 }, { 150, 274, 126, 86 },
                                           { 284, 274, 126, 86 } };
    // Every knob also shares a 70 by 18 value box.
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        auto* slider = childOfType<juce::Slider> (*editor, i);
        ASSERT_NE (slider, nullptr);
        EXPECT_EQ (slider->getBounds(), knobs[i]);
        EXPECT_EQ (slider->getTextBoxWidth(), 70);
        EXPECT_EQ (slider->getTextBoxHeight(), 18);
    }

    // Labels: "Voicing", "Stages", then the seven captions.
    EXPECT_EQ (childOfType<juce::Label> (*editor, 0)->getBounds(), juce::Rectangle<int> (12, 98, 56, 26));
    // Label 2 is the first caption (Rate) and label 8 the seventh, Output.
    EXPECT_EQ (childOfType<juce::Label> (*editor, 1)->getBounds(), juce::Rectangle<int> (280, 98, 56, 26));
    EXPECT_EQ (childOfType<juce::Label> (*editor, 2)->getBounds(), juce::Rectangle<int> (12, 136, 134, 16));
    EXPECT_EQ (childOfType<juce::Label> (*editor, 8)->getBounds(), juce::Rectangle<int> (280, 254, 134, 16));
    EXPECT_EQ (childOfType<juce::Label> (*editor, 8)->getText(), "Output");
    EXPECT_EQ (childOfType<juce::ToggleButton> (*editor)->getBounds(), juce::Rectangle<int> (418, 256, 126, 24));
}

TEST_F (BrumoEditor, EachVoicingRemembersItsKnobs)
{
    // Voicing 0 is the default, so these tweaks belong to it.
    const float mistTweaks[] = { 1.25f, 42.0f, 33.3f, 12.0f, 64.0f, 71.0f };
    setKnobs (mistTweaks);

    // Voicing 3 has no memory yet, so it loads its factory values, while the tweaks just made are
    // saved under voicing 0.
    switchVoicing (3);
    expectKnobs ({ 0.3f, 70.0f, 60.0f, 85.0f, 82.0f, 55.0f }); // Storm's factory values
    // The saved memory is readable straight from the state tree under keys such as "v0_rate".
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR ((double) processor.parameters.state.getProperty (juce::String ("v0_") + memoryIds[i]),
                     mistTweaks[i], 1.0e-4);

    const float stormTweaks[] = { 2.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f };
    setKnobs (stormTweaks);
    // Going back recalls the v0_ keys and saves the Storm tweaks as v3_ keys, which the next
    // switch restores.
    switchVoicing (0);
    expectKnobs (mistTweaks);

    switchVoicing (3);
    expectKnobs (stormTweaks);

    // Voicing 2 was never left, so it still has only factory values.
    switchVoicing (2);
    expectKnobs ({ 0.18f, 55.0f, 85.0f, 0.0f, 82.0f, 55.0f }); // Cathedral's factory values
}

TEST_F (BrumoEditor, PartialMemoryRecallsOnlyTheKeysItHas)
{
    auto& state = processor.parameters.state;
    // Only rate and mix are stored for voicing 1. Recall sets those two (0.9 becomes 3.0, 66
    // becomes 12.5) and leaves the other four knobs as they were.
    state.setProperty ("v1_rate", 3.0, nullptr);
    state.setProperty ("v1_mix", 12.5, nullptr);
    const float before[] = { 0.9f, 11.0f, 22.0f, 33.0f, 44.0f, 66.0f };
    setKnobs (before);

    switchVoicing (1);
    expectKnobs ({ 3.0f, 11.0f, 22.0f, 33.0f, 44.0f, 12.5f });
}

TEST_F (BrumoEditor, OpeningAnEditorNeverRecalls)
{
    switchVoicing (2);
    const float tweaks[] = { 4.0f, 1.0f, 2.0f, 3.0f, 5.0f, 6.0f };
    setKnobs (tweaks);

    // With no editor open, the voicing change below is not observed, so nothing is stored for
    // voicing 2.
    editor.reset();
    setPlain ("voicing", 0.0f); // no editor: not remembered
    // The new editor's first tick only records voicing 0 as current. The knobs keep their tweaks,
    // and no "v2_rate" key appears.
    openEditor();
    expectKnobs (tweaks);
    EXPECT_FALSE (processor.parameters.state.hasProperty ("v2_rate"));
}

TEST_F (BrumoEditor, RestoredStateWithAnotherVoicingIsAVoicingChange)
{
    BrumoAudioProcessor source;
    // The source is at voicing 1 with depth 15 and holds voicing-1 memory, while the fixture's
    // editor has recorded voicing 0.
    setPlainValue (source.parameters, "voicing", 1.0f);
    setPlainValue (source.parameters, "depth", 15.0f);
    source.parameters.state.setProperty ("v1_depth", 91.0, nullptr);
    source.parameters.state.setProperty ("v1_rate", 0.8, nullptr);
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);

    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The tick sees voicing 1 where it noted 0. It files the just-restored knobs (depth 15) under
    // v0_ and recalls the v1_ keys, giving depth 91 and rate 0.8.
    editor->timerCallback();
    EXPECT_NEAR ((double) processor.parameters.state.getProperty ("v0_depth"), 15.0, 1.0e-4)
        << "the restored knobs go under the previous voicing";
    EXPECT_NEAR (plain ("depth"), 91.0f, 1.0e-4f);
    EXPECT_NEAR (plain ("rate"), 0.8f, 1.0e-4f);
}

TEST_F (BrumoEditor, SyncSwapsRateForDivision)
{
    // Child indices: slider 0 is Rate, label 2 its caption, combo 2 the division box.
    auto* rate = childOfType<juce::Slider> (*editor, 0);
    auto* rateCaption = childOfType<juce::Label> (*editor, 2);
    auto* division = childOfType<juce::ComboBox> (*editor, 2);

    EXPECT_TRUE (rate->isEnabled());
    EXPECT_FALSE (division->isEnabled());
    // With sync off, the division box is disabled and drawn at 40 % opacity, while the Rate
    // caption keeps its full colour.
    EXPECT_FLOAT_EQ (division->getAlpha(), 0.4f);
    EXPECT_EQ (rateCaption->findColour (juce::Label::textColourId), Palette::text);

    setPlain ("sync", 1.0f);
    // The tick applies the sync change. Rate is disabled, its caption drops to alpha 0x66, and the
    // division box shows its default 1/8.
    editor->timerCallback();
    EXPECT_FALSE (rate->isEnabled());
    EXPECT_TRUE (division->isEnabled());
    EXPECT_FLOAT_EQ (division->getAlpha(), 1.0f);
    EXPECT_EQ (rateCaption->findColour (juce::Label::textColourId), Palette::text.withAlpha ((juce::uint8) 0x66));
    EXPECT_EQ (division->getText(), "1/8");
}

TEST_F (BrumoEditor, RendersHeaderAndTheStageStrip)
{
    switchVoicing (2); // Cathedral: 8 voiced stages spread over 70 % of the strip
    auto image = snapshot ("brumo-editor.png");

    EXPECT_TRUE (near (image.getPixelAt (300, 2), headerBand, 1));
    EXPECT_TRUE (near (image.getPixelAt (5, 420), Palette::windowBg, 1));
    EXPECT_TRUE (near (image.getPixelAt (12, 62), Palette::purple, 2)) << "strip outline";
    EXPECT_TRUE (near (image.getPixelAt (500, 75), juce::Colour (0xff0e0820), 1)) << "strip fill";

    // The LFO has not moved: ticks at i / 7 * 0.7 of the strip.
    const auto ticks = runsAlongRow (image, 75, 4, 552, Palette::accent);
    ASSERT_EQ (ticks.size(), 8u);
    // Tick i should start at 12 + 536 * i / 7 * 0.7 - 1, within a pixel. i = 7 gives 12 + 375.2 -
    // 1 = 386.2, so the eight ticks fill 70 % of the 536-pixel span.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (ticks[(size_t) i], 12.0f + 536.0f * (float) i / 7.0f * 0.7f - 1.0f, 1.0f) << i;

    // Stage choice 6 means 12 stages, which the processor takes in during snapshot's empty block.
    setPlain ("stages", 6.0f);
    image = snapshot ("brumo-editor-12.png");
    EXPECT_EQ (runsAlongRow (image, 75, 4, 552, Palette::accent).size(), 12u);
    // Several accent runs along row 20 of the header show the product word was drawn.
    EXPECT_GT (runsAlongRow (image, 20, 150, 260, Palette::accent).size(), 3u) << "product word";
}
