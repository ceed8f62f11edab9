/*
 * Runs a stereo feedback compressor one sample at a time. For each sample, processSample reads the
 * gain reduction from the envelope left by the previous sample and scales the signal by it inside
 * a tanh drive. It then peak-detects that shaped output and updates the envelope with the attack
 * coefficient, or with a release that blends from fast to slow as reduction grows. prepare
 * computes every coefficient from the stored settings and snaps the three 15 ms ramps (input gain,
 * output gain, mix). The setters clamp their value and update coefficients at once. process loops
 * over a block, clears non-finite state, and stores the block's largest reduction in the atomic
 * meter.
 */
#include "rig/stages/modules/FrontEndCompressor.h"

#include <cmath>

namespace
{
// slope is the share of the over-threshold dB that is removed; with slope 0.75 a level 8 dB over
// the threshold loses 6 dB.
struct RatioSetting
{
    float slope;
    float thresholdDb;
};

// slope = 1 - 1/ratio; "All" sits lower and adds a progressive knee.
constexpr RatioSetting ratioSettings[FrontEndCompressor::numRatios] = {
    { 0.75f, -20.0f },
    { 0.875f, -20.0f },
    { 0.9166667f, -20.0f },
    { 0.95f, -20.0f },
    { 0.96f, -26.0f },
};

// At 48 kHz this gives floor(0.015 * 48000) = 720 ramp steps.
constexpr float rampSeconds = 0.015f;

// For example, -6 dB gives about 0.501.
float decibelsToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

// Returns the per-sample weight of the previous state, not the step size: 0.25 s at 48 kHz gives
// exp(-1/12000), about 0.99992.
float onePole (float seconds, float sampleRate)
{
    return std::exp (-1.0f / (seconds * sampleRate));
}
} // namespace

FrontEndCompressor::FrontEndCompressor() = default;

void FrontEndCompressor::prepare (double rate)
{
    sampleRate = rate > 0.0 ? (float) rate : 48000.0f;

    const auto rampSteps = (int) std::floor (rampSeconds * sampleRate);
    inputGainRamp.reset (rampSteps);
    outputGainRamp.reset (rampSteps);
    mixRamp.reset (rampSteps);

    // The release blend climbs within about 5 ms once compression deepens but lets go over about
    // 250 ms, so the slow release stays engaged after hard hits.
    blendRiseCoefficient = onePole (0.005f, sampleRate);
    blendFallCoefficient = onePole (0.25f, sampleRate);

    // Recomputed from the stored dB and knob values so a new rate also refreshes the drive, gains
    // and time constants.
    inputGain = decibelsToGain (inputDb);
    setDrive (inputGain);
    outputGain = decibelsToGain (outputDb);
    updateAttackCoefficient();
    updateReleaseCoefficients();

    envelope = 0.0f;
    releaseBlend = 0.0f;
    // Snapping the ramps, rather than targeting, avoids a glide from a stale value after prepare.
    inputGainRamp.setCurrentAndTargetValue (inputGain);
    outputGainRamp.setCurrentAndTargetValue (outputGain);
    mixRamp.setCurrentAndTargetValue (mix);
    gainReductionMeter.store (0.0f, std::memory_order_relaxed);
}

void FrontEndCompressor::setInputGainDb (float db)
{
    // The ramp only smooths the signal gain; setDrive takes the unramped target, so the saturation
    // amount changes immediately.
    inputDb = juce::jlimit (-12.0f, 36.0f, db);
    inputGain = decibelsToGain (inputDb);
    inputGainRamp.setTargetValue (inputGain);
    setDrive (inputGain);
}

void FrontEndCompressor::setOutputGainDb (float db)
{
    outputDb = juce::jlimit (-24.0f, 24.0f, db);
    outputGain = decibelsToGain (outputDb);
    outputGainRamp.setTargetValue (outputGain);
}

void FrontEndCompressor::setAttack (float newAttack)
{
    attack = juce::jlimit (0.0f, 1.0f, newAttack);
    updateAttackCoefficient();
}

void FrontEndCompressor::setRelease (float newRelease)
{
    release = juce::jlimit (0.0f, 1.0f, newRelease);
    updateReleaseCoefficients();
}

void FrontEndCompressor::setRatioIndex (int index)
{
    ratioIndex = juce::jlimit (0, numRatios - 1, index);
}

void FrontEndCompressor::setMix (float newMix)
{
    mix = juce::jlimit (0.0f, 1.0f, newMix);
    mixRamp.setTargetValue (mix);
}

void FrontEndCompressor::setDrive (float gain)
{
    // With g = 1 (0 dB): drive 0.93, asymmetry 0, normaliser 1/tanh(0.93), so a full-scale sample
    // with no reduction maps back to 1. Gains below 1 clamp asymmetry to 0; +12 dB (g about 3.98)
    // gives drive about 1.76 and asymmetry about 0.179.
    const auto g = juce::jlimit (0.25f, 8.0f, gain);
    drive = 0.65f + 0.28f * g;
    asymmetry = juce::jlimit (0.0f, 0.18f, 0.06f * (g - 1.0f));
    normaliser = 1.0f / std::tanh (drive);
}

