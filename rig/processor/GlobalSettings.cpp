#include "rig/processor/ZanthoRigAudioProcessor.h"
#include "rig/processor/SettingsRoot.h"

namespace
{
const juce::Identifier rootTag { "ZanthoGruntoGlobal" };

// Kept across state and preset loads while "wah_override" is on, so stored too.
const char* const wahOverrideIds[] = { "wahon", "position", "mode", "output", "invert", "wahroute",
                                       "wahlow", "wahhigh", "wahreso", "wahgrit", "wahtaper" };

juce::String wahOverrideAttribute (const char* id)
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
        for (auto* id : wahOverrideIds)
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
        for (auto* id : wahOverrideIds)
            setParameterFromAttribute (*root, wahOverrideAttribute (id), id);
}

void ZanthoRigAudioProcessor::setParameterFromAttribute (const juce::XmlElement& element,
                                                         const juce::String& attributeName,
                                                         const juce::String& parameterID)
{
    auto* parameter = parameters.getParameter (parameterID);
    if (parameter == nullptr || ! element.hasAttribute (attributeName))
        return;

    const auto& range = parameter->getNormalisableRange();
    const auto value = range.snapToLegalValue ((float) element.getDoubleAttribute (attributeName));
    parameter->setValueNotifyingHost (range.convertTo0to1 (value));
}
