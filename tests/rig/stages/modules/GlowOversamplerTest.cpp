/*
 * Tests a stage that delays audio by latencySamples on a dry path, lifts the top with an air
 * shelf, and adds a squared glow term through a half-band filter pair. Helpers prepare at 48 kHz,
 * run mono blocks in place, and let air and glow settle over two seconds of silence before
 * measuring. The tests cover the filter taps, the bit-exact dry delay, impulse symmetry and DC
 * gain, the added harmonic, the glow crossfade, the air lift, which channels are processed,
 * recovery from NaN, and whether process allocates.
 */
#include "rig/stages/modules/GlowOversampler.h"

#include "support/AllocationCounter.h"
#include "support/FrequencyResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// Every delay check offsets by this value; the dry-path test pins it at fifteen samples.
constexpr int latency = GlowOversampler::latencySamples;

void runMono (GlowOversampler& stage, std::vector<float>& block)
{
    // A one-element pointer array makes a mono call, and process writes its result back into
    // block.
    float* channels[] = { block.data() };
    stage.process (channels, 1, (int) block.size());
}

std::vector<float> sine (float amplitude, double hz, int samples)
{
    std::vector<float> x ((size_t) samples);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
    return x;
}

/** A stage with air and glow settled after two seconds of silence. */
GlowOversampler settledStage (float airDb, float glow)
{
    GlowOversampler stage;
    stage.prepare (rate);
    stage.setAir (airDb);
    stage.setGlow (glow);
    std::vector<float> silence (96000, 0.0f);
    runMono (stage, silence);
    return stage;
}

bool bitEqual (const float* a, const float* b, size_t n)
{
    // memcmp compares bit patterns, so even a sign flip on zero or a one-ulp rounding difference
    // fails.
    return std::memcmp (a, b, n * sizeof (float)) == 0;
}
} // namespace

TEST (GlowOversamplerTest, HalfBandTapsAreSymmetricAndSumToHalf)
{
    GlowOversampler stage;
    stage.prepare (rate);
    const auto& taps = stage.getHalfBandTaps();

    EXPECT_NEAR (std::accumulate (taps.begin(), taps.end(), 0.0), 0.5, 1.0e-6);
    for (size_t i = 0; i < taps.size(); ++i)
        EXPECT_FLOAT_EQ (taps[i], taps[taps.size() - 1 - i]);
    EXPECT_GT (taps[7], 0.3f) << "the taps next to the centre carry most of the weight";
    // I0 is 1 at 0 by its series; the value at 8 checks that the series has converged for a large
    // argument.
    EXPECT_NEAR (GlowOversampler::besselI0 (8.0), 427.564115722, 1.0e-6);
    EXPECT_DOUBLE_EQ (GlowOversampler::besselI0 (0.0), 1.0);
}

TEST (GlowOversamplerTest, AirAndGlowOffDelayTheInputByExactlyFifteenSamples)
{
    GlowOversampler stage;
    stage.prepare (rate);

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> input (2000);
    for (auto& x : input)
        x = noise (random);

    auto block = input;
    runMono (stage, block);
    // The first latency outputs come from the delay line, which is still zero after prepare.
    for (int i = 0; i < latency; ++i)
        ASSERT_EQ (block[(size_t) i], 0.0f);
    // Output from index latency onward must match input from index 0 bit for bit: with air and
    // glow off, the dry path adds only delay.
    EXPECT_TRUE (bitEqual (block.data() + latency, input.data(), input.size() - latency));
}

TEST (GlowOversamplerTest, GlowedImpulseIsSymmetricAboutTheLatency)
{
    auto stage = settledStage (0.0f, 1.0f);
    // The 1e-3 height keeps the glow term, 0.1 times x squared, near 1e-7, small enough for the DC
    // sum below.
    auto block = testsupport::unitImpulse (64, 1.0e-3f);
    runMono (stage, block);

    const auto peak = (size_t) latency;
    // Equal samples at latency minus k and latency plus k show a response that is symmetric about
    // its peak.
    for (size_t k = 1; k <= (size_t) latency; ++k)
        EXPECT_NEAR (block[peak - k], block[peak + k], 1.0e-8f) << k;
    // The sum of an impulse response is its DC gain, so 1e-3 in and 1e-3 summed out means unity.
    EXPECT_NEAR (std::accumulate (block.begin(), block.end(), 0.0), 1.0e-3, 1.0e-7) << "unity gain at DC";
}

TEST (GlowOversamplerTest, GlowAddsASecondHarmonicWithoutLastingOffset)
{
    // At glow 1 the added term is 0.1 (x^2 - mean x^2): for A sin(wt) a second
    // harmonic of 0.05 A^2 and, once the mean is tracked, no DC.
    constexpr float amplitude = 0.5f;
    auto stage = settledStage (0.0f, 1.0f);
    auto warmUp = sine (amplitude, 1000.0, 48000);
    // One second of the same sine lets the mean-square tracking settle, so its subtraction leaves
    // no DC.
    runMono (stage, warmUp);
    auto block = sine (amplitude, 1000.0, 4800);
    runMono (stage, block);

    // 4800 samples hold exactly 100 cycles of 1 kHz, so 1, 2 and 3 kHz fall on exact bins; 2/N
    // turns a bin magnitude into a sine amplitude.
    const auto scale = 2.0 / (double) block.size();
    EXPECT_NEAR (testsupport::magnitudeAt (block, 1000.0, rate) * scale, amplitude, 0.005);
    // 0.05 × 0.5² = 0.0125 is expected at 2 kHz.
    EXPECT_NEAR (testsupport::magnitudeAt (block, 2000.0, rate) * scale, 0.05 * amplitude * amplitude, 0.0005);
    EXPECT_LT (testsupport::magnitudeAt (block, 3000.0, rate) * scale, 1.0e-4);
    // DC has no mirrored bin, so its magnitude is divided by N rather than N/2.
    EXPECT_LT (testsupport::magnitudeAt (block, 0.0, rate) / (double) block.size(), 2.0e-4);
}

