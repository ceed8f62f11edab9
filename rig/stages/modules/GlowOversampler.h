#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The air and glow stage on up to two channels of the bus. "Air" is a
    smoothed high shelf above 7 kHz (0..6 dB). "Glow" (0..1) adds even
    harmonics by a square-law term at twice the rate: a Kaiser-windowed
    half-band filter upsamples, the square minus its slow mean is added, and
    the same filter decimates. A dry path delayed by exactly the oversampler's
    15 samples runs beside it, so glow only crossfades between time-aligned
    signals and the stage always has the same latency.

    The oversampler is skipped while glow and its crossfade are both off.
    prepare() sizes nothing; process() allocates nothing. */
class GlowOversampler
{
public:
    static constexpr int numTaps = 16;
    /** Delay of both paths in samples: the latency the stage adds. */
    static constexpr int latencySamples = 15;
    static constexpr int maxChannels = 2;

    GlowOversampler();

    /** Designs the half-band filter, takes the rate (48000 when not
        positive), snaps air and glow to 0 and clears every channel. */
    void prepare (double sampleRate);

    /** Air in dB, held to 0..6, ramped over 30 ms. */
    void setAir (float db) noexcept;
    /** Glow amount, held to 0..1, ramped over 30 ms. */
    void setGlow (float amount) noexcept;

    /** Processes channels 0 .. min(max(numChannels, 1), 2) - 1 in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The 16 non-zero off-centre taps; with the 0.5 centre tap they sum to 1. */
    const std::array<float, numTaps>& getHalfBandTaps() const noexcept { return taps; }

    /** Modified Bessel function of the first kind, order 0, by its power series. */
    static double besselI0 (double x) noexcept;

private:
    struct Channel
    {
        float airCoefficient = 0.0f;
        float airState = 0.0f;
        float smoothedAirGain = 1.0f;
        std::array<float, numTaps> inputHistory {};
        std::array<float, numTaps> oddHistory {};
        std::array<float, numTaps> evenHistory {};
        int historyIndex = 0;
        float harmonicTracker = 0.0f;
        float wetMix = 0.0f;
        bool wetActive = false;
        std::array<float, numTaps> dryDelay {};
        int dryIndex = 0;
    };

    void designHalfBand() noexcept;
    float processChannel (Channel& channel, float x, bool glowActive, float k) noexcept;
    float oversample (Channel& channel, float y, float k) noexcept;
    /** One shaped doubled-rate sample: x plus k times its square less the
        square's slowly tracked mean. */
    float addEvenHarmonics (Channel& channel, float x, float k) noexcept;
    void snapToZero (int numChannels) noexcept;

    std::array<float, numTaps> taps {};
    double sampleRate = 48000.0;
    int sampleCounter = 0;
    juce::SmoothedValue<float> airRamp;
    juce::SmoothedValue<float> glowRamp;
    float airGain = 1.0f;
    float airSmoothing = 0.0f;
    float trackerCoefficient = 0.0f;
    float wetMixCoefficient = 0.0f;
    std::array<Channel, maxChannels> channelStates;
};
