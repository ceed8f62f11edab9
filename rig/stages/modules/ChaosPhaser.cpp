/*
 * Runs up to twelve first-order allpass stages per channel with tanh feedback, and retunes them
 * once per sub-block. updateSweep copies the drive into both channels, steps the logistic map and
 * advances the LFO at a speed scaled by chaos. It then places each channel's stage coefficients
 * around a centre shifted by chaos and recomputes the mix normalisation. processSample reads those
 * results, and it reads mix and feedback directly. setVoicing and setUserStages together decide
 * activeStages, and a user count of one or more overrides the voicing.
 */
#include "rig/stages/modules/ChaosPhaser.h"

#include "rig/stages/modules/StateFlush.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr double fallbackSampleRate = 48000.0;
constexpr float twoPi = 6.28318530717958647692f;
constexpr double pi = 3.14159265358979323846;

constexpr float chaosReset = 0.31f;
constexpr int chaosStepsPerSecond = 20;
constexpr float chaosSmoothing = 0.05f;

float clampUnit (float value) noexcept
{
    return std::clamp (value, 0.0f, 1.0f);
}

float wrapPhase (float phase) noexcept
{
    return phase - std::floor (phase);
}
} // namespace

float phaserLfoShape (float phase, int shape) noexcept
{
    auto f = wrapPhase (phase);
    if (shape == 0)
        return (1.0f - std::cos (twoPi * f)) * 0.5f;

    if (shape != 1)
        f = f < 0.3f ? f * 0.5f / 0.3f : (f - 0.3f) * 0.5f / 0.7f + 0.5f;

    return 1.0f - std::abs (2.0f * f - 1.0f);
}

const PhaserVoicing ChaosPhaser::voicings[numVoicings] = {
    { "Mist", 4, 200.0f, 2600.0f, 0.5f, 0.35f, 0, 0.25f, 0.2f, 0.0f, 0.7f, 0.5f },
    { "Swirl", 4, 220.0f, 2600.0f, 0.4f, 0.7f, 2, 0.45f, 0.4f, 0.05f, 0.78f, 0.55f },
    { "Cathedral", 8, 120.0f, 5000.0f, 0.18f, 0.55f, 0, 0.7f, 0.85f, 0.0f, 0.82f, 0.55f },
    { "Storm", 6, 160.0f, 3600.0f, 0.3f, 0.7f, 1, 0.6f, 0.6f, 0.85f, 0.82f, 0.55f },
};

