/*
 * Runs the rig's chaos phaser as a plug-in effect. Parameter values are read from cached atomics
 * once per block: voicing, stages and rate go straight to the phaser, and the continuous knobs
 * become targets for 20 ms smoothers. Inside the block the smoothed values are written to the
 * phaser, and its sweep is advanced every 32 samples, while each sample gets the output gain.
 * After the block, denormals are flushed and the LFO position is published for the editor.
 */
#include "plugins/brumo/BrumoAudioProcessor.h"

#include "plugins/brumo/BrumoAudioProcessorEditor.h"
#include "rig/processor/ParameterMakers.h"
#include "plugins/common/TempoSync.h"

namespace
{
constexpr double smoothingSeconds = 0.02;
// Control updates and sweep advances happen once per this many samples, not every sample.
constexpr int sweepInterval = 32;
constexpr float minimumRate = 0.02f;
constexpr float maximumRate = 10.0f;

// Converts a percent parameter to a 0..1 fraction, e.g. 70 becomes 0.7.
float fraction (const std::atomic<float>* percent) noexcept
{
    return percent->load() * 0.01f;
}

// Converts decibels to linear gain, e.g. -6 dB is about 0.5.
float gainOf (const std::atomic<float>* decibels) noexcept
{
    return juce::Decibels::decibelsToGain (decibels->load());
}
} // namespace

BrumoAudioProcessor::BrumoAudioProcessor()
    : EffectPluginProcessor (createLayout(), Layouts::monoOrStereo),
      voicingValue (parameters.getRawParameterValue ("voicing")),
      rateValue (parameters.getRawParameterValue ("rate")),
      syncValue (parameters.getRawParameterValue ("sync")),
      divisionValue (parameters.getRawParameterValue ("division")),
      depthValue (parameters.getRawParameterValue ("depth")),
      colorValue (parameters.getRawParameterValue ("color")),
      stagesValue (parameters.getRawParameterValue ("stages")),
      widthValue (parameters.getRawParameterValue ("width")),
      brumoValue (parameters.getRawParameterValue ("brumo")),
      mixValue (parameters.getRawParameterValue ("mix")),
      outputValue (parameters.getRawParameterValue ("output"))
{
}

juce::StringArray BrumoAudioProcessor::voicingChoices()
{
    juce::StringArray names;
    // Names follow the order of ChaosPhaser::voicings, so a choice index is the voicing index.
    for (const auto& voicing : ChaosPhaser::voicings)
        names.add (voicing.name);
    return names;
}

juce::StringArray BrumoAudioProcessor::stageChoices()
{
    // Seven entries; index 0 defers to the voicing, and applyBlockSettings maps each index through
    // ChaosPhaser::stageChoices.
    return { "Voiced", "2", "4", "6", "8", "10", "12" };
}

juce::AudioProcessorValueTreeState::ParameterLayout BrumoAudioProcessor::createLayout()
{
    using namespace zantho::conversions;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeChoiceParameter ("voicing", "Voicing", voicingChoices(), 0));
    // Rate spans 0.02 to 10 Hz with skew 0.3, which gives the slow end more knob travel.
    layout.add (makeFloatParameter ("rate", "Rate", { minimumRate, maximumRate, 0.0f, 0.3f }, 0.5f, hertz2));
    layout.add (makeBoolParameter ("sync", "Sync", false));
    layout.add (makeChoiceParameter ("division", "Division", zantho::tempoDivisionChoices(), 5));
    layout.add (makePercentParameter ("depth", "Depth", 100.0f, 70.0f));
    // Color tops out at 97 percent; writeSmoothedControls also clamps it to
    // ChaosPhaser::maxFeedback.
    layout.add (makePercentParameter ("color", "Color", 97.0f, 0.0f));
    layout.add (makeChoiceParameter ("stages", "Stages", stageChoices(), 0));
    layout.add (makePercentParameter ("width", "Width", 100.0f, 0.0f));
    layout.add (makePercentParameter ("brumo", "Brumo", 100.0f, 0.0f));
    layout.add (makePercentParameter ("mix", "Mix", 100.0f, 50.0f));
    layout.add (makeFloatParameter ("output", "Output", { -24.0f, 12.0f, 0.1f }, 0.0f, decibel));
    return layout;
}

void BrumoAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // The sample rate is set before reset, so the reset state is built for the new rate.
    phaser.sampleRate = sampleRate;
    phaser.reset();
    // Recording the voicing here lets applyBlockSettings skip setVoicing until the choice actually
    // changes.
    lastVoicing = (int) voicingValue->load();
    phaser.setVoicing (lastVoicing);
    resetSmoothers (sampleRate);
}

