/*
 * Implements one line of the dual delay, one sample at a time. readEcho() advances the delay,
 * depth and level ramps and the LFO, reads the ring at the modulated fractional delay through a
 * first-order allpass, then high-passes and damps that repeat. write() stores the next input after
 * the bandwidth low-pass and the optional mu-law crusher and then advances the ring index, so each
 * sample needs readEcho() before write(). prepare() sizes the ring and the ramps; reset() and
 * flushDenormals() only clear state.
 */
#include "rig/stages/modules/DualDelayLine.h"

#include "rig/stages/modules/StateFlush.h"

#include <cmath>

namespace
{
constexpr float writeOffset = 1.0e-20f;

// mu-law with mu = 255: ln (1 + mu) = ln 256.
constexpr float mu = 255.0f;
constexpr float logMu = 5.5451774f;
constexpr float inverseLogMu = 1.0f / logMu;

// Ramp length in whole samples, rounded down; for example, 48000 Hz x 0.02 s gives 960 steps.
int rampSteps (double sampleRate, double seconds)
{
    return (int) std::floor (sampleRate * seconds);
}

// Zero counts as positive, so crush() sends 0 through both directions with a sign of +1.
float signOf (float value)
{
    return value < 0.0f ? -1.0f : 1.0f;
}

// Trapezoidal one-pole low-pass: unity at DC, no overshoot below fs / 4.
float trapezoidalLowPass (float input, float& state, float coefficient)
{
    // The coefficient is t / (1 + t); the state moves by twice the step e, so the output sits
    // halfway along that move.
    const auto e = (input - state) * coefficient;
    const auto out = state + e;
    state = out + e;
    return out;
}
} // namespace

void DualDelayLine::prepare (double sampleRate)
{
    // 1.5 s of delay, four guard samples and 10 ms of modulation; at 48000 Hz that is 72000 + 4 +
    // 480 = 72484 samples.
    length = (int) std::ceil (1.5 * sampleRate) + 4 + (int) std::ceil (0.01 * sampleRate);
    buffer.assign ((size_t) length, 0.0f);
    writeIndex = 0;
    interpolationState = 0.0f;
    // -1 never equals a fraction in 0 .. 1, so the first read always computes the allpass
    // coefficient.
    lastFraction = -1.0f;
    lastIntegerDelay = -1;

    crushAmount = 0.0f;
    crushStep = 1.0f / 2048.0f;

    // A target set before this call is held to the new length.
    delayTarget = juce::jlimit (1.0f, (float) (length - 2), delayTarget);
    delaySmoother.reset (rampSteps (sampleRate, 0.02));
    delaySmoother.setCurrentAndTargetValue (delayTarget);
    depthSmoother.reset (rampSteps (sampleRate, 0.02));
    levelSmoother.reset (rampSteps (sampleRate, 0.01));
    currentLevel = levelSmoother.getCurrentValue();
}

void DualDelayLine::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    interpolationState = 0.0f;
    lastFraction = -1.0f;
    lastIntegerDelay = -1;
    bandwidthState = 0.0f;
    dampingState = 0.0f;
    lowCutState = 0.0f;
    // The sine oscillator restarts at phase zero with unit amplitude; lfoPhase of the triangle is
    // left alone.
    sineS = 0.0f;
    sineC = 1.0f;
    delaySmoother.setCurrentAndTargetValue (delayTarget);
    depthSmoother.setCurrentAndTargetValue (depthSmoother.getTargetValue());
    levelSmoother.setCurrentAndTargetValue (level);
    currentLevel = level;
}

void DualDelayLine::flushDenormals() noexcept
{
    flushTinyState (interpolationState);
    flushTinyState (bandwidthState);
    flushTinyState (dampingState);
    flushTinyState (lowCutState);
}

void DualDelayLine::setDelayTarget (float samples) noexcept
{
    // A non-finite time would turn into a read index outside the buffer.
    if (! std::isfinite (samples))
        return;

    // std::max keeps the upper bound at least 1, so the range stays valid while length is still 0.
    delayTarget = juce::jlimit (1.0f, (float) std::max (length - 2, 1), samples);
    delaySmoother.setTargetValue (delayTarget);
}

void DualDelayLine::setDepthTarget (float samples) noexcept
{
    // A negative depth becomes 0; a non-finite one leaves the previous target.
    if (std::isfinite (samples))
        depthSmoother.setTargetValue (std::max (samples, 0.0f));
}

void DualDelayLine::setLevel (float newLevel) noexcept
{
    level = newLevel;
    levelSmoother.setTargetValue (level);
}

