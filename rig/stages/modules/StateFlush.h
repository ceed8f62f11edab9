#pragma once

#include <cmath>

/** Recursive filter and feedback states that are not finite or have decayed
    below 1e-20 are set to zero once per block, so a bad sample cannot ring on
    and tiny values never reach the denormal range. */
template <typename Value>
inline void flushTinyState (Value& state) noexcept
{
    if (! std::isfinite (state) || std::abs (state) < Value (1.0e-20))
        state = Value (0);
}
