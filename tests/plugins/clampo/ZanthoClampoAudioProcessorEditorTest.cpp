/*
 * Tests for the Clampo editor, built on the shared editorprobe fixture for this processor. They
 * cover its fixed layout, controls that follow host parameter changes with no timer tick, and
 * checks on the rendered image. The image checks count pixels near palette colours inside given
 * rectangles.
 */
#include "plugins/clampo/ZanthoClampoAudioProcessor.h"

#include "plugins/common/EditorProbe.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

using zantho::Palette;
using namespace editorprobe;

namespace
{
using ClampoEditor = editorprobe::EditorTest<ZanthoClampoAudioProcessor>;
} // namespace

TEST_F (ClampoEditor, PlacesItsControlsOnTheFixedWindow)
{
    // The editor opens on a fixed 470 by 338 window.
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 470, 338));
    ASSERT_NE (childOfType<juce::ToggleButton> (*editor), nullptr);
    EXPECT_EQ (childOfType<juce::ToggleButton> (*editor)->getBounds(), juce::Rectangle<int> (14, 66, 56, 24));
    EXPECT_EQ (childOfType<juce::ComboBox> (*editor)->getBounds(), juce::Rectangle<int> (122, 66, 110, 24));

    // Sliders in set-up order: Input, Output, Attack, Release, Mix.
    const juce::Rectangle<int> sliders[] = { { 18, 118, 139, 96 }, { 165, 118, 139, 96 }, { 18, 240, 213, 84 },
                                             { 239, 240, 213, 84 }, { 312, 118, 140, 96 } };
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        auto* slider = childOfType<juce::Slider> (*editor, i);
        ASSERT_NE (slider, nullptr);
        EXPECT_EQ (slider->getBounds(), sliders[i]);
    }
}

TEST_F (ClampoEditor, ControlsFollowTheHost)
{
    auto* ratio = childOfType<juce::ComboBox> (*editor);
    auto* on = childOfType<juce::ToggleButton> (*editor);
    EXPECT_EQ (ratio->getText(), "4:1");
    EXPECT_TRUE (on->getToggleState());

    // Ratio choice 4 reads "All", and both controls reflect the host changes at once.
    setPlain ("clampo_ratio", 4.0f);
    setPlain ("clampo_on", 0.0f);
    EXPECT_EQ (ratio->getText(), "All");
    EXPECT_FALSE (on->getToggleState());
    // Switching the processor off leaves the first slider enabled.
    EXPECT_TRUE (childOfType<juce::Slider> (*editor)->isEnabled());
}

TEST_F (ClampoEditor, RendersHeaderKnobsAndTexts)
{
    // Attack at 0 draws only the pointer on its knob, while Mix keeps its 100 % default and draws
    // a full value arc.
    setPlain ("clampo_attack", 0.0f);
    const auto image = saveSnapshot (*editor, "clampo-editor.png");

    expectPluginHeader (image, 120);
    EXPECT_TRUE (near (image.getPixelAt (5, 330), Palette::windowBg, 1));

    // Mix at 100 % shows its value arc; Attack at 0 shows only its pointer.
    const auto attackAccent = countNear (image, { 18, 240, 213, 68 }, Palette::accent, 30);
    // The Mix knob must show well over four times Attack's accent pixels, while Attack's outline
    // track is still drawn.
    EXPECT_LT (attackAccent, 80);
    EXPECT_GT (countNear (image, { 312, 118, 140, 80 }, Palette::accent, 30), 4 * attackAccent + 150);
    EXPECT_GT (countNear (image, { 18, 240, 213, 68 }, Palette::outline, 6), 100);

    EXPECT_GT (countNear (image, { 78, 66, 44, 24 }, Palette::text, 60), 10) << "Ratio caption";
    EXPECT_GT (countNear (image, { 312, 198, 140, 16 }, Palette::valueText, 60), 10) << "Mix value text";
}
