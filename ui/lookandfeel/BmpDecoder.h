#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zanthoskin
{
/** Decodes an uncompressed or bit-field Windows bitmap of 8, 16, 24 or 32
    bits per pixel into an opaque ARGB image; a null image on any error. */
juce::Image decodeBmp (const void* data, size_t numBytes);
} // namespace zanthoskin
