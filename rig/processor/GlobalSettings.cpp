/*
 * Saves and restores settings kept outside the host state in "global.settings" in the rig settings
 * folder. The file holds one XML root whose attributes store chosen parameter values, window
 * bounds, optional wah override values and the last-used folders. It also has one "cc" child for
 * each parameter mapped to a MIDI controller. loadGlobalSettings reads the wah_override switch
 * before deciding whether to read the per-parameter wah values. It also rebuilds the controller
 * lookup after refilling the map.
 */
#include "rig/processor/ZanthoRigAudioProcessor.h"
#include "rig/processor/ParameterSnapshot.h"
#include "rig/processor/SettingsRoot.h"
#include "rig/processor/StateParameterSets.h"
#include "rig/stages/LastModelFolder.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier rootTag { "ZanthoGruntoGlobal" };
const juce::Identifier controllerTag { "cc" };

juce::String wahOverrideAttribute (const juce::String& id)
{
    // Prefixes ids so override values sit apart from the plain attributes; an id "abc" becomes
    // "wahov_abc".
    return juce::String ("wahov_") + id;
}

bool isExistingFolder (const juce::String& path)
{
    // A relative path is refused even when it names a folder under the working folder.
    return juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();
}

void setFolderAttribute (juce::XmlElement& root, const char* name, const juce::String& folder)
{
    // The root is rebuilt on each save, so a folder that no longer exists is simply left out of
    // the file.
    if (isExistingFolder (folder))
        root.setAttribute (name, folder);
}

/** A stored folder as the choosers take it; text that is no absolute path
    would be resolved against whatever the working folder happens to be. */
void readFolderAttribute (const juce::XmlElement& root, const char* name, juce::String& folder)
{
    if (! root.hasAttribute (name))
        return;
    const auto text = root.getStringAttribute (name);
    // Absolute text is normalised through juce::File; any other text clears the folder.
    folder = juce::File::isAbsolutePath (text) ? juce::File (text).getFullPathName() : juce::String();
}
} // namespace

juce::File ZanthoRigAudioProcessor::getGlobalSettingsFile()
{
    return zantho::rigSettingsFolder().getChildFile ("global.settings");
}

void ZanthoRigAudioProcessor::saveGlobalSettings()
{
    juce::XmlElement root (rootTag);
    writeGlobalAttributes (root);
    writeMidiMap (root);

    const auto file = getGlobalSettingsFile();
    // A failed write keeps the values in memory for the next save.
    if (file.getParentDirectory().createDirectory())
        root.writeTo (file);
}

void ZanthoRigAudioProcessor::writeGlobalAttributes (juce::XmlElement& root)
{
    root.setAttribute ("pedallow", (double) pedalLow->load());
    root.setAttribute ("pedalhigh", (double) pedalHigh->load());
    root.setAttribute ("scope_on", (double) scopeOn->load());
    root.setAttribute ("lvl_raw", (double) rawLeveling->load());
    root.setAttribute ("engine", (double) engineSize->load());

    // Bounds are written only when they have a size, so an unset rectangle never stores a zero
    // width or height.
    if (windowBounds.getWidth() >= 1 && windowBounds.getHeight() >= 1)
    {
        root.setAttribute ("winx", windowBounds.getX());
        root.setAttribute ("winy", windowBounds.getY());
        root.setAttribute ("winw", windowBounds.getWidth());
        root.setAttribute ("winh", windowBounds.getHeight());
    }

    root.setAttribute ("wah_override", (double) wahOverride->load());
    // Override values are stored only while the switch is above 0.5; otherwise the file has none.
    if (wahOverride->load() > 0.5f)
        for (const auto& id : zantho::wahOverrideParameterIds())
            root.setAttribute (wahOverrideAttribute (id), (double) parameters.getRawParameterValue (id)->load());

    setFolderAttribute (root, "lastdir_nam", lastModelFolder);
    setFolderAttribute (root, "lastdir_ir", lastIrFolder);
    setFolderAttribute (root, "lastdir_skin", lastSkinFolder);
    setFolderAttribute (root, "lastdir_preset", lastPresetFolder);
}

void ZanthoRigAudioProcessor::writeMidiMap (juce::XmlElement& root)
{
    const auto& list = getParameters();
    // Capped at midiMapSize so the index never runs past parameterToCc.
    const auto count = std::min (list.size(), midiMapSize);
    for (int index = 0; index < count; ++index)
    {
        const auto controller = parameterToCc[(size_t) index];
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (list[index]);
        // Skips unmapped entries (any value outside 0 to 127, such as -1) and parameters without
        // an id.
        if (! juce::isPositiveAndBelow (controller, 128) || parameter == nullptr || parameter->paramID.isEmpty())
            continue;

        auto* child = root.createNewChildElement (controllerTag);
        // The parameter id is stored rather than its index, and it is mapped back by name when
        // loading.
        child->setAttribute ("param", parameter->paramID);
        child->setAttribute ("n", controller);
    }
}

void ZanthoRigAudioProcessor::loadGlobalSettings()
{
    const auto file = getGlobalSettingsFile();
    if (! file.existsAsFile())
        return;

    const auto root = juce::XmlDocument::parse (file);
    // An unreadable file or one with another root tag (compared ignoring case) changes nothing.
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (rootTag.toString()))
        return;

    // "wah_override" is read here, before the check below depends on it.
    for (auto* id : { "pedallow", "pedalhigh", "scope_on", "lvl_raw", "engine", "wah_override" })
        setParameterFromAttribute (*root, id, id);

    if (wahOverride->load() > 0.5f)
        for (const auto& id : zantho::wahOverrideParameterIds())
            setParameterFromAttribute (*root, wahOverrideAttribute (id), id);

    // Bounds are read only when a width was stored; a missing x, y or height reads as 0.
    if (root->hasAttribute ("winw"))
        windowBounds = { root->getIntAttribute ("winx"), root->getIntAttribute ("winy"),
                         root->getIntAttribute ("winw"), root->getIntAttribute ("winh") };

    readFolders (*root);
    readMidiMap (*root);
}

void ZanthoRigAudioProcessor::readFolders (const juce::XmlElement& root)
{
    readFolderAttribute (root, "lastdir_nam", lastModelFolder);
    readFolderAttribute (root, "lastdir_ir", lastIrFolder);
    readFolderAttribute (root, "lastdir_skin", lastSkinFolder);
    readFolderAttribute (root, "lastdir_preset", lastPresetFolder);
}

void ZanthoRigAudioProcessor::readMidiMap (const juce::XmlElement& root)
{
    // Cleared first, so controllers absent from the file end up unmapped.
    parameterToCc.fill (-1);
    for (auto* child : root.getChildWithTagNameIterator (controllerTag.toString()))
    {
        const auto index = findParameterIndex (child->getStringAttribute ("param"));
        const auto controller = child->getIntAttribute ("n", -1);
        // Unknown parameter names or controller numbers outside 0 to 127 are dropped.
        if (juce::isPositiveAndBelow (index, midiMapSize) && juce::isPositiveAndBelow (controller, 128))
            parameterToCc[(size_t) index] = controller;
    }
    rebuildCcMap();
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
    // NaN or infinite text leaves the parameter unchanged; a value such as 1e300 becomes the range
    // end.
    if (std::isfinite (value))
        zantho::ParameterSnapshot::setPlainValue (*parameter, (float) std::clamp (value, (double) range.start, (double) range.end));
}
