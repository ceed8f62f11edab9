#pragma once

#include <algorithm>
#include <cmath>

namespace stagetest
{
/** Steady-state gain of a per-sample filter for a sine at `hz`: one second
    to settle, then a correlation over whole cycles. */
template <typename ProcessSample>
double measureSineGain (ProcessSample&& processSample, double rate, double hz)
{
    constexpr double pi = 3.14159265358979323846;
    const auto settle = (int) rate;
    const auto length = (int) std::lround (std::max (1.0, std::floor (hz)) * rate / hz);
    double inPhase = 0.0, quadrature = 0.0;
    for (int i = 0; i < settle + length; ++i)
    {
        const auto phase = 2.0 * pi * hz * i / rate;
        const auto y = (double) processSample ((float) std::sin (phase));
        if (i >= settle)
        {
            inPhase += y * std::sin (phase);
            quadrature += y * std::cos (phase);
        }
    }
    return 2.0 * std::hypot (inPhase, quadrature) / length;
}
} // namespace stagetest
