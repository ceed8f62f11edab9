/*
 * Records plain, unnormalised parameter values by id and sets them back later through
 * setPlainValueNotifyingHost, so the host hears each change.
 */
#include "rig/processor/ParameterSnapshot.h"
#include "rig/processor/ParameterMakers.h"

namespace zantho
{
ParameterSnapshot::ParameterSnapshot (juce::AudioProcessorValueTreeState& parameters, const juce::StringArray& ids)
{
    // Ids that name no parameter are skipped, so the snapshot can hold fewer entries than ids.
    for (const auto& id : ids)
        if (auto* parameter = parameters.getParameter (id))
            values.emplace_back (parameter, plainValue (*parameter));
}

void ParameterSnapshot::restore() const
{
    // Values that have not changed are skipped, so the host gets no notification for them.
    for (const auto& [parameter, value] : values)
        if (plainValue (*parameter) != value)
            setPlainValue (*parameter, value);
}

void ParameterSnapshot::setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    setPlainValueNotifyingHost (parameter, plainValue);
}

void ParameterSnapshot::setPlainValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float plainValue)
{
    if (auto* parameter = parameters.getParameter (id))
        setPlainValue (*parameter, plainValue);
}

float ParameterSnapshot::plainValue (const juce::RangedAudioParameter& parameter)
{
    // getValue is normalised to 0 ... 1; convertFrom0to1 maps it back through the parameter's
    // range.
    return parameter.convertFrom0to1 (parameter.getValue());
}
} // namespace zantho
