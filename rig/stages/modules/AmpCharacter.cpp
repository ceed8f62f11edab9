/*
 * Shapes tone one sample at a time: a level-dependent bass lift and treble cut (iron), an
 * output-level gain change (sag), and depth and presence shelves. setParameters() moves four
 * ramps; every 16 samples updateTargets() turns the ramps and two level envelopes into gain
 * targets, and each gain glides toward its target per sample. prepare(), run once by the
 * constructor at 48 kHz, sets the rate-dependent filters and coefficients, and process() clears
 * tiny or non-finite state after each block.
 */
#include "rig/stages/modules/AmpCharacter.h"
#include "rig/stages/modules/StateFlush.h"

#include <cmath>

namespace
{
constexpr double rampSeconds = 0.03;
constexpr int targetInterval = 16;
constexpr float levelKnee = 0.08f;

// Per-sample coefficient of a one-pole follower with this time constant: 5 ms at 48 kHz gives
// about 0.0042.
float follower (double seconds, double sampleRate)
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

float decibelsToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

} // namespace

// Trapezoidal one-pole low-pass with a prewarped cutoff capped at 0.45 of the rate: a 7000 Hz
// split at an 8000 Hz rate is designed at 3600 Hz.
void AmpCharacter::OnePole::design (float hz, double rate) noexcept
{
    const auto t = std::tan (juce::MathConstants<double>::pi * std::min ((double) hz, 0.45 * rate) / rate);
    coefficient = (float) (t / (1.0 + t));
}

float AmpCharacter::OnePole::process (float x) noexcept
{
    const auto v = (x - state) * coefficient;
    const auto y = state + v;
    state = y + v;
    return y;
}

void AmpCharacter::SmoothedGain::snapWhenClose() noexcept
{
    if (std::abs (current - target) <= 1.0e-7f)
        current = target;
}

AmpCharacter::AmpCharacter()
{
    prepare (48000.0);
}

void AmpCharacter::prepare (double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    sampleCounter = 0;

    // Ramps run 0.03 s, 1440 samples at 48 kHz; they jump to their targets here, so no glide
    // follows a prepare.
    const auto steps = (int) std::floor (rampSeconds * sampleRate);
    for (auto* ramp : { &ironRamp, &sagRamp, &presenceRamp, &depthRamp })
    {
        ramp->reset (steps);
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
    }

    ironLowPass = {};
    ironHighSplit = {};
    depthLowPass = {};
    presenceSplit = {};
    ironLowPass.design (95.0f, sampleRate);
    ironHighSplit.design (7000.0f, sampleRate);
    depthLowPass.design (90.0f, sampleRate);
    presenceSplit.design (3500.0f, sampleRate);

    attack5ms = follower (0.005, sampleRate);
    release150ms = follower (0.15, sampleRate);
    attack18ms = follower (0.018, sampleRate);
    release90ms = follower (0.09, sampleRate);
    release320ms = follower (0.32, sampleRate);
    glide4ms = follower (0.004, sampleRate);
    glide8ms = follower (0.008, sampleRate);
    outputRelease = release90ms;

    inputEnvelope = outputEnvelope = 0.0f;
    for (auto* gain : { &ironBass, &ironTreble, &depth, &presence, &sag })
        *gain = {};
}

void AmpCharacter::setParameters (float iron, float sagAmount, float presenceDb, float depthDb) noexcept
{
    ironRamp.setTargetValue (juce::jlimit (-1.0f, 1.0f, iron));
    sagRamp.setTargetValue (juce::jlimit (-1.0f, 1.0f, sagAmount));
    presenceRamp.setTargetValue (juce::jlimit (-6.0f, 6.0f, presenceDb));
    depthRamp.setTargetValue (juce::jlimit (-6.0f, 6.0f, depthDb));
}

