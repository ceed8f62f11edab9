/*
 * A Schroeder allpass over a circular delay line, plus helpers that choose diffuser lengths
 * sharing no common divisor.
 */
#include "rig/stages/modules/AllpassDelay.h"

#include <algorithm>
#include <cmath>

namespace
{
// Keeps the recirculating values away from the denormal range.
constexpr float antiDenormal = 1.0e-20f;

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

void AllpassDelay::prepare (int length)
{
    buffer.assign ((size_t) std::max (length, 1), 0.0f);
    writeIndex = 0;
}

void AllpassDelay::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

// Reads the sample written one line length ago: v = stored - g·x goes out and g·v + x goes in, so
// g = 0 returns x delayed by the length.
float AllpassDelay::processSample (float x, float g) noexcept
{
    auto& stored = buffer[(size_t) writeIndex];
    const float v = stored - g * x;
    // A non-finite value must not circulate in the line for good.
    stored = finiteOrZero (g * v + x + antiDenormal);
    if (++writeIndex >= (int) buffer.size())
        writeIndex = 0;
    return v;
}

int diffuserLength (double seconds, double sampleRate)
{
    // 0.5 ms at 48 kHz gives 24; 0.05 ms rounds to 2 and becomes 3.
    const auto length = (int) std::lround (seconds * sampleRate);
    return length < 4 ? 3 : length;
}

int greatestCommonDivisor (int a, int b) noexcept
{
    while (b != 0)
    {
        const int rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// Length 12 against 9 and 10 stops at 13, the first value coprime to both; with count 0 it returns
// length unchanged.
int raiseUntilCoprime (int length, const int* others, int count) noexcept
{
    for (;;)
    {
        bool coprime = true;
        for (int i = 0; i < count && coprime; ++i)
            coprime = greatestCommonDivisor (length, others[i]) == 1;
        if (coprime)
            return length;
        ++length;
    }
}