void DualDelayLine::setPan (float newPan) noexcept
{
    pan = juce::jlimit (-1.0f, 1.0f, newPan);
    // Pan -1 .. 1 maps to an angle of 0 .. pi/2; the centre gives 0.7071 on both sides, so the
    // summed power stays 1.
    const auto angle = (pan + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
    leftGain = std::cos (angle);
    rightGain = std::sin (angle);
}

void DualDelayLine::setLfoIncrement (float cyclesPerSample) noexcept
{
    lfoIncrement = cyclesPerSample;
    // Coefficient of the quadrature oscillator; 1 Hz at 48000 Hz gives 2 sin (pi / 48000), about
    // 1.309e-4.
    sineK = 2.0f * std::sin (juce::MathConstants<float>::pi * cyclesPerSample);
}

float DualDelayLine::nextLfoValue() noexcept
{
    if (sineWave)
    {
        // The sine is updated with the new cosine, so the pair keeps its amplitude, which stays
        // close to 1.
        sineC -= sineK * sineS;
        sineS += sineK * sineC;
        return sineS;
    }

    lfoPhase += lfoIncrement;
    lfoPhase -= std::floor (lfoPhase);
    // Triangle from the wrapped phase: 0 gives 1, 0.25 gives 0 and 0.5 gives -1.
    return 4.0f * std::abs (lfoPhase - 0.5f) - 1.0f;
}

float DualDelayLine::interpolatedRead (float delay) noexcept
{
    // With the clamp, both taps lie 1 .. length - 1 samples back, so neither one reads the slot
    // that write() fills next.
    const auto d = juce::jlimit (1.0f, (float) (length - 2), delay);
    const auto whole = (int) d;
    const auto fraction = d - (float) whole;

    auto newerIndex = writeIndex - whole;
    if (newerIndex < 0)
        newerIndex += length;
    const auto olderIndex = newerIndex == 0 ? length - 1 : newerIndex - 1;
    const auto newer = buffer[(size_t) newerIndex];
    const auto older = buffer[(size_t) olderIndex];

    // A jump of the read position would make the allpass ring on stale state.
    if (lastIntegerDelay >= 0 && std::abs (whole - lastIntegerDelay) > 1)
    {
        interpolationState = 0.0f;
        lastFraction = -1.0f;
    }
    lastIntegerDelay = whole;

    if (fraction != lastFraction)
    {
        // A fraction of 0.25 gives 0.75 / 1.25 = 0.6; a fraction of 0 gives 1.
        interpolationCoefficient = (1.0f - fraction) / (1.0f + fraction);
        lastFraction = fraction;
    }

    // First-order allpass, a delay of whole + fraction samples at low
    // frequencies; in this order a whole-sample delay reads back exactly.
    const auto y = interpolationCoefficient * newer + (older - interpolationCoefficient * interpolationState);
    interpolationState = y;
    return y;
}

float DualDelayLine::readEcho() noexcept
{
    const auto delay = delaySmoother.getNextValue();
    const auto depth = depthSmoother.getNextValue();
    currentLevel = levelSmoother.getNextValue();

    const auto lfo = nextLfoValue();
    // (lfo + 1) / 2 runs from 0 to 1, so the modulation only lengthens the delay, by up to depth
    // samples.
    const auto y = interpolatedRead (delay + depth * (lfo + 1.0f) * 0.5f);

    // One-pole low-pass of the repeat; subtracting it below leaves the high-passed part, the low
    // cut.
    lowCutState = (1.0f - lowCutCoefficient) * y + lowCutCoefficient * lowCutState;
    return trapezoidalLowPass (y - lowCutState, dampingState, dampingCoefficient);
}

float DualDelayLine::crush (float sample) const noexcept
{
    // Only the crushed path uses the clamped value; the dry share of the blend keeps the original
    // sample.
    const auto v = juce::jlimit (-1.0f, 1.0f, sample);
    // Mu-law compression to a code in -1 .. 1; full scale gives ln 256 / ln 256 = 1.
    const auto code = signOf (v) * std::log1p (mu * std::abs (v)) * inverseLogMu;
    // Rounds the code to the nearest step; the default 1 / 2048 equals 2 / 2^12.
    const auto quantised = std::floor (code / crushStep + 0.5f) * crushStep;
    // Inverse of the compression, back to the linear range.
    const auto expanded = signOf (quantised) * std::expm1 (logMu * std::abs (quantised)) / mu;
    return sample * (1.0f - crushAmount) + expanded * crushAmount;
}

void DualDelayLine::write (float input) noexcept
{
    auto w = trapezoidalLowPass (input, bandwidthState, bandwidthCoefficient);
    if (crushAmount > 0.0f)
        w = crush (w);
    // A non-finite result of either stage is dropped, and the bandwidth state is cleared so it
    // does not carry into later samples.
    if (! std::isfinite (w))
    {
        w = 0.0f;
        bandwidthState = 0.0f;
    }

    buffer[(size_t) writeIndex] = w + writeOffset;
    if (++writeIndex >= length)
        writeIndex = 0;
}
