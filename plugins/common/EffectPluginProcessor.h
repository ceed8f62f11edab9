#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What every effect plug-in's processor shares: stereo "Input" and "Output"
    buses, one empty program, no MIDI out, the host state chunk (the parameter
    tree as XML in the framework's binary wrapper) and a block call that runs
    with denormals flushed to zero. */
class EffectPluginProcessor : public juce::AudioProcessor
{
public:
    enum class Layouts
    {
        monoOrStereo,
        stereoOnly
    };

    EffectPluginProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout, Layouts acceptedLayouts);

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) final;
    using juce::AudioProcessor::processBlock;

    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    /** Ignores a chunk with another magic, a length below 1, text that does
        not parse or a root other than "PARAMETERS". */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState parameters;

protected:
    /** The plug-in's own block, in place on at most the first two channels. */
    virtual void processEffect (juce::AudioBuffer<float>& buffer) noexcept = 0;

private:
    const Layouts acceptedLayouts;
};
