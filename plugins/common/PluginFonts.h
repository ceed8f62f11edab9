#pragma once

#include <juce_graphics/juce_graphics.h>

/** The plug-ins' fonts: the family's typefaces at exactly the nominal size. */
namespace zantho::plugin
{
juce::Font monoFont (float size);
juce::Font sansFont (float size, int styleFlags);
} // namespace zantho::plugin