void FrontEndCompressor::updateAttackCoefficient()
{
    // Time constant is 40^attack * 20 us: 20 us at 0, 800 us at 1, about 42 us at the default 0.2.
    attackCoefficient = onePole (std::pow (40.0f, attack) * 0.00002f, sampleRate);
}

void FrontEndCompressor::updateReleaseCoefficients()
{
    // Release 0 gives 50 ms and release 1 gives 1.1 s; the slow constant is four times that,
    // capped at 4 s (4.4 s becomes 4 s at release 1).
    const auto seconds = 0.05f * std::pow (22.0f, release);
    fastReleaseCoefficient = onePole (seconds, sampleRate);
    slowReleaseCoefficient = onePole (std::min (4.0f * seconds, 4.0f), sampleRate);
}

float FrontEndCompressor::gainReductionDb (float env, int index) noexcept
{
    const auto& setting = ratioSettings[juce::jlimit (0, numRatios - 1, index)];
    // A near-zero envelope maps to -120 dB so log10 never sees zero. Example: envelope 0.5 is
    // about -6.02 dB, 13.98 dB over -20, and slope 0.75 removes about 10.5 dB.
    const auto over = env > 1.0e-9f ? 20.0f * std::log10 (env) - setting.thresholdDb : -120.0f;
    if (over <= 0.0f)
        return 0.0f;

    auto reduction = over * setting.slope;
    // The "All" term grows roughly with the square of the overshoot at first and tends to 1.875 *
    // over for large overshoots; at over = 10 it adds 8.33 dB to the 9.6 dB base.
    if (index == allModeIndex)
        reduction += over * (0.15f * over) / (1.0f + 0.08f * over);
    return reduction;
}

float FrontEndCompressor::processSample (float& left, float& right) noexcept
{
    const auto gi = inputGainRamp.getNextValue();
    const auto go = outputGainRamp.getNextValue();
    const auto m = mixRamp.getNextValue();

    // Uses the envelope from the previous sample, which is what makes the gain computer a feedback
    // design.
    const auto reduction = gainReductionDb (envelope, ratioIndex);
    const auto g = decibelsToGain (-reduction);
    // u maps 0..24 dB of reduction to 0..1 and drives the release blend.
    const auto u = juce::jlimit (0.0f, 1.0f, reduction / 24.0f);

    const auto shape = [this, g] (float x)
    {
        // Gain reduction is applied inside the tanh, so the drive saturates the already reduced
        // signal; the y*y term with asymmetry adds an even-order component.
        const auto y = std::tanh (drive * g * x);
        return (y + (y * y - 0.3f) * asymmetry) * normaliser;
    };
    const auto wetL = shape (gi * left);
    const auto wetR = shape (gi * right);
    // The detector listens to the shaped signal before output gain and mix.
    const auto detector = std::max (std::abs (wetL), std::abs (wetR));

    const auto k = u > releaseBlend ? blendRiseCoefficient : blendFallCoefficient;
    releaseBlend = k * releaseBlend + (1.0f - k) * u;

    // r moves linearly from the fast to the slow release coefficient as releaseBlend goes from 0
    // to 1.
    const auto r = fastReleaseCoefficient + (slowReleaseCoefficient - fastReleaseCoefficient) * releaseBlend;
    const auto coefficient = detector > envelope ? attackCoefficient : r;
    // The tiny constant keeps the envelope from decaying into subnormal values.
    envelope = coefficient * envelope + (1.0f - coefficient) * detector + 1.0e-20f;

    // left still holds the untouched input here, so the dry part is taken before the input gain.
    left = wetL * go * m + left * (1.0f - m);
    right = wetR * go * m + right * (1.0f - m);
    return reduction;
}

void FrontEndCompressor::process (float* left, float* right, int numSamples) noexcept
{
    auto blockReduction = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        auto l = left[i];
        // With one channel, right mirrors left so the detector and shaping match the mono path;
        // the copy is then dropped.
        auto r = right != nullptr ? right[i] : l;
        blockReduction = std::max (blockReduction, processSample (l, r));
        left[i] = l;
        if (right != nullptr)
            right[i] = r;
    }

    // Runs once per block so NaN or infinity in the envelope or blend cannot persist into the next
    // block.
    snapToZero();
    gainReductionMeter.store (blockReduction, std::memory_order_relaxed);
}

void FrontEndCompressor::snapToZero() noexcept
{
    if (! std::isfinite (envelope))
        envelope = 0.0f;
    if (! std::isfinite (releaseBlend))
        releaseBlend = 0.0f;
}
