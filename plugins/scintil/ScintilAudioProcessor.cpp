/*
 * Runs the ensemble chorus. The constructor caches a raw atomic pointer to each parameter. Each
 * block, processEffect() sets the voice count and the free and tempo-synced rates, then sets new
 * targets for six 20 ms linear smoothers. Per sample, every smoother advances and the chorus
 * processes one frame in place, scaled by the smoothed output gain. The smoothed depth, spread,
 * tone, feedback and mix are passed to the chorus only every 32 samples. Unprocessed output
 * channels are cleared, and a 0..1 value from the first LFO is published at the end of each block.
 */
#include "plugins/scintil/ScintilAudioProcessor.h"

#include "rig/processor/ParameterMakers.h"
#include "plugins/common/TempoSync.h"
#include "plugins/scintil/ScintilAudioProcessorEditor.h"

namespace
{
constexpr int controlInterval = 32;
constexpr double rampSeconds = 0.02;

// Turns a percent parameter into a fraction, so 45 becomes 0.45.
float percentToFraction (const std::atomic<float>* value) noexcept
{
    return value->load() * 0.01f;
}

float outputGain (const std::atomic<float>* decibels) noexcept
{
    return juce::Decibels::decibelsToGain (decibels->load());
}

// Jumps straight to value with no ramp, so playback starts at the parameter's level instead of
// gliding in from zero.
void resetSmoother (juce::SmoothedValue<float>& smoother, double sampleRate, float value) noexcept
{
    smoother.reset (sampleRate, rampSeconds);
    smoother.setCurrentAndTargetValue (value);
}
} // namespace

ScintilAudioProcessor::ScintilAudioProcessor()
    : EffectPluginProcessor (createLayout(), Layouts::monoOrStereo),
      rateValue (parameters.getRawParameterValue ("rate")),
      syncValue (parameters.getRawParameterValue ("sync")),
      divisionValue (parameters.getRawParameterValue ("division")),
      depthValue (parameters.getRawParameterValue ("depth")),
      voicesValue (parameters.getRawParameterValue ("voices")),
      spreadValue (parameters.getRawParameterValue ("spread")),
      toneValue (parameters.getRawParameterValue ("tone")),
      feedbackValue (parameters.getRawParameterValue ("feedback")),
      mixValue (parameters.getRawParameterValue ("mix")),
      outputValue (parameters.getRawParameterValue ("output"))
{
}

juce::StringArray ScintilAudioProcessor::voiceChoices()
{
    return { "2", "3", "4", "5", "6" };
}

juce::AudioProcessorValueTreeState::ParameterLayout ScintilAudioProcessor::createLayout()
{
    using namespace zantho::conversions;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Free rate from 0.02 to 8 Hz with no step, skewed by 0.35 so the slow rates get more of the
    // control's travel.
    layout.add (makeFloatParameter ("rate", "Rate", { 0.02f, 8.0f, 0.0f, 0.35f }, 0.35f, hertz2));
    layout.add (makeBoolParameter ("sync", "Sync", false));
    layout.add (makeChoiceParameter ("division", "Division", tempoDivisionChoices(), 5));
    layout.add (makePercentParameter ("depth", "Depth", 100.0f, 45.0f));
    layout.add (makeChoiceParameter ("voices", "Voices", voiceChoices(), 2));
    layout.add (makePercentParameter ("spread", "Spread", 100.0f, 70.0f));
    layout.add (makePercentParameter ("tone", "Tone", 100.0f, 55.0f));
    layout.add (makePercentParameter ("feedback", "Feedback", 100.0f, 15.0f));
    layout.add (makePercentParameter ("mix", "Mix", 100.0f, 50.0f));
    layout.add (makeFloatParameter ("output", "Output", { -24.0f, 12.0f, 0.1f }, 0.0f, decibel));
    return layout;
}

void ScintilAudioProcessor::prepareToPlay (double sampleRate, int)
{
    chorus.prepare (sampleRate);
    // The choice index counts up from EnsembleChorus::minVoices, so index 0 is the fewest voices.
    chorus.setVoiceCount ((int) voicesValue->load() + EnsembleChorus::minVoices);

    resetSmoother (depthSmoothed, sampleRate, percentToFraction (depthValue));
    resetSmoother (spreadSmoothed, sampleRate, percentToFraction (spreadValue));
    resetSmoother (toneSmoothed, sampleRate, percentToFraction (toneValue));
    resetSmoother (feedbackSmoothed, sampleRate, percentToFraction (feedbackValue));
    resetSmoother (mixSmoothed, sampleRate, percentToFraction (mixValue));
    resetSmoother (outputGainSmoothed, sampleRate, outputGain (outputValue));
}

