/*
 * Checks WahFilter by measuring its output: each test sets up a filter, records the impulse
 * response of channel 0, and reads the peak frequency, peak height or Nyquist gain from that
 * response with a plain discrete-time Fourier sum. Expected values come either from wahVoicings
 * through expectedCentreHz or from closed forms written inline. A filter must be prepared before
 * setVoicing is called, and updateCoefficients sets the pedal before a response is taken. Further
 * tests feed hostile, non-finite and two-channel input, and count heap allocations during block
 * work.
 */
#include "rig/stages/modules/WahFilter.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// 32768 samples is about 0.68 s at 48 kHz. The response must have decayed within this span, or the
// Fourier sums below will not show the filter's true response.
constexpr int responseLength = 1 << 15;
// Small enough that the saturating integrator and the drive stay linear.
constexpr float probe = 1.0e-4f;

std::vector<float> impulseResponse (WahFilter& wah)
{
    // Resetting first makes every measurement start from silence. The input is one probe-sized
    // impulse, and dividing by the probe gives a unit-gain impulse response for channel 0 only.
    wah.reset();
    std::vector<float> response ((size_t) responseLength);
    for (size_t n = 0; n < response.size(); ++n)
        response[n] = wah.processSample (0, n == 0 ? probe : 0.0f) / probe;
    return response;
}

double magnitudeAt (const std::vector<float>& response, double hz, double sampleRate)
{
    // The phase factor e^(-j 2 pi hz / rate) is built once and multiplied in per sample, so the
    // loop needs no trigonometry. At hz = rate / 2 it is -1, which gives the same sum that
    // nyquistGain takes.
    const auto step = std::polar (1.0, -2.0 * M_PI * hz / sampleRate);
    std::complex<double> rotation (1.0), sum (0.0);
    for (const auto h : response)
    {
        sum += (double) h * rotation;
        rotation *= step;
    }
    return std::abs (sum);
}

struct Peak
{
    double hz;
    double magnitude;
};

// Coarse log grid, then a golden-section search between the neighbours of
// the best grid point.
Peak findPeak (const std::vector<float>& response, double sampleRate)
{
    const auto ratio = std::pow (2.0, 1.0 / 24.0);
    double best = 20.0, bestMagnitude = 0.0;
    // The grid steps by 1/24 octave from 20 Hz up to 0.49 times the rate. If the response has a
    // single maximum near the best grid point, the peak lies within one step on either side of it.
    for (double hz = 20.0; hz < 0.49 * sampleRate; hz *= ratio)
        if (const auto m = magnitudeAt (response, hz, sampleRate); m > bestMagnitude)
            best = hz, bestMagnitude = m;

    const auto golden = (std::sqrt (5.0) - 1.0) / 2.0;
    // The bracket spans two grid steps around the best point, about 5.8 percent of its frequency,
    // and is capped at Nyquist.
    double lo = best / ratio, hi = std::min (best * ratio, 0.5 * sampleRate);
    // Each pass keeps 0.618 of the bracket, so 40 passes shrink it by a factor of about 4e-9, far
    // below any tolerance the tests use.
    for (int i = 0; i < 40; ++i)
    {
        const auto a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
        if (magnitudeAt (response, a, sampleRate) > magnitudeAt (response, b, sampleRate))
            hi = b;
        else
            lo = a;
    }
    const auto hz = 0.5 * (lo + hi);
    return { hz, magnitudeAt (response, hz, sampleRate) };
}

double nyquistGain (const std::vector<float>& response)
{
    // With alternating signs this is the Fourier sum at exactly half the rate, which is real. The
    // result is therefore a signed gain, and a negative value would mean the output is inverted at
    // Nyquist.
    double sum = 0.0;
    for (size_t n = 0; n < response.size(); ++n)
        sum += (n % 2 == 0 ? 1.0 : -1.0) * response[n];
    return sum;
}

double expectedCentreHz (int voicing, float pedal, float taperMultiplier)
{
    const auto& row = wahVoicings[voicing];
    // The inner power maps the pedal onto 0..1 before the log-spaced interpolation. Pedal 0 gives
    // lowHz and pedal 1 gives highHz for any positive exponent. For pedals in between, a larger
    // multiplier lowers the centre: at pedal 0.5 with exponent 2, the fraction is 0.25.
    return row.lowHz * std::pow (row.highHz / row.lowHz, std::pow (pedal, row.taper * taperMultiplier));
}

WahFilter preparedWah (int voicing, double sampleRate = rate)
{
    WahFilter wah;
    // prepare comes before setVoicing because, as a later test shows, prepare resets the voicing
    // index.
    wah.prepare (sampleRate, 2);
    wah.setVoicing (voicing);
    return wah;
}
} // namespace

