#pragma once

#include <juce_core/juce_core.h>

namespace zantho
{
/** Belong to the installation, not to a sound: a state or preset load gives
    them back the values they had before. */
inline const juce::StringArray& installationParameterIds()
{
    static const juce::StringArray ids { "pedallow", "pedalhigh", "scope_on", "preset_prev",
                                         "preset_next", "lvl_raw", "engine", "wah_override" };
    return ids;
}

/** Kept through a state or preset load while "wah_override" is on. */
inline const juce::StringArray& wahOverrideParameterIds()
{
    static const juce::StringArray ids { "wahon", "position", "mode", "output", "invert", "wahroute",
                                         "wahlow", "wahhigh", "wahreso", "wahgrit", "wahtaper" };
    return ids;
}

/** Kept through a preset load (a host state brings its own). */
inline const juce::StringArray& looperAndTempoParameterIds()
{
    static const juce::StringArray ids { "looper_on", "looper_level", "looper_feedback", "looper_mode",
                                         "looper_unit", "looper_stop", "looper_punch", "looper_write",
                                         "looper_play", "looper_undo", "looper_eject", "looper_tap",
                                         "bpm_sync", "bpm_manual" };
    return ids;
}
} // namespace zantho
