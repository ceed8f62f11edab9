/*
 * Chooses the rig's monospaced and sans-serif families from ordered preference lists, falling back
 * to JUCE's default names, and builds fonts enlarged from a nominal size. The installed list and
 * both choices are computed on first use and kept for the life of the process.
 */
#include "ui/lookandfeel/Fonts.h"

namespace zantho
{
namespace
{
const juce::StringArray& installedFamilies()
{
    // The typeface names are listed once and shared by both family lookups.
    static const juce::StringArray names = juce::Font::findAllTypefaceNames();
    return names;
}
} // namespace

juce::String firstInstalledFamily (const juce::StringArray& preferences,
                                   const juce::StringArray& installed,
                                   const juce::String& fallback)
{
    // The first preference that is installed wins, so the list order sets priority.
    for (const auto& name : preferences)
        if (installed.contains (name))
            return name;

    return fallback;
}

const juce::String& monoFontFamily()
{
    // Fixed on the first call, so fonts installed later in the same process are never picked up.
    static const juce::String family = firstInstalledFamily (
        { "JetBrains Mono", "Cascadia Mono", "Consolas", "DejaVu Sans Mono",
          "Liberation Mono", "Courier New", "Menlo", "Monaco" },
        installedFamilies(), juce::Font::getDefaultMonospacedFontName());
    return family;
}

const juce::String& sansFontFamily()
{
    static const juce::String family = firstInstalledFamily (
        { "Inter", "Segoe UI", "Roboto", "Helvetica Neue", "Arial", "DejaVu Sans",
          "Liberation Sans" },
        installedFamilies(), juce::Font::getDefaultSansSerifFontName());
    return family;
}

juce::Font monoFont (float size, int styleFlags)
{
    // A nominal size of 10 gives 11.2 here and 11.5 in sansFont.
    return { monoFontFamily(), size * 1.12f, styleFlags };
}

juce::Font sansFont (float size, int styleFlags)
{
    return { sansFontFamily(), size * 1.15f, styleFlags };
}
} // namespace zantho
