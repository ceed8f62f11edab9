#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace testsupport
{
/** Magnitude of a filter's response at hz, from its (fully decayed) impulse
    response: one term of the discrete-time Fourier transform. */
inline double magnitudeAt (const std::vector<float>& impulseResponse, double hz, double sampleRate)
{
    const auto w = 2.0 * 3.14159265358979323846 * hz / sampleRate;
    std::complex<double> sum;
    for (size_t n = 0; n < impulseResponse.size(); ++n)
        sum += (double) impulseResponse[n] * std::polar (1.0, -w * (double) n);
    return std::abs (sum);
}

inline double magnitudeDbAt (const std::vector<float>& impulseResponse, double hz, double sampleRate)
{
    return 20.0 * std::log10 (magnitudeAt (impulseResponse, hz, sampleRate));
}

/** A unit impulse followed by silence. */
inline std::vector<float> unitImpulse (size_t length, float amplitude = 1.0f)
{
    std::vector<float> x (length, 0.0f);
    if (! x.empty())
        x.front() = amplitude;
    return x;
}
} // namespace testsupport