// Each flags value sums PhaserControls bits; 127 on the Advanced row sets all seven.
const PhaserControls ChaosPhaser::controls[numVoicings + 1] = {
    { "Mist", 1, 0.85f, 0.35f, 0.2f, 0.0f, 0.55f },
    { "Swirl", 5, 0.8f, 0.35f, 0.4f, 0.05f, 0.55f },
    { "Cathedral", 67, 0.0f, 0.55f, 0.85f, 0.0f, 0.0f },
    { "Storm", 15, 0.0f, 0.0f, 0.6f, 0.85f, 0.5f },
    { "Advanced", 127, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
};

const int ChaosPhaser::stageChoices[7] = { 0, 2, 4, 6, 8, 10, 12 };

ChaosPhaser::ChaosPhaser() = default;

void ChaosPhaser::reset() noexcept
{
    for (auto& channel : channels)
    {
        std::fill (std::begin (channel.state), std::end (channel.state), 0.0f);
        channel.feedbackState = 0.0f;
    }
    lfoPhase = 0.0f;
    chaosValue = chaosReset;
    chaosSmoothed = 0.0f;
    chaosStepCounter = 0;
    lfoDisplay = 0.0f;
}

void ChaosPhaser::setVoicing (int index) noexcept
{
    const auto& row = voicings[std::clamp (index, 0, numVoicings - 1)];
    voicingStages = row.stages;
    sweepLowHz = row.lowHz;
    sweepHighHz = row.highHz;
    stageSpread = row.stageSpread;
    lfoShape = row.lfoShape;
    if (userStages < 1)
        activeStages = voicingStages;
}

void ChaosPhaser::setUserStages (int stages) noexcept
{
    userStages = std::max (stages, 0);
    // A request of 20 runs 12 stages; 0 returns to the voicing's count.
    activeStages = userStages >= 1 ? std::min (userStages, maxStages) : voicingStages;
}

double ChaosPhaser::effectiveSampleRate() const noexcept
{
    // A host that never prepared us would otherwise turn every coefficient into NaN.
    return sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : fallbackSampleRate;
}

void ChaosPhaser::updateSweep (int n) noexcept
{
    const auto fs = effectiveSampleRate();
    for (auto& channel : channels)
        channel.feedbackDrive = feedbackDrive;

    stepChaos (n, fs);

    const auto lfoRate = syncedRate > 0.0f ? syncedRate : rate;
    const auto speed = 1.0f + 0.4f * chaosAmount * chaosSmoothed;
    // At chaos 1 the speed stays between about 0.8 and 1.2; 0.4 Hz over 32 samples at 48 kHz
    // advances 0.000267 of a cycle.
    lfoPhase = wrapPhase (lfoPhase + (float) (speed * lfoRate * (double) std::max (n, 0) / fs));

    const auto offset = 0.15f * chaosAmount * chaosSmoothed;
    updateCoefficients (channels[0], lfoPhase, offset, fs);
    updateCoefficients (channels[1], lfoPhase + 0.5f * width, offset, fs);

    updateNormalisation();
    lfoDisplay = phaserLfoShape (lfoPhase, lfoShape);
}

void ChaosPhaser::stepChaos (int n, double fs) noexcept
{
    // About twenty map steps per second whatever the sub-block length.
    const auto subBlocksPerSecond = (int) (fs / (double) std::max (n, 1));
    const auto interval = subBlocksPerSecond <= chaosStepsPerSecond
                              ? 1
                              : std::max (1, subBlocksPerSecond / chaosStepsPerSecond);
    if (++chaosStepCounter >= interval)
    {
        chaosStepCounter = 0;
        const auto r = 3.2f + 0.79f * chaosAmount;
        // r runs from 3.2 to 3.99; the clamp keeps the value off 0 and 1, where the map would
        // stick at 0.
        chaosValue = std::clamp (r * chaosValue * (1.0f - chaosValue), 0.0001f, 0.9999f);
    }
    // The map value, centred on 0, is smoothed by a one-pole at 0.05 per sub-block.
    chaosSmoothed += ((chaosValue - 0.5f) - chaosSmoothed) * chaosSmoothing;
}

void ChaosPhaser::updateCoefficients (Channel& channel, float phase, float offset, double fs) noexcept
{
    const auto lfo = phaserLfoShape (phase, lfoShape);
    // Depth 0 parks the centre at 0.5, and depth 1 follows the full LFO.
    const auto centre = clampUnit (depth * lfo + (1.0f - depth) * 0.5f + offset);
    const auto stages = std::clamp (activeStages, 0, maxStages);

    // One stage takes the centre alone, which avoids a division by zero in the spread below.
    if (stages == 1)
    {
        channel.coefficient[0] = coefficientAt (centre, fs);
        return;
    }

    for (int k = 0; k < stages; ++k)
    {
        // Stages fan upward from the centre; the last one sits stageSpread × spread higher,
        // clamped to 1.
        const auto position = centre + (float) k / (float) (stages - 1) * stageSpread * spread;
        channel.coefficient[k] = coefficientAt (clampUnit (position), fs);
    }
}

float ChaosPhaser::coefficientAt (float position, double fs) const noexcept
{
    // Position maps exponentially: 0.5 on a 200–2600 Hz sweep gives about 721 Hz, the geometric
    // mean.
    const auto hz = (double) sweepLowHz * std::pow ((double) sweepHighHz / (double) sweepLowHz, (double) position);
    const auto limited = std::clamp (hz, 10.0, 0.45 * fs);
    const auto t = std::tan (pi * limited / fs);
    return (float) (t / (1.0 + t));
}

void ChaosPhaser::updateNormalisation() noexcept
{
    // Dry and wet partly cancel; q estimates how much they still add up.
    const auto m = mix;
    const auto q = std::clamp (0.85f - 0.09f * (float) activeStages, 0.1f, 0.85f);
    // With mix 0.5 and four stages, q is 0.49, power 0.745 and normalisation about 1.16; nine or
    // more stages hit the 0.1 floor.
    const auto power = (1.0f - m) * (1.0f - m) + m * m + 2.0f * m * (1.0f - m) * q;
    normalisation = 1.0f / std::sqrt (std::max (power, 1.0e-6f));
}

float ChaosPhaser::processSample (int channel, float x) noexcept
{
    auto& c = channels[channel];
    auto v = x + c.feedbackState * feedback;
    const auto stages = std::clamp (activeStages, 0, maxStages);
    for (int k = 0; k < stages; ++k)
    {
        auto& s = c.state[k];
        // Each stage is a trapezoidal low-pass, and its output doubled minus the input gives a
        // first-order allpass.
        const auto d = (v - s) * c.coefficient[k];
        const auto l = s + d;
        s = l + d;
        v = 2.0f * l - v;
    }
    // The saturated output feeds the next sample's input, scaled by feedback.
    c.feedbackState = std::tanh (v * c.feedbackDrive);
    return ((1.0f - mix) * x + mix * v) * normalisation;
}

void ChaosPhaser::flushDenormals (int channel) noexcept
{
    auto& c = channels[channel];
    for (auto& s : c.state)
        flushTinyState (s);
    flushTinyState (c.feedbackState);
}
