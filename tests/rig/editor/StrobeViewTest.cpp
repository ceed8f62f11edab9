/*
 * Paints StrobeView straight into a transparent 204 by 64 image and checks pixels: the no-signal
 * text, three stripe bands whose stripes get 1.5 times denser per band, stripe movement with
 * phase, the in-tune centre dot, sharp or flat colours, and a view too small to paint.
 */
#include "rig/editor/StrobeView.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

using zantho::Palette;

namespace
{
class Strobe : public ::testing::Test
{
protected:
    Strobe() { view.setSize (204, 64); }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        view.paint (g);
        return image;
    }

    /** Band i's top edge and period for the 204 by 64 view (box 200 by 60). */
    static float bandY (int i) { return (float) i * 20.0f + 4.0f; }
    // The stripe period is 200 divided by 10 times 1.5 to the power i: 20 pixels for band 0, about
    // 13.3 for band 1 and about 8.9 for band 2.
    static float period (int i) { return 200.0f / (std::pow (1.5f, (float) i) * 10.0f); }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    StrobeView view;
};

// Exact ARGB match with the well colour, used as the empty background, so any drawn stripe, text
// or dot counts as different.
bool isWell (juce::Colour c) { return c.getARGB() == Palette::well.getARGB(); }
} // namespace

TEST_F (Strobe, ShowsNoSignalWithoutLevel)
{
    const auto image = render();
    auto textPixels = 0;
    // Without level set no stripes should draw, so every non-well pixel inside the box belongs to
    // the message text.
    for (int x = 3; x < 200; ++x)
        for (int y = 3; y < 60; ++y)
            textPixels += isWell (image.getPixelAt (x, y)) ? 0 : 1;
    EXPECT_GT (textPixels, 30) << "the words are drawn";
    EXPECT_TRUE (isWell (image.getPixelAt (102, 6))) << "no centre mark";
    EXPECT_TRUE (isWell (image.getPixelAt (5, 10))) << "no stripes";
}

TEST_F (Strobe, WeighsTheBandsStripes)
{
    view.level = 1.0f;
    view.inTune = true;
    const auto image = render();
    const juce::uint8 expectedAlpha[] = { 140, 179, 217 };
    for (int band = 0; band < 3; ++band)
    {
        SCOPED_TRACE (band);
        // Five pixels below each band's top edge: y is 9, 29 and 49.
        const auto y = juce::roundToInt (bandY (band)) + 5;
        const auto expected = Palette::well.overlaidWith (Palette::accent.withAlpha (expectedAlpha[band]));
        const auto pixel = image.getPixelAt (3, y);
        EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 2) << "a stripe starts at x = 2 with phase 0";
        // Three quarters of a period past the stripe start lies in the gap: x is 17, 12 and 9 for
        // the three bands.
        EXPECT_TRUE (isWell (image.getPixelAt (juce::roundToInt (2.0f + period (band) * 0.75f), y))) << "then a gap";
    }
}

TEST_F (Strobe, MovesTheStripesWithThePhase)
{
    view.level = 1.0f;
    view.phase[0] = 0.5f;
    const auto image = render();
    const auto y = 10;
    EXPECT_TRUE (isWell (image.getPixelAt (4, y))) << "half a period of gap first";
    // Phase 0.5 shifts band 0 by half its 20-pixel period, so x 4 is gap and x 14 is inside a
    // stripe.
    EXPECT_FALSE (isWell (image.getPixelAt (juce::roundToInt (2.0f + period (0) * 0.5f) + 2, y)));
}

TEST_F (Strobe, MarksTheCentreAndColoursBySharpOrFlat)
{
    view.level = 1.0f;
    view.inTune = true;
    auto image = render();
    EXPECT_EQ (image.getPixelAt (102, 32).getARGB(), Palette::accent.getARGB()) << "the in-tune dot";

    view.inTune = false;
    view.displayCents = 5.0f;
    image = render();
    // Pixel (3, 10) lies in band 0's first stripe, whose colour depends on the sign of
    // displayCents.
    const auto sharp = image.getPixelAt (3, 10);
    view.displayCents = -5.0f;
    image = render();
    const auto flat = image.getPixelAt (3, 10);
    EXPECT_NE (sharp.getARGB(), flat.getARGB());
    EXPECT_GT (flat.getBlue(), flat.getGreen()) << "the lightened purple";
    EXPECT_GT (sharp.getGreen(), sharp.getBlue()) << "the turned accent";
    EXPECT_NE (image.getPixelAt (102, 32).getARGB(), Palette::accent.getARGB()) << "no dot out of tune";
}

TEST_F (Strobe, ATinyViewPaintsNothing)
{
    view.setSize (4, 4);
    view.level = 1.0f;
    view.inTune = true;
    // The image starts fully transparent, so any painting at 4 by 4 would raise an alpha above 0.
    const auto image = render();
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}
