#pragma once

#include "rig/stages/modules/DualDelayLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The two-line "Plyzo" delay: both lines take the mono sum of the input and
    feed themselves back through a tanh; a layout sets the two line times,
    their pans and levels, whether the feedback crosses over (ping-pong) and
    how strongly the modulation knob moves the lines. The echoes are added to
    the untouched input, with a ramped mix and stereo width. Freeze fades the
    input out of the lines and holds the repeats at a feedback of 0.9995.

    Call the setters once per block before process(); they clamp the values
    the delay parameters give. prepare() allocates, nothing else does. */
class DualDelay
{
public:
    enum Layout
    {
        slap,
        pingPong,
        dotted,
        chorus,
        wash,
        numLayouts
    };

    static constexpr float frozenFeedback = 0.9995f;

    DualDelay();

    /** Sizes the lines for the rate (48000 when not positive), computes every
        coefficient from the stored settings and snaps the ramps to them. */
    void prepare (double sampleRate);
    /** Clears the lines and snaps the ramps as prepare() does. */
    void reset() noexcept;

    /** Layout index, held to 0 .. 4. */
    void setLayout (int index) noexcept;
    /** Free delay time in ms; the layouts use 20 .. 1500 ms of it. */
    void setTime (float ms) noexcept;
    /** While synced, the tempo-derived time replaces the free one. */
    void setSyncedTime (bool synced, float ms) noexcept;
    /** Feedback knob 0..1, scaled to at most 0.95; held back while frozen. */
    void setFeedback (float amount) noexcept;
    /** Modulation knob 0..1. */
    void setModulation (float amount) noexcept;
    /** Character 0..1: how much of the crushed signal the lines keep. */
    void setCharacter (float amount) noexcept;
    /** Wet level 0..1, ramped. */
    void setMix (float amount) noexcept;
    /** Stereo width of the echoes 0..1, ramped. */
    void setWidth (float amount) noexcept;
    /** Feedback drive knob 0..1: loop gain x 1 .. 4 into the tanh, not while frozen. */
    void setFeedbackDrive (float amount) noexcept;
    /** Quadrature sine LFO instead of the triangle. */
    void setSineWave (bool useSine) noexcept;
    /** Repeats low cut, 40 .. 200 Hz. */
    void setLowCut (float hz) noexcept;
    /** Write-side low-pass, 2 kHz .. min(16 kHz, 0.45 fs). */
    void setBandwidth (float hz) noexcept;
    /** Damping 0..1: the read-side low-pass from 16 kHz down to 2 kHz. */
    void setDamping (float amount) noexcept;
    /** Crusher resolution, 4 .. 16 bits. */
    void setBits (int bits) noexcept;
    void setFreeze (bool shouldFreeze) noexcept;

    /** Bits of the bit-depth choice "16", "12", "11", "8" (index held to 0 .. 3). */
    static int bitsOfChoice (int choiceIndex) noexcept;

    /** Line times, pans, levels, crossing and modulation bias of the layout. */
    void updateLayout() noexcept;
    /** LFO rates and depth from the modulation amount and the layout's bias. */
    void updateModulation() noexcept;

    /** Adds the echoes to the first one or two channels in place; with one
        channel the two sides fold to mono at equal power. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Clears both lines' tiny or non-finite filter states; process() calls it after each block. */
    void flushDenormals() noexcept;

private:
    struct Echoes
    {
        float left;
        float right;
    };

    Echoes processSample (float left, float right) noexcept;
    float delaySamples (float ms) const noexcept;
    void snapRamps() noexcept;

    double sampleRate = 48000.0;
    float depthScale = 480.0f;
    DualDelayLine lines[2];
    int layout = dotted;
    bool pingPongFeedback = false;
    float modulationBias = 0.15f;
    float timeMs = 350.0f;
    bool synced = false;
    float syncedTimeMs = 350.0f;
    float feedback = 0.3325f;
    float modulation = 0.2f;
    float character = 0.0f;
    float mix = 0.35f;
    float width = 1.0f;
    bool frozen = false;
    float feedbackDrive = 1.0f;
    float lowCutHz = 80.0f;
    float bandwidthHz = 15500.0f;
    float damping = 0.4f;
    int bits = 12;
    juce::SmoothedValue<float> mixRamp { 0.35f };
    juce::SmoothedValue<float> feedbackRamp { 0.3325f };
    juce::SmoothedValue<float> widthRamp { 1.0f };
    juce::SmoothedValue<float> inputGainRamp { 1.0f };
    juce::SmoothedValue<float> feedbackDriveRamp { 1.0f };
};