TEST (WahFilter, PeaksAtTheSweptCentreForEachVoicing)
{
    struct Case
    {
        int voicing;
        float pedal;
        float taperMultiplier;
        double toleranceRatio;
    };
    // Manual's shelf is flat, so its peak sits exactly on the centre; the
    // other voicings' shelves tilt it slightly.
    const Case cases[] = {
        { 3, 0.0f, 1.0f, 0.002 }, { 3, 0.5f, 1.0f, 0.002 }, { 3, 1.0f, 1.0f, 0.002 }, { 3, 0.5f, 2.0f, 0.002 },
        { 3, 0.5f, 0.25f, 0.002 }, { 0, 0.2f, 1.0f, 0.03 }, { 0, 0.8f, 1.0f, 0.03 },  { 1, 0.5f, 1.0f, 0.03 },
        { 1, 1.0f, 1.0f, 0.03 },  { 2, 0.25f, 1.0f, 0.03 }, { 2, 0.9f, 1.0f, 0.03 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << wahVoicings[c.voicing].name << " pedal " << c.pedal << " taper x"
                                         << c.taperMultiplier);
        auto wah = preparedWah (c.voicing);
        wah.setTaperMultiplier (c.taperMultiplier);
        wah.updateCoefficients (c.pedal);
        const auto expected = expectedCentreHz (c.voicing, c.pedal, c.taperMultiplier);
        // The peak is compared as a ratio so that one relative tolerance serves from heel to toe:
        // 0.2 percent for the flat-shelf manual voicing and 3 percent for the others.
        EXPECT_NEAR (findPeak (impulseResponse (wah), rate).hz / expected, 1.0, c.toleranceRatio);
    }
}

TEST (WahFilter, ResonanceScalesThePeakAndTheSweepNarrowsIt)
{
    struct Case
    {
        float resonance;
        float pedal;
    };
    // Resonance 9 lies above the cap of 4 in the damping formula, so it must measure the same as
    // 4. Pedals 0 and 1 cover both ends of the narrowing.
    const Case cases[] = { { 0.25f, 0.5f }, { 1.0f, 0.5f }, { 4.0f, 0.5f }, { 1.0f, 0.0f }, { 1.0f, 1.0f }, { 9.0f, 0.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "resonance " << c.resonance << " pedal " << c.pedal);
        auto wah = preparedWah (WahFilter::manualVoicing);
        wah.setResonance (c.resonance);
        wah.updateCoefficients (c.pedal);
        // At the centre the band-pass is 1 / damping, in phase with the dry signal.
        const auto damping = std::min (c.resonance, 4.0f) * 0.4 * (1.0 - c.pedal * 0.55);
        EXPECT_NEAR (findPeak (impulseResponse (wah), rate).magnitude, 1.0 + 0.8 / damping, 0.002 * (1.0 + 0.8 / damping));
    }
}

TEST (WahFilter, VoicingShelfDriveAndTrimSetTheTopEnd)
{
    struct Case
    {
        int voicing;
        float grit;
        double expectedGain;
    };
    // At Nyquist the band-pass is silent: what is left is the shelf's full
    // gain times the small-signal slope of the drive, 1 + 0.6 a.
    const Case cases[] = {
        { 0, 0.0f, std::pow (10.0, -2.5 / 20.0) },
        { 1, 0.0f, std::pow (10.0, 2.0 / 20.0) },
        { 2, 0.0f, std::pow (10.0, -3.0 / 20.0) * 1.27 },
        { 3, 0.0f, 1.0 },
        { 3, 0.5f, 1.3 },
        { 2, 1.0f, std::pow (10.0, -3.0 / 20.0) * 1.6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << wahVoicings[c.voicing].name << " grit " << c.grit);
        auto wah = preparedWah (c.voicing);
        wah.setGrit (c.grit);
        wah.updateCoefficients (0.5f);
        // Worked rows: grit 0.5 on the flat-shelf voicing gives 1 + 0.6 times 0.5 = 1.3, and grit
        // 1 puts a factor of 1.6 on voicing 2's -3 dB shelf.
        EXPECT_NEAR (nyquistGain (impulseResponse (wah)), c.expectedGain, 1.0e-3);
    }
}