void AmpCharacter::skipSmoothing (int numSamples) noexcept
{
    for (auto* ramp : { &ironRamp, &sagRamp, &presenceRamp, &depthRamp })
        ramp->skip (numSamples);

    // Envelopes decay as if the skipped samples were silent, with exp(-n·c) standing in for (1 -
    // c) to the power n.
    const auto decay = std::exp (-(float) numSamples * release150ms);
    inputEnvelope *= decay;
    outputEnvelope *= decay;
}

void AmpCharacter::process (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = processSample (samples[i]);
    snapToZero();
}

void AmpCharacter::updateTargets() noexcept
{
    const auto iron = ironRamp.getCurrentValue();
    // An envelope of 0.08 gives k = 0.5; with iron at +1 and k1 = 0.5 the bass lifts 2.6 dB and
    // the treble drops 1.05 dB, while negative iron only cuts bass.
    const auto k1 = inputEnvelope / (inputEnvelope + levelKnee);
    const auto k2 = outputEnvelope / (outputEnvelope + levelKnee);

    const auto lowLiftDb = iron >= 0.0f ? 3.5f - 1.8f * k1 : 3.5f;
    ironBass.target = decibelsToGain (iron * lowLiftDb);
    ironTreble.target = decibelsToGain (-1.4f * std::max (iron, 0.0f) * (0.5f + 0.5f * k1));
    // Louder output lowers the gain for positive sag and stretches the output release from 90 ms
    // toward 320 ms.
    sag.target = decibelsToGain (juce::jlimit (-3.0f, 3.0f, -3.0f * sagRamp.getCurrentValue() * k2));
    outputRelease = release90ms + (release320ms - release90ms) * k2;
    depth.target = decibelsToGain (depthRamp.getCurrentValue());
    presence.target = decibelsToGain (presenceRamp.getCurrentValue());

    for (auto* gain : { &ironBass, &ironTreble, &depth, &presence, &sag })
        gain->snapWhenClose();
}

float AmpCharacter::processSample (float x) noexcept
{
    // Targets follow the ramps and envelopes every 16 samples; the gains glide toward them on
    // every sample.
    if (sampleCounter % targetInterval == 0)
        updateTargets();
    ++sampleCounter;
    for (auto* ramp : { &ironRamp, &sagRamp, &presenceRamp, &depthRamp })
        ramp->getNextValue();

    const auto level = std::abs (x);
    inputEnvelope += (level - inputEnvelope) * (level > inputEnvelope ? attack5ms : release150ms);

    ironBass.glide (glide4ms);
    ironTreble.glide (glide4ms);
    // Each shelf adds (gain - 1) times a band: the low-pass output for bass and depth, the signal
    // minus it for treble and presence.
    const auto y = x + (ironBass.current - 1.0f) * ironLowPass.process (x);
    const auto z = y + (y - ironHighSplit.process (y)) * (ironTreble.current - 1.0f);

    const auto outputLevel = std::abs (z);
    outputEnvelope += (outputLevel - outputEnvelope) * (outputLevel > outputEnvelope ? attack18ms : outputRelease);

    sag.glide (glide8ms);
    const auto w = sag.current * z;

    depth.glide (glide4ms);
    presence.glide (glide4ms);
    const auto u = w + (depth.current - 1.0f) * depthLowPass.process (w);
    return u + (u - presenceSplit.process (u)) * (presence.current - 1.0f);
}

void AmpCharacter::snapToZero() noexcept
{
    for (auto* pole : { &ironLowPass, &ironHighSplit, &depthLowPass, &presenceSplit })
        flushTinyState (pole->state, 1.0e-25f);

    for (auto* envelope : { &inputEnvelope, &outputEnvelope })
        if (! std::isfinite (*envelope))
            *envelope = 0.0f;

    // A gain that caught a non-finite level would stay non-finite for good.
    for (auto* gain : { &ironBass, &ironTreble, &depth, &presence, &sag })
        if (! std::isfinite (gain->current) || ! std::isfinite (gain->target))
            *gain = {};
}
