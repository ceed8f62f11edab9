/*
 * Reduces hiss on up to two channels in sub-blocks of 16 samples. Each sub-block reads the hush
 * ramp once to set the expander threshold and the base hiss cutoff, and updateCutoff then derives
 * each channel's target cutoff and filter coefficients from four level followers. Per sample, the
 * input is split into three expanded bands, summed, low-passed and crossfaded with the dry signal.
 * snapToZero clears tiny or non-finite state after each call.
 */
#include "rig/stages/modules/ShushReducer.h"
#include "rig/stages/modules/StateFlush.h"

#include <algorithm>
#include <cmath>

namespace
{
// The hiss filter's coefficients are recomputed once per sub-block, so the cutoff glides per
// sample but the filter follows it in 16-sample steps.
constexpr int subBlockLength = 16;
constexpr float hushOffLevel = 1.0e-4f;
constexpr float levelTrim = 0.630957f; // -4 dB
constexpr float damping = 1.4142135f;
constexpr float lowBandThresholdOffsetDb = -14.0f;
constexpr float midBandThresholdOffsetDb = -8.0f;
constexpr float lowBandLimitDb = 18.0f;
constexpr float midBandLimitDb = 24.0f;
constexpr float highBandLimitDb = 60.0f;

// Coefficient of a one-pole smoother with the given time constant; 2 ms at 48 kHz gives 1 −
// e^(−1/96) ≈ 0.0104.
float onePole (double seconds, double sampleRate)
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

float splitCoefficient (double hz, double sampleRate)
{
    return (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * hz / sampleRate));
}

float decibels (float level)
{
    return std::max (20.0f * std::log10 (level + 1.0e-12f), -100.0f);
}

/** States of a block that went quiet or met a bad sample: a NaN would
    otherwise stay in the filters and silence the reducer for good. */
void flushState (float& state)
{
    flushTinyState (state, 1.0e-18f);
}
} // namespace

ShushReducer::ShushReducer()
{
    prepare (48000.0, 0.0f);
}

void ShushReducer::prepare (double newSampleRate, float hushPercent)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    const double fs = sampleRate;

    detectorSplit[0] = splitCoefficient (2000.0, fs);
    detectorSplit[1] = splitCoefficient (5000.0, fs);
    detectorSplit[2] = splitCoefficient (10000.0, fs);
    followerAttack = onePole (0.002, fs);
    followerRelease = onePole (0.080, fs);
    cutoffOpening = onePole (0.003, fs);
    cutoffClosingFast = onePole (0.15, fs);
    cutoffClosingSlow = onePole (0.4, fs);
    bandSplitLow = splitCoefficient (250.0, fs);
    bandSplitMid = splitCoefficient (2500.0, fs);
    // Fully open is 20 kHz, or 0.45·fs when that is lower (19845 Hz at 44.1 kHz), which keeps
    // tan(π·fc/fs) finite.
    logMaxCutoff = (float) std::log (std::min (0.45 * fs, 20000.0));
    logRestCutoff = std::log (1200.0f);
    logFirstOpenCutoff = (float) std::log (std::min (0.45 * fs, 10000.0));
    logSecondOpenCutoff = (float) std::log (std::min (0.45 * fs, 15000.0));
    amountCoefficient = onePole (0.02, fs);

    bandMeanSquareCoefficient = onePole (0.010, fs);
    // Gain rises linearly by this step per sample, from 0 to 1 in 1 ms (48 steps at 48 kHz).
    bandAttackStep = (float) (1.0 / std::max (0.001 * fs, 1.0));
    bandReleaseFast = (float) std::exp (-1.0 / (0.060 * fs));
    bandReleaseSlow = (float) std::exp (-1.0 / (0.200 * fs));
    bandOpennessCoefficient = onePole (0.35, fs);
    // Hold of 12 ms (576 samples at 48 kHz) before a band's gain may fall.
    bandHoldSamples = (int) (0.012 * fs);

    hushRamp.reset ((int) (0.03 * fs));
    hushRamp.setCurrentAndTargetValue (juce::jlimit (0.0f, 1.0f, hushPercent / 100.0f));
    reset();
}

void ShushReducer::reset() noexcept
{
    for (auto& channel : channelStates)
        resetBand (channel);
    amount = 0.0f;
    amountTarget = 0.0f;
    active = false;
}

void ShushReducer::resetBand (Channel& channel) noexcept
{
    channel = Channel {};
    channel.logCutoff = logMaxCutoff;
    channel.targetLogCutoff = logMaxCutoff;
    channel.closingCoefficient = cutoffClosingFast;
}

void ShushReducer::setHush (float hushPercent) noexcept
{
    hushRamp.setTargetValue (juce::jlimit (0.0f, 1.0f, hushPercent / 100.0f));
}