TEST (WahFilter, VoicingChangesRecomputeAtTheStoredPedalAndRepeatsChangeNothing)
{
    auto wah = preparedWah (0);
    // The pedal is set while voicing 0 is loaded. The next setVoicing must recompute the
    // coefficients at this stored 0.8 without another updateCoefficients call.
    wah.updateCoefficients (0.8f);
    wah.setVoicing (1);
    EXPECT_EQ (wah.getVoicingIndex(), 1);
    EXPECT_NEAR (findPeak (impulseResponse (wah), rate).hz / expectedCentreHz (1, 0.8f, 1.0f), 1.0, 0.03);

    wah.setVoicing (WahFilter::manualVoicing);
    // This range is set after loading the manual row. The repeated setVoicing calls that follow,
    // including 7, which is clamped to the last row, must leave it in place.
    wah.setSweepRange (1000.0f, 1200.0f);
    wah.setVoicing (WahFilter::manualVoicing);
    wah.setVoicing (7);
    EXPECT_EQ (wah.getVoicingIndex(), WahFilter::manualVoicing) << "held to the last row";
    wah.updateCoefficients (1.0f);
    // With the pedal at the toe, the centre equals the manual high limit of 1200 Hz.
    EXPECT_NEAR (findPeak (impulseResponse (wah), rate).hz, 1200.0, 2.0) << "the manual range stands";

    // Switching to another row and back reloads the manual row's own range, whose toe here sits at
    // 2000 Hz.
    wah.setVoicing (0);
    wah.setVoicing (WahFilter::manualVoicing);
    EXPECT_NEAR (findPeak (impulseResponse (wah), rate).hz, 2000.0, 4.0) << "a new load takes the row again";
}

TEST (WahFilter, SweepRangeAndCentreStayWithinTheirLimits)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        float lowHz;
        float highHz;
        float pedal;
        double expectedHz;
    };
    // The expectations encode the limits. A high limit below the low one is raised to 1.01 times
    // it (2000 becomes 2020). The high limit is capped at 5 kHz and the low limit at 2 kHz, and
    // the centre at 0.45 of the rate (1800 Hz at 4 kHz). 774.597 is the geometric mean of 300 and
    // 2000.
    const Case cases[] = {
        { "high below low, heel", rate, 2000.0f, 1000.0f, 0.0f, 2000.0 },
        { "high below low, toe", rate, 2000.0f, 1000.0f, 1.0f, 2020.0 },
        { "high above 5 kHz", rate, 300.0f, 9000.0f, 1.0f, 5000.0 },
        { "low above 2 kHz", rate, 3000.0f, 4000.0f, 0.0f, 2000.0 },
        { "centre above 0.45 fs", 4000.0, 300.0f, 2000.0f, 1.0f, 1800.0 },
        { "no rate counts as 48 kHz", 0.0, 300.0f, 2000.0f, 0.5f, 774.597 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WahFilter wah;
        // Preparing, loading a voicing and preparing again shows that prepare resets the voicing
        // index to -1, so every prepare must be followed by setVoicing.
        wah.prepare (rate, 2);
        wah.setVoicing (WahFilter::manualVoicing);
        wah.prepare (c.sampleRate, 2);
        EXPECT_EQ (wah.getVoicingIndex(), -1);
        wah.setVoicing (WahFilter::manualVoicing);
        wah.setSweepRange (c.lowHz, c.highHz);
        wah.updateCoefficients (c.pedal);
        // The filter treats a rate of 0 as 48 kHz, so the response is measured at that rate.
        const auto measuredRate = c.sampleRate > 0.0 ? c.sampleRate : 48000.0;
        EXPECT_NEAR (findPeak (impulseResponse (wah), measuredRate).hz / c.expectedHz, 1.0, 0.002);
    }
}

TEST (WahFilter, ChannelsShareCoefficientsButNotState)
{
    auto wah = preparedWah (2);
    wah.updateCoefficients (0.6f);
    for (int n = 0; n < 2000; ++n)
    {
        const auto x = n == 0 ? 0.5f : 0.0f;
        const auto left = wah.processSample (0, x);
        // Channel 1 runs twice per step on silence and must stay exactly zero, which shows the
        // impulse on channel 0 never reaches its state.
        ASSERT_EQ (wah.processSample (1, 0.0f), 0.0f) << "sample " << n;
        ASSERT_EQ (wah.processSample (1, 0.0f), 0.0f);
        if (n == 0)
            EXPECT_NE (left, 0.0f);
    }

    // reset clears both channels. After it, equal inputs must give bit-identical outputs, which
    // shows the channels use the same coefficients.
    wah.reset();
    for (int n = 0; n < 2000; ++n)
    {
        const auto x = 0.7f * std::sin (0.03f * (float) n);
        ASSERT_EQ (wah.processSample (0, x), wah.processSample (1, x)) << "sample " << n;
    }
}

