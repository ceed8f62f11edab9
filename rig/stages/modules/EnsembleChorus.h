#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

/** One channel of the ensemble chorus: its delay line, the six voices' base
    delays, quadrature LFOs and gains, the four smearing allpasses and the
    tone and feedback states. A plain record the chorus drives. */
struct EnsembleChorusChannel
{
    static constexpr int numVoices = 6;
    static constexpr int numAllpasses = 4;

    /** Quadrature oscillator: sine s, cosine c, increment k = 2 sin (pi f / fs). */
    struct Lfo
    {
        float s = 0.0f;
        float c = 1.0f;
        float k = 0.0f;
    };

    struct Allpass
    {
        float state = 0.0f;
        float coefficient = 0.0f;
    };

    /** Empties the line and every state; every voice gain and target becomes 0. */
    void reset() noexcept;

    /** Zeroes filter and feedback states that are not finite or below 1e-20,
        and restarts an oscillator whose length has collapsed or blown up. */
    void flushDenormals() noexcept;

    std::vector<float> buffer;
    int writeIndex = 0;
    int length = 0;
    std::array<float, numVoices> baseDelays {};
    std::array<Lfo, numVoices> lfos {};
    std::array<float, numVoices> gains {};
    std::array<float, numVoices> targets {};
    std::array<Allpass, numAllpasses> allpasses {};
    float toneState = 0.0f;
    float feedbackState = 0.0f;
    float sampleRate = 48000.0f;
};

/** The chorus/ensemble: per channel a short delay line read by two to six
    voices at staggered base delays (5 to 30 ms), each swept by its own LFO
    at a slightly different rate, averaged, smeared by four fixed allpasses,
    tone-shaped and fed back through a soft clipper; a mid/side widener joins
    the two channels.

    prepare() allocates the lines; process() and the setters allocate nothing.
    Callers refresh the LFO rates and the filter coefficients every 32 samples
    and flush the states once per block. */
class EnsembleChorus
{
public:
    static constexpr int numChannels = 2;
    static constexpr int minVoices = 2;
    static constexpr int maxVoices = EnsembleChorusChannel::numVoices;

    /** Sizes both lines for the rate (48000 when not positive), sets the base
        delays and the 30 ms voice fade, then the LFO rates and start phases. */
    void prepare (double sampleRate);

    /** Empties both channels and starts voice i's LFO at 2 pi i / 6, the
        second channel's offset by spread x pi; every voice is silent. */
    void resetVoices() noexcept;

    /** Clamps to 2..6 voices; the others fade out at the gain step. */
    void setVoiceCount (int count) noexcept;
    int getVoiceCount() const noexcept { return voiceCount.load (std::memory_order_relaxed); }

    /** Free LFO rate in Hz. */
    void setRate (float hz) noexcept { rate = hz; }
    /** Tempo-synced LFO rate in Hz; 0 or less runs at the free rate. */
    void setSyncedRate (float hz) noexcept { syncedRate = hz; }
    /** Sweep depth, 0..1 (7 ms at 1). */
    void setDepth (float amount) noexcept { depth = amount; }
    /** Stereo spread, 0..1: the right LFOs' offset and the side gain. */
    void setSpread (float amount) noexcept { spread = amount; }
    /** Tone, 0..1: the low-pass corner and the balance of its two halves. */
    void setTone (float amount) noexcept { tone = amount; }
    /** Dry/wet crossfade, 0..1. */
    void setWetLevel (float level) noexcept { wetLevel = level; }
    /** Feedback, 0..0.9. */
    void setFeedback (float amount) noexcept { feedback = amount; }

    /** Sets every voice's LFO increment from the synced or the free rate. */
    void updateLfoRates() noexcept;
    /** Sets the allpass and tone coefficients for the current tone. */
    void updateCoefficients() noexcept;

    /** Processes one sample of each of one or two channels in place; before
        prepare() the frame passes unchanged. */
    void process (float* frame, int channels) noexcept;

    /** Flushes both channels' tiny and broken states; call once per block. */
    void flushDenormals() noexcept;

    const EnsembleChorusChannel& getChannel (int index) const noexcept { return channels[(std::size_t) index]; }
    float getGainStep() const noexcept { return gainStep; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
    float processChannel (EnsembleChorusChannel& channel, float input) noexcept;
    float readVoices (EnsembleChorusChannel& channel) noexcept;
    void widen (float& left, float& right) const noexcept;

    float sampleRate = 48000.0f;
    std::array<EnsembleChorusChannel, numChannels> channels;
    float rate = 0.5f;
    float syncedRate = -1.0f;
    float depth = 0.5f;
    float spread = 0.5f;
    float tone = 0.5f;
    float wetLevel = 0.5f;
    float feedback = 0.0f;
    std::atomic<int> voiceCount { 4 };
    float toneCoefficient = 0.5f;
    float gainStep = 0.001f;
};
