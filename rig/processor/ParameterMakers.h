#pragma once

#include "rig/processor/ParameterTextConversions.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The parameters the rig's and the effect plug-ins' layouts are made of. Each
// is version 1 of its id: hosts and saved states find a parameter by id and
// version.

/** A float parameter whose text follows the conversion both ways. */
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const char* id, const char* name,
                                                               juce::NormalisableRange<float> range, float defaultValue,
                                                               const zantho::TextConversion& conversion);

/** A float parameter with the framework's own text. */
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const char* id, const char* name,
                                                               juce::NormalisableRange<float> range, float defaultValue);

/** Adds 0 ... 1 in steps of 0.001, shown as a percentage: 0.33 -> "33 %". */
void addUnitParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
                       float defaultValue);

/** 0 ... maximum percent in steps of 0.1, shown as " %". */
std::unique_ptr<juce::AudioParameterFloat> makePercentParameter (const char* id, const char* name, float maximum,
                                                                 float defaultValue);

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const char* id, const char* name, bool defaultValue);

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const char* id, const char* name,
                                                                 const juce::StringArray& choices, int defaultIndex);

/** Sets a parameter to a plain value, snapped to its range, and tells the host. */
void setPlainValueNotifyingHost (juce::RangedAudioParameter& parameter, float plainValue);
