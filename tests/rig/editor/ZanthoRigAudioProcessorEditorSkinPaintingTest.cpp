/*
 * Tests painting a skin's equaliser bitmap into the scope strip. A synthetic bitmap gives each
 * region its own flat colour: the window, title bar, first slider frame, other frames and thumb.
 * It is packed into an archive and applied through the shared SkinManager. Rendered pixels are
 * then sampled at points given in the bitmap's own coordinates for each of the four windows. The
 * three tests cover four windows replacing the scopes, a 222-wide bitmap falling back to the
 * normal scopes, and the marquee when the scope is off. TearDown destroys the editor, then clears
 * the shared skin so later tests start without one.
 */
#include "RigEditorFixture.h"
#include "ui/lookandfeel/SkinFiles.h"

#include <cmath>

using namespace rigeditortest;
using zantho::Palette;

namespace
{
// The colours only need to differ from each other and from the palette, so each sampled pixel
// identifies its region.
const juce::Colour windowColour { 0xff0000c0 }, titleColour { 0xff00c000 }, firstFrameColour { 0xff00c0c0 },
    otherFrameColour { 0xffc0c0c0 }, thumbColour { 0xffc00000 };

/** An equaliser bitmap whose sprites each have their own colour. */
juce::Image equaliserBitmap (int width, int height)
{
    // The title bar covers rows 134 to 147 across the full width. Slider frames start at x 13, y
    // 164 as fifteen 14-pixel columns in two 65-pixel rows. The first frame is overpainted 14 by
    // 63, and the thumb is an 11 by 11 square at the left edge.
    auto image = skintest::solidImage (width, height, windowColour);
    image.clear ({ 0, 134, width, 14 }, titleColour);
    image.clear ({ 13, 164, 14 * 15, 2 * 65 }, otherFrameColour);
    image.clear ({ 13, 164, 14, 63 }, firstFrameColour);
    image.clear ({ 0, 164, 11, 11 }, thumbColour);
    return image;
}

class SkinPainting : public RigEditorFixture
{
protected:
    void wearSkin (int bitmapWidth)
    {
        folder.createDirectory();
        const auto archive = folder.getChildFile ("Eq.wsz");
        // The archive holds only eqmain.bmp, written as a 24-bit BMP 315 pixels tall, so other
        // skin parts stay at their defaults.
        skintest::writeArchive (archive, { { "eqmain.bmp", skintest::writeBmp24 (equaliserBitmap (bitmapWidth, 315)) } });
        manager->setSkin (archive);
        openEditor();
    }

    void TearDown() override
    {
        editor.reset();
        manager->setSkin (juce::File());
        folder.deleteRecursively();
    }

    /** A point of window i given in the window's own unscaled pixels. */
    static juce::Colour windowPixel (const juce::Image& image, int window, float dx, float dy)
    {
        // 120/116 is about 1.0345 and 299/275 about 1.0873, so the smaller factor, about 1.0345,
        // scales both axes.
        const auto scale = std::min (120.0f / 116.0f, 299.0f / 275.0f);
        // Window origins are 309 px apart starting at x 21: window 0 sits at 21 and window 3 at
        // 948. For example, dx 5 and dy 110 in window 0 map to x 26 and y 1366.
        const auto px = 14 + window * 309 + 149 - 142;
        return image.getPixelAt (px + (int) std::lround (scale * dx), 1252 + (int) std::lround (scale * dy));
    }

    std::shared_ptr<zanthoskin::SkinManager> manager = zanthoskin::SkinManager::getInstance();
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("rig-eq", {});
};
} // namespace

TEST_F (SkinPainting, FourEqualiserWindowsReplaceTheScopesWhileTheScopeIsOn)
{
    // Only scopeB gets a full-scale 1 kHz sine for 2 s. scopeA stays silent, so the A windows keep
    // their sliders at rest.
    processor.scopeB.prepare (48000.0);
    std::vector<float> loud (4800);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) i / 48000.0);
    for (int round = 0; round < 20; ++round)
    {
        processor.scopeB.pushBlock (loud.data(), (int) loud.size());
        processor.scopeB.updateLevels();
    }
    setNormalised ("scope_on", 1.0f);
    wearSkin (275);
    tick();
    const auto image = render();

    for (int window = 0; window < 4; ++window)
    {
        SCOPED_TRACE (window);
        EXPECT_TRUE (near (windowPixel (image, window, 5.0f, 110.0f), windowColour, 2)) << "the window background";
        EXPECT_TRUE (near (windowPixel (image, window, 120.0f, 7.0f), titleColour, 2)) << "the title bar";
    }

    // Windows 0 and 1 belong to silent amp A and show the first frame with the thumb at rest.
    // Windows 2 and 3 show amp B's loud band, with a different frame and the thumb lifted away
    // from that point.
    for (const auto window : { 0, 1 })
    {
        EXPECT_TRUE (near (windowPixel (image, window, 28.0f, 60.0f), firstFrameColour, 2)) << "amp A is silent";
        EXPECT_TRUE (near (windowPixel (image, window, 27.0f, 95.0f), thumbColour, 2));
    }
    for (const auto window : { 2, 3 })
    {
        EXPECT_TRUE (near (windowPixel (image, window, 28.0f, 60.0f), otherFrameColour, 2)) << "amp B's loudest band";
        EXPECT_FALSE (near (windowPixel (image, window, 27.0f, 95.0f), thumbColour, 2)) << "its thumb has risen";
    }
}

TEST_F (SkinPainting, ANarrowEqualiserBitmapFallsBackToTheScopes)
{
    setNormalised ("scope_on", 1.0f);
    // A bitmap 222 wide instead of 275 is refused. The strip shows the well colour and the AMP A
    // caption of the normal scopes.
    wearSkin (222);
    tick();
    const auto image = render();
    EXPECT_FALSE (near (windowPixel (image, 0, 5.0f, 110.0f), windowColour, 2));
    EXPECT_TRUE (near (image.getPixelAt (scopeStrip.getX() + 5, scopeStrip.getCentreY()), Palette::well, 2));
    EXPECT_GT (countNear (image, { scopeStrip.getX() + 10, scopeStrip.getY() + 8, 60, 16 }, Palette::accentSoft, 40), 10)
        << "the AMP A caption";
}

TEST_F (SkinPainting, TheMarqueeRunsInTheSkinsColoursWhileTheScopeIsOff)
{
    // With the scope off, the skin's equaliser windows are not drawn and the marquee fills the
    // strip's inner area.
    setNormalised ("scope_on", 0.0f);
    wearSkin (275);
    tick();
    const auto image = render();
    EXPECT_FALSE (near (windowPixel (image, 0, 5.0f, 110.0f), windowColour, 2));
    EXPECT_GT (countNear (image, scopeStrip.reduced (10, 40), Palette::valueText, 60), 200);
}
