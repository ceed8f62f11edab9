/*
 * Colours a signal one sample at a time. A one-pole high-pass set by tighten comes first. An
 * envelope-biased tanh clipper, anti-aliased with its first antiderivative, is then blended in by
 * amount. An 8 Hz DC blocker and two cascaded one-pole low-passes follow. The voice row supplies
 * base low-pass and high-pass frequencies and an amount, and setTone shapes the coefficients
 * around them. prepare resets all states and recomputes the coefficients at the new rate. setVoice
 * only stores row values, so they take effect at the next setTone.
 */
#include "rig/stages/ColorTone.h"

#include "rig/stages/ColorVoiceTable.h"
#include "rig/stages/modules/StateFlush.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double fallbackRate = 48000.0;
constexpr double envelopeSeconds = 0.012;
constexpr double dcBlockerHz = 8.0;
constexpr double highestFrequencyRatio = 0.45;
constexpr float clipperOffAmount = 1.0e-6f;
constexpr float midpointSpan = 1.0e-4f;
constexpr float logOfTwo = 0.6931472f;

/** t / (1 + t) with t = tan(pi f / rate), or the fallback when that is not finite. */
float onePoleCoefficient (double hz, double rate, float fallback)
{
    // The one-pole gain g = t / (1 + t). For 8 Hz at 48 kHz, t is about 5.236e-4 and g about
    // 5.233e-4. A non-finite result falls back to the given value.
    const auto t = std::tan (juce::MathConstants<double>::pi * hz / rate);
    const auto g = (float) (t / (1.0 + t));
    return std::isfinite (g) ? g : fallback;
}

/** One step of a one-pole filter; returns its low-pass output. */
float onePoleLowpass (float x, float coefficient, float& state) noexcept
{
    // v is the step toward x; the state moves twice by v, a trapezoidal update.
    const auto v = (x - state) * coefficient;
    const auto lowpass = state + v;
    state = lowpass + v;
    return lowpass;
}

/** log cosh u, without overflow for large |u|. */
float logCosh (float u) noexcept
{
    const auto magnitude = std::abs (u);
    // Uses log cosh u = |u| + log(1 + e^(-2|u|)) - log 2, which has no huge exp for large |u|; u =
    // 0 gives 0.
    return magnitude + std::log1p (std::exp (-2.0f * magnitude)) - logOfTwo;
}

const ColorVoiceRow& voiceRow (int index)
{
    // An out-of-range index uses the default row.
    return juce::isPositiveAndBelow (index, (int) colorVoiceTable.size()) ? colorVoiceTable[(size_t) index]
                                                                         : defaultColorVoiceRow;
}
} // namespace

void ColorTone::prepare (double newSampleRate)
{
    // A non-positive rate falls back to 48 kHz.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : fallbackRate;
    highpassState = dcState = lowpass1State = lowpass2State = envelope = previousInput = 0.0f;
    // Follower coefficient for a 12 ms time constant: at 48 kHz, 1 - exp(-1/576) is about 0.00174.
    envelopeCoefficient = (float) (1.0 - std::exp (-1.0 / (envelopeSeconds * sampleRate)));
    // The DC blocker sits at 8 Hz, capped at 0.45 of the rate.
    dcCoefficient = onePoleCoefficient (std::min (highestFrequencyRatio * sampleRate, dcBlockerHz), sampleRate, 0.0f);
    // Recomputes the tone coefficients at the new rate with mid settings and the voice values
    // stored so far.
    setTone (0.5f, 0.5f, 0.5f);
}

void ColorTone::setVoice (int voiceIndex)
{
    const auto& row = voiceRow (voiceIndex);
    voiceLowpassHz = row.lowpassHz;
    voiceHighpassHz = row.highpassHz;
    voiceAmount = row.amount;
}

