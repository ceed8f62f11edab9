#include "plugins/clampo/ZanthoClampoAudioProcessor.h"

#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

using zantho::Palette;

namespace
{
template <typename Type>
Type* childOfType (juce::Component& parent, int skip = 0)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child))
            if (skip-- == 0)
                return typed;
    return nullptr;
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return count;
}

class ClampoEditor : public ::testing::Test
{
protected:
    ClampoEditor() : editor (processor.createEditor()) {}

    void setPlain (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ZanthoClampoAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

TEST_F (ClampoEditor, PlacesItsControlsOnTheFixedWindow)
{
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

    setPlain ("clampo_ratio", 4.0f);
    setPlain ("clampo_on", 0.0f);
    EXPECT_EQ (ratio->getText(), "All");
    EXPECT_FALSE (on->getToggleState());
    EXPECT_TRUE (childOfType<juce::Slider> (*editor)->isEnabled());
}

TEST_F (ClampoEditor, RendersHeaderKnobsAndTexts)
{
    setPlain ("clampo_attack", 0.0f);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto png = juce::File (juce::SystemStats::getEnvironmentVariable ("ZANTHO_BUILD_DIR", "."))
                         .getChildFile ("clampo-editor.png");
    png.deleteFile();
    juce::FileOutputStream out (png);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    const juce::Colour band (0xff6d28c9);
    EXPECT_TRUE (near (image.getPixelAt (300, 2), band, 1));
    EXPECT_TRUE (near (image.getPixelAt (300, 1), band.overlaidWith (juce::Colour (0x33000000)), 2)) << "scan line";
    EXPECT_TRUE (near (image.getPixelAt (5, 330), Palette::windowBg, 1));
    EXPECT_LT (countNear (image, { 14, 10, 32, 32 }, band, 8), 32 * 32 * 3 / 4) << "logo";

    EXPECT_GT (countNear (image, { 58, 10, 110, 32 }, juce::Colour (0xffdcc8ff), 40), 30) << "title";
    EXPECT_GT (countNear (image, { 150, 10, 120, 32 }, Palette::accent, 60), 30) << "product word";

    // Mix at 100 % shows its value arc; Attack at 0 shows only its pointer.
    const auto attackAccent = countNear (image, { 18, 240, 213, 68 }, Palette::accent, 30);
    EXPECT_LT (attackAccent, 80);
    EXPECT_GT (countNear (image, { 312, 118, 140, 80 }, Palette::accent, 30), 4 * attackAccent + 150);
    EXPECT_GT (countNear (image, { 18, 240, 213, 68 }, Palette::outline, 6), 100);

    EXPECT_GT (countNear (image, { 78, 66, 44, 24 }, Palette::text, 60), 10) << "Ratio caption";
    EXPECT_GT (countNear (image, { 312, 198, 140, 16 }, Palette::valueText, 60), 10) << "Mix value text";
}
