#pragma once

#include "plugins/common/EffectPluginProcessor.h"
#include "rig/stages/modules/DualDelay.h"

/** The delay plug-in: the rig's two-line delay on a stereo bus, its time
    following the host tempo while synced. The echoes are added to the dry
    signal, which always passes unchanged. */
class ZanthoPlyzoAudioProcessor : public EffectPluginProcessor
{
public:
    ZanthoPlyzoAudioProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    /** Choice lists in parameter order. */
    static juce::StringArray layoutChoices();
    static juce::StringArray modWaveChoices();
    static juce::StringArray bitDepthChoices();

    const juce::String getName() const override { return "Zantho Plyzo"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 4.0; }
    bool acceptsMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;

private:
    void processEffect (juce::AudioBuffer<float>& buffer) noexcept override;
    void applyParameters() noexcept;

    DualDelay delay;

    std::atomic<float>* const onValue;
    std::atomic<float>* const timeValue;
    std::atomic<float>* const syncValue;
    std::atomic<float>* const divisionValue;
    std::atomic<float>* const feedbackValue;
    std::atomic<float>* const layoutValue;
    std::atomic<float>* const modulationValue;
    std::atomic<float>* const characterValue;
    std::atomic<float>* const mixValue;
    std::atomic<float>* const widthValue;
    std::atomic<float>* const freezeValue;
    std::atomic<float>* const modWaveValue;
    std::atomic<float>* const feedbackDriveValue;
    std::atomic<float>* const lowCutValue;
    std::atomic<float>* const bandwidthValue;
    std::atomic<float>* const dampingValue;
    std::atomic<float>* const bitsValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanthoPlyzoAudioProcessor)
};
