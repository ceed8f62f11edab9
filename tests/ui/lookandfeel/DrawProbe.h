#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace drawprobe
{
/** Runs a drawing routine into a fresh transparent image. */
template <typename Draw>
juce::Image draw (int width, int height, Draw&& routine)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    routine (g);
    return image;
}

/** The pixel at a radius and arc angle (0 at twelve o'clock, clockwise). */
inline juce::Colour at (const juce::Image& image, juce::Point<float> centre, float radius, float angle)
{
    return image.getPixelAt (juce::roundToInt (centre.x + radius * std::sin (angle)),
                             juce::roundToInt (centre.y - radius * std::cos (angle)));
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace drawprobe
