#pragma once

/** The last stage of the rig: a peak limiter with a 0.2 ms attack and a
    50 ms release over all channels together, followed by a hard clamp, so
    no output sample ever leaves [-ceiling, ceiling]. */
class OutputLimiter
{
public:
    static constexpr float ceiling = 0.966f;

    /** Sets the coefficients for the rate (48000 when not positive) and resets. */
    void prepare (double sampleRate);

    void reset() noexcept { envelope = 0.0f; }

    /** Limits numSamples of every channel in place; returns the smallest gain applied (1 = none). */
    float process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    float envelope = 0.0f;
    float attack = 1.0f;
    float release = 1.0f;
};
