/*
 * A processor that does no audio work: every override is empty or returns a fixed value. Its only
 * state is the AudioProcessorValueTreeState, which holds one float parameter whose id and name are
 * both the given id, with version 1. Tests look the parameter up by that id and bind controls to
 * it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A bare processor with one 0..1 parameter, to bind controls to. */
class OneParameterProcessor : public juce::AudioProcessor
{
public:
    OneParameterProcessor (const char* id, float defaultValue)
        : parameters (*this, nullptr, "PARAMETERS",
                      { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id, 0.0f, 1.0f, defaultValue) })
    {
    }

    const juce::String getName() const override { return "One"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    /* One program is reported rather than none, since some hosts cope badly with zero programs. */
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};
