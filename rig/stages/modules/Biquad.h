#pragma once

#include "rig/stages/modules/StateFlush.h"

/** A biquad in transposed direct form II with float coefficients (a0
    normalised to 1). A plain record: the design functions fill in the
    coefficients; until then it passes the signal through. */
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    float processSample (float x) noexcept
    {
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    /** Clears the states and keeps the coefficients. */
    void reset() noexcept { z1 = z2 = 0.0f; }

    /** Zeroes a state that is not finite or has decayed below 1e-20; once per block. */
    void snapToZero() noexcept
    {
        flushTinyState (z1);
        flushTinyState (z2);
    }
};
