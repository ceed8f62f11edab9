/*
 * Turns a loaded skin's colours into the shared palette, keeping text readable against its
 * backgrounds. perceivedBrightness weights the three channels into one 0..1 figure, ensureContrast
 * compares two such figures and swaps a too-close foreground for a dark or light colour of the
 * same hue, and applySkinColours writes every palette slot from the atlas or restores the
 * defaults.
 */
#include "ui/lookandfeel/SkinColours.h"
#include "ui/lookandfeel/Palette.h"
#include "ui/lookandfeel/SkinAtlas.h"

#include <cmath>

namespace zanthoskin
{
namespace
{
// Smallest brightness gap, on perceivedBrightness's 0..1 scale, that every text-like slot below
// must keep from its background.
constexpr float readableContrast = 0.32f;
} // namespace

float perceivedBrightness (juce::Colour colour)
{
    const auto r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();
    // The weights add up to 1, so white gives 1 and black 0; pure green gives sqrt(0.691), about
    // 0.83.
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

juce::Colour ensureContrast (juce::Colour foreground, juce::Colour background, float minimum)
{
    const auto backgroundBrightness = perceivedBrightness (background);
    if (std::abs (perceivedBrightness (foreground) - backgroundBrightness) >= minimum)
        return foreground;

    const auto hue = foreground.getHue(), saturation = foreground.getSaturation();
    // Hue is kept and saturation capped; a background above mid brightness gets a near-black
    // foreground (value 0.12), any other a near-white one (value 0.92).
    if (backgroundBrightness > 0.5f)
        return juce::Colour::fromHSV (hue, std::min (saturation, 0.85f), 0.12f, 1.0f);
    return juce::Colour::fromHSV (hue, std::min (saturation, 0.6f), 0.92f, 1.0f);
}

void applySkinColours (const SkinAtlas* atlas)
{
    using zantho::Palette;
    if (atlas == nullptr || ! atlas->loaded)
    {
        Palette::restoreDefaults();
        return;
    }

    // In this order: later slots are worked out from earlier ones.
    Palette::panel = atlas->baseColour;
    Palette::panelAlt = atlas->baseColour.brighter (0.06f);
    Palette::panelDeep = atlas->baseColour.darker (0.06f);
    Palette::windowBg = atlas->buttonColour;
    Palette::well = atlas->baseColour.darker (0.62f);
    Palette::control = atlas->buttonColour;
    Palette::buttonHover = atlas->buttonColour.brighter (0.1f);
    Palette::knobBody = atlas->baseColour.darker (0.45f);
    Palette::bgDeep = atlas->textBackgroundColour.darker (0.2f);
    Palette::outline = atlas->darkEdgeColour;
    Palette::bevelLight = atlas->lightEdgeColour;
    // Checked against panel first, then windowBg; the second pass may move the colour again, so
    // only the windowBg gap is sure to hold.
    Palette::text = ensureContrast (ensureContrast (atlas->textColour, Palette::panel, readableContrast), Palette::windowBg,
                                    readableContrast);
    Palette::textDim = Palette::text.withMultipliedAlpha (0.6f);
    Palette::accentSoft = ensureContrast (atlas->accentColour.darker (0.15f), Palette::panel, readableContrast);
    Palette::valueText = ensureContrast (atlas->valueColour, Palette::bgDeep, readableContrast);
    Palette::accent = atlas->accentColour;
    Palette::accentMid = atlas->accentColour.darker (0.18f);
    Palette::accentDim = atlas->accentColour.darker (0.5f);
    Palette::purple = atlas->secondAccentColour;
    Palette::purpleLight = atlas->secondAccentColour.brighter (0.3f);
    Palette::purpleDim = atlas->secondAccentColour.darker (0.4f);
}
} // namespace zanthoskin
