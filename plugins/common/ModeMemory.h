#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** An editor's memory of some parameters for each mode (or voicing) of a
    plug-in, kept as properties of the parameter-state tree so it travels with
    the host state. A mode's values are stored under "<letter><mode>_<key>",
    e.g. "v2_rate", as plain values. */
class ModeMemory
{
public:
    /** One remembered parameter and the key it is stored under. */
    struct Entry
    {
        const char* parameterId;
        const char* key;
    };

    ModeMemory (juce::AudioProcessorValueTreeState& parameters, const juce::String& keyLetter,
                std::vector<Entry> entries);

    /** Stores every entry's current plain value under the mode's keys. */
    void store (int mode);
    /** Whether the mode has a memory: the tree holds its first entry's key. */
    bool has (int mode) const;
    /** Sets each parameter whose key the mode has, snapped to its range and
        told to the host; leaves the others alone. */
    void recall (int mode);

private:
    juce::Identifier keyOf (int mode, const Entry& entry) const;

    juce::AudioProcessorValueTreeState& parameters;
    const juce::String keyLetter;
    const std::vector<Entry> entries;
};
