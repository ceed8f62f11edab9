/*
 * Tests ShushReducer, which processes channel buffers in place after prepare(rate, hush), with
 * setHush allowed before any block. The tests check that hush 0 leaves the signal bit-identical,
 * that a -80 dBFS tone is cut by amounts that differ for low, middle and high frequencies, and
 * that loud tones pass at full hush. They also check that a note ending into noise and a hush
 * switched off and on produce no larger steps than the input, that output recovers from a NaN, and
 * that process never allocates.
 */
#include "rig/stages/modules/ShushReducer.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

std::vector<float> sine (float amplitude, double hz, int samples, int startSample = 0)
{
    std::vector<float> x ((size_t) samples);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * (float) std::sin (2.0 * M_PI * hz * (double) (startSample + (int) i) / rate);
    return x;
}

std::vector<float> noise (float amplitude, int samples, unsigned seed = 7)
{
    // A fixed seed keeps the noise repeatable from run to run; the allocation test uses seeds 1
    // and 2 to give two different channels.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> x ((size_t) samples);
    for (auto& sample : x)
        sample = uniform (generator);
    return x;
}

/** Runs a mono signal through in blocks; `hushAt` gives the hush for each block start. */
template <typename HushAt>
std::vector<float> run (ShushReducer& reducer, std::vector<float> x, HushAt hushAt)
{
    // Processes in place in 256-sample blocks, with a shorter last block; because hushAt is asked
    // once per block start, hush can change only at block boundaries.
    for (int start = 0; start < (int) x.size(); start += block)
    {
        reducer.setHush (hushAt (start));
        float* channel = x.data() + start;
        reducer.process (&channel, 1, std::min (block, (int) x.size() - start));
    }
    return x;
}

std::vector<float> run (ShushReducer& reducer, std::vector<float> x, float hush)
{
    return run (reducer, std::move (x), [hush] (int) { return hush; });
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    // Measures over the half-open range [from, to), so to must exceed from.
    return std::sqrt (sum / (double) (to - from));
}

double gainDb (const std::vector<float>& in, const std::vector<float>& out, size_t from)
{
    // Compares the two signals from `from` to the end, so an attack period can be skipped; 24000
    // skips the first half second at 48 kHz.
    return 20.0 * std::log10 (rms (out, from, out.size()) / rms (in, from, in.size()));
}

float largestStep (const std::vector<float>& x)
{
    // The largest jump between neighbouring samples serves as a click detector.
    float step = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}
} // namespace

TEST (ShushReducerTest, HushZeroLeavesEverySignalUntouched)
{
    const std::vector<std::vector<float>> signals { noise (0.5f, 9600), sine (1.0e-4f, 3000.0, 9600),
                                                    std::vector<float> (9600, 0.0f) };
    for (const auto& signal : signals)
    {
        ShushReducer reducer;
        reducer.prepare (rate, 0.0f);
        // Vector equality demands bit-identical output for noise, a tiny sine and digital silence.
        EXPECT_EQ (run (reducer, signal, 0.0f), signal);
    }
}