void ScintilAudioProcessor::releaseResources()
{
    chorus.resetVoices();
}

void ScintilAudioProcessor::setSmootherTargets() noexcept
{
    depthSmoothed.setTargetValue (percentToFraction (depthValue));
    spreadSmoothed.setTargetValue (percentToFraction (spreadValue));
    toneSmoothed.setTargetValue (percentToFraction (toneValue));
    feedbackSmoothed.setTargetValue (percentToFraction (feedbackValue));
    mixSmoothed.setTargetValue (percentToFraction (mixValue));
    outputGainSmoothed.setTargetValue (outputGain (outputValue));
}

void ScintilAudioProcessor::applySmoothedControls() noexcept
{
    // Reads the smoothers' current values without advancing them. At sample 0 of a block these are
    // the values reached at the end of the previous block.
    chorus.setDepth (juce::jlimit (0.0f, 1.0f, depthSmoothed.getCurrentValue()));
    chorus.setSpread (juce::jlimit (0.0f, 1.0f, spreadSmoothed.getCurrentValue()));
    chorus.setTone (juce::jlimit (0.0f, 1.0f, toneSmoothed.getCurrentValue()));
    // Capped at 0.9, so a Feedback setting of 100% gives 0.9.
    chorus.setFeedback (juce::jlimit (0.0f, 0.9f, feedbackSmoothed.getCurrentValue()));
    chorus.setWetLevel (juce::jlimit (0.0f, 1.0f, mixSmoothed.getCurrentValue()));
    // The two update calls come after the setters, so they work on this step's values.
    chorus.updateLfoRates();
    chorus.updateCoefficients();
}

float ScintilAudioProcessor::advanceSmoothers() noexcept
{
    // Every smoother advances once per sample so they stay in step with the gain smoother. Only
    // the gain is returned; the other values are read every 32 samples.
    depthSmoothed.getNextValue();
    spreadSmoothed.getNextValue();
    toneSmoothed.getNextValue();
    feedbackSmoothed.getNextValue();
    mixSmoothed.getNextValue();
    return outputGainSmoothed.getNextValue();
}

void ScintilAudioProcessor::processFrame (float* const* channels, int numChannels, int index, float gain) noexcept
{
    // Zero-filled, so slots beyond numChannels hold silence. The caller limits numChannels to this
    // array's size.
    float frame[EnsembleChorus::numChannels] {};
    for (int ch = 0; ch < numChannels; ++ch)
        frame[ch] = channels[ch][index];
    chorus.process (frame, numChannels);
    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch][index] = frame[ch] * gain;
}

void ScintilAudioProcessor::processEffect (juce::AudioBuffer<float>& buffer) noexcept
{
    // Set at the start of every block, so a change in the voice choice takes effect at the next
    // block.
    chorus.setVoiceCount ((int) voicesValue->load() + EnsembleChorus::minVoices);

    const auto sync = syncValue->load();
    chorus.setSyncedRate (syncedRateHz (sync, hostTempoWhenSynced (sync, getPlayHead()),
                                        divisionBeats (divisionValue->load())));
    // Clamped to 0.01..8 Hz, slightly wider at the bottom than the parameter's 0.02 floor.
    chorus.setRate (juce::jlimit (0.01f, 8.0f, rateValue->load()));
    setSmootherTargets();

    // The cap at EnsembleChorus::numChannels keeps processFrame() inside its frame array.
    const auto numChannels = std::min ({ getTotalNumInputChannels(), getTotalNumOutputChannels(),
                                         buffer.getNumChannels(), EnsembleChorus::numChannels });
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int j = 0; j < buffer.getNumSamples(); ++j)
    {
        // Passes the smoothed controls to the chorus at samples 0, 32, 64 and so on; the samples
        // between them use the last values passed.
        if (j % controlInterval == 0)
            applySmoothedControls();

        const auto gain = advanceSmoothers();
        processFrame (channels, numChannels, j, gain);
    }

    const auto numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    // Silences output channels the chorus did not process, unless the buffer is already marked
    // clear.
    if (! buffer.hasBeenCleared())
        for (int ch = numChannels; ch < numOutputs; ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());

    chorus.flushDenormals();
    // Maps the first LFO of channel 0 through (s + 1) / 2, so -1 becomes 0, 0 becomes 0.5 and 1
    // becomes 1.
    publishedLfo.exchange ((chorus.getChannel (0).lfos[0].s + 1.0f) * 0.5f);
}

juce::AudioProcessorEditor* ScintilAudioProcessor::createEditor()
{
    return new ScintilAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ScintilAudioProcessor();
}
