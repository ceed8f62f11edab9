/*
 * Designs a low shelf at bassHz and a high shelf at trebleHz from shared terms and filters each
 * sample through the low shelf, then the high shelf. setGains compares each gain exactly with the
 * last one designed, so a repeated gain costs no trigonometry. prepare must run first, because the
 * designs read the stored rate; it also leaves both shelves flat with cleared states.
 */
#include "rig/stages/modules/AmpShelfEq.h"


#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
struct ShelfTerms
{
    float a;
    float cosW;
    float twoRootAAlpha;
};

ShelfTerms shelfTerms (float hz, float db, float sampleRate)
{
    // a is the square root of the linear shelf gain: +6 dB gives a ≈ 1.41, so the shelf reaches a²
    // ≈ 2.
    const auto a = std::pow (10.0f, db / 40.0f);
    // The corner is held to 0.45 of the rate: at 6 kHz the 3200 Hz shelf is designed at 2700 Hz,
    // keeping w0 below pi.
    const auto w0 = juce::MathConstants<float>::twoPi * std::min (hz, 0.45f * sampleRate) / sampleRate;
    // Dividing by 1.414 gives a shelf slope of 1.
    const auto alpha = std::sin (w0) / 1.414f;
    return { a, std::cos (w0), 2.0f * std::sqrt (a) * alpha };
}
} // namespace

AmpShelfEq::AmpShelfEq() = default;

void AmpShelfEq::prepare (double rate)
{
    sampleRate = rate > 0.0 ? (float) rate : 48000.0f;
    designLowShelf (0.0f);
    designHighShelf (0.0f);
    lowShelf.reset();
    highShelf.reset();
}

void AmpShelfEq::setGains (float bassDb, float trebleDb) noexcept
{
    if (bassDb != lastBassDb)
        designLowShelf (bassDb);
    if (trebleDb != lastTrebleDb)
        designHighShelf (trebleDb);
}

void AmpShelfEq::process (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = highShelf.processSample (lowShelf.processSample (samples[i]));
    // Runs once per block, after all the samples.
    snapToZero();
}

void AmpShelfEq::snapToZero() noexcept
{
    lowShelf.snapToZero();
    highShelf.snapToZero();
}

void AmpShelfEq::designLowShelf (float db) noexcept
{
    // Recorded before designing, so setGains skips this same gain next time.
    lastBassDb = db;
    const auto [a, c, s] = shelfTerms (bassHz, db, sampleRate);
    const auto a0 = (a + 1.0f) + (a - 1.0f) * c + s;
    lowShelf.b0 = a * ((a + 1.0f) - (a - 1.0f) * c + s) / a0;
    lowShelf.b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * c) / a0;
    lowShelf.b2 = a * ((a + 1.0f) - (a - 1.0f) * c - s) / a0;
    lowShelf.a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * c) / a0;
    lowShelf.a2 = ((a + 1.0f) + (a - 1.0f) * c - s) / a0;
}

void AmpShelfEq::designHighShelf (float db) noexcept
{
    lastTrebleDb = db;
    const auto [a, c, s] = shelfTerms (trebleHz, db, sampleRate);
    const auto a0 = (a + 1.0f) - (a - 1.0f) * c + s;
    highShelf.b0 = a * ((a + 1.0f) + (a - 1.0f) * c + s) / a0;
    highShelf.b1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * c) / a0;
    highShelf.b2 = a * ((a + 1.0f) + (a - 1.0f) * c - s) / a0;
    highShelf.a1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * c) / a0;
    highShelf.a2 = ((a + 1.0f) - (a - 1.0f) * c - s) / a0;
}
