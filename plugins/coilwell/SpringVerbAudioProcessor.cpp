/*
 * Each block pushes every parameter into the SpringReverb and sets its freeze length. It then
 * works in pieces no longer than the dry buffer: each piece is gated in place, copied as the dry
 * signal, run in place through the FDN or allpass engine, and blended with the copy by a smoothed
 * equal-power mix. prepareToPlay sizes the dry buffer for the announced block and the output
 * channels, clears the reverb lines and the FDN, and prepares the gate. The piece length comes
 * from the dry buffer, so prepareToPlay has to run first.
 */
#include "plugins/coilwell/SpringVerbAudioProcessor.h"

#include "plugins/coilwell/SpringVerbAudioProcessorEditor.h"
#include "rig/processor/ParameterMakers.h"
#include "plugins/common/TempoSync.h"

#include <cmath>

namespace
{
constexpr double fallbackTempo = 120.0;

bool isNoteLength (int choice) noexcept
{
    // Choices 1 to 3 are the tempo-based 1/4 note, 1/2 note and 1 bar. Choice 0 is grab, and 4 to
    // 7 are fixed times.
    return choice >= 1 && choice <= 3;
}
} // namespace

SpringVerbAudioProcessor::SpringVerbAudioProcessor()
    : EffectPluginProcessor (createLayout(), Layouts::monoOrStereo),
      mixValue (parameters.getRawParameterValue ("mix")),
      decayValue (parameters.getRawParameterValue ("decay")),
      dispersionValue (parameters.getRawParameterValue ("dispersion")),
      driveValue (parameters.getRawParameterValue ("drive")),
      engineValue (parameters.getRawParameterValue ("engine")),
      gateValue (parameters.getRawParameterValue ("springgate")),
      dampValue (parameters.getRawParameterValue ("fdn_damp")),
      widthValue (parameters.getRawParameterValue ("fdn_width")),
      densityValue (parameters.getRawParameterValue ("fdn_density")),
      modValue (parameters.getRawParameterValue ("fdn_mod")),
      freezeValue (parameters.getRawParameterValue ("fdn_freeze")),
      freezeLengthValue (parameters.getRawParameterValue ("fdn_frzlen"))
{
}

juce::StringArray SpringVerbAudioProcessor::engineChoices()
{
    return { "Allpass", "FDN" };
}

juce::StringArray SpringVerbAudioProcessor::freezeLengthChoices()
{
    return { "Grab (450 ms)", "1/4 Note", "1/2 Note", "1 Bar", "250 ms", "500 ms", "1 s", "2 s" };
}

juce::AudioProcessorValueTreeState::ParameterLayout SpringVerbAudioProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    addUnitParameter (layout, "mix", "Amount", 0.33f);
    addUnitParameter (layout, "decay", "Decay", 0.6f);
    addUnitParameter (layout, "dispersion", "Dispersion", 0.5f);
    addUnitParameter (layout, "drive", "Drive", 0.0f);
    layout.add (makeChoiceParameter ("engine", "Engine", engineChoices(), 0));
    // The default of -80 dB is at or below SpringGate::offThresholdDb (-79.5), so the gate starts
    // switched off.
    layout.add (makeFloatParameter ("springgate", "Gate", { -80.0f, -24.0f, 0.1f }, -80.0f,
                                    zantho::conversions::gateDecibel));
    addUnitParameter (layout, "fdn_damp", "Tone", 0.6f);
    addUnitParameter (layout, "fdn_width", "Width", 0.8f);
    addUnitParameter (layout, "fdn_density", "Density", 0.5f);
    addUnitParameter (layout, "fdn_mod", "Mod", 0.25f);
    layout.add (makeBoolParameter ("fdn_freeze", "Freeze", false));
    layout.add (makeChoiceParameter ("fdn_frzlen", "Freeze Length", freezeLengthChoices(), 0));
    return layout;
}

SpringVerbAudioProcessor::FreezeLength SpringVerbAudioProcessor::freezeLengthMs (int choice,
                                                                                 std::optional<double> tempo) noexcept
{
    if (isNoteLength (choice))
    {
        constexpr double quarterNotes[] = { 1.0, 2.0, 4.0 };
        const double bpm = tempo.has_value() && *tempo > 0.0 ? *tempo : fallbackTempo;
        // At 90 BPM a 1/2 note is 2 × 60000 / 90 ≈ 1333 ms. At 50 BPM one bar would be 4800 ms and
        // is clamped to 4000.
        const double ms = quarterNotes[choice - 1] * 60000.0 / bpm;
        return { (float) juce::jlimit (100.0, 4000.0, ms), false };
    }
    if (choice >= 4)
    {
        constexpr float fixed[] = { 250.0f, 500.0f, 1000.0f, 2000.0f };
        // The min caps any choice above 7 at the 2 s entry.
        return { fixed[std::min (choice - 4, 3)], false };
    }
    // Choice 0, or any negative index, is the 450 ms grab, with the grab flag set.
    return { 450.0f, true };
}

void SpringVerbAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const int outputChannels = getMainBusNumOutputChannels();
    // Keeps at least one dry channel even when the bus reports none.
    const int dryChannels = std::max (outputChannels, 1);

    reverb.prepare (sampleRate, maximumBlockSize, juce::jlimit (1, 2, outputChannels));
    reverb.resetLines();
    reverb.getFdn().reset();
    applyModuleSettings();

    gate.prepare (sampleRate);

    const int drySamples = std::max (maximumBlockSize, 1);
    // The buffer is reallocated only when its shape changes and never has zero samples, so the
    // audio thread never resizes it.
    if (dryBuffer.getNumChannels() != dryChannels || dryBuffer.getNumSamples() != drySamples)
        dryBuffer.setSize (dryChannels, drySamples);

    // The mix change is spread over 20 ms, which is 960 samples at 48 kHz.
    mixSmoother.reset (std::max ((int) std::floor (0.02 * sampleRate), 0));
    // Starting at the current mix with no ramp keeps the first block from fading in.
    mixSmoother.setCurrentAndTargetValue (mixValue->load());
}

void SpringVerbAudioProcessor::releaseResources()
{
    reverb.resetLines();
    reverb.getFdn().reset();
}

void SpringVerbAudioProcessor::applyModuleSettings() noexcept
{
    const float decay = decayValue->load();
    const float tone = dampValue->load();
    // Index 1 of engineChoices() is "FDN".
    reverb.setFdnEngine ((int) engineValue->load() == 1);
    // Decay and tone feed both engines, so switching engine keeps them.
    reverb.setSpringParameters (decay, dispersionValue->load(), driveValue->load(), tone);
    reverb.setFdnParameters (decay, tone, widthValue->load(), densityValue->load(), modValue->load(),
                             freezeValue->load() > 0.5f);
}

void SpringVerbAudioProcessor::applyFreezeLength() noexcept
{
    const int choice = (int) freezeLengthValue->load();
    // The play head is only asked when the length follows the tempo.
    const auto tempo = isNoteLength (choice) ? hostTempo (getPlayHead()) : std::nullopt;
    const auto length = freezeLengthMs (choice, tempo);
    reverb.setFreezeLength (length.milliseconds, length.grab);
}

void SpringVerbAudioProcessor::processEffect (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    // A buffer marked clear is silence, whatever its memory holds; the reverb still rings.
    const bool silentInput = buffer.hasBeenCleared();
    // Output channels beyond the inputs hold no input and are zeroed before processing.
    for (int channel = getTotalNumInputChannels(); channel < std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
         ++channel)
        buffer.clear (channel, 0, numSamples);

    // Capped at two channels and at the dry buffer's channel count, since both the piece array and
    // the dry copy hold at most that many.
    const int numChannels = std::min ({ buffer.getNumChannels(), dryBuffer.getNumChannels(), 2 });
    if (numChannels < 1 || numSamples < 1)
        return;

    applyModuleSettings();
    applyFreezeLength();
    // The target is set once per block, and the smoother carries its ramp across the pieces.
    mixSmoother.setTargetValue (mixValue->load());
    const float gateThresholdDb = gateValue->load();

    // A block longer than the one announced runs in pieces the dry buffer holds.
    const int pieceLength = dryBuffer.getNumSamples();
    // Example: a 1024-sample block with a 512-sample dry buffer runs as two pieces starting at 0
    // and 512.
    float* const* channels = buffer.getArrayOfWritePointers();
    if (silentInput)
        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::clear (channels[channel], numSamples);
    for (int start = 0; start < numSamples; start += pieceLength)
    {
        // Each piece is an offset into the host channels, with nullptr as the second channel for
        // mono.
        float* piece[2] = { channels[0] + start, numChannels > 1 ? channels[1] + start : nullptr };
        processPiece (piece, numChannels, std::min (pieceLength, numSamples - start), gateThresholdDb);
    }
}

void SpringVerbAudioProcessor::processPiece (float* const* channels, int numChannels, int numSamples,
                                             float gateThresholdDb) noexcept
{
    // The gate runs before the dry copy, so the dry part of the mix is gated too.
    gate.process (channels, numChannels, numSamples, gateThresholdDb);

    for (int channel = 0; channel < numChannels; ++channel)
        dryBuffer.copyFrom (channel, 0, channels[channel], numSamples);

    if (reverb.usesFdnEngine())
        reverb.getFdn().process (channels, numChannels, numSamples);
    else
        reverb.processAllpassEngine (channels, numChannels, numSamples);

    mix (channels, numChannels, numSamples);
}

void SpringVerbAudioProcessor::mix (float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Equal power: a mix of 0.5 gives an angle of π/4 and both gains about 0.707, whose
        // squares sum to 1. A mix of 0 is dry only, and 1 is wet only.
        const float angle = mixSmoother.getNextValue() * juce::MathConstants<float>::halfPi;
        const float dryGain = std::cos (angle);
        const float wetGain = std::sin (angle);
        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][i] = dryGain * dryBuffer.getSample (channel, i) + wetGain * channels[channel][i];
    }
}

juce::AudioProcessorEditor* SpringVerbAudioProcessor::createEditor()
{
    return new SpringVerbAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SpringVerbAudioProcessor();
}
