/*
 * Gates each sample in four steps. The key is the loudest channel's peak with its 120 Hz one-pole
 * low-pass subtracted. An envelope follows the key, rising at once and falling over 8 ms. Its
 * level in dB drives a state machine that ramps one linear gain between the floor and 1, and every
 * channel is multiplied by that same gain. prepare() derives the per-sample steps from the rate
 * and starts closed at the floor. switchOff() instead leaves the gate closed at unity gain, so a
 * later enabled block ramps down from 1.
 */
#include "plugins/coilwell/SpringGate.h"

#include "rig/stages/modules/StateFlush.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float closeMarginDb = 6.0f;
constexpr float releaseRangeDb = 24.0f;
} // namespace

void SpringGate::prepare (double sampleRate) noexcept
{
    const auto f = sampleRate > 0.0 ? (float) sampleRate : 48000.0f;
    // At 48 kHz this is 1 - exp(-1/384), about 0.0026 per sample.
    envelopeRelease = 1.0f - std::exp (-1.0f / (0.008f * f));
    // At 48 kHz the step is 1/24, so the gain rises from 0 to 1 in 24 samples. The max with 1
    // keeps the step at most 1 at very low rates.
    attackStep = 1.0f / std::max (0.0005f * f, 1.0f);
    // At 48 kHz the step is 1/1920, so at this base rate a full fade takes 40 ms.
    baseStep = 1.0f / std::max (0.04f * f, 1.0f);
    keyCoefficient = std::exp (-juce::MathConstants<float>::twoPi * 120.0f / f);
    // At 48 kHz the hold is 576 samples.
    holdSamples = (int) (0.012f * f);
    // This is about -90 dB, the lowest gain the gate reaches.
    floor = std::pow (10.0f, -4.5f);

    envelope = 0.0f;
    gain = floor;
    state = closed;
    holdCounter = 0;
    releaseStep = baseStep;
    keyLowPass = 0.0f;
}

void SpringGate::process (float* const* channels, int numChannels, int numSamples, float thresholdDb) noexcept
{
    if (thresholdDb <= offThresholdDb)
    {
        switchOff();
        return;
    }

    numChannels = std::max (numChannels, 1);
    for (int i = 0; i < numSamples; ++i)
    {
        float peak = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            peak = std::max (peak, std::abs (channels[c][i]));

        step (levelDb (peak), thresholdDb);

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= gain;
    }

    // A non-finite sample must not hold the detector for good.
    flushTinyState (envelope);
    flushTinyState (keyLowPass);
}

void SpringGate::switchOff() noexcept
{
    envelope = 0.0f;
    gain = 1.0f;
    state = closed;
    holdCounter = 0;
    keyLowPass = 0.0f;
}

float SpringGate::levelDb (float peak) noexcept
{
    // Subtracting this low-pass from the peak leaves the key without its content below about 120
    // Hz.
    keyLowPass += (1.0f - keyCoefficient) * (peak - keyLowPass);
    const float key = std::abs (peak - keyLowPass);
    envelope = key > envelope ? key : envelope + envelopeRelease * (key - envelope);
    // The 1e-12 keeps log10 away from zero, and the result never goes below -100 dB.
    return std::max (20.0f * std::log10 (envelope + 1.0e-12f), -100.0f);
}

void SpringGate::step (float level, float thresholdDb) noexcept
{
    switch (state)
    {
        case closed:
            if (level >= thresholdDb)
                state = attack;
            else if (gain > floor)
                gain = std::max (gain - baseStep, floor);
            break;

        case attack:
            gain += attackStep;
            if (gain >= 1.0f)
            {
                gain = 1.0f;
                state = open;
                holdCounter = holdSamples;
            }
            break;

        case open:
            // This is a 6 dB hysteresis: with a -40 dB threshold, any level at or above -46 dB
            // restarts the hold.
            if (level >= thresholdDb - closeMarginDb)
            {
                holdCounter = holdSamples;
            }
            else if (--holdCounter <= 0)
            {
                // Example with a -40 dB threshold: a level of -58 gives a depth of 12, so
                // releaseStep is 2 × baseStep, a 20 ms fade. A depth of 24 or more gives 3 ×,
                // about 13 ms.
                const float depth = juce::jlimit (0.0f, releaseRangeDb, thresholdDb - closeMarginDb - level);
                releaseStep = (1.0f + 2.0f * depth / releaseRangeDb) * baseStep;
                state = release;
            }
            break;

        case release:
            // Crossing the threshold again re-attacks from the current gain, not from the floor.
            if (level >= thresholdDb)
            {
                state = attack;
                break;
            }
            gain -= releaseStep;
            if (gain <= floor)
            {
                gain = floor;
                state = closed;
            }
            break;

        // Any other state value falls back to closed.
        default:
            state = closed;
            break;
    }
}
