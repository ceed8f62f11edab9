#include "rig/processor/ZanthoRigAudioProcessor.h"
#include "rig/processor/ParameterSnapshot.h"
#include "rig/processor/SettingsRoot.h"
#include "rig/processor/StateParameterSets.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier rootTag { "ZanthoGruntoGlobal" };

juce::String wahOverrideAttribute (const juce::String& id)
{
    return juce::String ("wahov_") + id;
}
} // namespace

juce::File ZanthoRigAudioProcessor::getGlobalSettingsFile()
{
    return zantho::rigSettingsFolder().getChildFile ("global.settings");
}

void ZanthoRigAudioProcessor::saveGlobalSettings()
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("pedallow", (double) pedalLow->load());
    root.setAttribute ("pedalhigh", (double) pedalHigh->load());
    root.setAttribute ("scope_on", (double) scopeOn->load());
    root.setAttribute ("lvl_raw", (double) rawLeveling->load());
    root.setAttribute ("engine", (double) engineSize->load());
    root.setAttribute ("wah_override", (double) wahOverride->load());

    if (wahOverride->load() > 0.5f)
        for (const auto& id : zantho::wahOverrideParameterIds())
            root.setAttribute (wahOverrideAttribute (id), (double) parameters.getRawParameterValue (id)->load());

    const auto file = getGlobalSettingsFile();
    // A failed write keeps the values in memory for the next save.
    if (file.getParentDirectory().createDirectory())
        root.writeTo (file);
}

void ZanthoRigAudioProcessor::loadGlobalSettings()
{
    const auto file = getGlobalSettingsFile();
    if (! file.existsAsFile())
        return;

    const auto root = juce::XmlDocument::parse (file);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (rootTag.toString()))
        return;

    for (auto* id : { "pedallow", "pedalhigh", "scope_on", "lvl_raw", "engine", "wah_override" })
        setParameterFromAttribute (*root, id, id);

    if (wahOverride->load() > 0.5f)
        for (const auto& id : zantho::wahOverrideParameterIds())
            setParameterFromAttribute (*root, wahOverrideAttribute (id), id);
}

void ZanthoRigAudioProcessor::setParameterFromAttribute (const juce::XmlElement& element,
                                                         const juce::String& attributeName,
                                                         const juce::String& parameterID)
{
    auto* parameter = parameters.getParameter (parameterID);
    if (parameter == nullptr || ! element.hasAttribute (attributeName))
        return;

    // Clamped while still a double: a huge number would become infinite as a float.
    const auto value = element.getDoubleAttribute (attributeName);
    const auto& range = parameter->getNormalisableRange();
    if (std::isfinite (value))
        zantho::ParameterSnapshot::setPlainValue (*parameter, (float) std::clamp (value, (double) range.start, (double) range.end));
}
