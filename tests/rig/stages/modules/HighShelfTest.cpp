/*
 * Checks a per-sample high shelf against its design: unity at DC, half its dB gain at the set
 * frequency, full gain at Nyquist, and pass-through before setCoefficients is called.
 */
#include "rig/stages/modules/HighShelf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// Measures the gain at hz as the magnitude of the DTFT of an 8192-sample impulse response; reset
// first keeps earlier calls from leaking state into this one.
double magnitudeAt (HighShelf& shelf, double hz)
{
    shelf.reset();
    const auto step = std::polar (1.0, -2.0 * M_PI * hz / rate);
    std::complex<double> rotation (1.0), sum (0.0);
    for (int n = 0; n < 8192; ++n)
    {
        sum += (double) shelf.processSample (n == 0 ? 1.0f : 0.0f) * rotation;
        rotation *= step;
    }
    return std::abs (sum);
}
} // namespace

TEST (HighShelf, PassesTheLowsAndLiftsTheTopByItsGain)
{
    struct Case
    {
        double frequencyHz;
        double gainDb;
    };
    const Case cases[] = { { 3500.0, -2.5 }, { 1800.0, 2.0 }, { 4000.0, 6.0 }, { 3000.0, 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frequencyHz << " Hz, " << c.gainDb << " dB");
        HighShelf shelf;
        shelf.setCoefficients (rate, c.frequencyHz, c.gainDb);
        EXPECT_NEAR (magnitudeAt (shelf, 0.0), 1.0, 1.0e-4);
        // 10^(dB/40) is half the gain in dB: for 6 dB, about 1.413 here against 1.995 at Nyquist.
        EXPECT_NEAR (magnitudeAt (shelf, c.frequencyHz), std::pow (10.0, c.gainDb / 40.0), 1.0e-4) << "half way";
        EXPECT_NEAR (magnitudeAt (shelf, 0.5 * rate), std::pow (10.0, c.gainDb / 20.0), 1.0e-4);
    }
}

TEST (HighShelf, IsUnityUntilDesigned)
{
    HighShelf shelf;
    for (const float x : { 0.25f, -1.0f, 3.0f, 0.0f })
        EXPECT_EQ (shelf.processSample (x), x);
}
