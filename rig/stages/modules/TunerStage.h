#pragma once

#include "rig/stages/modules/PitchDetector.h"
#include "rig/stages/modules/TunerReading.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** The rig's tuner. The audio thread averages the input to mono, decimates
    it to 11025 Hz and pushes it into a lock-free ring; the analyser thread
    "ZanthoGruntoTunerAnalyzer" takes it out hop by hop, detects the pitch
    with two detectors (a short window, and a long one for low notes) and a
    YIN octave check, holds the note with hysteresis, follows the input's
    phase against the note's reference for the strobe, smooths the cents and
    publishes a TunerReading under a sequence counter that the editor copies
    without a lock.

    The analyser runs only while enabled and after the first preparation.
    pushSamples() never allocates, locks or waits. */
class TunerStage : private juce::Thread
{
public:
    /** The tuner's parameters as the processor's raw values; null ones keep
        their defaults (440 Hz, no transpose, 500 ms, "Guitar", gate off). */
    struct Parameters
    {
        const std::atomic<float>* a4Reference = nullptr;
        const std::atomic<float>* transpose = nullptr;
        const std::atomic<float>* response = nullptr;
        const std::atomic<float>* instrument = nullptr;
        const std::atomic<float>* gate = nullptr;
    };

    TunerStage();
    ~TunerStage() override;

    /** Message thread, before the first preparation. */
    void setParameters (const Parameters& newParameters);

    /** With no audio running: stops the analyser, sizes the ring and history
        for the device rate (48000 when not positive), clears the analysis
        and starts the analyser again when enabled. */
    void prepare (double sampleRate);

    /** Stops the analyser until the next preparation. */
    void release();

    /** Message thread: on clears the analysis and starts the analyser (once
        prepared); off stops it and publishes a reading with no note. */
    void setEnabled (bool shouldBeOn);
    bool isEnabled() const noexcept { return enabled.load(); }

    /** Audio thread, while enabled: feeds the mono average of the channels. */
    void pushSamples (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Editor's thread only: the latest reading, copied without a lock. After
        8 copies spoilt by the analyser writing, the last good copy. */
    TunerReading readReading();

    static constexpr double analysisRate = 11025.0;
    static constexpr int hopSize = 256;
    static constexpr int historySize = 8192;
    static constexpr int ringSize = 32768;

private:
    struct PublishedReading
    {
        std::atomic<float> frequency { 0.0f };
        std::atomic<float> cents { 0.0f };
        std::atomic<float> clarity { 0.0f };
        std::atomic<int> note { -1 };
        std::atomic<float> phase { 0.0f };
        std::atomic<float> offset { 0.0f };
        std::atomic<float> level { 0.0f };
        std::atomic<bool> confident { false };
        std::atomic<bool> inTune { false };
    };

    /** What one hop's detectors agreed on. */
    struct Detection
    {
        double frequency = 0.0;
        double clarity = 0.0;
        bool accepted = false;
    };

    void run() override;
    bool takeHop();
    void resetAnalysis();
    void configureDetectors();
    void clearNoteState();
    void clearStrobeState();
    void analyse();
    Detection detect() noexcept;
    double octaveChecked (double frequency, double yinFrequency) const noexcept;
    bool holdNote (int note, double cents) noexcept;
    void trackStrobe (double reference) noexcept;
    double meanOffset (double reference) const noexcept;
    double centsCandidate (double reference, double rawCents) const noexcept;
    void countJitter (double candidate, double reference) noexcept;
    void smoothCents (double candidate, double rateFactor) noexcept;
    void updateLock() noexcept;
    void publishHeld (float levelDb);
    void publishAccepted (double clarity, double reference, float levelDb, float gateDb);
    void publish (const TunerReading& reading) noexcept;

    double noteNumber (double frequency) const noexcept;
    double referenceFrequency (int note) const noexcept;
    float parameter (const std::atomic<float>* value, float fallback) const noexcept;
    float historyLevelDb() const noexcept;

    // Ring between the audio thread (writer) and the analyser (reader).
    std::vector<float> ring;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };

    // Audio-thread feed state.
    double deviceRate = 48000.0;
    double decimationStep = 48000.0 / analysisRate;
    double decimationPhase = 0.0;
    float accumulator = 0.0f;
    int accumulated = 0;
    std::atomic<bool> feedResetRequest { false };

    // Analyser state.
    PitchDetector detectorA;
    PitchDetector detectorB;
    std::vector<float> history;
    std::vector<float> hop;
    double heterodynePhase = 0.0;
    double inPhase = 0.0;
    double quadrature = 0.0;
    double heterodyneCoefficient = 0.0;
    double strobePhase = 0.0;
    double lastStrobePhase = 0.0;
    bool lastStrobePhaseValid = false;
    std::array<double, 12> offsets {};
    int offsetIndex = 0;
    int offsetCount = 0;
    int heldNote = -1;
    int candidateNote = -1;
    int confirmations = 0;
    int publishedNote = -1;
    double smoothedCents = 0.0;
    double centsVelocity = 0.0;
    double shownCents = 0.0;
    int jitterSign = 0;
    int jitterCount = 0;
    bool locked = false;
    double lockTimerMs = 0.0;
    double smoothedFrequency = 0.0;
    int configuredMode = -1;
    double a4 = 440.0;
    int transpose = 0;

    PublishedReading published;
    std::atomic<std::uint32_t> sequence { 0 };
    TunerReading lastGoodCopy;

    std::atomic<bool> enabled { false };
    bool runAllowed = false;
    Parameters parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerStage)
};
