/*
 * Gates audio in place with a gain set once per sample. keyLevel high-passes each of the first two
 * channels by subtracting a one-pole low-pass and keeps the larger absolute value. process smooths
 * that key into a 10 ms mean square and a fast-rise, 10 ms-fall peak, and levelDb blends the two
 * into a dB level. targetsFor turns the level into open and release targets, and step moves the
 * closed/attack/open/release state machine and the gain, which multiplies every channel. After
 * each block, snapToZero cleans the detectors and the reduction meter is stored.
 */
#include "rig/stages/modules/KeyedGate.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
// Used as the gate's floor gain.
constexpr float minusNinetyDb = 3.1622777e-5f; // -90 dB
// An open gate stays open down to 6 dB below the threshold, giving hysteresis against chatter.
constexpr float closeMarginDb = 6.0f;
constexpr float levelTrim = 0.630957f;     // -4 dB

float onePoleCoefficient (float seconds, float sampleRate)
{
    // Returns the share of the gap closed per sample.
    return 1.0f - std::exp (-1.0f / (seconds * sampleRate));
}

float decayCoefficient (float seconds, float sampleRate)
{
    // Returns the weight kept from the previous value each sample.
    return std::exp (-1.0f / (seconds * sampleRate));
}

float keyCoefficientFor (float hz, float sampleRate)
{
    // At 120 Hz and 48 kHz this is 1 - exp(-0.0157), about 0.0156.
    return 1.0f - std::exp (-juce::MathConstants<float>::twoPi * hz / sampleRate);
}
} // namespace

KeyedGate::KeyedGate()
{
    // A rate of 0 falls back to 48 kHz, so every coefficient is valid from construction.
    prepare (0.0);
}

void KeyedGate::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? (float) newSampleRate : 48000.0f;

    detectorCoefficient = onePoleCoefficient (0.010f, sampleRate);
    peakFallCoefficient = onePoleCoefficient (0.010f, sampleRate);
    // The gain rises by this much per sample, from 0 to 1 in 1 ms (48 samples at 48 kHz); the max
    // keeps the step at most 1 for very low rates.
    attackStep = 1.0f / std::max (0.001f * sampleRate, 1.0f);
    keyCoefficient = keyCoefficientFor (keyFrequency, sampleRate);
    softReleaseFast = decayCoefficient (0.060f, sampleRate);
    softReleaseSlow = decayCoefficient (0.200f, sampleRate);
    hardRelease = decayCoefficient (0.012f, sampleRate);
    openApproach = onePoleCoefficient (0.030f, sampleRate);
    holdSamples = (int) (0.012f * sampleRate);
    // The max keeps the divisor of openShare in step at least 1.
    openTimeLimit = std::max ((int) (0.8f * sampleRate), 1);
    floor = minusNinetyDb;

    // Starts closed at the floor with the fast soft release in place.
    releaseCoefficient = softReleaseFast;
    closeAt (floor);
}

void KeyedGate::setKeyFrequency (float hz) noexcept
{
    keyFrequency = hz;
    // sampleRate is 0 only until the constructor's prepare, after which this always recomputes.
    if (sampleRate > 0.0f)
        keyCoefficient = keyCoefficientFor (hz, sampleRate);
}

void KeyedGate::process (float* const* channels, int numChannels, int numSamples, float thresholdDb, bool hard) noexcept
{
    // Switched off: gain 1, state closed, detectors cleared and no reduction shown; the block
    // passes unchanged.
    if (thresholdDb <= offThresholdDb)
    {
        switchOff();
        return;
    }

    // Every channel is gated, but only the first two feed the key.
    numChannels = std::max (numChannels, 1);
    const int keyedChannels = std::min (numChannels, 2);

    for (int i = 0; i < numSamples; ++i)
    {
        const float key = keyLevel (channels, keyedChannels, i);

        meanSquare += (key * key - meanSquare) * detectorCoefficient;
        if (key > peak)
            peak = key;
        else
            peak += (key - peak) * peakFallCoefficient;

        const float level = levelDb();
        // Targets are recomputed each sample from the current level, so soft mode tracks the
        // expander curve continuously.
        step (level, thresholdDb, targetsFor (level, thresholdDb, hard), hard);

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= gain;
    }

    snapToZero();
    // Gain at the -90 dB floor reads 1 and gain 0.5 reads about 6.02/90, roughly 0.067.
    const float gainDb = std::max (20.0f * std::log10 (gain + 1.0e-12f), -100.0f);
    reduction.store (juce::jlimit (0.0f, 1.0f, -gainDb / 90.0f), std::memory_order_relaxed);
}

void KeyedGate::switchOff() noexcept
{
    // Leaves the gate closed at gain 1; when a later block enables it, the closed state releases
    // from 1 toward the floor.
    closeAt (1.0f);
}

void KeyedGate::closeAt (float newGain) noexcept
{
    gain = newGain;
    state = closed;
    holdCounter = 0;
    openCounter = 0;
    meanSquare = 0.0f;
    peak = 0.0f;
    keyLowPass[0] = keyLowPass[1] = 0.0f;
    reduction.store (0.0f, std::memory_order_relaxed);
}

