/*
 * Resolves where the rig keeps user files: the value of ZANTHO_SETTINGS_ROOT, taken under the
 * working directory, when it is non-empty, and otherwise the user's application-data folder.
 */
#include "rig/processor/SettingsRoot.h"

namespace zantho
{
juce::File settingsRoot()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("ZANTHO_SETTINGS_ROOT", {});
    if (overridden.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (overridden);
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File rigSettingsFolder()
{
    return settingsRoot().getChildFile ("Zantho").getChildFile ("Zantho Grunto");
}
} // namespace zantho
