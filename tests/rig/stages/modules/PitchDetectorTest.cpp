/*
 * Checks PitchDetector on synthetic tones sampled at 11025 Hz: how the window is sized, that sines
 * are found by both the main and the YIN estimate, that silence and tones above the searched range
 * are rejected, and that YIN finds the fundamental under a loud octave. Each case calls configure
 * before detect and passes a buffer exactly getWindowSize() samples long; the two numbers after
 * the buffer bound the searched frequencies in hertz.
 */
#include "rig/stages/modules/PitchDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 11025.0;

// Sums a half-amplitude sine at hz with a sine at 2·hz scaled by secondHarmonic, so with
// secondHarmonic 1.0 the octave is twice as loud as the fundamental.
std::vector<float> tone (double hz, int samples, double secondHarmonic = 0.0)
{
    std::vector<float> x ((size_t) samples);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        x[i] = (float) (0.5 * std::sin (2.0 * M_PI * hz * t) + secondHarmonic * std::sin (4.0 * M_PI * hz * t));
    }
    return x;
}
} // namespace

TEST (PitchDetectorTest, RoundsItsWindowUpToAPowerOfTwo)
{
    PitchDetector detector;
    // The requested size is rounded up to a power of two: 2048 stays 2048, 3072 becomes 4096 and
    // 100 becomes 128.
    for (auto [size, window] : { std::pair { 2048, 2048 }, { 3072, 4096 }, { 100, 128 } })
    {
        detector.configure (size, rate);
        EXPECT_EQ (detector.getWindowSize(), window);
    }
}

TEST (PitchDetectorTest, FindsSinesAndAgreesWithItsYinEstimate)
{
    struct Case
    {
        int size;
        double hz;
    };
    // The lowest tones get a 3072 request, which becomes a 4096 window; a 30 Hz period is 367.5
    // samples at 11025 Hz, so that window holds about eleven periods.
    const Case cases[] = { { 3072, 30.0 }, { 3072, 55.0 }, { 2048, 82.41 }, { 2048, 196.0 }, { 2048, 440.0 }, { 2048, 1318.5 } };

    PitchDetector detector;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        detector.configure (c.size, rate);
        const auto x = tone (c.hz, detector.getWindowSize());
        const auto result = detector.detect (x.data(), 27.0, 1400.0, 0.85);

        ASSERT_TRUE (result.found);
        // A 0.3 % tolerance is about 5 cents, since 2^(5/1200) ≈ 1.0029; for 440 Hz that allows
        // ±1.32 Hz.
        EXPECT_NEAR (result.frequency, c.hz, c.hz * 3.0e-3) << "within 5 cents; the strobe gives the cents";
        EXPECT_GT (result.clarity, 0.9);
        EXPECT_NEAR (result.yinFrequency, c.hz, c.hz * 0.01);
    }
}

TEST (PitchDetectorTest, FindsNothingInSilenceOrOutsideTheRange)
{
    PitchDetector detector;
    detector.configure (2048, rate);
    const std::vector<float> silence (2048, 0.0f);
    EXPECT_FALSE (detector.detect (silence.data(), 50.0, 1400.0, 0.85).found);

    const auto high = tone (2500.0, 2048);
    const auto result = detector.detect (high.data(), 50.0, 1400.0, 0.85);
    // 2500 Hz lies above the 1400 Hz upper bound, so the test passes if nothing is found or if the
    // answer is more than 100 Hz away from 2500.
    EXPECT_TRUE (! result.found || std::abs (result.frequency - 2500.0) > 100.0) << "periods shorter than the range are not searched";
}

TEST (PitchDetectorTest, YinEstimateFindsTheFundamentalUnderAStrongOctave)
{
    PitchDetector detector;
    detector.configure (2048, rate);
    // The 110 Hz fundamental has amplitude 0.5 under a 220 Hz partial of amplitude 1.0, which
    // tempts an estimator toward the octave.
    const auto x = tone (110.0, 2048, 1.0);
    const auto result = detector.detect (x.data(), 50.0, 1400.0, 0.85);

    ASSERT_TRUE (result.found);
    EXPECT_NEAR (result.yinFrequency, 110.0, 1.0);
}
