#pragma once

#include "plugins/common/EffectPluginProcessor.h"
#include "rig/stages/modules/ChaosPhaser.h"

#include <atomic>

/** The phaser plug-in: the rig's chaos phaser, always in, with its knobs
    smoothed over 20 ms, an LFO that can follow the host tempo, and an output
    gain. Publishes the LFO position for its editor once per block. */
class BrumoAudioProcessor : public EffectPluginProcessor
{
public:
    BrumoAudioProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    /** The voicing and stage choices in parameter order. */
    static juce::StringArray voicingChoices();
    static juce::StringArray stageChoices();

    const juce::String getName() const override { return "Zantho Brumo"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The LFO value 0..1 at the end of the latest block; any thread. */
    float getPublishedLfo() const noexcept { return publishedLfo.load(); }
    /** The module as the latest block left it. The editor reads its stage
        count and spread without a lock: a stale value costs one frame. */
    const ChaosPhaser& getPhaser() const noexcept { return phaser; }

private:
    void processEffect (juce::AudioBuffer<float>& buffer) noexcept override;
    void applyBlockSettings() noexcept;
    void writeSmoothedControls() noexcept;
    void resetSmoothers (double sampleRate) noexcept;

    ChaosPhaser phaser;
    juce::SmoothedValue<float> depthSmoothed;
    juce::SmoothedValue<float> colorSmoothed;
    juce::SmoothedValue<float> widthSmoothed;
    juce::SmoothedValue<float> brumoSmoothed;
    juce::SmoothedValue<float> mixSmoothed;
    juce::SmoothedValue<float> outputGainSmoothed;

    std::atomic<float>* const voicingValue;
    std::atomic<float>* const rateValue;
    std::atomic<float>* const syncValue;
    std::atomic<float>* const divisionValue;
    std::atomic<float>* const depthValue;
    std::atomic<float>* const colorValue;
    std::atomic<float>* const stagesValue;
    std::atomic<float>* const widthValue;
    std::atomic<float>* const brumoValue;
    std::atomic<float>* const mixValue;
    std::atomic<float>* const outputValue;

    int lastVoicing = -1;
    std::atomic<float> publishedLfo { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrumoAudioProcessor)
};