void ShushReducer::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0 || numChannels <= 0)
        return;

    // While inactive with hush at its off level, only the ramp advances and the audio is left as
    // it is. Only reset clears active, so once on, the filters keep running and amount fades the
    // output back to dry.
    if (! active)
    {
        if (hushRamp.getCurrentValue() <= hushOffLevel)
        {
            hushRamp.skip (numSamples);
            return;
        }
        reset();
        active = true;
    }

    const int processed = std::min (numChannels, 2);
    for (int start = 0; start < numSamples; start += subBlockLength)
    {
        // The last sub-block may be shorter: 100 samples give six of 16 and one of 4.
        const auto block = nextSubBlock (std::min (subBlockLength, numSamples - start));
        amountTarget = block.hush > hushOffLevel ? 1.0f : 0.0f;

        for (int c = 0; c < processed; ++c)
            updateCutoff (channelStates[c], block);

        for (int i = start; i < start + block.length; ++i)
        {
            // Amount approaches 0 or 1 with a 20 ms time constant, so the dry/processed crossfade
            // never jumps.
            amount += (amountTarget - amount) * amountCoefficient;
            for (int c = 0; c < processed; ++c)
                channels[c][i] = processSample (channelStates[c], channels[c][i], block);
        }
    }

    snapToZero();
}

ShushReducer::SubBlock ShushReducer::nextSubBlock (int length) noexcept
{
    const float h = hushRamp.skip (length);
    // The threshold runs from −75 dB at hush 0 to −48 dB at full hush. The base cutoff moves in
    // the log domain from fully open to 1200 Hz along hush^0.85.
    const float threshold = 27.0f * h - 75.0f;
    return { length, h, threshold, threshold + 6.0f,
             logMaxCutoff + (logRestCutoff - logMaxCutoff) * std::pow (h, 0.85f) };
}

void ShushReducer::updateCutoff (Channel& channel, const SubBlock& block) const noexcept
{
    const float full = decibels (channel.follower[0]);
    // Maps a detector band's level over 6 dB to 0..1 above the higher of the broadband level minus
    // belowFull and the open level. At full hush with broadband −20 dB, a band at −39 dB gives
    // (−39 + 42) / 6 = 0.5.
    const auto opening = [&] (int follower, float belowFull)
    {
        const float level = decibels (channel.follower[follower]);
        return juce::jlimit (0.0f, 1.0f, (level - std::max (full - belowFull, block.openLevelDb)) / 6.0f);
    };
    const float t1 = opening (1, 30.0f);
    const float t2 = opening (2, 36.0f);
    const float t3 = opening (3, 42.0f);

    // Cascaded openings: content above 2 kHz pulls the cutoff toward 10 kHz, above 5 kHz toward 15
    // kHz, and above 10 kHz toward fully open.
    const float c1 = block.baseLogCutoff + t1 * (logFirstOpenCutoff - block.baseLogCutoff);
    const float c2 = c1 + t2 * (logSecondOpenCutoff - c1);
    channel.targetLogCutoff = c2 + t3 * (logMaxCutoff - c2);

    // A 0.5 s time constant scaled to the sub-block length; sustained content above 2 kHz moves
    // closing from the 0.15 s coefficient toward the 0.4 s one.
    const auto slowStep = (float) (1.0 - std::exp (-block.length / (0.5 * sampleRate)));
    channel.slowFollower += (t1 - channel.slowFollower) * slowStep;
    channel.closingCoefficient = cutoffClosingFast + channel.slowFollower * (cutoffClosingSlow - cutoffClosingFast);

    // Trapezoidal state-variable coefficients taken from the current cutoff, not the target;
    // damping √2 gives a Butterworth response.
    const double fc = std::exp ((double) channel.logCutoff);
    const auto g = (float) std::tan (juce::MathConstants<double>::pi * fc / sampleRate);
    const float a1 = 1.0f / (1.0f + g * (g + damping));
    channel.hissCoefficient[0] = a1;
    channel.hissCoefficient[1] = g * a1;
    channel.hissCoefficient[2] = g * g * a1;
}

float ShushReducer::processSample (Channel& channel, float x, const SubBlock& block) noexcept
{
    trackFollowers (channel, x);

    // Two one-pole splits at 250 Hz and 2.5 kHz; low, mid and high add back to x exactly, so with
    // every band at unity gain the sum equals the input.
    channel.lowSplit += (x - channel.lowSplit) * bandSplitLow;
    const float rest = x - channel.lowSplit;
    channel.midSplit += (rest - channel.midSplit) * bandSplitMid;
    const float high = rest - channel.midSplit;

    // Low and mid thresholds sit 14 and 8 dB below the high one. The high band's slope grows to 4
    // times at full hush, and reductions are capped at 18, 24 and 60 dB.
    const float y = expand (channel.bands[0], channel.lowSplit, block.thresholdDb + lowBandThresholdOffsetDb, 1.0f, lowBandLimitDb)
                  + expand (channel.bands[1], channel.midSplit, block.thresholdDb + midBandThresholdOffsetDb, 1.0f, midBandLimitDb)
                  + expand (channel.bands[2], high, block.thresholdDb, 1.0f + 3.0f * block.hush, highBandLimitDb);

    const float toward = channel.targetLogCutoff > channel.logCutoff ? cutoffOpening : channel.closingCoefficient;
    channel.logCutoff += (channel.targetLogCutoff - channel.logCutoff) * toward;

    const float lowPassed = hissFilter (channel, y);
    return x + (lowPassed - x) * amount;
}

