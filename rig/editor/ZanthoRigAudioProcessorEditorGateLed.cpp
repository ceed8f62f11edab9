/*
 * Draws a small round lamp whose fill and halo follow brightness, and lets mouse clicks pass
 * through so it can sit over a knob's corner without blocking it.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "ui/lookandfeel/Palette.h"

using zantho::Palette;

ZanthoRigAudioProcessorEditor::GateLed::GateLed()
{
    setInterceptsMouseClicks (false, false);
}

ZanthoRigAudioProcessorEditor::GateLed::~GateLed() = default;

void ZanthoRigAudioProcessorEditor::GateLed::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    const auto diameter = std::min (width, height) - 3.0f;
    const auto x0 = width * 0.5f - diameter * 0.5f;
    const auto y0 = height * 0.5f - diameter * 0.5f;

    if (brightness > 0.02f)
    {
        // Clamped brightness maps to 0.35–1 opacity, so 0.5 gives 0.675. The halo is 5 wider,
        // offset by 2.5 so it stays centred, and drawn at 0.3 of that opacity.
        const auto strength = juce::jlimit (0.0f, 1.0f, brightness) * 0.65f + 0.35f;
        const auto glow = std::max (diameter + 5.0f, 0.0f);
        g.setColour (Palette::amber.withAlpha (strength * 0.3f));
        g.fillEllipse (x0 - 2.5f, y0 - 2.5f, glow, glow);
        g.setColour (Palette::amber.withAlpha (strength));
        g.fillEllipse (x0, y0, diameter, diameter);
        return;
    }

    // At or below 0.02 brightness, only an outline ring is drawn.
    const auto ring = std::max (diameter - 1.0f, 0.0f);
    g.setColour (Palette::outline);
    g.drawEllipse (x0 + 0.5f, y0 + 0.5f, ring, ring, 1.0f);
}