TEST (WahFilter, HostileInputStaysBoundedAndDiesAway)
{
    struct Case
    {
        const char* name;
        float (*signal) (int n);
    };
    // The square has 24 samples per half cycle, a 48-sample period, which is 1 kHz at 48 kHz. The
    // noise is a deterministic sine of a large, fast-changing phase, so every run repeats exactly.
    const Case cases[] = {
        { "full-scale square at the centre", [] (int n) { return (n / 24) % 2 == 0 ? 1.0f : -1.0f; } },
        { "huge Nyquist tone", [] (int n) { return n % 2 == 0 ? 1.0e4f : -1.0e4f; } },
        { "huge impulses", [] (int n) { return n % 4800 == 0 ? 1.0e6f : 0.0f; } },
        { "DC step", [] (int) { return 10.0f; } },
        { "loud noise", [] (int n) { return 100.0f * (float) std::sin (1.0e4 * std::sin ((double) n)); } },
    };
    for (const auto& c : cases)
        for (const float grit : { 0.0f, 1.0f })
            for (const int voicing : { 1, 2, 3 })
            {
                SCOPED_TRACE (testing::Message() << c.name << ", grit " << grit << ", " << wahVoicings[voicing].name);
                auto wah = preparedWah (voicing);
                wah.setGrit (grit);
                // Resonance 0.25 gives the smallest damping of the values tested above, and so the
                // tallest band-pass peak for the bounds to hold against.
                wah.setResonance (0.25f);
                float inputPeak = 0.0f, outputPeak = 0.0f;
                for (int n = 0; n < 48000; ++n)
                {
                    // The pedal sweeps slowly while the coefficients update every 32 samples, so
                    // the bounds must also hold while the coefficients change.
                    if (n % 32 == 0)
                        wah.updateCoefficients (0.5f + 0.5f * std::sin (0.002f * (float) n));
                    const auto x = c.signal (n);
                    const auto y = wah.processSample (0, x);
                    ASSERT_TRUE (std::isfinite (y)) << "sample " << n;
                    inputPeak = std::max (inputPeak, std::abs (x));
                    outputPeak = std::max (outputPeak, std::abs (y));
                    // snapToZero runs between 512-sample blocks during the loud part only.
                    if (n % 512 == 511)
                        wah.snapToZero();
                }
                // The saturating integrator caps the band-pass, so loud input
                // gives little more than the dry signal through the shelf;
                // full drive caps everything.
                EXPECT_LE (outputPeak, grit == 0.0f ? 1.6f * inputPeak + 10.0f : 1.0f);

                float tail = 0.0f;
                // A further second of silence, without snapToZero, must decay below 1e-6 on its
                // own.
                for (int n = 0; n < 48000; ++n)
                    tail = std::abs (wah.processSample (0, 0.0f));
                EXPECT_LT (tail, 1.0e-6f);
            }
}

TEST (WahFilter, NonFiniteInputIsForgottenAfterTheNextFlush)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        auto wah = preparedWah (2);
        wah.updateCoefficients (0.5f);
        wah.processSample (0, 0.3f);
        wah.processSample (0, bad);
        // The flush follows the bad sample directly. The following second of silence must stay
        // finite and decay, and fresh input must again give a finite output.
        wah.snapToZero();
        float y = 0.0f;
        for (int n = 0; n < 48000; ++n)
        {
            y = wah.processSample (0, 0.0f);
            ASSERT_TRUE (std::isfinite (y)) << "sample " << n;
        }
        EXPECT_LT (std::abs (y), 1.0e-6f);
        EXPECT_TRUE (std::isfinite (wah.processSample (0, 0.5f)));
    }
}

TEST (WahFilter, BlockWorkDoesNotAllocate)
{
    // The test skips in sanitizer builds, where malloc is not counted.
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    WahFilter wah;
    wah.prepare (rate, 2);
    float sum = 0.0f;
    // The counter starts after prepare, so only the setters, coefficient updates, processing and
    // snapToZero are counted.
    testsupport::AllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        // The loop cycles through every voicing row while changing every other parameter on each
        // block.
        wah.setVoicing (block % numWahVoicings);
        wah.setSweepRange (200.0f + 10.0f * (float) block, 3000.0f);
        wah.setResonance (0.5f + 0.1f * (float) block);
        wah.setGrit (0.1f * (float) block);
        wah.setTaperMultiplier (1.0f + 0.2f * (float) block);
        for (int n = 0; n < 256; ++n)
        {
            if (n % 32 == 0)
                wah.updateCoefficients ((float) n / 256.0f);
            sum += wah.processSample (0, 0.1f) + wah.processSample (1, -0.1f);
        }
        wah.snapToZero();
    }
    EXPECT_EQ (counter.count(), 0u);
    // The summed output is consumed here and must be finite.
    EXPECT_TRUE (std::isfinite (sum));
}
