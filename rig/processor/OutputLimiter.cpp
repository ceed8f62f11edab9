/*
 * Limits the rig's output. prepare derives one-pole smoothing coefficients from the sample rate;
 * process then follows the loudest channel's peak with them and scales every channel by the same
 * gain.
 */
#include "rig/processor/OutputLimiter.h"

#include <algorithm>
#include <cmath>

void OutputLimiter::prepare (double sampleRate)
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // Each coefficient is 1 - exp (-1 / (T * rate)). At 48000 Hz the attack spans 9.6 samples,
    // which gives about 0.099 per sample, and the release gives about 0.000417.
    attack = (float) (1.0 - std::exp (-1.0 / (0.0002 * rate)));
    release = (float) (1.0 - std::exp (-1.0 / (0.05 * rate)));
    reset();
}

float OutputLimiter::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    auto smallestGain = 1.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        auto peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            peak = std::max (peak, std::abs (channels[ch][i]));

        envelope += (peak - envelope) * (peak > envelope ? attack : release);
        // The gain brings the envelope down to the ceiling: an envelope of 1.2 gives 0.805. The
        // clamp below catches peaks the smoothed envelope has not reached yet.
        const auto gain = envelope > ceiling ? ceiling / envelope : 1.0f;
        smallestGain = std::min (smallestGain, gain);

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] = std::clamp (gain * channels[ch][i], -ceiling, ceiling);
    }
    return smallestGain;
}
