#pragma once

#include "plugins/coilwell/SpringGate.h"
#include "plugins/common/EffectPluginProcessor.h"
#include "rig/stages/modules/SpringReverb.h"

#include <optional>

/** The spring reverb plug-in: its own noise gate on the input, the rig's
    spring reverb module with its Allpass and FDN engines, and an equal-power
    mix of the reverb with the gated dry signal. The FDN's freeze length is a
    fixed time or a note value of the host tempo. */
class SpringVerbAudioProcessor : public EffectPluginProcessor
{
public:
    SpringVerbAudioProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    /** The "engine" choices in parameter order. */
    static juce::StringArray engineChoices();
    /** The "fdn_frzlen" choices in parameter order. */
    static juce::StringArray freezeLengthChoices();

    struct FreezeLength
    {
        float milliseconds;
        bool grab;
    };

    /** The freeze length a "fdn_frzlen" choice stands for; the note values
        follow the tempo (120 BPM when there is none or it is not positive). */
    static FreezeLength freezeLengthMs (int choice, std::optional<double> tempo) noexcept;

    const juce::String getName() const override { return "Zantho Coilwell"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    double getTailLengthSeconds() const override { return 12.0; }
    bool acceptsMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;

    const SpringReverb& getReverb() const noexcept { return reverb; }
    const SpringGate& getGate() const noexcept { return gate; }
    int getDryBufferChannels() const noexcept { return dryBuffer.getNumChannels(); }

private:
    void processEffect (juce::AudioBuffer<float>& buffer) noexcept override;
    void applyModuleSettings() noexcept;
    void applyFreezeLength() noexcept;
    void processPiece (float* const* channels, int numChannels, int numSamples, float gateThresholdDb) noexcept;
    void mix (float* const* channels, int numChannels, int numSamples) noexcept;

    SpringReverb reverb;
    SpringGate gate;
    juce::AudioBuffer<float> dryBuffer;
    juce::SmoothedValue<float> mixSmoother;

    std::atomic<float>* const mixValue;
    std::atomic<float>* const decayValue;
    std::atomic<float>* const dispersionValue;
    std::atomic<float>* const driveValue;
    std::atomic<float>* const engineValue;
    std::atomic<float>* const gateValue;
    std::atomic<float>* const dampValue;
    std::atomic<float>* const widthValue;
    std::atomic<float>* const densityValue;
    std::atomic<float>* const modValue;
    std::atomic<float>* const freezeValue;
    std::atomic<float>* const freezeLengthValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpringVerbAudioProcessor)
};
