#pragma once

#include "plugins/common/EffectPluginProcessor.h"
#include "rig/stages/modules/WahFilter.h"

#include <atomic>

/** The wah plug-in: the rig's wah module with the pedal as a host parameter,
    calibrated through a low and high point and an optional inversion, glided
    over 20 ms, one of four voicings or a manual sweep range, and an output
    gain. It publishes the glided pedal for the editor's meter. */
class WahWahAudioProcessor : public EffectPluginProcessor
{
public:
    WahWahAudioProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    const juce::String getName() const override { return "Zantho Quackle"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The glided pedal position (0..1) at the end of the latest block. */
    float getPublishedPedal() const noexcept { return publishedPedal.load(); }

    /** The pedal a position gives through the calibration: 0 at "Pedal Low",
        1 at "Pedal High", clamped, heel when the two meet, then inverted. */
    static float calibratedPedal (float position, float low, float high, bool invert) noexcept;

private:
    void processEffect (juce::AudioBuffer<float>& buffer) noexcept override;
    void applyWahSettings() noexcept;

    WahFilter wah;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> pedalSmoothed;

    std::atomic<float>* const positionValue;
    std::atomic<float>* const modeValue;
    std::atomic<float>* const outputValue;
    std::atomic<float>* const pedalLowValue;
    std::atomic<float>* const pedalHighValue;
    std::atomic<float>* const invertValue;
    std::atomic<float>* const lowFreqValue;
    std::atomic<float>* const highFreqValue;
    std::atomic<float>* const qValue;
    std::atomic<float>* const gritValue;
    std::atomic<float>* const sweepValue;

    std::atomic<float> publishedPedal { 0.5f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WahWahAudioProcessor)
};
