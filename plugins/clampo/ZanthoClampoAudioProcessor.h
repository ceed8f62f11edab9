#pragma once

#include "plugins/common/EffectPluginProcessor.h"
#include "rig/stages/modules/FrontEndCompressor.h"

/** The compressor plug-in: the rig's front-end compressor as the whole effect. */
class ZanthoClampoAudioProcessor : public EffectPluginProcessor
{
public:
    ZanthoClampoAudioProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    /** The ratio choices in parameter order. */
    static juce::StringArray ratioChoices();

    const juce::String getName() const override { return "Zantho Clampo"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The compressor's gain reduction of the last block, in dB. */
    float getGainReductionDb() const noexcept { return compressor.getGainReductionDb(); }

private:
    void processEffect (juce::AudioBuffer<float>& buffer) noexcept override;

    FrontEndCompressor compressor;

    std::atomic<float>* const onValue;
    std::atomic<float>* const inputValue;
    std::atomic<float>* const outputValue;
    std::atomic<float>* const attackValue;
    std::atomic<float>* const releaseValue;
    std::atomic<float>* const ratioValue;
    std::atomic<float>* const mixValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanthoClampoAudioProcessor)
};
