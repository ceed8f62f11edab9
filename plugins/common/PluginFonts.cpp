/*
 * Builds the plug-in fonts from the family names, passing the requested size through unchanged.
 */
#include "plugins/common/PluginFonts.h"

#include "ui/lookandfeel/Fonts.h"

namespace zantho::plugin
{
juce::Font monoFont (float size)
{
    return { monoFontFamily(), size, juce::Font::plain };
}

juce::Font sansFont (float size, int styleFlags)
{
    return { sansFontFamily(), size, styleFlags };
}
} // namespace zantho::plugin
