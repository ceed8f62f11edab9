#pragma once

#include <atomic>

/** The rig's noise gate: gates up to two channels in place (or more, keyed by
    the first two), keyed by a high-passed copy of its own input. A blend of
    the key's smoothed RMS and peak drives a closed / attack / open (hold) /
    release state machine. Hard mode opens fully and closes to the floor;
    soft mode follows a downward expander curve with a 6 dB knee. The release
    of soft mode slows from 60 ms after a short note to 200 ms after 0.8 s or
    more of open time.

    prepare() sizes nothing; process() allocates nothing. */
class KeyedGate
{
public:
    /** A threshold at or below this switches the gate off for the block. */
    static constexpr float offThresholdDb = -79.5f;

    KeyedGate();

    /** Computes every coefficient for the rate (48000 when not positive) and the
        current key frequency, and closes the gate at its floor. */
    void prepare (double sampleRate);

    /** Key high-pass frequency in Hz; the coefficient follows once the gate
        knows its rate. Cheap: call it once per block before process(). */
    void setKeyFrequency (float hz) noexcept;
    float getKeyFrequency() const noexcept { return keyFrequency; }

    /** Gates numSamples of every channel in place. numChannels below 1 counts
        as one; the key reads the first two channels at most. */
    void process (float* const* channels, int numChannels, int numSamples, float thresholdDb, bool hard) noexcept;

    /** How far the gate is closed after the last block: 0 open .. 1 at 90 dB
        down; safe to read from any thread. */
    float getReduction() const noexcept { return reduction.load (std::memory_order_relaxed); }

    /** The gain the last sample was multiplied by. */
    float getGain() const noexcept { return gain; }

private:
    enum State { closed = 0, attack = 1, open = 2, release = 3 };

    struct Targets
    {
        float open;
        float release;
    };

    void switchOff() noexcept;
    /** Closes the gate with this gain, its detectors and key filter at rest
        and no reduction shown. */
    void closeAt (float newGain) noexcept;
    float keyLevel (float* const* channels, int keyedChannels, int index) noexcept;
    float levelDb() const noexcept;
    Targets targetsFor (float levelDb, float thresholdDb, bool hard) const noexcept;
    void step (float levelDb, float thresholdDb, Targets targets, bool hard) noexcept;
    void countOpenTime() noexcept;
    void snapToZero() noexcept;

    float gain = 1.0f;
    int state = closed;
    int holdCounter = 0;
    int openCounter = 0;
    float releaseCoefficient = 0.0f;
    float meanSquare = 0.0f;
    float peak = 0.0f;
    float keyLowPass[2] {};
    std::atomic<float> reduction { 0.0f };
    float detectorCoefficient = 0.0f;
    float peakFallCoefficient = 0.0f;
    float attackStep = 0.0f;
    float keyCoefficient = 0.0f;
    float softReleaseFast = 0.0f;
    float softReleaseSlow = 0.0f;
    float hardRelease = 0.0f;
    float openApproach = 0.0f;
    int holdSamples = 0;
    int openTimeLimit = 1;
    float floor = 0.0f;
    float keyFrequency = 120.0f;
    float sampleRate = 0.0f;
};
