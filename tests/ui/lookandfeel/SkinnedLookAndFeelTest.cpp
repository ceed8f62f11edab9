/*
 * Tests SkinnedZanthoLnF by giving it SkinAtlas images built in code and reading back pixels from
 * a 320 by 40 canvas. Each letter, digit and slider frame is painted in a colour that encodes its
 * index, so one pixel read shows which cell was drawn. The tests cover skin text, value boxes
 * drawn with number sheets, equaliser sliders chosen by frame, the position bar with its thumb and
 * tint, and fallbacks to the plain look when a bitmap is missing or too small.
 */
#include "ui/lookandfeel/Palette.h"
#include "ui/lookandfeel/SkinnedLookAndFeel.h"
#include "SkinFiles.h"

#include <gtest/gtest.h>

using namespace skintest;
using zanthoskin::SkinAtlas;

namespace
{
// The index is encoded in one channel. For example, 'S' is index 18 and gets red 10 + 7 × 18 =
// 136, and the largest index, 35, still fits at 255.
juce::Colour letterColour (int index) { return juce::Colour ((juce::uint8) (10 + 7 * index), 200, 60); }
juce::Colour digitColour (int digit) { return juce::Colour (200, (juce::uint8) (10 + 20 * digit), 90); }
juce::Colour frameColour (int frame) { return juce::Colour (30, 60, (juce::uint8) (20 + 8 * frame)); }
// blankCell fills the number sheet outside the ten digit cells, and minusCell marks the minus cell
// in the extra sheet.
const juce::Colour blankCell { 0xff0a0b0c }, minusCell { 0xff999911 }, thumbColour { 0xfff0f0f0 };

/** Letters A-Z on the top row and digits below, each cell its own colour. */
juce::Image letterSheet()
{
    // The sheet is 31 cells of 5 by 6 in two rows. Cells left black have no character of their
    // own.
    auto image = solidImage (155, 12, juce::Colours::black);
    for (int i = 0; i < 26; ++i)
        image.clear ({ 5 * i, 0, 5, 6 }, letterColour (i));
    for (int d = 0; d < 10; ++d)
        image.clear ({ 5 * d, 6, 5, 6 }, letterColour (26 + d));
    return image;
}

juce::Image digitSheet()
{
    // The ten 9 by 13 digit cells take up x 0 to 89. The remaining 9 columns keep blankCell.
    auto image = solidImage (99, 13, blankCell);
    for (int d = 0; d < 10; ++d)
        image.clear ({ 9 * d, 0, 9, 13 }, digitColour (d));
    return image;
}

juce::Image equaliserSheet (int width)
{
    // The sheet has 28 frames of 15 by 65 in two rows of 14, starting at x 13 and y 164, with an
    // 11 by 11 thumb at (0, 164). The rows end at x 223, so a width of 275 holds every frame.
    auto image = solidImage (width, 294, juce::Colours::black);
    for (int f = 0; f < 28; ++f)
        image.clear ({ 13 + 15 * (f % 14), 164 + 65 * (f / 14), 15, 65 }, frameColour (f));
    image.clear ({ 0, 164, 11, 11 }, thumbColour);
    return image;
}

class SkinnedLook : public ::testing::Test
{
protected:
    // Starting from black means any pixel nothing drew over reads as black.
    SkinnedLook() { canvas.clear (canvas.getBounds(), juce::Colours::black); }
    ~SkinnedLook() override { zantho::Palette::restoreDefaults(); }

    // Only the named images are set. Every other atlas field keeps its default.
    void wear (std::initializer_list<std::pair<const char*, juce::Image>> images)
    {
        auto atlas = std::make_shared<SkinAtlas>();
        for (const auto& [name, image] : images)
            atlas->images[name] = image;
        lookAndFeel.applySkin (atlas);
    }

    juce::Colour at (int x, int y) const { return canvas.getPixelAt (x, y); }

