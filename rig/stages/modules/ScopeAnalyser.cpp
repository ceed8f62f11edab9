/*
 * Runs a mono signal through twelve log-spaced state-variable band-passes and sums each band's
 * squared output while pushBlock runs. updateLevels turns each sum into an RMS level in 0..1,
 * smooths it and stores it in atomics for other threads. The constructor calls prepare with no
 * rate, so the 48000 fallback applies.
 */
#include "rig/stages/modules/ScopeAnalyser.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double lowestBandHz = 60.0;
constexpr double bandSpan = 133.333; // top band over bottom band
constexpr float riseShare = 0.55f;
constexpr float fallShare = 0.12f;
// The state-variable filter diverges once its coefficient nears 1.67 (top
// bands at rates of about 22 kHz and below); hold it inside the stable range.
constexpr double largestStableCoefficient = 1.6;
} // namespace

ScopeAnalyser::ScopeAnalyser()
{
    prepare (0.0);
}

void ScopeAnalyser::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;

    for (int k = 0; k < numBands; ++k)
    {
        auto& b = bands[(size_t) k];
        // Geometric spacing: k = 0 gives 60 Hz and k = 11 gives 60 × 133.333 ≈ 8000 Hz.
        b.frequency = lowestBandHz * std::pow (bandSpan, k / double (numBands - 1));
        const double held = std::min (b.frequency, 0.45 * sampleRate);
        // The coefficient is 2·sin(π·f/fs); at 48 kHz the 8 kHz band gets 2·sin(π/6) = 1.0.
        b.coefficient = std::min (2.0 * std::sin (juce::MathConstants<double>::pi * held / sampleRate),
                                  largestStableCoefficient);
        b.low = b.band = b.energy = 0.0;
    }

    sampleCount = 0;
    shown.fill (0.0f);
    for (auto& level : published)
        level.store (0.0f, std::memory_order_relaxed);
}

void ScopeAnalyser::pushBlock (const float* samples, int count) noexcept
{
    for (auto& b : bands)
    {
        const double f = b.coefficient;
        for (int i = 0; i < count; ++i)
        {
            b.low += f * b.band;
            b.band += (samples[i] - b.low - damping * b.band) * f;
            b.energy += b.band * b.band;
        }
    }
    sampleCount += count;
}

void ScopeAnalyser::updateLevels() noexcept
{
    if (sampleCount < 1)
        return;

    for (size_t k = 0; k < (size_t) numBands; ++k)
    {
        auto& b = bands[k];
        // A non-finite sample would otherwise stay in the filter and blank the band for good.
        if (! std::isfinite (b.low) || ! std::isfinite (b.band) || ! std::isfinite (b.energy))
            b.low = b.band = b.energy = 0.0;
        // Mean square over every sample since the last update, so the level does not depend on
        // block size.
        const double rms = std::sqrt (b.energy / (double) sampleCount);
        // Maps −66 dB to 0 and −6 dB to 1; an RMS of 0.01 (−40 dB) gives 26/60 ≈ 0.43.
        const auto level = (float) juce::jlimit (0.0, 1.0, (20.0 * std::log10 (rms + 1.0e-9) + 66.0) / 60.0);
        // Closes 55 % of the gap per update when rising and 12 % when falling.
        shown[k] += (level - shown[k]) * (level > shown[k] ? riseShare : fallShare);
        b.energy = 0.0;
    }

    for (size_t k = 0; k < (size_t) numBands; ++k)
        published[k].store (shown[k], std::memory_order_relaxed);

    sampleCount = 0;
}
