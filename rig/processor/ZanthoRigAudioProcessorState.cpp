/*
 * Turns the processor's state into a ValueTree and back. Saving copies the parameter state, stamps
 * it with a version under "sv" and adds the state of the NAM, colour NAM, morph, spring IR and
 * cabinet stages. applyState serves both host restores and preset loads. It reads version facts
 * from the raw tree, replaces the parameters with a sanitised copy, migrates them, reloads the
 * stages and then puts back the parameters that must outlive a load. finishLoad closes every load
 * by raising the resync flags and bumping stateSerial.
 */
#include "rig/processor/ZanthoRigAudioProcessor.h"
#include "rig/processor/ParameterSnapshot.h"
#include "rig/processor/StateParameterSets.h"
#include "rig/processor/StateXml.h"
#include "rig/processor/StoredState.h"

#include <optional>

juce::ValueTree ZanthoRigAudioProcessor::createStateTree()
{
    auto tree = parameters.copyState();
    // The version stamp is what StoredState::readFacts and migrate see when the tree is read back.
    tree.setProperty ("sv", zantho::StoredState::currentVersion, nullptr);
    for (auto* stage : { &namA, &namB, &colorNamA, &colorNamB })
        stage->writeState (tree);
    morphA.writeState (tree);
    morphB.writeState (tree);
    springIr.writeState (tree, "SPRING_IR");
    cabA.writeState (tree, "CAB_A");
    cabB.writeState (tree, "CAB_B");
    return tree;
}

void ZanthoRigAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // If createXml yields nothing, destData is left untouched.
    if (const auto xml = createStateTree().createXml())
        copyXmlToBinary (*xml, destData);
}

void ZanthoRigAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto tree = zantho::StateXml::readStateBlock (data, sizeInBytes, parameters.state.getType());
    if (tree.isValid())
        applyState (tree, false);
}

void ZanthoRigAudioProcessor::applyState (const juce::ValueTree& tree, bool isPreset)
{
    // A tree of another type is ignored, which leaves the current state unchanged.
    if (! tree.isValid() || tree.getType() != parameters.state.getType())
        return;

    std::optional<zantho::ParameterSnapshot> looperAndTempo;
    // Only preset loads keep the current looper and tempo.
    if (isPreset)
        looperAndTempo.emplace (parameters, zantho::looperAndTempoParameterIds());
    currentPresetName.clear();

    const zantho::ParameterSnapshot installation (parameters, zantho::installationParameterIds());
    std::optional<zantho::ParameterSnapshot> wahSet;
    if (wahOverride->load() > 0.5f)
        wahSet.emplace (parameters, zantho::wahOverrideParameterIds());

    stateLoading = true;
    // The facts come from the raw tree before the sanitised copy replaces the state, and migrate
    // then uses them on the new parameters.
    const auto facts = zantho::StoredState::readFacts (tree);
    parameters.replaceState (zantho::StoredState::sanitisedCopy (tree, parameters));
    zantho::StoredState::migrate (facts, parameters);

    for (auto* stage : { &namA, &namB, &colorNamA, &colorNamB })
        stage->readState (tree);
    springIr.readState (tree, "SPRING_IR");
    cabA.readState (tree, "CAB_A");
    cabB.readState (tree, "CAB_B");
    tunerEnabled = tunerOn->load() > 0.5f;
    tuner.setEnabled (tunerEnabled);

    // Restored after replaceState and migrate, so these settings survive whatever the loaded tree
    // held.
    installation.restore();
    if (wahSet)
        wahSet->restore();
    morphA.snapRequest = true;
    morphB.snapRequest = true;
    if (looperAndTempo)
        looperAndTempo->restore();

    finishLoad();
}

void ZanthoRigAudioProcessor::finishLoad()
{
    // Raises the resync flags for the audio side and bumps stateSerial so readers can tell a new
    // load happened.
    looperResync = true;
    ampFadeReset = true;
    stateLoading = false;
    ++stateSerial;
}