    // The slider position is a fraction of the width, with the range 0 to width. Each call paints
    // over what is already on the canvas.
    void drawSlider (float position, int width = 200, int height = 16)
    {
        slider.setBounds (0, 0, width, height);
        juce::Graphics g (canvas);
        lookAndFeel.drawLinearSlider (g, 0, 0, width, height, position * (float) width, 0.0f, (float) width,
                                      juce::Slider::LinearHorizontal, slider);
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    zanthoskin::SkinnedZanthoLnF lookAndFeel;
    juce::Slider slider;
    juce::Image canvas { juce::Image::ARGB, 320, 40, true };
};
} // namespace

TEST_F (SkinnedLook, WritesTextInTheSkinsLetters)
{
    wear ({ { "text.bmp", letterSheet() } });
    juce::Graphics g (canvas);
    ASSERT_TRUE (lookAndFeel.drawSkinText (g, "Save", { 0, 0, 60, 12 }, juce::Justification::centred, 0.0f));

    // Pixel size 2: 46 pixels of text centred in 60, from x = 7.
    EXPECT_EQ (at (8, 1), letterColour ('S' - 'A'));
    // Each letter is 5 source pixels, or 10 on screen, with a 2-pixel gap. From x 7 that puts S at
    // 7 to 16, A at 19 to 28, V at 31 to 40 and E at 43 to 52.
    EXPECT_EQ (at (20, 5), letterColour ('A' - 'A'));
    EXPECT_EQ (at (32, 10), letterColour ('V' - 'A'));
    EXPECT_EQ (at (44, 1), letterColour ('E' - 'A'));
    EXPECT_EQ (at (18, 5), juce::Colours::black) << "a gap between letters";

    // For "+ %" the call returns false, which tells the caller to draw that text some other way.
    EXPECT_FALSE (lookAndFeel.drawSkinText (g, "+ %", { 0, 20, 60, 12 }, juce::Justification::centred, 0.0f));
    EXPECT_TRUE (lookAndFeel.drawSkinText (g, "7", { 100, 20, 60, 12 }, juce::Justification::left, 1.0f));
    EXPECT_EQ (at (101, 24), letterColour (26 + 7)) << "digits from the second row, at the given scale";
}

TEST_F (SkinnedLook, DrawsNoSkinTextWithoutTheLetterSheet)
{
    juce::Graphics g (canvas);
    // With no atlas, or with an atlas that lacks text.bmp, skin text is refused.
    EXPECT_FALSE (lookAndFeel.drawSkinText (g, "Save", { 0, 0, 60, 12 }, juce::Justification::centred, 0.0f));
    wear ({ { "numbers.bmp", digitSheet() } });
    EXPECT_FALSE (lookAndFeel.drawSkinText (g, "Save", { 0, 0, 60, 12 }, juce::Justification::centred, 0.0f));
}

TEST_F (SkinnedLook, ShowsValueBoxesInTheSkinsDigits)
{
    // The extra sheet is 12 cells of 9 wide. Only cell 11, at x 99, is painted, as the minus sign.
    auto minus = solidImage (108, 13, juce::Colours::black);
    minus.clear ({ 99, 0, 9, 13 }, minusCell);
    wear ({ { "numbers.bmp", digitSheet() }, { "nums_ex.bmp", minus } });

    juce::Label valueBox;
    slider.addAndMakeVisible (valueBox);
    // With no border and a transparent background, the text area is the full 60 by 26, and only
    // the digits change the canvas.
    valueBox.setBorderSize ({});
    valueBox.setBounds (0, 0, 60, 26);
    valueBox.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);

    valueBox.setText ("-12", juce::dontSendNotification);
    {
        juce::Graphics g (canvas);
        lookAndFeel.drawLabel (g, valueBox);
    }
    // Scale 2: cells of 18 by 26, right-aligned.
    EXPECT_EQ (at (50, 13), digitColour (2));
    // Right-aligned, "-12" puts the 2 at x 42 to 59, the 1 at 24 to 41 and the minus at 6 to 23.
    // The checks sample the middle of each.
    EXPECT_EQ (at (32, 13), digitColour (1));
    EXPECT_EQ (at (14, 13), minusCell);

    // The canvas is cleared so that any digit pixels found next come from the second drawing.
    canvas.clear (canvas.getBounds(), juce::Colours::black);
    valueBox.setText ("1.5", juce::dontSendNotification);
    {
        juce::Graphics g (canvas);
        lookAndFeel.drawLabel (g, valueBox);
    }
    EXPECT_NE (at (50, 13), digitColour (5)) << "a decimal point falls back to the font";
}

