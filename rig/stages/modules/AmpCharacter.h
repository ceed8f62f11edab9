#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The amp "electronics" on one mono block: "iron" (a low shelf at 95 Hz
    that lifts less, and a 7 kHz shelf that darkens more, the harder the
    input), "sag" (a gain that follows the output level, down for positive
    values and up for negative ones, by at most 3 dB), then plain shelves
    "depth" at 90 Hz and "presence" at 3500 Hz.

    The knobs ramp over 30 ms; the level-dependent targets are recomputed
    every 16 samples and each gain glides to its target with a one-pole.
    prepare() sizes nothing; process() allocates nothing. */
class AmpCharacter
{
public:
    AmpCharacter();

    /** Takes the rate (48000 when not positive), designs the four one-poles
        and followers, puts the knobs at rest and every gain at 1. */
    void prepare (double sampleRate);

    /** Iron and sag -1..1, presence and depth -6..6 dB (each held to its range). */
    void setParameters (float iron, float sag, float presenceDb, float depthDb) noexcept;

    /** Processes numSamples in place. */
    void process (float* samples, int numSamples) noexcept;

    /** Advances the knob ramps for a block that was not processed and lets
        both level followers decay as they would have over it. */
    void skipSmoothing (int numSamples) noexcept;

private:
    /** Trapezoidal one-pole low-pass. */
    struct OnePole
    {
        float coefficient = 0.0f;
        float state = 0.0f;

        void design (float hz, double sampleRate) noexcept;
        float process (float x) noexcept;
    };

    struct SmoothedGain
    {
        float current = 1.0f;
        float target = 1.0f;

        void glide (float coefficient) noexcept { current += (target - current) * coefficient; }
        void snapWhenClose() noexcept;
    };

    void updateTargets() noexcept;
    float processSample (float x) noexcept;
    void snapToZero() noexcept;

    double sampleRate = 48000.0;
    int sampleCounter = 0;
    juce::SmoothedValue<float> ironRamp;
    juce::SmoothedValue<float> sagRamp;
    juce::SmoothedValue<float> presenceRamp;
    juce::SmoothedValue<float> depthRamp;
    OnePole ironLowPass;
    OnePole ironHighSplit;
    OnePole depthLowPass;
    OnePole presenceSplit;
    float inputEnvelope = 0.0f;
    float outputEnvelope = 0.0f;
    float attack5ms = 0.0f;
    float release150ms = 0.0f;
    float attack18ms = 0.0f;
    float release90ms = 0.0f;
    float release320ms = 0.0f;
    float glide4ms = 0.0f;
    float glide8ms = 0.0f;
    float outputRelease = 0.0f;
    SmoothedGain ironBass;
    SmoothedGain ironTreble;
    SmoothedGain depth;
    SmoothedGain presence;
    SmoothedGain sag;
};
