/*
 * Tests the skin colour helpers: ensureContrast swaps a foreground colour that is too close in
 * brightness to its background, and applySkinColours copies a loaded SkinAtlas's colours into the
 * shared static Palette, or puts the defaults back when no skin is loaded. Palette is global
 * state, so the SkinPalette fixture resets it after every test that changes it.
 */
#include "ui/lookandfeel/Palette.h"
#include "ui/lookandfeel/SkinAtlas.h"
#include "ui/lookandfeel/SkinColours.h"

#include <gtest/gtest.h>

using zantho::Palette;

namespace
{
class SkinPalette : public ::testing::Test
{
protected:
    // Palette's colours are static, so without this reset a skinned colour would leak into
    // whichever test runs next.
    ~SkinPalette() override { Palette::restoreDefaults(); }
};
} // namespace

TEST (ReadableText, KeepsContrastingColoursAndReplacesTheRest)
{
    // Near-black text on black is replaced by a light grey, because the two are closer in
    // perceived brightness than 0.32.
    EXPECT_EQ (zanthoskin::ensureContrast (juce::Colour (0xff101010), juce::Colour (0xff000000), 0.32f).getARGB(), 0xffebebebu);
    const auto keep = juce::Colour (0x80ffffff);
    // A half-transparent white on black already contrasts enough, so it comes back unchanged,
    // alpha included.
    EXPECT_EQ (zanthoskin::ensureContrast (keep, juce::Colours::black, 0.32f), keep) << "alpha kept too";

    // A yellow on white is darkened rather than replaced by grey: it keeps the hue, drops to a
    // brightness near 0.12, and has its saturation capped at 0.85.
    const auto onLight = zanthoskin::ensureContrast (juce::Colour (0xffeeee00), juce::Colours::white, 0.32f);
    EXPECT_NEAR (onLight.getBrightness(), 0.12f, 0.01f);
    EXPECT_NEAR (onLight.getSaturation(), 0.85f, 0.03f) << "saturation limited to 0.85";
    EXPECT_NEAR (onLight.getHue(), juce::Colour (0xffeeee00).getHue(), 0.01f);
}

TEST_F (SkinPalette, MapsTheSkinColoursOntoThePalette)
{
    zanthoskin::SkinAtlas atlas;
    atlas.baseColour = juce::Colour (0xff808080);
    atlas.buttonColour = juce::Colour (0xff203040);
    atlas.textColour = juce::Colour (0xff808080);
    atlas.accentColour = juce::Colour (0xff00c0ff);
    atlas.loaded = true;
    // Amber is captured before the skin is applied so that the last check can prove it was left
    // alone.
    const auto amber = Palette::amber;
    zanthoskin::applySkinColours (&atlas);

    EXPECT_EQ (Palette::panel.getARGB(), 0xff808080u);
    // panelAlt and panelDeep are derived from the base colour, one a few steps lighter and the
    // other a few steps darker.
    EXPECT_EQ (Palette::panelAlt.getARGB(), 0xff878787u);
    EXPECT_EQ (Palette::panelDeep.getARGB(), 0xff787878u);
    EXPECT_EQ (Palette::windowBg.getARGB(), 0xff203040u);
    EXPECT_EQ (Palette::buttonHover, juce::Colour (0xff203040).brighter (0.1f));
    EXPECT_EQ (Palette::accent.getARGB(), 0xff00c0ffu);
    EXPECT_EQ (Palette::accentMid, juce::Colour (0xff00c0ff).darker (0.18f));
    EXPECT_EQ (Palette::textDim, Palette::text.withMultipliedAlpha (0.6f));
    // The text colour was set equal to the panel grey, so this difference only reaches 0.32 if
    // applySkinColours ran the text through the contrast check.
    EXPECT_GE (std::abs (zanthoskin::perceivedBrightness (Palette::text) - zanthoskin::perceivedBrightness (Palette::panel)), 0.32f)
        << "grey text on a grey panel is made readable";
    EXPECT_EQ (Palette::amber, amber) << "amber is never skinned";
}

TEST_F (SkinPalette, RestoresTheDefaultsWithoutSkinColours)
{
    const auto defaultPanel = Palette::panel;
    zanthoskin::SkinAtlas atlas;
    atlas.baseColour = juce::Colours::red;
    atlas.loaded = true;
    zanthoskin::applySkinColours (&atlas);
    ASSERT_NE (Palette::panel, defaultPanel);

    // Once the atlas counts as not loaded, applying it must put back the default colours.
    atlas.loaded = false;
    zanthoskin::applySkinColours (&atlas);
    EXPECT_EQ (Palette::panel, defaultPanel);

    // Applying an unloaded atlas a second time, or a null atlas, must leave the defaults as they
    // are.
    zanthoskin::applySkinColours (&atlas);
    zanthoskin::applySkinColours (nullptr);
    EXPECT_EQ (Palette::panel, defaultPanel);
}
