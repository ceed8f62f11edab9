#pragma once

#include "rig/stages/modules/HighShelf.h"

#include <juce_core/juce_core.h>

/** One voicing of the wah: the sweep range and its damping, how much of the
    band-pass joins the dry signal, the drive it always adds, the pedal curve
    and the fixed tone shelf after the filter. */
struct WahVoicing
{
    const char* name;
    float lowHz;
    float highHz;
    float qBase;
    float qSweep;
    float bandGain;
    float driveBase;
    float taper;
    float shelfDb;
    float shelfHz;
    float trimDb;
};

inline constexpr int numWahVoicings = 4;

/** The voicings in "mode" choice order; the last one, "Manual", takes its
    sweep range from the user. */
inline constexpr WahVoicing wahVoicings[numWahVoicings] = {
    { "Kingston", 480.0f, 1500.0f, 0.45f, 0.55f, 0.9f, 0.0f, 1.3f, -2.5f, 3500.0f, 0.0f },
    { "Chicago", 450.0f, 2050.0f, 0.3f, 0.7f, 0.65f, 0.0f, 0.6f, 2.0f, 1800.0f, 0.0f },
    { "Seattle", 340.0f, 1800.0f, 0.32f, 0.68f, 0.7f, 0.45f, 1.0f, -3.0f, 3200.0f, 0.0f },
    { "Manual", 300.0f, 2000.0f, 0.4f, 0.55f, 0.8f, 0.0f, 1.0f, 0.0f, 3000.0f, 0.0f },
};

/** The voicing names in table order, as the "mode" choice lists them. */
juce::StringArray wahVoicingNames();

/** The wah: a state-variable band-pass with a saturating first integrator,
    swept by the pedal and added to the dry signal, then the voicing's high
    shelf and an optional tanh drive. Works on one or two channels that share
    the coefficients.

    The owner sets the voicing and the controls once per block, moves the
    pedal with updateCoefficients (every 32 samples while it glides), runs
    processSample for each sample and channel and calls snapToZero after the
    block. prepare sizes nothing; nothing here allocates. */
class WahFilter
{
public:
    static constexpr int manualVoicing = 3;

    WahFilter();

    /** Takes the rate (48000 when not positive) and min(numChannels, 2)
        channels (at least one), forgets the voicing so the next setVoicing
        designs it again, and clears every state. */
    void prepare (double sampleRate, int numChannels);

    /** Clears the shelf and band-pass states; the coefficients stay. */
    void reset() noexcept;

    /** Loads a row of wahVoicings (index held to 0..3) and recomputes the
        sweep at the last pedal position; the loaded index again does nothing. */
    void setVoicing (int index) noexcept;
    /** The loaded voicing, -1 before the first setVoicing after prepare. */
    int getVoicingIndex() const noexcept { return voicingIndex; }

    /** The manual sweep range: low held to 20..2000 Hz, high to low + 20..5000 Hz.
        It stands until the next voicing is loaded. */
    void setSweepRange (float lowHz, float highHz) noexcept;
    /** Multiplies the damping (0.25..4): larger is broader and less resonant. */
    void setResonance (float multiplier) noexcept;
    /** Drive added to the voicing's own (0..1). */
    void setGrit (float amount) noexcept;
    /** A further exponent on the pedal curve (0.25..4). */
    void setTaperMultiplier (float multiplier) noexcept;

    /** Moves the sweep to a pedal position (held to 0..1, 0 heel, 1 toe). */
    void updateCoefficients (float pedalPosition) noexcept;
    /** The pedal position the sweep was last computed for. */
    float getPedal() const noexcept { return pedal; }

    int getNumChannels() const noexcept { return numChannels; }

    /** One sample of channel 0 or 1 through the wah, before the owner's output gain. */
    float processSample (int channel, float x) noexcept;

    /** Zeroes the states that are not finite or have decayed below 1e-20;
        once per block, so a bad input sample cannot stick. */
    void snapToZero() noexcept;

private:
    HighShelf shelf[2];
    float bandState1[2] {};
    float bandState2[2] {};
    float g1 = 0.0f;
    float g2 = 0.0f;
    float g3 = 0.0f;
    double sampleRate = 44100.0;
    int numChannels = 2;
    int voicingIndex = -1;
    float lowHz = 450.0f;
    float highHz = 1600.0f;
    float qBase = 0.4f;
    float qSweep = 0.5f;
    float bandGain = 0.9f;
    float driveBase = 0.0f;
    float taper = 1.0f;
    float trim = 1.0f;
    float pedal = 0.5f;
    float resonance = 1.0f;
    float grit = 0.0f;
    float taperMultiplier = 1.0f;
};
