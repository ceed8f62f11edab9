/*
 * Runs the wah. The constructor caches a raw atomic pointer to every parameter. Each block,
 * processEffect() pushes the voicing, resonance, grit and taper into the filter, maps the pedal
 * position through its calibration, and glides toward the result with a linear smoother. Filter
 * coefficients follow the glided pedal once every 32 samples, and every active channel is filtered
 * and scaled by the output gain. The last glided pedal value of each block is stored in an atomic
 * that the editor reads from its timer.
 */
#include "plugins/quackle/WahWahAudioProcessor.h"

#include "rig/processor/ParameterMakers.h"
#include "plugins/quackle/WahWahAudioProcessorEditor.h"

namespace
{
// Samples between coefficient updates. A 100-sample block updates at samples 0, 32, 64 and 96.
constexpr int coefficientInterval = 32;
} // namespace

WahWahAudioProcessor::WahWahAudioProcessor()
    : EffectPluginProcessor (createLayout(), Layouts::monoOrStereo),
      positionValue (parameters.getRawParameterValue ("position")),
      modeValue (parameters.getRawParameterValue ("mode")),
      outputValue (parameters.getRawParameterValue ("output")),
      pedalLowValue (parameters.getRawParameterValue ("pedallow")),
      pedalHighValue (parameters.getRawParameterValue ("pedalhigh")),
      invertValue (parameters.getRawParameterValue ("invert")),
      lowFreqValue (parameters.getRawParameterValue ("wahlow")),
      highFreqValue (parameters.getRawParameterValue ("wahhigh")),
      qValue (parameters.getRawParameterValue ("wahq")),
      gritValue (parameters.getRawParameterValue ("wahgrit")),
      sweepValue (parameters.getRawParameterValue ("wahtaper"))
{
}

juce::AudioProcessorValueTreeState::ParameterLayout WahWahAudioProcessor::createLayout()
{
    using zantho::conversions::hertz;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("position", "Position", { 0.0f, 1.0f, 0.0001f }, 0.5f));
    layout.add (makeChoiceParameter ("mode", "Mode", wahVoicingNames(), 2));
    layout.add (makeFloatParameter ("output", "Output", { -12.0f, 12.0f, 0.1f }, 0.0f));
    // Both calibration points may lie outside the 0..1 position range. With low at -0.25 and high
    // at 1.25, position 0 gives 0.25 / 1.5 ≈ 0.17, so the heel end is never reached.
    layout.add (makeFloatParameter ("pedallow", "Pedal Low", { -0.25f, 1.25f, 0.0001f }, 0.0f));
    layout.add (makeFloatParameter ("pedalhigh", "Pedal High", { -0.25f, 1.25f, 0.0001f }, 1.0f));
    layout.add (makeBoolParameter ("invert", "Invert", false));
    // A skew of 0.5 gives the lower frequencies more of the control's travel.
    layout.add (makeFloatParameter ("wahlow", "Low Freq", { 50.0f, 1500.0f, 1.0f, 0.5f }, 300.0f, hertz));
    layout.add (makeFloatParameter ("wahhigh", "High Freq", { 500.0f, 5000.0f, 1.0f, 0.5f }, 2000.0f, hertz));
    layout.add (makeFloatParameter ("wahq", "Wah Q", { 0.25f, 4.0f, 0.01f }, 1.0f));
    layout.add (makeFloatParameter ("wahgrit", "Wah Grit", { 0.0f, 1.0f, 0.01f }, 0.0f));
    layout.add (makeFloatParameter ("wahtaper", "Wah Sweep", { 0.25f, 4.0f, 0.01f }, 1.0f));
    return layout;
}

float WahWahAudioProcessor::calibratedPedal (float position, float low, float high, bool invert) noexcept
{
    const auto span = high - low;
    // Maps position linearly so that low gives 0 and high gives 1, then clamps. With low 0.2 and
    // high 0.8, position 0.5 gives 0.3 / 0.6 = 0.5, and 0.9 clamps to 1. When high is below low,
    // the span is negative and the direction reverses. When the two points are within 1e-6 of each
    // other, the division is skipped and the pedal is 0, which becomes 1 if inverted.
    const auto pedal = std::abs (span) < 1.0e-6f ? 0.0f : juce::jlimit (0.0f, 1.0f, (position - low) / span);
    return invert ? 1.0f - pedal : pedal;
}

void WahWahAudioProcessor::prepareToPlay (double sampleRate, int)
{
    wah.prepare (sampleRate, getMainBusNumOutputChannels());
    // Falls back to 48 kHz when the host passes no valid rate. The 20 ms glide is 960 samples at
    // that rate.
    pedalSmoothed.reset (sampleRate > 0.0 ? sampleRate : 48000.0, 0.02);
    // Starts at the raw position with no glide; the first block then glides to the calibrated
    // value.
    pedalSmoothed.setCurrentAndTargetValue (positionValue->load());
    // Only calls the setter when the latency is not already zero.
    if (getLatencySamples() != 0)
        setLatencySamples (0);
}

void WahWahAudioProcessor::releaseResources()
{
    wah.reset();
}

void WahWahAudioProcessor::applyWahSettings() noexcept
{
    const auto mode = (int) modeValue->load();
    wah.setVoicing (mode);
    // The low and high frequency parameters take effect only in the manual voicing.
    if (mode == WahFilter::manualVoicing)
        wah.setSweepRange (lowFreqValue->load(), highFreqValue->load());
    wah.setResonance (qValue->load());
    wah.setGrit (gritValue->load());
    wah.setTaperMultiplier (sweepValue->load());
}

void WahWahAudioProcessor::processEffect (juce::AudioBuffer<float>& buffer) noexcept
{
    applyWahSettings();
    const auto gain = juce::Decibels::decibelsToGain (outputValue->load());
    pedalSmoothed.setTargetValue (calibratedPedal (positionValue->load(), pedalLowValue->load(),
                                                   pedalHighValue->load(), invertValue->load() > 0.5f));

    // Processes only the channels present in the input, the output, the buffer and the filter
    // alike.
    const auto numChannels = std::min ({ getTotalNumInputChannels(), getTotalNumOutputChannels(),
                                         buffer.getNumChannels(), wah.getNumChannels() });
    auto* const* channels = buffer.getArrayOfWritePointers();
    // Seeded with the current value, so a zero-sample block still publishes a valid pedal.
    auto pedal = pedalSmoothed.getCurrentValue();
    for (int sample = 0; sample < buffer.getNumSamples(); ++sample)
    {
        pedal = pedalSmoothed.getNextValue();
        // Uses the pedal at that sample; the samples in between share those coefficients.
        if (sample % coefficientInterval == 0)
            wah.updateCoefficients (pedal);
        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][sample] = gain * wah.processSample (channel, channels[channel][sample]);
    }
    // Called once per block after the loop.
    wah.snapToZero();

    if (! buffer.hasBeenCleared())
    {
        const auto numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
        // Silences output channels the filter did not process, for example the second output when
        // only one channel was filtered. This is skipped when the buffer is already marked clear.
        for (int channel = numChannels; channel < numOutputs; ++channel)
            buffer.clear (channel, 0, buffer.getNumSamples());
    }

    publishedPedal.exchange (pedal);
}

juce::AudioProcessorEditor* WahWahAudioProcessor::createEditor()
{
    return new WahWahAudioProcessorEditor (*this);
}

// Factory the plug-in wrapper calls to create each instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new WahWahAudioProcessor();
}
