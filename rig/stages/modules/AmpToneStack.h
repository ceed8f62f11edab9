#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A passive-style amp tone stack on one mono block: a mid cut (peaking
    biquad whose depth and centre follow the mid knob), then a first-order
    bass shelf and a first-order treble shelf, with a fixed make-up gain.
    The knobs are smoothed over 30 ms at block rate, so the coefficients are
    recomputed at most once per block, and only when a knob moved.

    prepare() sizes nothing; process() allocates nothing. */
class AmpToneStack
{
public:
    /** Gain after the three sections (+1.69 dB), making up for the mid cut. */
    static constexpr double outputGain = 1.2149;

    AmpToneStack();

    /** Takes the rate (48000 when not positive), puts the knobs at rest at
        0.5 and designs the sections for that setting with cleared states. */
    void prepare (double sampleRate);

    /** Knob values 0..1 (held to that range), reached over 30 ms. */
    void setParameters (float bass, float mid, float treble) noexcept;

    /** Filters numSamples in place. */
    void process (float* samples, int numSamples) noexcept;

    /** Advances the knob ramps for a block that was not processed; the
        coefficients follow at the next process(). */
    void skipSmoothing (int numSamples) noexcept;

private:
    struct FirstOrder
    {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
        double x1 = 0.0, y1 = 0.0;

        double process (double x) noexcept;
        void makeUnity() noexcept;
        void clearState() noexcept { x1 = y1 = 0.0; }
    };

    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        double process (double x) noexcept;
        void makeUnity() noexcept;
        void clearState() noexcept { x1 = x2 = y1 = y2 = 0.0; }
    };

    void resetRamps (float value) noexcept;
    void updateCoefficients (float bass, float mid, float treble) noexcept;
    void designMid (double knob) noexcept;
    void designTreble (double knob, double taperedKnob) noexcept;
    /** First-order shelf: gain dB at 0 Hz, unity at the Nyquist frequency. */
    void designLowShelf (FirstOrder& section, double hz, double gainDb) const noexcept;

    double sampleRate = 48000.0;
    double gain = 1.0;
    bool updateNeeded = true;
    Biquad midSection;
    FirstOrder bassSection;
    FirstOrder trebleSection;
    juce::SmoothedValue<float> bassRamp { 0.5f };
    juce::SmoothedValue<float> midRamp { 0.5f };
    juce::SmoothedValue<float> trebleRamp { 0.5f };
    float lastBass = -1.0f;
    float lastMid = -1.0f;
    float lastTreble = -1.0f;
};
