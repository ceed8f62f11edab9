/*
 * Tests the Plyzo editor through the shared EditorTest fixture. Every toggle, combo box, knob and
 * caption must sit at fixed bounds in a 560 by 460 window. Controls must follow parameter changes
 * made from the host side, and a rendered snapshot must show the header, knob arcs, ticks and
 * texts. Controls are found by type in child order, and captions by their text.
 */
#include "plugins/plyzo/ZanthoPlyzoAudioProcessor.h"

#include "plugins/common/EditorProbe.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

using zantho::Palette;
using namespace editorprobe;

namespace
{
class PlyzoEditor : public editorprobe::EditorTest<ZanthoPlyzoAudioProcessor>
{
protected:
    // Returns the first label whose text matches exactly, or nullptr; two labels with the same
    // text resolve to the first.
    juce::Label* labelReading (const juce::String& text)
    {
        for (auto* label : childrenOfType<juce::Label> (*editor))
            if (label->getText() == text)
                return label;
        return nullptr;
    }
};
} // namespace

TEST_F (PlyzoEditor, PlacesItsControlsOnTheFixedWindow)
{
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 560, 460));

    const auto toggles = childrenOfType<juce::ToggleButton> (*editor);
    ASSERT_EQ (toggles.size(), 3u);
    // Toggles are expected in child order On, Sync, Freeze, side by side in one row at y 62.
    const juce::Rectangle<int> toggleBounds[] = { { 14, 62, 56, 24 }, { 70, 62, 64, 24 }, { 134, 62, 74, 24 } };
    const char* toggleTexts[] = { "On", "Sync", "Freeze" };
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        EXPECT_EQ (toggles[i]->getButtonText(), toggleTexts[i]);
        EXPECT_EQ (toggles[i]->getBounds(), toggleBounds[i]);
    }

    struct Box
    {
        const char* caption;
        juce::Rectangle<int> label, box;
        const char* text;
        int items;
    };
    // Each combo box has a caption label to its left; text is the default choice and items the
    // number of choices.
    const Box boxes[] = {
        { "Layout", { 216, 62, 46, 24 }, { 262, 62, 100, 24 }, "Dotted", 5 },
        { "Division", { 370, 62, 56, 24 }, { 426, 62, 120, 24 }, "1/8", 10 },
        { "Mod Wave", { 288, 352, 64, 24 }, { 352, 352, 110, 24 }, "Triangle", 2 },
        { "Bits", { 288, 384, 64, 24 }, { 352, 384, 110, 24 }, "12", 4 },
    };
    const auto combos = childrenOfType<juce::ComboBox> (*editor);
    ASSERT_EQ (combos.size(), 4u);
    for (size_t i = 0; i < combos.size(); ++i)
    {
        SCOPED_TRACE (boxes[i].caption);
        EXPECT_EQ (combos[i]->getBounds(), boxes[i].box);
        EXPECT_EQ (combos[i]->getText(), boxes[i].text);
        EXPECT_EQ (combos[i]->getNumItems(), boxes[i].items);
        auto* label = labelReading (boxes[i].caption);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), boxes[i].label);
    }

    // Knobs in set-up order; every slider is its column less the caption and 4 pixels each side.
    struct KnobPlace
    {
        const char* caption;
        int x, y;
    };
    // Columns step by 133 pixels from x 14 and rows by 118 from y 96. Damping comes last in set-up
    // order, though it sits in the fourth column of the second row.
    const KnobPlace knobs[] = {
        { "Time", 14, 96 }, { "Feedback", 147, 96 }, { "Mod", 280, 96 }, { "Character", 413, 96 },
        { "Mix", 14, 214 }, { "Width", 147, 214 }, { "FB Drive", 280, 214 }, { "Repeat LC", 14, 332 },
        { "Bandwidth", 147, 332 }, { "Damping", 413, 214 },
    };
    const auto sliders = childrenOfType<juce::Slider> (*editor);
    ASSERT_EQ (sliders.size(), 10u);
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        SCOPED_TRACE (knobs[i].caption);
        // The slider sits below the 16-pixel caption, 4 pixels in from each side: 133 - 8 = 125
        // wide and 94 tall.
        EXPECT_EQ (sliders[i]->getBounds(), juce::Rectangle<int> (knobs[i].x + 4, knobs[i].y + 16, 125, 94));
        auto* label = labelReading (knobs[i].caption);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (knobs[i].x, knobs[i].y, 133, 16));
    }
}

TEST_F (PlyzoEditor, ControlsFollowTheHostAndStayEnabled)
{
    const auto combos = childrenOfType<juce::ComboBox> (*editor);
    const auto toggles = childrenOfType<juce::ToggleButton> (*editor);
    auto* time = childrenOfType<juce::Slider> (*editor).front();

    setPlain ("plyzo_sync", 1.0f);
    setPlain ("plyzo_bits", 3.0f);
    setPlain ("plyzo_layout", 4.0f);
    setPlain ("plyzo_time", 1200.0f);
    EXPECT_TRUE (toggles[1]->getToggleState());
    // Bits index 3 reads 8, Layout index 4 reads Wash, and Sync is the second toggle.
    EXPECT_EQ (combos[3]->getText(), "8");
    EXPECT_EQ (combos[0]->getText(), "Wash");
    EXPECT_EQ (time->getTextFromValue (time->getValue()), "1200 ms");
    EXPECT_TRUE (time->isEnabled()) << "the time knob stays active while synced";
    EXPECT_TRUE (combos[1]->isEnabled());

    // Combo IDs start at 1, so ID 3 selects the third division, 1/4.
    combos[1]->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor.parameters.getParameter ("plyzo_division")->getCurrentValueAsText(), "1/4");
}

TEST_F (PlyzoEditor, RendersHeaderKnobsAndTexts)
{
    setPlain ("plyzo_mix", 1.0f);
    setPlain ("plyzo_freeze", 0.0f);
    const auto image = saveSnapshot (*editor, "plyzo-editor.png");

    expectPluginHeader (image, 100);
    EXPECT_TRUE (near (image.getPixelAt (5, 455), Palette::windowBg, 1));
    // The subtitle is expected as white at alpha 0x66 over the header band.
    const auto subtitle = headerBand.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    EXPECT_GT (countNear (image, { 400, 10, 146, 32 }, subtitle, 30), 10) << "subtitle";

    // Mix at 100 % shows its whole value arc; FB Drive at 0 only its pointer.
    const auto driveAccent = countNear (image, { 284, 230, 125, 78 }, Palette::accent, 30);
    EXPECT_LT (driveAccent, 80);
    EXPECT_GT (countNear (image, { 18, 230, 125, 78 }, Palette::accent, 30), 4 * driveAccent + 150);

    // On is ticked, Freeze is not.
    EXPECT_GT (countNear (image, { 14, 62, 24, 24 }, Palette::accent, 40), 20);
    EXPECT_LT (countNear (image, { 134, 62, 24, 24 }, Palette::accent, 40), 5);

    EXPECT_GT (countNear (image, { 216, 62, 46, 24 }, Palette::text, 60), 10) << "Layout caption";
    EXPECT_GT (countNear (image, { 18, 190, 125, 16 }, Palette::valueText, 60), 10) << "Time value text";
}
