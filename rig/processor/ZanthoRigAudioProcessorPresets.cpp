/*
 * Keeps factory and user presets: it lists their names, saves and loads user presets as state
 * files in a "Presets" folder under the rig settings folder, and steps through both lists as one.
 * A factory preset loads from an override file saved under its name when that file reads back as a
 * valid tree, and from its built-in values otherwise. User presets and overrides load through
 * applyState with isPreset true, while built-in values go through applyFactoryValues. Both paths
 * keep the installation parameters, the looper and tempo parameters, and the wah set while the wah
 * override is on.
 */
#include "rig/processor/ZanthoRigAudioProcessor.h"
#include "rig/processor/FactoryPresets.h"
#include "rig/processor/ParameterSnapshot.h"
#include "rig/processor/PresetLibrary.h"
#include "rig/processor/SettingsRoot.h"
#include "rig/processor/StateParameterSets.h"
#include "rig/processor/StateXml.h"

#include <optional>

juce::StringArray ZanthoRigAudioProcessor::getFactoryPresetNames() const
{
    juce::StringArray names;
    for (const auto& preset : getFactoryPresets())
        names.add (preset.name);
    return names;
}

juce::File ZanthoRigAudioProcessor::getPresetFolder()
{
    return zantho::rigSettingsFolder().getChildFile ("Presets");
}

juce::StringArray ZanthoRigAudioProcessor::getUserPresetNames() const
{
    return PresetLibrary (getPresetFolder()).getUserPresetNames();
}

bool ZanthoRigAudioProcessor::saveUserPreset (const juce::String& name)
{
    const auto file = PresetLibrary (getPresetFolder()).getUserPresetFile (name);
    // Fails when the library gives no file for the name or the folder cannot be made; an existing
    // folder counts as made.
    if (file == juce::File() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;
    return zantho::StateXml::writeStateFile (createStateTree(), file);
}

bool ZanthoRigAudioProcessor::loadUserPreset (const juce::String& name)
{
    // Looked up by the same legal name that saving writes, so it stays in the folder.
    const auto file = PresetLibrary (getPresetFolder()).getUserPresetFile (name);
    if (file == juce::File())
        return false;

    // An unreadable file or a tree of another type gives an invalid tree, and then nothing is
    // applied.
    const auto tree = zantho::StateXml::readStateFile (file, parameters.state.getType());
    if (! tree.isValid())
        return false;

    applyState (tree, true);
    // Set after applyState, which clears the name; it is kept in legal form so stepPreset can find
    // it in the user list.
    currentPresetName = PresetLibrary::legalName (name);
    return true;
}

juce::File ZanthoRigAudioProcessor::getFactoryOverrideFile (int index) const
{
    const auto& presets = getFactoryPresets();
    // An out-of-range index gives an empty File, which loadFactoryPreset treats as having no
    // override.
    if (! juce::isPositiveAndBelow (index, (int) presets.size()))
        return {};
    return PresetLibrary (getPresetFolder()).getFactoryOverrideFile (presets[(size_t) index].name);
}

void ZanthoRigAudioProcessor::loadFactoryPreset (int index)
{
    const auto& presets = getFactoryPresets();
    if (! juce::isPositiveAndBelow (index, (int) presets.size()))
        return;

    const auto overrideFile = getFactoryOverrideFile (index);
    if (overrideFile != juce::File())
    {
        const auto tree = zantho::StateXml::readStateFile (overrideFile, parameters.state.getType());
        if (tree.isValid())
        {
            applyState (tree, true);
            // applyState cleared the name, so the factory name is set again here.
            currentPresetName = presets[(size_t) index].name;
            return;
        }
    }

    // No valid override: the index was range-checked above, which applyFactoryValues needs because
    // it indexes without checking.
    applyFactoryValues (index);
}

void ZanthoRigAudioProcessor::applyFactoryValues (int index)
{
    const auto& preset = getFactoryPresets()[(size_t) index];
    // The flag stays set until finishLoad clears it at the end.
    stateLoading = true;

    // Snapshots are taken before the reset below, so these values can be put back over the
    // preset's; the wah set is only kept while wahOverride is above 0.5.
    const zantho::ParameterSnapshot installation (parameters, zantho::installationParameterIds());
    std::optional<zantho::ParameterSnapshot> wahSet;
    if (wahOverride->load() > 0.5f)
        wahSet.emplace (parameters, zantho::wahOverrideParameterIds());
    const zantho::ParameterSnapshot looperAndTempo (parameters, zantho::looperAndTempoParameterIds());

    // Every ranged parameter goes back to its default first, so a parameter the preset does not
    // list never keeps the previous sound's value.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    for (const auto& [id, value] : preset.values)
        zantho::ParameterSnapshot::setPlainValue (parameters, id, value);

    // Restored after the preset values, so these snapshots win over any value the preset sets for
    // the same ids.
    installation.restore();
    if (wahSet)
        wahSet->restore();
    looperAndTempo.restore();

    tunerEnabled = tunerOn->load() > 0.5f;
    morphA.snapRequest = true;
    morphB.snapRequest = true;
    currentPresetName = preset.name;
    finishLoad();
}

void ZanthoRigAudioProcessor::stepPreset (int direction)
{
    // Factory names come first, then user names, so an index below factoryCount is a factory
    // preset. With 5 factory and 3 user presets, a target of 6 loads the second user preset,
    // entries[6].
    auto entries = getFactoryPresetNames();
    const auto factoryCount = entries.size();
    entries.addArray (getUserPresetNames());

    const auto target = PresetLibrary::stepTarget (entries, currentPresetName, direction);
    // A negative target from stepTarget means there is nothing to step to.
    if (target < 0)
        return;
    if (target < factoryCount)
        loadFactoryPreset (target);
    else
        loadUserPreset (entries[target]);
}

void ZanthoRigAudioProcessor::pruneFactoryOverrides()
{
    // Passes the current factory names so the library can judge which override files to remove.
    PresetLibrary (getPresetFolder()).pruneFactoryOverrides (getFactoryPresetNames());
}
