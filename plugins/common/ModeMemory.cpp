/*
 * Keeps per-mode snapshots of chosen parameters as properties on the parameter state tree. keyOf
 * names each property, store writes the current raw values and recall pushes them back through the
 * host-notifying setter. has looks only at the first entry's key, which store writes together with
 * all the others.
 */
#include "plugins/common/ModeMemory.h"

#include "rig/processor/ParameterMakers.h"

ModeMemory::ModeMemory (juce::AudioProcessorValueTreeState& p, const juce::String& letter, std::vector<Entry> e)
    : parameters (p), keyLetter (letter), entries (std::move (e))
{
}

juce::Identifier ModeMemory::keyOf (int mode, const Entry& entry) const
{
    return keyLetter + juce::String (mode) + "_" + entry.key;
}

void ModeMemory::store (int mode)
{
    for (const auto& entry : entries)
        parameters.state.setProperty (keyOf (mode, entry),
                                      (double) parameters.getRawParameterValue (entry.parameterId)->load(), nullptr);
}

bool ModeMemory::has (int mode) const
{
    // With no entries, no mode ever counts as remembered.
    return ! entries.empty() && parameters.state.hasProperty (keyOf (mode, entries.front()));
}

void ModeMemory::recall (int mode)
{
    for (const auto& entry : entries)
    {
        const auto key = keyOf (mode, entry);
        // The check matters because reading an absent property gives a void var, which would
        // convert to 0 and set the parameter to zero.
        if (parameters.state.hasProperty (key))
            setPlainValueNotifyingHost (*parameters.getParameter (entry.parameterId),
                                        (float) parameters.state.getProperty (key));
    }
}