TEST (GlowOversamplerTest, ConstantInputThroughGlowSettlesBackToItself)
{
    auto stage = settledStage (0.0f, 1.0f);
    std::vector<float> block (96000, 1.0f);
    runMono (stage, block);
    // With a constant input, x squared equals its mean, so the glow term fades and the output
    // returns to 1.
    EXPECT_NEAR (block.back(), 1.0f, 1.0e-4f);
}

TEST (GlowOversamplerTest, SwitchingGlowOffCrossfadesTimeAlignedSignalsAndThenStops)
{
    // A barely active glow leaves the wet path as the dry one through the
    // half-band pair; aligned paths keep the output on the delayed input.
    auto stage = settledStage (0.0f, 0.0002f);
    const auto input = sine (0.3f, 440.0, 96000);
    auto block = input;
    runMono (stage, block);
    for (size_t i = 48000; i < block.size(); ++i)
        ASSERT_NEAR (block[i], input[i - (size_t) latency], 1.0e-3f) << i;

    // Off: the crossfade falls without leaving the delayed input, then the
    // oversampler stops and the dry path is bit-exact once more.
    stage.setGlow (0.0f);
    auto after = input;
    runMono (stage, after);
    // Indices below latency map to the previous block, so the check starts at latency.
    for (size_t i = (size_t) latency; i < 4800; ++i)
        ASSERT_NEAR (after[i], input[i - (size_t) latency], 1.0e-3f) << i;
    const size_t stopped = 48000;
    // From one second on, the crossfade has ended and the output is the delayed input bit for bit.
    EXPECT_TRUE (bitEqual (after.data() + stopped, input.data() + stopped - latency, after.size() - stopped));
}

TEST (GlowOversamplerTest, AirLiftsTheTopBySixDecibelsAndLeavesTheLows)
{
    struct Case
    {
        float airDb;
        double expectedTopDb;
    };
    // The expected lifts show air clamped to 0..6 dB: 10 gives 6, and -4 gives 0.
    const Case cases[] = { { 6.0f, 6.0 }, { 3.0f, 3.0 }, { 10.0f, 6.0 }, { -4.0f, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.airDb);
        auto stage = settledStage (c.airDb, 0.0f);
        auto response = testsupport::unitImpulse (8192);
        runMono (stage, response);

        EXPECT_NEAR (testsupport::magnitudeDbAt (response, rate / 2.0, rate), c.expectedTopDb, 0.01);
        EXPECT_NEAR (testsupport::magnitudeDbAt (response, 100.0, rate), 0.0, 0.01);
        // At 18 kHz, at least 70 % of the top lift in dB is required, for example 4.2 dB when the
        // lift is 6.
        EXPECT_GT (testsupport::magnitudeDbAt (response, 18000.0, rate), 0.7 * c.expectedTopDb - 0.01);
    }
}

TEST (GlowOversamplerTest, ProcessesOnlyTheFirstTwoChannels)
{
    struct Case
    {
        int numChannels;
        int processed;
    };
    // Zero channels are processed as one, and three as two.
    const Case cases[] = { { 1, 1 }, { 0, 1 }, { 2, 2 }, { 3, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numChannels);
        GlowOversampler stage;
        stage.prepare (rate);
        std::vector<std::vector<float>> buffers (3, std::vector<float> (64, 0.5f));
        float* channels[] = { buffers[0].data(), buffers[1].data(), buffers[2].data() };
        stage.process (channels, c.numChannels, 64);

        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ (buffers[(size_t) ch][0], ch < c.processed ? 0.0f : 0.5f) << "channel " << ch;
    }
}

TEST (GlowOversamplerTest, HostileInputStaysBoundedAndRecovers)
{
    auto stage = settledStage (6.0f, 1.0f);
    std::mt19937 random (11);
    std::uniform_int_distribution<int> sign (0, 1);

    std::vector<float> left (48000), right (48000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = sign (random) ? 1.0f : -1.0f;
        // Right is a square wave of 7 samples high and 7 low, about 3.4 kHz; left is random
        // full-scale signs.
        right[i] = (i / 7) % 2 ? 1.0f : -1.0f;
    }
    float* channels[] = { left.data(), right.data() };
    stage.process (channels, 2, (int) left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_LT (std::abs (left[i]), 6.0f) << i;
        ASSERT_LT (std::abs (right[i]), 6.0f) << i;
    }

    std::vector<float> bad (64, std::numeric_limits<float>::quiet_NaN());
    runMono (stage, bad);
    // The tracker is cleared after each block and the 16-entry histories
    // refill, so the block after next is clean again.
    std::vector<float> next (4800, 0.2f);
    runMono (stage, next);
    std::vector<float> later (4800, 0.2f);
    runMono (stage, later);
    for (size_t i = 2 * GlowOversampler::numTaps; i < later.size(); ++i)
        ASSERT_TRUE (std::isfinite (later[i])) << i;
}

TEST (GlowOversamplerTest, ProcessAllocatesNothing)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    GlowOversampler stage;
    stage.prepare (rate);
    std::vector<float> left (256, 0.2f), right (256, -0.2f);
    float* channels[] = { left.data(), right.data() };

    testsupport::AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
    {
        // Air walks through 0..6 dB and glow toggles every block, so parameter changes run inside
        // the counted region.
        stage.setAir ((float) (i % 7));
        stage.setGlow (i % 2 ? 1.0f : 0.0f);
        stage.process (channels, 2, 256);
    }
    EXPECT_EQ (counter.count(), 0u);
}
