#pragma once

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

    float processSample (float x) noexcept
    {
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    /** Zeroes a state that is not finite or has decayed below 1e-20. */
    void snapToZero() noexcept;

private:
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;
};