TEST (ShushReducerTest, CutsQuietSignalsByTheBandLimits)
{
    struct Case
    {
        double hz;
        double leastCutDb;
        double mostCutDb;
    };
    // -80 dBFS lies 24 dB or more below every band's threshold at full hush:
    // the low band gives up to 18 dB, the mid band 24 dB, the high band up to
    // 60 dB plus the hiss filter resting at 1200 Hz.
    const Case cases[] = { { 80.0, 16.0, 24.0 }, { 1000.0, 18.0, 32.0 }, { 8000.0, 55.0, 200.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        ShushReducer reducer;
        reducer.prepare (rate, 100.0f);
        // A peak of 1e-4 is -80 dBFS.
        const auto in = sine (1.0e-4f, c.hz, 48000);
        // The gain is negated so the cut is a positive number of dB, measured over the second half
        // second.
        const auto cut = -gainDb (in, run (reducer, in, 100.0f), 24000);

        EXPECT_GE (cut, c.leastCutDb);
        EXPECT_LE (cut, c.mostCutDb);
    }
}

TEST (ShushReducerTest, PassesLoudSignalsAndOpensTheHissFilterForTreble)
{
    // 200 Hz lies far below the resting 1200 Hz cutoff; a loud 5 kHz tone
    // must open the hiss filter, which would otherwise take 24 dB off it.
    for (double hz : { 200.0, 5000.0 })
    {
        SCOPED_TRACE (hz);
        ShushReducer reducer;
        reducer.prepare (rate, 100.0f);
        const auto in = sine (0.25f, hz, 48000);
        // Both tones must come out within ±1 dB of their input level.
        EXPECT_NEAR (gainDb (in, run (reducer, in, 100.0f), 24000), 0.0, 1.0);
    }
}

TEST (ShushReducerTest, NoteEndingIntoNoiseFadesWithoutAClick)
{
    // A loud note that stops dead over a noise floor: the bands release
    // over tens of milliseconds, so no output step exceeds the input's.
    ShushReducer reducer;
    reducer.prepare (rate, 100.0f);
    auto in = sine (0.3f, 220.0, 24000);
    const auto floor = noise (3.0e-4f, 24000);
    in.insert (in.end(), floor.begin(), floor.end());

    const auto out = run (reducer, in, 100.0f);
    // A 5 % margin over the input's own largest step is allowed.
    EXPECT_LE (largestStep (out), largestStep (in) * 1.05f);
    // The window lies 16000 to 24000 samples after the note stops, and the floor there must drop
    // below a quarter of its RMS, about 12 dB.
    EXPECT_LT (rms (out, 40000, 48000), rms (in, 40000, 48000) * 0.25) << "the floor is reduced afterwards";
}

TEST (ShushReducerTest, TurningHushOnAndOffCrossfadesWithoutAStep)
{
    ShushReducer reducer;
    reducer.prepare (rate, 0.0f);
    const auto in = sine (0.2f, 440.0, 96000);
    auto noisy = in;
    const auto hiss = noise (1.0e-3f, 96000);
    for (size_t i = 0; i < noisy.size(); ++i)
        noisy[i] += hiss[i];

    // Hush is 100 for the first second and 0 afterwards.
    const auto out = run (reducer, noisy, [] (int start) { return start < 48000 ? 100.0f : 0.0f; });

    EXPECT_LE (largestStep (out), largestStep (noisy) * 1.05f);
    // From sample 90000, 42000 samples (0.875 s) after hush went to 0, the output must match the
    // dry input sample by sample.
    for (size_t i = 90000; i < out.size(); ++i)
        ASSERT_NEAR (out[i], noisy[i], 2.0e-4f) << "back to the dry signal long after hush went to 0, at " << i;
}

TEST (ShushReducerTest, RecoversFromANonFiniteSample)
{
    ShushReducer reducer;
    reducer.prepare (rate, 100.0f);
    auto in = sine (0.25f, 200.0, 48000);
    // One NaN at sample 1000; from sample 24000 on, the output must be finite and within 1 dB of
    // the input level.
    in[1000] = std::numeric_limits<float>::quiet_NaN();

    const auto out = run (reducer, in, 100.0f);
    for (size_t i = 24000; i < out.size(); ++i)
        ASSERT_TRUE (std::isfinite (out[i])) << i;
    EXPECT_NEAR (20.0 * std::log10 (rms (out, 24000, 48000) / rms (in, 24000, 48000)), 0.0, 1.0);
}

TEST (ShushReducerTest, ProcessAllocatesNothing)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    ShushReducer reducer;
    reducer.prepare (rate, 0.0f);
    auto left = noise (0.3f, 4096, 1);
    auto right = noise (0.3f, 4096, 2);
    float* channels[] { left.data(), right.data() };

    testsupport::AllocationCounter counter;
    // Hush goes on, halfway, and back off across four 4096-sample stereo calls, so changes of
    // setting are counted as well.
    for (float hush : { 0.0f, 100.0f, 50.0f, 0.0f })
    {
        reducer.setHush (hush);
        reducer.process (channels, 2, 4096);
    }
    EXPECT_EQ (counter.count(), 0u);
}