void ColorTone::setTone (float tighten, float warmth, float give)
{
    tighten = std::clamp (tighten, 0.0f, 1.0f);
    warmth = std::clamp (warmth, 0.0f, 1.0f);
    give = std::clamp (give, 0.0f, 1.0f);
    const auto highest = highestFrequencyRatio * sampleRate;

    // Warmth 0 raises the row's low-pass by 2.2, 1 lowers it by 2.2.
    const auto lowpassHz = std::clamp ((double) voiceLowpassHz * std::pow (2.2, 2.0 * (0.5 - warmth)), 1500.0, 13000.0);
    lowpassCoefficient = onePoleCoefficient (std::min (lowpassHz, highest), sampleRate, 1.0f);

    // Tighten sweeps 18 Hz .. row value .. 360 Hz.
    const double rowHighpass = voiceHighpassHz;
    // With a row value of 80 Hz, tighten 0.25 gives 18 + 0.5 * 62 = 49 Hz, and tighten 0.75 gives
    // 80 + 0.5 * 280 = 220 Hz.
    const auto highpassHz = tighten < 0.5f ? 18.0 + 2.0 * tighten * (rowHighpass - 18.0)
                                           : rowHighpass + 2.0 * (tighten - 0.5) * (360.0 - rowHighpass);
    highpassCoefficient = onePoleCoefficient (std::min (std::clamp (highpassHz, 18.0, 360.0), highest), sampleRate, 0.0f);

    const auto rowAmount = std::clamp (voiceAmount, 0.0f, 1.0f);
    // Give 0 yields 0, 0.5 the row amount, and 1 full amount. The bias depth grows with give up to
    // its cap of 0.6, reached at give 0.625.
    const auto shaped = give <= 0.5f ? 2.0f * give * rowAmount : rowAmount + 2.0f * (give - 0.5f) * (1.0f - rowAmount);
    amount = std::clamp (shaped, 0.0f, 1.0f);
    biasDepth = 0.6f * std::min (1.0f, 1.6f * give);
}

void ColorTone::setDrive (float newDrive)
{
    drive = std::clamp (newDrive, 0.6f, 3.0f);
}

float ColorTone::processSample (float x) noexcept
{
    // The high-pass output is the input minus the one-pole low-pass.
    const auto highpassed = x - onePoleLowpass (x, highpassCoefficient, highpassState);

    auto y = highpassed;
    // An amount this small skips the clipper, and the envelope holds its last value.
    if (amount > clipperOffAmount)
    {
        envelope += (std::max (highpassed, 0.0f) - envelope) * envelopeCoefficient;
        // A larger positive envelope gives a more negative bias, which moves the clip point.
        const auto clipped = clipAntialiased (highpassed, -biasDepth * envelope);
        y = highpassed + (clipped - highpassed) * amount;
    }
    // Updated even when the clipper is skipped, so its first step after turning on has a true
    // neighbour.
    previousInput = highpassed;

    y -= onePoleLowpass (y, dcCoefficient, dcState);
    return onePoleLowpass (onePoleLowpass (y, lowpassCoefficient, lowpass1State), lowpassCoefficient, lowpass2State);
}

float ColorTone::clipAntialiased (float input, float bias) const noexcept
{
    const auto k = drive;
    const auto restLevel = std::tanh (k * bias);
    // Subtracting restLevel makes zero input give zero output, and dividing by k keeps the
    // small-signal slope at 1.
    const auto clip = [&] (float v) { return (std::tanh (k * (v + bias)) - restLevel) / k; };
    // Its derivative is tanh(k(v + bias)) / k - restLevel / k, which is clip(v).
    const auto antiderivative = [&] (float v) { return logCosh (k * (v + bias)) / (k * k) - v * restLevel / k; };

    // Close neighbours would divide by a tiny difference: use the midpoint instead.
    const auto step = input - previousInput;
    // Anti-aliasing takes the mean of the clipper over the span from the previous input to this
    // one.
    if (std::abs (step) > midpointSpan)
        return (antiderivative (input) - antiderivative (previousInput)) / step;
    return clip (0.5f * (input + previousInput));
}

void ColorTone::flushDenormals() noexcept
{
    for (auto* state : { &highpassState, &dcState, &lowpass1State, &lowpass2State, &envelope, &previousInput })
        flushTinyState (*state);
}
