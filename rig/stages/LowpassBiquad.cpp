/*
 * Computes second-order low-pass coefficients from cutoff and Q, dividing every term by 1 + alpha
 * so no separate leading feedback term is kept.
 */
#include "rig/stages/LowpassBiquad.h"

#include <algorithm>
#include <cmath>

void lowpassBiquad (Biquad& biquad, double sampleRate, double cutoffHz, double q)
{
    // At 48000 Hz a request for 30000 Hz is held to 21600 Hz.
    const auto cutoff = cutoffHz < 20.0 ? 20.0 : std::min (cutoffHz, 0.45 * sampleRate);
    const auto w = 6.28318530717958 * cutoff / sampleRate;
    const auto alpha = std::sin (w) / (2.0 * std::max (q, 0.1));
    const auto norm = 1.0 / (1.0 + alpha);
    const auto cosine = std::cos (w);

    biquad.b0 = (float) ((1.0 - cosine) / 2.0 * norm);
    biquad.b1 = (float) ((1.0 - cosine) * norm);
    biquad.b2 = biquad.b0;
    biquad.a1 = (float) (-2.0 * cosine * norm);
    biquad.a2 = (float) ((1.0 - alpha) * norm);

    if (! std::isfinite (biquad.b0))
    {
        biquad.b0 = 1.0f;
        biquad.b1 = biquad.b2 = biquad.a1 = biquad.a2 = 0.0f;
    }
}
