/*
 * Tracks MIDI inputs by device name across rescans, which run when countTick reports every 120th
 * tick. Names of enabled inputs are remembered; a remembered input that is absent is marked
 * missing, enabled again when it returns, and forgotten if found disabled while present and
 * unmarked.
 */
#include "rig/processor/MidiInputRescan.h"

namespace
{
const juce::MidiDeviceInfo* findByName (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
{
    for (const auto& device : devices)
        if (device.name == name)
            return &device;
    return nullptr;
}
} // namespace

bool MidiInputRescan::countTick() noexcept
{
    if (++tickCounter < ticksPerRescan)
        return false;
    tickCounter = 0;
    return true;
}

void MidiInputRescan::rescan (Inputs& inputs)
{
    const auto devices = inputs.available();
    for (const auto& device : devices)
        if (inputs.isEnabled (device.identifier))
            rememberedMidiInputs.addIfNotAlreadyThere (device.name);

    // Walks backward so that remove (i) shifts only entries already visited, and no name is
    // skipped.
    for (int i = rememberedMidiInputs.size(); --i >= 0;)
    {
        const auto name = rememberedMidiInputs[i];
        const auto* device = findByName (devices, name);
        if (device == nullptr)
            missingMidiInputs.addIfNotAlreadyThere (name);
        else if (missingMidiInputs.contains (name))
        {
            inputs.enable (device->identifier);
            missingMidiInputs.removeString (name);
        }
        else if (! inputs.isEnabled (device->identifier))
            rememberedMidiInputs.remove (i);
    }
}
