/*
 * Draws the scope as four skinned equaliser windows, two per amp, built from sprites in the skin's
 * equaliser bitmap, with each window's sliders set from band levels. paintSkinEqualisers returns
 * false without drawing when there is no atlas, the area is empty, the scope is off, the bitmap is
 * missing or too small, or the strip is too narrow. The EqualiserWindow helper maps every sprite
 * from window coordinates onto the canvas at one scale.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr const char* equaliserBitmap = "eqmain.bmp";
// Window size in bitmap pixels; all sprite offsets below use this space.
constexpr int windowWidth = 275, windowHeight = 116;
constexpr int bandSliders = 10;
constexpr int lastSliderFrame = 27;

int roundHalfToEven (float value)
{
    return (int) std::nearbyint (value);
}

/** The skin's drawing context for one equaliser window: origin and scale on the canvas. */
struct EqualiserWindow
{
    juce::Graphics& g;
    const zanthoskin::SkinAtlas& atlas;
    float scale;
    int px, py;

    // Scales the destination rectangle and draws the resolved sprite, keeping each side at least 1
    // px; a sprite that cannot be resolved draws nothing.
    void blitSprite (const zanthoskin::Sprite& sprite, float dx, float dy, float dw, float dh) const
    {
        juce::Image image;
        juce::Rectangle<int> source;
        if (! atlas.resolveSprite (sprite, image, source))
            return;
        g.drawImage (image, px + roundHalfToEven (scale * dx), py + roundHalfToEven (scale * dy),
                     std::max (1, roundHalfToEven (scale * dw)), std::max (1, roundHalfToEven (scale * dh)),
                     source.getX(), source.getY(), source.getWidth(), source.getHeight());
    }

    // Picks one of 28 background frames, laid out 14 per row, from the value, and places the 11 px
    // thumb along 52 px of travel. For example, v 0.5 gives 13.5, which rounds to frame 14: column
    // 0, row 1, source (13, 229), with the thumb at y 64.
    void drawEqSlider (int sx, float value) const
    {
        const auto v = juce::jlimit (0.0f, 1.0f, value);
        const auto frame = juce::jlimit (0, lastSliderFrame, roundHalfToEven (v * (float) lastSliderFrame));
        blitSprite ({ equaliserBitmap, 13 + (frame % 14) * 15, 164 + (frame / 14) * 65, 14, 63 }, (float) sx, 38.0f,
                    14.0f, 63.0f);
        blitSprite ({ equaliserBitmap, 0, 164, 11, 11 }, (float) sx + 1.0f, 38.0f + (1.0f - v) * 52.0f, 11.0f, 11.0f);
    }
};

using BandLevels = std::array<float, ScopeAnalyser::numBands>;

BandLevels clampedLevels (const ScopeAnalyser& analyser)
{
    BandLevels levels {};
    for (int band = 0; band < ScopeAnalyser::numBands; ++band)
        levels[(size_t) band] = juce::jlimit (0.0f, 1.0f, analyser.getLevel (band));
    return levels;
}

/** Band slider j of a window whose sliders start at band offset o, between neighbouring bands. */
float interpolatedBand (const BandLevels& levels, int offset, int slider)
{
    // Sliders 0..19 across a window pair map linearly onto band positions 0..11. Global slider 5
    // gives t = 55/19 ≈ 2.89, which blends 0.11 of band 2 with 0.89 of band 3; slider 19 lands
    // exactly on band 11.
    const auto t = (float) ((offset + slider) * 11) / 19.0f;
    const auto q = (int) t;
    const auto f = t - (float) q;
    return (1.0f - f) * levels[(size_t) q] + f * levels[(size_t) std::min (q + 1, ScopeAnalyser::numBands - 1)];
}
} // namespace

bool ZanthoRigAudioProcessorEditor::paintSkinEqualisers (juce::Graphics& g) const
{
    const auto* atlas = lookAndFeel.getAtlas();
    const auto x = scopeArea.getX(), y = scopeArea.getY(), w = scopeArea.getWidth(), h = scopeArea.getHeight();
    if (atlas == nullptr || w <= 0 || h <= 0 || ! isOn ("scope_on"))
        return false;

    const auto levelsA = clampedLevels (rigProcessor.scopeA);
    const auto levelsB = clampedLevels (rigProcessor.scopeB);
    const auto peakA = *std::max_element (levelsA.begin(), levelsA.end());
    const auto peakB = *std::max_element (levelsB.begin(), levelsB.end());

    const auto* bitmap = atlas->find (equaliserBitmap);
    if (bitmap == nullptr || bitmap->getWidth() < 223 || bitmap->getHeight() < 294 || w - 84 <= 0)
        return false;

    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Four slots share the width less 114 px, and each window is scaled to fit both its slot and
    // the height, then centred. For example, w 1234 and h 116 give 280 px slots and scale 1.
    const auto pw = (w - 114) / 4;
    const auto pc = std::max (pw, 0);
    const auto scale = std::min ((float) h / (float) windowHeight, (float) pc / (float) windowWidth);
    if (scale <= 0.0f)
        return true;

    const auto dw = roundHalfToEven (scale * (float) windowWidth), dh = roundHalfToEven (scale * (float) windowHeight);
    for (int window = 0; window < 4; ++window)
    {
        const auto ampB = window >= 2;
        const auto& levels = ampB ? levelsB : levelsA;
        // Windows 0 and 1 show amp A, and windows 2 and 3 show amp B; the second window of each
        // pair carries sliders 10..19.
        const auto offset = window % 2 == 0 ? 0 : bandSliders;
        const EqualiserWindow eq { g, *atlas, scale, x + window * (pw + 10) + pc / 2 - dw / 2, y + h / 2 - dh / 2 };

        eq.blitSprite ({ equaliserBitmap, 0, 0, windowWidth, windowHeight }, 0.0f, 0.0f, (float) windowWidth,
                       (float) windowHeight);
        eq.blitSprite ({ equaliserBitmap, 0, 134, windowWidth, 14 }, 0.0f, 0.0f, (float) windowWidth, 14.0f);
        // The first slider shows that amp's loudest band.
        eq.drawEqSlider (21, ampB ? peakB : peakA);
        for (int slider = 0; slider < bandSliders; ++slider)
            eq.drawEqSlider (78 + 18 * slider, interpolatedBand (levels, offset, slider));
    }
    return true;
}