TEST_F (SkinnedLook, PicksTheEqualiserFrameForThePosition)
{
    wear ({ { "eqmain.bmp", equaliserSheet (275) } });
    drawSlider (0.5f);
    // Position 0.5 picks frame 14, the first frame of the second row.
    EXPECT_EQ (at (40, 8), frameColour (14));
    // With an 11-pixel thumb on a 200-pixel slider, 0.5 × (200 − 11) = 94.5, so the thumb covers x
    // 100.
    EXPECT_EQ (at (100, 8), thumbColour) << "the thumb sits at p × (width - t)";

    canvas.clear (canvas.getBounds(), juce::Colours::black);
    drawSlider (1.0f);
    EXPECT_EQ (at (40, 8), frameColour (27));

    canvas.clear (canvas.getBounds(), juce::Colours::black);
    drawSlider (0.0f);
    EXPECT_EQ (at (40, 8), frameColour (0));
}

TEST_F (SkinnedLook, FallsBackWhenTheEqualiserLacksAFrame)
{
    wear ({ { "eqmain.bmp", equaliserSheet (221) } });
    drawSlider (1.0f);
    // At width 221 the last column of frames, x 208 to 222, is cut off, so the full-scale frame
    // cannot be used.
    EXPECT_NE (at (40, 8), frameColour (27)) << "frame 27 is cut off";

    canvas.clear (canvas.getBounds(), juce::Colours::black);
    // Position 0.45 would point to frame 12, but an 8-pixel slider must not use the equaliser
    // bitmap.
    drawSlider (0.45f, 8);
    EXPECT_NE (at (4, 8), frameColour (12)) << "8 pixels are too narrow for the equaliser form";
}

TEST_F (SkinnedLook, DrawsThePositionBarWithItsThumbAndAmberTint)
{
    const juce::Colour track { 0xff405060 }, normal { 0xffa0a0a0 }, pressed { 0xff00ff00 };
    // The bar is 307 wide: track up to x 247, a normal thumb at 248 to 276 and a pressed thumb at
    // 278 to 306.
    auto bar = solidImage (307, 10, track);
    bar.clear ({ 248, 0, 29, 10 }, normal);
    bar.clear ({ 278, 0, 29, 10 }, pressed);
    wear ({ { "posbar.bmp", bar } });

    drawSlider (0.5f, 200, 20);
    // The 29-pixel thumb at 0.5 starts near (200 − 29) × 0.5 = 85.5, so x 100 lands on it.
    EXPECT_EQ (at (100, 10), normal);
    EXPECT_EQ (at (20, 10), track);
    EXPECT_EQ (at (20, 2), juce::Colours::black) << "the bar is as tall as the bitmap";

    slider.setColour (juce::Slider::rotarySliderFillColourId, zantho::Palette::amber);
    // The second drawing goes over the first. Only the fill colour changed, so any difference at
    // the track pixel comes from the amber tint.
    drawSlider (0.5f, 200, 20);
    EXPECT_NE (at (20, 10), track);
    EXPECT_GT (at (20, 10).getRed(), track.getRed()) << "amber over the track";
}

TEST_F (SkinnedLook, DrawsLikeItsBaseWithoutASkin)
{
    juce::Image plain (juce::Image::ARGB, 320, 40, true);
    zantho::LookAndFeel base;
    slider.setBounds (0, 0, 200, 16);
    {
        juce::Graphics g (plain);
        base.drawLinearSlider (g, 0, 0, 200, 16, 100.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
    }
    juce::Image skinned (juce::Image::ARGB, 320, 40, true);
    {
        juce::Graphics g (skinned);
        lookAndFeel.drawLinearSlider (g, 0, 0, 200, 16, 100.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
    }
    // The two images are compared every 7 pixels along row 8, the middle of the 16-pixel slider.
    for (int x = 0; x < 200; x += 7)
        EXPECT_EQ (plain.getPixelAt (x, 8), skinned.getPixelAt (x, 8)) << x;
}
