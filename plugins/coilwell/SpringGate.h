#pragma once

/** The spring reverb plug-in's noise gate: gates up to two channels in place,
    keyed by their peak with its 120 Hz low-pass taken away. The gate opens
    above the threshold in 0.5 ms, stays open while the level is within 6 dB
    below it and for 12 ms after, then fades linearly in 13 to 40 ms (faster
    the further the level has fallen) down to -90 dB.

    prepare() sizes nothing; process() allocates nothing. */
class SpringGate
{
public:
    /** A threshold at or below this switches the gate off for the block. */
    static constexpr float offThresholdDb = -79.5f;

    enum State
    {
        closed = 0,
        attack = 1,
        open = 2,
        release = 3
    };

    /** Coefficients for the rate (48000 when not positive); closes the gate at its floor. */
    void prepare (double sampleRate) noexcept;

    /** Gates numSamples of the first numChannels channels (at least one) in place. */
    void process (float* const* channels, int numChannels, int numSamples, float thresholdDb) noexcept;

    float getGain() const noexcept { return gain; }
    int getState() const noexcept { return state; }

private:
    void switchOff() noexcept;
    float levelDb (float peak) noexcept;
    void step (float levelDb, float thresholdDb) noexcept;

    float envelope = 0.0f;
    float gain = 1.0f;
    int state = closed;
    int holdCounter = 0;
    float releaseStep = 0.0f;
    float keyLowPass = 0.0f;

    float envelopeRelease = 0.0f;
    float attackStep = 0.0f;
    float baseStep = 0.0f;
    float keyCoefficient = 0.0f;
    int holdSamples = 0;
    float floor = 0.0f;
};