void ShushReducer::trackFollowers (Channel& channel, float x) const noexcept
{
    // A cascade of one-pole low-passes at 2, 5 and 10 kHz, each stage removing its low part.
    // Followers 1 to 3 therefore track content above each corner and follower 0 tracks the whole
    // signal.
    float band = x;
    float inputs[4] { std::abs (x), 0.0f, 0.0f, 0.0f };
    for (int s = 0; s < 3; ++s)
    {
        channel.split[s] += (band - channel.split[s]) * detectorSplit[s];
        band -= channel.split[s];
        inputs[s + 1] = std::abs (band);
    }

    for (int f = 0; f < 4; ++f)
    {
        auto& follower = channel.follower[f];
        follower += (inputs[f] - follower) * (inputs[f] > follower ? followerAttack : followerRelease);
    }
}

float ShushReducer::expand (Band& band, float x, float thresholdDb, float slopeScale, float limitDb) const noexcept
{
    const float magnitude = std::abs (x);
    band.meanSquare += (x * x - band.meanSquare) * bandMeanSquareCoefficient;
    if (magnitude > band.peak)
        band.peak = magnitude;
    else
        band.peak += (magnitude - band.peak) * bandMeanSquareCoefficient;

    // The detector mixes 70 % RMS and 30 % peak, smoothed over about 10 ms and trimmed by 4 dB.
    const float level = decibels ((0.7f * std::sqrt (band.meanSquare) + 0.3f * band.peak) * levelTrim);
    const float d = level - thresholdDb;

    float target = 1.0f;
    // More than 3 dB under the threshold the reduction is slopeScale·q²/24 up to q = 24, then
    // linear: d = −6 gives 1.5 dB. From −3 to 0 a quadratic knee joins it continuously; at or
    // above 0 the slope is 0.
    if (d < 3.0f)
    {
        const float q = std::max (-d, 0.0f);
        const float slope = slopeScale * std::min (q, 24.0f) / 24.0f;
        const float reduction = d <= -3.0f ? slope * q : (3.0f - d) * (3.0f - d) * slope / 12.0f;
        target = std::pow (10.0f, -std::min (reduction, limitDb) / 20.0f);
    }

    // Openness is the share of time above threshold, smoothed over about 0.35 s; it moves release
    // from 60 ms toward 200 ms.
    band.openness += ((d >= 0.0f ? 1.0f : 0.0f) - band.openness) * bandOpennessCoefficient;
    if (d >= 0.0f)
        band.holdCounter = bandHoldSamples;

    // Gain rises linearly at once but falls only after the hold has run out, exponentially toward
    // the target.
    if (band.gain <= target)
        band.gain = std::min (band.gain + bandAttackStep, target);
    else if (band.holdCounter < 1)
        band.gain = target + (bandReleaseFast + band.openness * (bandReleaseSlow - bandReleaseFast)) * (band.gain - target);

    if (band.holdCounter > 0)
        --band.holdCounter;

    return x * band.gain;
}

float ShushReducer::hissFilter (Channel& channel, float y) const noexcept
{
    auto& s1 = channel.hissState[0];
    auto& s2 = channel.hissState[1];
    const auto* a = channel.hissCoefficient;

    // One trapezoidal state-variable step; s1 and s2 are the integrator states, each renewed as
    // twice its new output minus its old value.
    const float e = y - s2;
    const float bandPass = a[0] * s1 + a[1] * e;
    const float lowPass = s2 + a[1] * s1 + a[2] * e;
    s1 = 2.0f * bandPass - s1;
    s2 = 2.0f * lowPass - s2;
    return lowPass;
}

void ShushReducer::snapToZero() noexcept
{
    for (auto& channel : channelStates)
    {
        for (auto& state : channel.split)
            flushState (state);
        for (auto& state : channel.follower)
            flushState (state);
        for (auto& state : channel.hissState)
            flushState (state);
        flushState (channel.lowSplit);
        flushState (channel.midSplit);
        flushState (channel.slowFollower);
        for (auto& band : channel.bands)
        {
            flushState (band.meanSquare);
            flushState (band.peak);
            flushState (band.openness);
            if (! std::isfinite (band.gain))
                band.gain = 1.0f;
        }
        if (! std::isfinite (channel.logCutoff))
            channel.logCutoff = channel.targetLogCutoff = logMaxCutoff;
    }
}
