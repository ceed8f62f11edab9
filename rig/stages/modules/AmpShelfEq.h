#pragma once

#include "rig/stages/modules/Biquad.h"

/** The two-band shelving EQ behind a loaded amp model: a low shelf at 180 Hz
    and a high shelf at 3200 Hz (shelf slope 1), in single precision on one
    mono block. A shelf is redesigned only when its gain changes.

    prepare() sizes nothing; process() allocates nothing. */
class AmpShelfEq
{
public:
    static constexpr float bassHz = 180.0f;
    static constexpr float trebleHz = 3200.0f;

    AmpShelfEq();

    /** Takes the rate (48000 when not positive), clears the states and makes
        both shelves flat. */
    void prepare (double sampleRate);

    /** Shelf gains in dB; only the shelf whose gain changed is redesigned. */
    void setGains (float bassDb, float trebleDb) noexcept;

    /** Low shelf then high shelf, in place. */
    void process (float* samples, int numSamples) noexcept;

private:
    void designLowShelf (float db) noexcept;
    void designHighShelf (float db) noexcept;
    void snapToZero() noexcept;

    Biquad lowShelf;
    Biquad highShelf;
    float sampleRate = 48000.0f;
    float lastBassDb = 0.0f;
    float lastTrebleDb = 0.0f;
};
