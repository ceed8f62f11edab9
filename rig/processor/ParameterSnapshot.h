#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace zantho
{
/** The plain values of a set of parameters, taken before a state or preset
    load and put back after it. Message thread only. */
class ParameterSnapshot
{
public:
    /** Remembers the current plain value of each identifier that names a parameter. */
    ParameterSnapshot (juce::AudioProcessorValueTreeState& parameters, const juce::StringArray& ids);

    /** Sets back, in the order given, each parameter whose value has changed since. */
    void restore() const;

    /** Snaps a plain value to the parameter's range and sets it, notifying the host. */
    static void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue);
    /** The same by identifier; an unknown identifier does nothing. */
    static void setPlainValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float plainValue);

    static float plainValue (const juce::RangedAudioParameter& parameter);

private:
    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
};
} // namespace zantho
