#pragma once

#include "rig/stages/modules/AllpassDelay.h"

#include <array>
#include <cstddef>
#include <vector>

/** The spring reverb's feedback-delay-network engine: four input diffusers,
    a 40-tap early-reflection line and sixteen modulated, damped lines mixed
    by a Hadamard matrix. Its freeze captures a stretch of the input and loops
    it into the network with equal-power crossfades, optionally matched to the
    level the input had. The output is the wet signal only.

    prepare() sizes every line and buffer; the setters and process() allocate
    nothing. */
class SpringFdn
{
public:
    static constexpr int numLines = 16;
    static constexpr int numTaps = 40;
    static constexpr int numDiffusers = 4;

    SpringFdn();

    /** Sizes the lines, the tap line and the freeze buffers for the rate
        (48000 when not positive) and one or two channels, then resets. */
    void prepare (double sampleRate, int channels);

    /** Clears every line, buffer, filter state, index and the freeze mix. */
    void reset() noexcept;

    /** Targets of the smoothed settings, each 0..1 (held there): decay 0.3 s
        to 12 s, damping 1.2 kHz to 14.4 kHz, stereo width, density (the
        early taps' share and the diffusion), modulation depth. The first call
        after prepare() sets the smoothed values at once. */
    void setParameters (float decay, float damp, float width, float density, float modulation, bool freeze) noexcept;

    /** Freeze loop length in ms (held between twice the crossfade plus 16
        samples and the capture capacity) and whether the loop is matched to
        the input's level. While frozen, a change captures the loop again
        unless the length moved by 5 ms or less and the flag stayed. */
    void setFreezeLength (float milliseconds, bool matchLevel) noexcept;

    /** Takes the last freeze-length samples of the captured input as the loop. */
    void captureFreezeLoop() noexcept;

    /** Replaces channel 0 (and channel 1 when present) with the wet signal. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getLineLength (int line) const noexcept { return lines[(std::size_t) line].length; }
    int getFreezeLength() const noexcept { return freezeLength; }
    bool getMatchLevel() const noexcept { return matchLevel; }
    int getCrossfadeLength() const noexcept { return crossfadeLength; }
    int getCaptureCapacity() const noexcept { return captureCapacity; }
    int getCapturedLength() const noexcept { return capturedLength; }
    float getLoopGain() const noexcept { return loopGain; }
    bool isFreezeActive() const noexcept { return freezeActive; }
    float getFreezeMix() const noexcept { return freezeMix; }

private:
    struct Smoothed
    {
        float target = 0.0f;
        float current = 0.0f;

        void step (float coefficient) noexcept { current += (target - current) * coefficient; }
        void snap() noexcept { current = target; }
    };

    struct Line
    {
        std::vector<float> buffer;
        int writeIndex = 0;
        int length = 8;
        float lowPass = 0.0f;
        float shelf = 0.0f;
        float dcInput = 0.0f;
        float dcOutput = 0.0f;
        float lfoSin = 0.0f;
        float lfoCos = 1.0f;
        float lfoK = 0.0f;
        float depthFactor = 1.0f;
        float dampingScale = 1.0f;
        float inject = 0.25f;
        float outLeft = 0.25f;
        float outRight = 0.25f;
        Smoothed feedback;
        Smoothed damping;
        Smoothed shelfGain;
    };

    struct Tap
    {
        int position = 1;
        float sign = 1.0f;
        float gain = 1.0f;
    };

    void prepareLines();
    void prepareDiffusers();
    void prepareTaps();
    void prepareFreeze();
    void snapSettings() noexcept;
    void stepSettings() noexcept;
    float freezeInput (float x) noexcept;
    float loopSample() noexcept;
    float diffuseAndTap (float x) noexcept;
    float readLine (Line& line) noexcept;
    void levelMatchLoop (int length) noexcept;
    void snapToZero() noexcept;

    std::array<Line, numLines> lines;
    double sampleRate = 48000.0;
    int numChannels = 2;
    float modulationRange = 12.0f;
    int extra = 16;
    std::array<AllpassDelay, numDiffusers> diffusers;
    std::vector<float> tapLine;
    int tapWriteIndex = 0;
    std::array<Tap, numTaps> taps;
    Smoothed modulationDepth { 0.0f, 0.0f };
    Smoothed width { 0.8f, 0.8f };
    Smoothed diffusion { 0.5f, 0.5f };
    Smoothed density { 0.6f, 0.6f };
    float smoothingCoefficient = 0.0f;
    float shelfCoefficient = 0.0f;
    float dcCoefficient = 0.0f;
    bool firstCall = true;

    bool freeze = false;
    bool freezeActive = false;
    float freezeMix = 0.0f;
    float freezeMixStep = 0.0f;
    std::vector<float> captureRing;
    int captureWriteIndex = 0;
    std::vector<float> loop;
    std::vector<float> envelope;
    int captureCapacity = 64;
    int crossfadeLength = 4;
    std::vector<float> fadeIn;
    std::vector<float> fadeOut;
    int freezeLength = 24;
    bool matchLevel = true;
    int capturedLength = 0;
    bool capturedMatchLevel = true;
    int loopLength = 0;
    int loopPosition = 0;
    float loopGain = 0.0f;
    double inputPower = 0.0;
    float inputPowerCoefficient = 0.0f;
    float envelopeCoefficient = 0.0f;
};
