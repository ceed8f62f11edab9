#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** One line of the dual delay: a buffer of up to 1.5 s plus 10 ms of
    modulation, read through a first-order allpass interpolator at a ramped
    delay that a triangle or quadrature-sine LFO moves, followed by the
    repeats' low cut and damping; written through a bandwidth low-pass and a
    mu-law bit crusher.

    Per sample call readEcho() and then write(); prepare() allocates, nothing
    else does. */
class DualDelayLine
{
public:
    /** Sizes and clears the buffer for the rate, resets the crusher and sets
        the ramp lengths (20 ms delay and depth, 10 ms level). */
    void prepare (double sampleRate);

    /** Clears the buffer and every filter state and snaps the ramps to their
        targets; the triangle keeps its phase. */
    void reset() noexcept;

    /** Zeroes filter and interpolation states that are not finite or tiny. */
    void flushDenormals() noexcept;

    int getLength() const noexcept { return length; }

    /** Delay in samples (held to 1 .. length - 2), reached over the delay ramp. */
    void setDelayTarget (float samples) noexcept;
    /** Modulation depth in samples, reached over the depth ramp. */
    void setDepthTarget (float samples) noexcept;
    /** Output level, reached over the level ramp. */
    void setLevel (float newLevel) noexcept;
    /** -1 left .. 1 right, equal power. */
    void setPan (float newPan) noexcept;

    void setTrianglePhase (float phase) noexcept { lfoPhase = phase; }
    /** LFO rate in cycles per sample, for the triangle and the sine alike. */
    void setLfoIncrement (float cyclesPerSample) noexcept;
    void setSineWave (bool useSine) noexcept { sineWave = useSine; }
    bool isSineWave() const noexcept { return sineWave; }

    /** One-pole coefficient of the low-pass whose output the repeats lose. */
    void setLowCutCoefficient (float coefficient) noexcept { lowCutCoefficient = coefficient; }
    /** Trapezoidal one-pole coefficients t / (1 + t) of the write and read low-passes. */
    void setBandwidthCoefficient (float coefficient) noexcept { bandwidthCoefficient = coefficient; }
    void setDampingCoefficient (float coefficient) noexcept { dampingCoefficient = coefficient; }
    /** 0 leaves the crusher out, 1 writes only crushed samples. */
    void setCrushAmount (float amount) noexcept { crushAmount = amount; }
    /** Quantisation step of the mu-law code, 2 / 2^bits. */
    void setCrushStep (float step) noexcept { crushStep = step; }

    /** Advances the ramps and the LFO and returns the filtered repeat at the
        modulated delay (before the line's level). */
    float readEcho() noexcept;
    /** Writes the next input through the bandwidth filter and the crusher;
        a sample that is not finite is written as silence. */
    void write (float input) noexcept;

    /** The level ramp's value of the current sample. */
    float getLevel() const noexcept { return currentLevel; }
    float getLeftGain() const noexcept { return leftGain; }
    float getRightGain() const noexcept { return rightGain; }

private:
    float nextLfoValue() noexcept;
    float interpolatedRead (float delay) noexcept;
    float crush (float sample) const noexcept;

    std::vector<float> buffer;
    int writeIndex = 0;
    int length = 0;
    float interpolationState = 0.0f;
    float interpolationCoefficient = 0.0f;
    float lastFraction = -1.0f;
    int lastIntegerDelay = -1;
    float bandwidthState = 0.0f;
    float bandwidthCoefficient = 0.5f;
    float dampingState = 0.0f;
    float dampingCoefficient = 0.5f;
    float lowCutState = 0.0f;
    float lowCutCoefficient = 0.0f;
    float crushAmount = 0.0f;
    float crushStep = 1.0f / 2048.0f;
    float lfoPhase = 0.0f;
    float lfoIncrement = 0.0f;
    bool sineWave = false;
    float sineS = 0.0f;
    float sineC = 1.0f;
    float sineK = 0.0f;
    juce::SmoothedValue<float> delaySmoother { 1.0f };
    juce::SmoothedValue<float> depthSmoother { 0.0f };
    juce::SmoothedValue<float> levelSmoother { 1.0f };
    float delayTarget = 1.0f;
    float pan = 0.0f;
    float level = 1.0f;
    float currentLevel = 1.0f;
    float leftGain = 0.70710677f;
    float rightGain = 0.70710677f;
};
