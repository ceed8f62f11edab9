/*
 * Keeps a two-way MIDI controller map. parameterToCc holds the learned controller for each
 * parameter index, and ccToParameter is rebuilt from it as atomics for lookup by controller. A
 * timer commits a pending learn and pushes parked controller values to the host. It also rescans
 * standalone MIDI inputs and steps presets from the pedal parameters.
 */
#include "rig/processor/ZanthoRigAudioProcessor.h"

#include <algorithm>

// Linear scan by parameter ID; returns -1 when no parameter matches.
int ZanthoRigAudioProcessor::findParameterIndex (const juce::String& parameterID) const
{
    const auto& list = getParameters();
    for (int index = 0; index < list.size(); ++index)
        if (auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (list[index]))
            if (parameter->paramID == parameterID)
                return index;
    return -1;
}

// Clears every entry, then maps only controllers 0 to 127 for indices below midiMapSize; if two
// parameters share a controller, the higher index wins.
void ZanthoRigAudioProcessor::rebuildCcMap()
{
    for (auto& entry : ccToParameter)
        entry.store (-1);

    const auto count = std::min (getParameters().size(), midiMapSize);
    for (int index = 0; index < count; ++index)
        if (const auto controller = parameterToCc[(size_t) index]; juce::isPositiveAndBelow (controller, 128))
            ccToParameter[(size_t) controller].store (index);
}

void ZanthoRigAudioProcessor::onCallbackTimer()
{
    commitMidiLearn();
    applyPendingMidiValues();
    rescanMidiInputs();
    presetPedals.update (presetPrevious->load(), presetNext->load(), [this] (int direction) { stepPreset (direction); });
}

void ZanthoRigAudioProcessor::commitMidiLearn()
{
    // The exchange consumes the learned controller, so each learn is committed once.
    const auto controller = midiLearnedCc.exchange (-1);
    const auto target = midiLearnTarget.load();
    if (! juce::isPositiveAndBelow (controller, 128) || ! juce::isPositiveAndBelow (target, midiMapSize))
        return;

    // A controller drives one parameter: it leaves the one it drove before.
    if (const auto former = ccToParameter[(size_t) controller].load(); juce::isPositiveAndBelow (former, midiMapSize))
        parameterToCc[(size_t) former] = -1;
    parameterToCc[(size_t) target] = controller;
    midiLearnTarget.store (-1);

    rebuildCcMap();
    // The map is rebuilt before saving and notifying, so both see the new assignment.
    saveGlobalSettings();
    if (onMidiMapChanged)
        onMidiMapChanged();
}

void ZanthoRigAudioProcessor::applyPendingMidiValues()
{
    const auto& list = getParameters();
    const auto count = std::min (list.size(), midiMapSize);
    for (int index = 0; index < count; ++index)
    {
        // Only flagged indices are sent, each once per flag; the value is clamped to 0..1 before
        // it reaches the host.
        if (! pendingMidiFlags[(size_t) index].exchange (false))
            continue;
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[index]))
            parameter->setValueNotifyingHost (std::clamp (pendingMidiValues[(size_t) index].load(), 0.0f, 1.0f));
    }
}

void ZanthoRigAudioProcessor::rescanMidiInputs()
{
    // The rescan tick is counted on every call, but inputs are rescanned only in the standalone
    // wrapper.
    if (! midiInputRescan.countTick() || wrapperType != wrapperType_Standalone)
        return;
    if (auto inputs = standaloneMidiInputs())
        midiInputRescan.rescan (*inputs);
}
