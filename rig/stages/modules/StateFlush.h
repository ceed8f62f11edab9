#pragma once

#include <cmath>

/** Recursive filter and feedback states that are not finite or have decayed
    below 1e-20 (or the given threshold) are set to zero once per block, so a
    bad sample cannot ring on and tiny values never reach the denormal range. */
template <typename Value>
inline void flushTinyState (Value& state, Value threshold = Value (1.0e-20)) noexcept
{
    if (! std::isfinite (state) || std::abs (state) < threshold)
        state = Value (0);
}
