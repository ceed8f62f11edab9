/*
 * Paints the tuner strobe from fields the editor sets. It draws a dark rounded box and clips to
 * its corners, then shows either "no signal" while level is under 0.01, or three bands of
 * half-period stripes shifted by each band's phase plus a centre mark. The stripe colour depends
 * on whether the note is in tune or on the sign of displayCents.
 */
#include "rig/editor/StrobeView.h"
#include "ui/lookandfeel/Fonts.h"
#include "ui/lookandfeel/Palette.h"

#include <cmath>

namespace
{
constexpr float corner = 5.0f;

juce::Colour towardWhite (juce::Colour colour)
{
    // Moves each channel about 29 % of the way toward white: 100 becomes 144. Alpha is reset to
    // opaque.
    const auto lift = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0f - (float) (255 - c) * 0.7142857f); };
    return juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()));
}

juce::Colour withTurnedHue (juce::Colour colour, float turn)
{
    // Subtracting the floor wraps the hue into 0..1: 0.99 + 0.02 becomes 0.01.
    auto hue = colour.getHue() + turn;
    hue -= std::floor (hue);
    return juce::Colour::fromHSV (hue, colour.getSaturation(), colour.getBrightness(), 1.0f);
}

int roundHalfEven (float value)
{
    // Under the default rounding mode, nearbyint rounds halves to even: 2.5 gives 2 and 3.5 gives
    // 4.
    return (int) std::nearbyint (value);
}
} // namespace

StrobeView::StrobeView() = default;
StrobeView::~StrobeView() = default;

juce::Colour StrobeView::stripeColour() const
{
    if (inTune)
        return zantho::Palette::accent;
    // Sharp readings get the accent with a slight hue turn; zero or negative cents, when not in
    // tune, get a lightened purple.
    if (displayCents > 0.0f)
        return withTurnedHue (zantho::Palette::accent, 0.02f);
    return towardWhite (zantho::Palette::purple);
}

void StrobeView::paint (juce::Graphics& g)
{
    // The box is inset 2 px on every side and floored at 0 for a tiny component.
    const auto bw = (float) std::max (getWidth() - 4, 0);
    const auto bh = (float) std::max (getHeight() - 4, 0);
    const juce::Rectangle<float> box { 2.0f, 2.0f, bw, bh };

    g.setColour (zantho::Palette::well);
    g.fillRoundedRectangle (box, corner);

    // The save state restores the clip when paint returns, so the rounded clip also covers the
    // outline drawn last.
    juce::Graphics::ScopedSaveState boxClip (g);
    juce::Path rounded;
    rounded.addRoundedRectangle (box, corner);
    g.reduceClipRegion (rounded);

    if (level < 0.01f)
    {
        g.setColour (zantho::Palette::textDim);
        g.setFont (zantho::monoFont (16.0f, juce::Font::plain));
        g.drawText ("no signal", box, juce::Justification::centred, true);
    }
    else
    {
        const auto colour = stripeColour();
        for (int band = 0; band < 3; ++band)
            paintBand (g, band, bh / 3.0f, bw, colour);
        paintCentreMark (g, bw, bh);
    }

    g.setColour (zantho::Palette::outline);
    g.drawRoundedRectangle (2.5f, 2.5f, std::max (bw - 1.0f, 0.0f), std::max (bh - 1.0f, 0.0f), corner, 1.0f);
}

void StrobeView::paintBand (juce::Graphics& g, int band, float bandHeight, float boxWidth, juce::Colour colour) const
{
    // Example: with bh = 90, each band is 30 px, so band 1 starts at y = 34 and its stripes are 26
    // px tall.
    const auto y = (float) band * bandHeight + 4.0f;
    // Ten stripe periods per width in band 0, then 15, then 22.5. A 300 px box gives periods of
    // 30, 20 and 13.3 px.
    const auto period = boxWidth / (std::pow (1.5f, (float) band) * 10.0f);
    // The weights are 0.55, 0.7 and 0.85; the clamp only matters beyond three bands.
    const auto weight = juce::jlimit (0.4f, 1.0f, 0.55f + 0.15f * (float) band);

    juce::Graphics::ScopedSaveState bandClip (g);
    g.reduceClipRegion (2, roundHalfEven (y), roundHalfEven (boxWidth), roundHalfEven (bandHeight - 4.0f));
    g.setColour (colour.withAlpha (level * weight));
    // A zero period (zero box width) would make the loop below never advance.
    if (period <= 0.0f)
        return;
    // Starting one period left of the edge and shifting by phase * period keeps the left edge
    // covered for any phase from 0 to 1; each stripe is half a period wide.
    for (auto x = 2.0f - period + period * phase[band]; x < boxWidth + 2.0f; x += period)
        g.fillRect (x, y, period * 0.5f, bandHeight - 4.0f);
}

void StrobeView::paintCentreMark (juce::Graphics& g, float boxWidth, float boxHeight) const
{
    const auto cx = boxWidth * 0.5f + 2.0f, cy = boxHeight * 0.5f + 2.0f;
    if (! inTune)
    {
        // An alpha of 76 out of 255 gives a faint 2 px line, about 30 % opaque.
        g.setColour (zantho::Palette::text.withAlpha ((juce::uint8) 76));
        g.fillRect (cx - 1.0f, 2.0f, 2.0f, boxHeight);
        return;
    }
    // In tune: a 4 px bar plus a 38 px translucent halo around a 28 px solid disc at the box
    // centre.
    g.setColour (zantho::Palette::accent.withAlpha ((juce::uint8) 230));
    g.fillRect (cx - 2.0f, 2.0f, 4.0f, boxHeight);
    g.setColour (zantho::Palette::accent.withAlpha ((juce::uint8) 89));
    g.fillEllipse (cx - 19.0f, cy - 19.0f, 38.0f, 38.0f);
    g.setColour (zantho::Palette::accent);
    g.fillEllipse (cx - 14.0f, cy - 14.0f, 28.0f, 28.0f);
}
