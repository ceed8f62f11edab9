#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zanthoskin
{
struct SkinAtlas;

/** How bright a colour looks: weighted by the eye's sensitivity per channel, 0..1. */
float perceivedBrightness (juce::Colour colour);

/** The foreground, or a very dark or very light colour of its hue when it
    would not stand out from the background by at least the minimum. */
juce::Colour ensureContrast (juce::Colour foreground, juce::Colour background, float minimum);

/** Rewrites the palette from a loaded skin's colours, or restores the
    defaults when there is no skin or it gave no colours. */
void applySkinColours (const SkinAtlas* atlas);
} // namespace zanthoskin
