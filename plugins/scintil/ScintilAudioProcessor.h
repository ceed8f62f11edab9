#pragma once

#include "plugins/common/EffectPluginProcessor.h"
#include "rig/stages/modules/EnsembleChorus.h"

#include <atomic>

/** The chorus/ensemble plug-in: the rig's ensemble chorus with two to six
    voices, its LFO free or following the host tempo, a dry/wet crossfade and
    an output gain. Publishes its first LFO's position for the editor. */
class ScintilAudioProcessor : public EffectPluginProcessor
{
public:
    ScintilAudioProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    /** The "Voices" choices in parameter order. */
    static juce::StringArray voiceChoices();

    const juce::String getName() const override { return "Zantho Scintil"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Voices the chorus runs; read by the editor without a lock. */
    int getActiveVoiceCount() const noexcept { return chorus.getVoiceCount(); }
    /** The chorus itself, for inspection. */
    const EnsembleChorus& getChorus() const noexcept { return chorus; }

    /** The first voice's LFO at the end of the last block, 0..1. */
    std::atomic<float> publishedLfo { 0.0f };

private:
    void processEffect (juce::AudioBuffer<float>& buffer) noexcept override;
    void setSmootherTargets() noexcept;
    /** Writes the smoothed knobs into the chorus and refreshes its rates and coefficients. */
    void applySmoothedControls() noexcept;
    /** Steps every smoother one sample; returns the output gain. */
    float advanceSmoothers() noexcept;
    /** Runs the chorus on one sample of each channel, in place, times the gain. */
    void processFrame (float* const* channels, int numChannels, int index, float gain) noexcept;

    EnsembleChorus chorus;

    juce::SmoothedValue<float> depthSmoothed;
    juce::SmoothedValue<float> spreadSmoothed;
    juce::SmoothedValue<float> toneSmoothed;
    juce::SmoothedValue<float> feedbackSmoothed;
    juce::SmoothedValue<float> mixSmoothed;
    juce::SmoothedValue<float> outputGainSmoothed;

    std::atomic<float>* const rateValue;
    std::atomic<float>* const syncValue;
    std::atomic<float>* const divisionValue;
    std::atomic<float>* const depthValue;
    std::atomic<float>* const voicesValue;
    std::atomic<float>* const spreadValue;
    std::atomic<float>* const toneValue;
    std::atomic<float>* const feedbackValue;
    std::atomic<float>* const mixValue;
    std::atomic<float>* const outputValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScintilAudioProcessor)
};