float KeyedGate::keyLevel (float* const* channels, int keyedChannels, int index) noexcept
{
    float key = 0.0f;
    for (int c = 0; c < keyedChannels; ++c)
    {
        const float x = channels[c][index];
        keyLowPass[c] += (x - keyLowPass[c]) * keyCoefficient;
        key = std::max (key, std::abs (x - keyLowPass[c]));
    }
    return key;
}

float KeyedGate::levelDb() const noexcept
{
    // Example: RMS 0.1 and peak 0.2 give (0.07 + 0.06) * 0.631, about 0.082, or about -21.7 dB.
    const float level = (0.7f * std::sqrt (meanSquare) + 0.3f * peak) * levelTrim + 1.0e-12f;
    // The negated comparison also catches NaN, which compares false.
    if (! (level > 0.0f))
        return -100.0f;
    return std::max (20.0f * std::log10 (level), -100.0f);
}

KeyedGate::Targets KeyedGate::targetsFor (float level, float thresholdDb, bool hard) const noexcept
{
    // Hard mode opens to 1 and releases to the floor whatever the level.
    if (hard)
        return { 1.0f, floor };

    // Soft mode is fully open at 3 dB or more above the threshold. Below it, the ratio grows from
    // 1 to 7 over the first 24 dB.
    const float d = level - thresholdDb;
    if (d >= 3.0f)
        return { 1.0f, 1.0f };

    const float r = std::max (-d, 0.0f);
    const float ratio = 1.0f + std::min (r, 24.0f) / 4.0f;
    // Both branches meet at d = -3: ratio 1.75 gives 5.25 dB either way. At d = -10, ratio 3.5
    // gives 35 dB, a gain of about 0.018.
    const float reductionDb = d <= -3.0f ? ratio * r : (3.0f - d) * (3.0f - d) * ratio / 12.0f;
    // Reductions of 90 dB or more go straight to the floor, skipping pow.
    if (reductionDb >= 90.0f)
        return { floor, floor };

    const float target = std::max (std::pow (10.0f, -reductionDb / 20.0f), floor);
    return { target, target };
}

void KeyedGate::countOpenTime() noexcept
{
    // Capped, so openShare never exceeds 1 and the counter cannot overflow.
    openCounter = std::min (openCounter + 1, openTimeLimit);
}

void KeyedGate::step (float level, float thresholdDb, Targets targets, bool hard) noexcept
{
    switch (state)
    {
        // Closed: the open counter resets, and the gain eases toward the floor until it is within
        // 0.1% of it and snaps there.
        case closed:
            openCounter = 0;
            if (level >= thresholdDb)
            {
                state = attack;
            }
            else if (gain > floor)
            {
                gain = floor + (gain - floor) * releaseCoefficient;
                if (gain <= floor * 1.001f)
                    gain = floor;
            }
            break;

        case attack:
            countOpenTime();
            // A linear ramp; once the gain reaches or passes the open target it lands exactly on
            // it and the hold restarts.
            gain += attackStep;
            if (gain >= targets.open)
            {
                gain = targets.open;
                holdCounter = holdSamples;
                state = open;
            }
            break;

        case open:
            // While the level stays within the margin, the hold is refilled. Only time at or above
            // the threshold counts toward the slow release. A lower soft target is approached over
            // 30 ms, a higher one at the attack rate.
            if (level >= thresholdDb - closeMarginDb)
            {
                holdCounter = holdSamples;
                if (level >= thresholdDb)
                    countOpenTime();

                if (targets.open > gain)
                    gain = std::min (gain + attackStep, targets.open);
                else
                    gain += (targets.open - gain) * openApproach;
            }
            else if (--holdCounter < 1)
            {
                state = release;
                const float openShare = std::min ((float) openCounter / (float) openTimeLimit, 1.0f);
                releaseCoefficient = hard ? hardRelease
                                          : softReleaseFast + (softReleaseSlow - softReleaseFast) * openShare;
            }
            break;

        // Reaching the threshold again re-enters attack from the current gain instead of closing.
        case release:
            if (level >= thresholdDb)
            {
                state = attack;
                break;
            }
            if (gain > targets.release)
                gain = targets.release + (gain - targets.release) * releaseCoefficient;
            // Only reaching the floor closes the gate; a soft release target above the floor holds
            // the gate in release at that gain.
            if (gain <= floor * 1.001f)
            {
                state = closed;
                gain = floor;
            }
            break;

        default:
            state = closed;
            break;
    }
}

void KeyedGate::snapToZero() noexcept
{
    // A non-finite input sample would otherwise stick in the detector and hold the gate shut.
    if (! std::isfinite (meanSquare) || meanSquare < 1.0e-24f)
        meanSquare = 0.0f;
    // Values below these limits are zeroed along with non-finite ones, so quiet tails settle at
    // exact zero.
    if (! std::isfinite (peak) || peak < 1.0e-12f)
        peak = 0.0f;
    for (auto& lowPass : keyLowPass)
        if (! std::isfinite (lowPass) || std::abs (lowPass) < 1.0e-12f)
            lowPass = 0.0f;
}