void BrumoAudioProcessor::resetSmoothers (double sampleRate) noexcept
{
    const std::pair<juce::SmoothedValue<float>*, float> smoothers[] = {
        { &depthSmoothed, fraction (depthValue) }, { &colorSmoothed, fraction (colorValue) },
        { &widthSmoothed, fraction (widthValue) }, { &brumoSmoothed, fraction (brumoValue) },
        { &mixSmoothed, fraction (mixValue) },     { &outputGainSmoothed, gainOf (outputValue) },
    };
    for (const auto& [smoother, value] : smoothers)
    {
        // Sets the ramp length, e.g. 0.02 s at 48 kHz is 960 samples, then jumps straight to the
        // current value so playback starts without a ramp.
        smoother->reset (sampleRate, smoothingSeconds);
        smoother->setCurrentAndTargetValue (value);
    }
}

void BrumoAudioProcessor::releaseResources()
{
    phaser.reset();
}

void BrumoAudioProcessor::applyBlockSettings() noexcept
{
    const auto voicing = (int) voicingValue->load();
    if (voicing != lastVoicing)
    {
        phaser.setVoicing (voicing);
        lastVoicing = voicing;
    }

    // Clamped to the seven stage choices, so an out-of-range stored value cannot index past the
    // table.
    const auto stageChoice = juce::jlimit (0, 6, (int) stagesValue->load());
    phaser.setUserStages (ChaosPhaser::stageChoices[stageChoice]);

    const auto sync = syncValue->load();
    // The synced rate is derived from the host tempo and the chosen beat division, and it is set
    // alongside the free rate.
    phaser.syncedRate = syncedRateHz (sync, hostTempoWhenSynced (sync, getPlayHead()),
                                      divisionBeats (divisionValue->load()));
    phaser.rate = juce::jlimit (minimumRate, maximumRate, rateValue->load());

    // Only targets are set here; values move toward them sample by sample in processEffect.
    depthSmoothed.setTargetValue (fraction (depthValue));
    colorSmoothed.setTargetValue (fraction (colorValue));
    widthSmoothed.setTargetValue (fraction (widthValue));
    brumoSmoothed.setTargetValue (fraction (brumoValue));
    mixSmoothed.setTargetValue (fraction (mixValue));
    outputGainSmoothed.setTargetValue (gainOf (outputValue));
}

void BrumoAudioProcessor::writeSmoothedControls() noexcept
{
    phaser.depth = juce::jlimit (0.0f, 1.0f, depthSmoothed.getCurrentValue());
    // Color drives feedback, so it is held at or below maxFeedback.
    phaser.feedback = juce::jlimit (0.0f, ChaosPhaser::maxFeedback, colorSmoothed.getCurrentValue());
    phaser.width = juce::jlimit (0.0f, 1.0f, widthSmoothed.getCurrentValue());
    phaser.chaosAmount = juce::jlimit (0.0f, 1.0f, brumoSmoothed.getCurrentValue());
    phaser.mix = juce::jlimit (0.0f, 1.0f, mixSmoothed.getCurrentValue());
}

void BrumoAudioProcessor::processEffect (juce::AudioBuffer<float>& buffer) noexcept
{
    applyBlockSettings();

    const auto numSamples = buffer.getNumSamples();
    // Processes only channels that the buses, the buffer and the phaser all have.
    const auto numChannels = std::min ({ getTotalNumInputChannels(), getTotalNumOutputChannels(),
                                         buffer.getNumChannels(), ChaosPhaser::numChannels });
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        // Example: 100 samples update at 0, 32, 64 and 96, and the sweeps cover 32, 32, 32 and 4
        // samples.
        if (i % sweepInterval == 0)
        {
            writeSmoothedControls();
            phaser.updateSweep (std::min (sweepInterval, numSamples - i));
        }

        // Every smoother advances each sample, even though only every 32nd value is read, so ramps
        // last their full 20 ms.
        depthSmoothed.getNextValue();
        colorSmoothed.getNextValue();
        widthSmoothed.getNextValue();
        brumoSmoothed.getNextValue();
        mixSmoothed.getNextValue();
        const auto gain = outputGainSmoothed.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] = gain * phaser.processSample (ch, channels[ch][i]);
    }

    // Output channels beyond those processed are cleared so they do not pass unprocessed data.
    for (int ch = numChannels; ch < std::min (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numSamples);

    for (int ch = 0; ch < ChaosPhaser::numChannels; ++ch)
        phaser.flushDenormals (ch);

    // The LFO position is stored atomically for the editor timer to read.
    publishedLfo.exchange (phaser.getLfoDisplay());
}

juce::AudioProcessorEditor* BrumoAudioProcessor::createEditor()
{
    // JUCE callers take ownership of the returned editor and processor.
    return new BrumoAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrumoAudioProcessor();
}
