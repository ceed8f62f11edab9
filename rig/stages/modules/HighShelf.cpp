/*
 * Turns a corner frequency and shelf gain into five normalised biquad coefficients for the wrapped
 * Biquad; reset and snapToZero pass straight through to it.
 */
#include "rig/stages/modules/HighShelf.h"

#include <cmath>

void HighShelf::setCoefficients (double sampleRate, double frequencyHz, double gainDb) noexcept
{
    // alpha = sin(w0) / (2Q) with Q fixed at 0.6 gives the division by 1.2.
    const auto w0 = 2.0 * M_PI * frequencyHz / sampleRate;
    const auto cosW0 = std::cos (w0);
    // a is the square root of the linear shelf gain: +6 dB gives about 1.413.
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto alpha = std::sin (w0) / 1.2;
    const auto twoRootAAlpha = 2.0 * std::sqrt (a) * alpha;

    // Every coefficient is divided by a0 so the filter runs with an implicit a0 of 1.
    const auto a0 = (a + 1.0) - (a - 1.0) * cosW0 + twoRootAAlpha;
    filter.b0 = (float) (a * ((a + 1.0) + (a - 1.0) * cosW0 + twoRootAAlpha) / a0);
    filter.b1 = (float) (-2.0 * a * ((a - 1.0) + (a + 1.0) * cosW0) / a0);
    filter.b2 = (float) (a * ((a + 1.0) + (a - 1.0) * cosW0 - twoRootAAlpha) / a0);
    filter.a1 = (float) (2.0 * ((a - 1.0) - (a + 1.0) * cosW0) / a0);
    filter.a2 = (float) (((a + 1.0) - (a - 1.0) * cosW0 - twoRootAAlpha) / a0);
}

void HighShelf::reset() noexcept
{
    filter.reset();
}

void HighShelf::snapToZero() noexcept
{
    filter.snapToZero();
}
