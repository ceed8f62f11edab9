#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The front-end compressor: input gain, a feedback gain computer with five
    ratio settings listening to the stage's own shaped output, a tanh drive
    after the gain reduction, a release that slows down the harder the stage
    compresses, an output gain and a dry/wet mix. The dry part is the sample as
    it arrived, before the input gain.

    Call the setters once per block before process; prepare sizes nothing and
    process allocates nothing. */
class FrontEndCompressor
{
public:
    static constexpr int numRatios = 5;
    static constexpr int allModeIndex = 4;

    FrontEndCompressor();

    /** Sets the coefficients for the rate (48000 when not positive), snaps the
        ramps to the stored settings and clears the detector. */
    void prepare (double sampleRate);

    /** Input gain in dB (-12..36): ramps the signal gain, moves the drive at once. */
    void setInputGainDb (float db);
    /** Output gain in dB (-24..24), ramped. */
    void setOutputGainDb (float db);
    /** Attack knob 0..1: a time constant from 20 us to 800 us. */
    void setAttack (float attack);
    /** Release knob 0..1: 50 ms to 1.1 s, the slow one four times as long (at most 4 s). */
    void setRelease (float release);
    /** Ratio choice 0..4: "4:1", "8:1", "12:1", "20:1", "All". */
    void setRatioIndex (int index);
    /** Dry/wet 0..1, ramped. */
    void setMix (float mix);

    /** Saturation amount for an input gain factor (the factor is held to 0.25..8). */
    void setDrive (float inputGain);

    /** Processes numSamples in place; right may be null for one channel. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Clears a detector or release blend that is no longer finite. */
    void snapToZero() noexcept;

    /** Largest gain reduction of the last block in dB; safe to read from any thread. */
    float getGainReductionDb() const noexcept { return gainReductionMeter.load (std::memory_order_relaxed); }

    /** The gain computer: reduction in dB for a detector level and a ratio choice. */
    static float gainReductionDb (float envelope, int ratioIndex) noexcept;

private:
    void updateAttackCoefficient();
    void updateReleaseCoefficients();
    float processSample (float& left, float& right) noexcept;

    float sampleRate = 48000.0f;
    float envelope = 0.0f;
    float releaseBlend = 0.0f;
    float attackCoefficient = 0.0f;
    float fastReleaseCoefficient = 0.0f;
    float slowReleaseCoefficient = 0.0f;
    float blendRiseCoefficient = 0.0f;
    float blendFallCoefficient = 0.0f;
    float drive = 1.0f;
    float asymmetry = 0.0f;
    float normaliser = 1.0f;
    float inputDb = 0.0f;
    float inputGain = 1.0f;
    float outputDb = 0.0f;
    float outputGain = 1.0f;
    float attack = 0.2f;
    float release = 0.4f;
    int ratioIndex = 0;
    float mix = 1.0f;
    juce::SmoothedValue<float> inputGainRamp { 1.0f };
    juce::SmoothedValue<float> outputGainRamp { 1.0f };
    juce::SmoothedValue<float> mixRamp { 1.0f };
    std::atomic<float> gainReductionMeter { 0.0f };
};
