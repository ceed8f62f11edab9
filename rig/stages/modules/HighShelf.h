#pragma once

#include "rig/stages/modules/Biquad.h"

/** A high-shelf biquad with a fixed shelf Q of 0.6, in transposed direct
    form II: the wah's voicing shelf and the spring reverb's sparkle. Unity
    (the signal passes unchanged) until designed. */
class HighShelf
{
public:
    /** Designs the shelf: gainDb above frequencyHz, half of it at frequencyHz. */
    void setCoefficients (double sampleRate, double frequencyHz, double gainDb) noexcept;

    /** Clears the filter state and keeps the coefficients. */
    void reset() noexcept;

    float processSample (float x) noexcept { return filter.processSample (x); }

    /** Zeroes a state that is not finite or has decayed below 1e-20. */
    void snapToZero() noexcept;

private:
    Biquad filter;
};
