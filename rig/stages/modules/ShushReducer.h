#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The "Shush" noise reducer for up to two channels. A three-band downward
    expander (below 250 Hz, 250 Hz..2.5 kHz, above 2.5 kHz, each with its own
    level detector, threshold, slope, hold and release) feeds a two-pole hiss
    low-pass whose cutoff falls toward 1200 Hz as hush rises and opens again,
    step by step, while the signal has real content above 2, 5 and 10 kHz.
    The processed signal is crossfaded with the dry one by an amount that
    follows the hush setting, so switching it on or off never clicks.

    prepare() sets the coefficients; process() allocates nothing. */
class ShushReducer
{
public:
    ShushReducer();

    /** Coefficients for the rate (48000 when not positive), a 30 ms hush ramp
        snapped to the given hush (0..100 %), and every state cleared. */
    void prepare (double sampleRate, float hushPercent);

    /** Clears every channel state; the dry/processed amount restarts at 0. */
    void reset() noexcept;

    /** Hush in percent (0..100): the ramp's target. Call once per block. */
    void setHush (float hushPercent) noexcept;

    /** Processes the first two channels at most, in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    struct Band
    {
        float meanSquare = 0.0f;
        float peak = 0.0f;
        float gain = 1.0f;
        float openness = 0.0f;
        int holdCounter = 0;
    };

    struct Channel
    {
        float split[3] {};
        float follower[4] {};
        float slowFollower = 0.0f;
        float logCutoff = 0.0f;
        float targetLogCutoff = 0.0f;
        float closingCoefficient = 0.0f;
        float hissState[2] {};
        float hissCoefficient[3] {};
        float lowSplit = 0.0f;
        float midSplit = 0.0f;
        Band bands[3];
    };

    /** Levels and thresholds of one sub-block. */
    struct SubBlock
    {
        int length;
        float hush;
        float thresholdDb;
        float openLevelDb;
        float baseLogCutoff;
    };

    void resetBand (Channel& channel) noexcept;
    SubBlock nextSubBlock (int length) noexcept;
    void updateCutoff (Channel& channel, const SubBlock& block) const noexcept;
    float processSample (Channel& channel, float x, const SubBlock& block) noexcept;
    void trackFollowers (Channel& channel, float x) const noexcept;
    float expand (Band& band, float x, float thresholdDb, float slopeScale, float limitDb) const noexcept;
    float hissFilter (Channel& channel, float y) const noexcept;
    void snapToZero() noexcept;

    double sampleRate = 48000.0;
    float detectorSplit[3] {};
    float followerAttack = 0.0f;
    float followerRelease = 0.0f;
    float cutoffOpening = 0.0f;
    float cutoffClosingFast = 0.0f;
    float cutoffClosingSlow = 0.0f;
    float bandSplitLow = 0.0f;
    float bandSplitMid = 0.0f;
    float logMaxCutoff = 0.0f;
    float logRestCutoff = 0.0f;
    float logFirstOpenCutoff = 0.0f;
    float logSecondOpenCutoff = 0.0f;
    float amountCoefficient = 0.0f;

    float bandMeanSquareCoefficient = 0.0f;
    float bandAttackStep = 0.0f;
    float bandReleaseFast = 0.0f;
    float bandReleaseSlow = 0.0f;
    float bandOpennessCoefficient = 0.0f;
    int bandHoldSamples = 0;

    Channel channelStates[2];
    juce::SmoothedValue<float> hushRamp { 0.0f };
    float amount = 0.0f;
    float amountTarget = 0.0f;
    bool active = false;
};
