#pragma once

#include <juce_core/juce_core.h>

namespace zantho
{
/** The folder that every file the rig keeps for the user lives under: the
    user's application-data folder, or the folder named by the environment
    variable ZANTHO_SETTINGS_ROOT when it is set (tests point it at a
    temporary folder so they never touch the real one). */
juce::File settingsRoot();

/** "Zantho"/"Zantho Grunto" under the settings root: global settings and presets. */
juce::File rigSettingsFolder();
} // namespace zantho
