#pragma once

#include <array>
#include <atomic>
#include <cstddef>

/** Twelve-band level meter for one amp's signal: a bank of state-variable
    band-pass filters from 60 Hz to 8 kHz accumulates band energy while blocks
    are pushed; updateLevels() turns it into display levels 0..1 (-66 dB to
    -6 dB) that rise quickly and fall slowly.

    The audio thread pushes and updates; the editor reads the published levels
    without a lock. prepare() sizes nothing; nothing here allocates. */
class ScopeAnalyser
{
public:
    static constexpr int numBands = 12;

    ScopeAnalyser();

    /** Places the bands for the rate (48000 when not positive) and clears
        every state, accumulator and level. */
    void prepare (double sampleRate);

    /** Runs count samples through every band and adds up their energy. */
    void pushBlock (const float* samples, int count) noexcept;

    /** Turns the energy gathered since the last update into smoothed levels
        and publishes them; does nothing when no sample arrived. */
    void updateLevels() noexcept;

    /** Published level of a band, lowest band first; safe from any thread. */
    float getLevel (int band) const noexcept { return published[(std::size_t) band].load (std::memory_order_relaxed); }

    /** Centre frequency of a band in Hz. */
    double getBandFrequency (int band) const noexcept { return bands[(std::size_t) band].frequency; }

private:
    struct Band
    {
        double frequency = 0.0;
        double coefficient = 0.0;
        double low = 0.0;
        double band = 0.0;
        double energy = 0.0;
    };

    static constexpr double damping = 0.357143; // 1 / 2.8

    double sampleRate = 48000.0;
    std::array<Band, numBands> bands;
    long long sampleCount = 0;
    std::array<float, numBands> shown {};
    std::array<std::atomic<float>, numBands> published {};
};
