/*
 * Renders parts of the plug-in look-and-feel into images and checks chosen pixels: the rotary
 * knob's arc and body, a disabled ticked toggle, the linear slider fill and the popup menu
 * background. It also checks the nominal font sizes. The drawprobe helpers do the drawing and the
 * colour comparison.
 */
#include "plugins/common/PluginLookAndFeel.h"

#include "ui/lookandfeel/DrawProbe.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

using drawprobe::near;
using zantho::Palette;

namespace
{
// gui is declared before lnf, so the GUI subsystem is up for the look-and-feel's whole life and is
// torn down after it.
class PluginLookAndFeelTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    zantho::PluginLookAndFeel lnf;
};
} // namespace

TEST_F (PluginLookAndFeelTest, RotaryHasNoGlowAndAFlatBody)
{
    juce::Slider slider;
    slider.setLookAndFeel (&lnf);
    const auto image = drawprobe::draw (120, 120, [&] (juce::Graphics& g)
                                        { lnf.drawRotarySlider (g, 0, 0, 120, 120, 0.5f, -2.5f, 2.5f, slider); });
    const juce::Point<float> centre { 60.0f, 60.0f };
    // At 54 pixels from the centre the pixel is the accent colour, and at 47 it is fully
    // transparent, so nothing is painted between arc and body.
    EXPECT_TRUE (near (drawprobe::at (image, centre, 54.0f, -1.0f), Palette::accent));
    EXPECT_EQ (drawprobe::at (image, centre, 47.0f, -1.0f).getAlpha(), 0) << "no glow";
    EXPECT_TRUE (near (image.getPixelAt (45, 35), Palette::well, 1));
    EXPECT_TRUE (near (image.getPixelAt (45, 85), Palette::well, 1));
    slider.setLookAndFeel (nullptr);
}

TEST_F (PluginLookAndFeelTest, DisabledTickedToggleUsesTheDimColours)
{
    juce::ToggleButton toggle;
    // After the bounds come ticked true and enabled false, which selects the dim colours.
    const auto image = drawprobe::draw (40, 40, [&] (juce::Graphics& g)
                                        { lnf.drawTickBox (g, toggle, 0.0f, 0.0f, 32.0f, 32.0f, true, false, false, false); });
    // s = 30, mark inset 6.6: the middle is the mark, the glow shows just outside the box.
    EXPECT_TRUE (near (image.getPixelAt (16, 16), Palette::accentDim, 1));
    const auto glow = image.getPixelAt (16, 0);
    // Row 0 lies outside the box, where the glow is partly transparent, near alpha 0x38; its
    // colour is compared apart from the alpha.
    EXPECT_NEAR (glow.getAlpha(), 0x38, 6);
    EXPECT_TRUE (near (juce::Colour (glow.getRed(), glow.getGreen(), glow.getBlue()), Palette::accentDim, 4));
}

TEST_F (PluginLookAndFeelTest, LinearSliderFillAndRoundedPopupWithoutBlackFrame)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    const auto drawAt = [&] (float position)
    {
        return drawprobe::draw (200, 20, [&] (juce::Graphics& g)
                                { lnf.drawLinearSlider (g, 0, 0, 200, 20, position, 0, 200, juce::Slider::LinearHorizontal, slider); });
    };
    // Positions are in pixels over a 200-pixel track. At 0 the left end shows no accent fill; at
    // 100 the fill covers x 40, and the track at x 160 is outline coloured.
    EXPECT_FALSE (near (drawAt (0.0f).getPixelAt (1, 10), Palette::accent, 20));
    EXPECT_TRUE (near (drawAt (100.0f).getPixelAt (40, 10), Palette::accent));
    EXPECT_TRUE (near (drawAt (100.0f).getPixelAt (160, 10), Palette::outline));

    const auto popup = drawprobe::draw (100, 60, [&] (juce::Graphics& g) { lnf.drawPopupMenuBackground (g, 100, 60); });
    // The corner pixel is empty because the background is rounded, and the top edge must not be
    // black.
    EXPECT_EQ (popup.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    EXPECT_TRUE (near (popup.getPixelAt (50, 30), Palette::panel));
    EXPECT_FALSE (near (popup.getPixelAt (50, 0), juce::Colour (0xff000000), 8));
}

TEST_F (PluginLookAndFeelTest, FontsAtTheirNominalSizes)
{
    juce::ComboBox box;
    juce::Slider slider;
    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), 13.5f);
    const auto popupFont = lnf.getSliderPopupFont (slider);
    EXPECT_FLOAT_EQ (popupFont.getHeight(), 13.0f);
    EXPECT_FALSE (popupFont.isBold());
    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getHeight(), 14.0f);
}
