#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zantho
{
/** The first entry of preferences that is installed (exact, case-sensitive
    match), else fallback. */
juce::String firstInstalledFamily (const juce::StringArray& preferences,
                                   const juce::StringArray& installed,
                                   const juce::String& fallback);

/** The monospaced and sans-serif families, chosen once per process. */
const juce::String& monoFontFamily();
const juce::String& sansFontFamily();

/** Rig fonts: nominal sizes come out enlarged (x1.12 mono, x1.15 sans). */
juce::Font monoFont (float size, int styleFlags);
juce::Font sansFont (float size, int styleFlags);
} // namespace zantho
