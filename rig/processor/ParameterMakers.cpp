/*
 * Builds the framework's float, bool and choice parameters at version 1 of their ids, with fixed
 * ranges and text conversions for unit and percent controls. It also sets a parameter from a plain
 * value.
 */
#include "rig/processor/ParameterMakers.h"

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const char* id, const char* name,
                                                               juce::NormalisableRange<float> range, float defaultValue,
                                                               const zantho::TextConversion& conversion)
{
    // The attributes carry the value-to-text function and its inverse, so the host's display and
    // typed entry go through the same conversion.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                        zantho::floatAttributes (conversion));
}

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const char* id, const char* name,
                                                               juce::NormalisableRange<float> range, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue);
}

void addUnitParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
                       float defaultValue)
{
    // A 0.001 step gives 1001 legal values. The text rounds to whole percents, so 0.331 and 0.334
    // both show "33 %".
    layout.add (makeFloatParameter (id, name, { 0.0f, 1.0f, 0.001f }, defaultValue, zantho::conversions::unitPercent));
}

std::unique_ptr<juce::AudioParameterFloat> makePercentParameter (const char* id, const char* name, float maximum,
                                                                 float defaultValue)
{
    // Here the stored value is already the percentage, so it is shown directly and typed text is
    // read as the plain number.
    return makeFloatParameter (id, name, { 0.0f, maximum, 0.1f }, defaultValue, zantho::conversions::percent);
}

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const char* id, const char* name,
                                                                 const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

void setPlainValueNotifyingHost (juce::RangedAudioParameter& parameter, float plainValue)
{
    const auto& range = parameter.getNormalisableRange();
    // Snapping keeps the value on the range's grid and within its bounds before it is normalised:
    // 0.3337 in 0 ... 1 with step 0.001 becomes 0.334.
    parameter.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}
