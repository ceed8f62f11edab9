/*
 * Tests the front-end compressor's static gain computer and its processing. The checks cover
 * reduction by ratio above each threshold, settled reduction judged on its own output, tanh
 * saturation at low level, the offset input gain adds on silence, and bit-exact dry output at mix
 * 0. They also cover the 15 ms gain ramp, agreement of one and two channels, a bounded output with
 * recovery from NaN, a 48 kHz fallback for non-positive rates and allocation-free setters and
 * processing. process takes a left pointer and an optional right pointer, null for one channel.
 */
#include "rig/stages/modules/FrontEndCompressor.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int rampSamples = 720; // 15 ms at 48 kHz

float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

std::vector<float> sine (float amplitude, float hz, int samples, float phase = 0.0f)
{
    std::vector<float> x ((size_t) samples);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * std::sin (phase + 2.0f * juce::MathConstants<float>::pi * hz * (float) i / (float) rate);
    return x;
}

// memcmp compares bits, so a NaN equals itself and −0 differs from +0, unlike ==.
bool bitEqual (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

TEST (FrontEndCompressorTest, GainComputerReducesByTheRatioAboveEachThreshold)
{
    struct Case
    {
        int ratio;
        float thresholdDb;
        float expectedAt10DbOver;
    };
    // The first four rows match a reduction of 10(1 − 1/r) at 10 dB over: r = 4, 8, 12 and 20 give
    // 7.5, 8.75, 9.17 and 9.5 dB.
    const Case cases[] = {
        { 0, -20.0f, 7.5f },
        { 1, -20.0f, 8.75f },
        { 2, -20.0f, 9.166667f },
        { 3, -20.0f, 9.5f },
        { 4, -26.0f, 9.6f + 15.0f / 1.8f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ratio);
        EXPECT_NEAR (FrontEndCompressor::gainReductionDb (dbToGain (c.thresholdDb + 10.0f), c.ratio), c.expectedAt10DbOver, 1.0e-3f);
        // Half a dB below each threshold the reduction must be exactly 0.
        EXPECT_EQ (FrontEndCompressor::gainReductionDb (dbToGain (c.thresholdDb - 0.5f), c.ratio), 0.0f);
    }
    // Tiny and zero levels must give 0.
    EXPECT_EQ (FrontEndCompressor::gainReductionDb (1.0e-10f, 4), 0.0f);
    EXPECT_EQ (FrontEndCompressor::gainReductionDb (0.0f, 0), 0.0f);
}

TEST (FrontEndCompressorTest, SettledLoudToneIsReducedAsItsOwnOutputLevelDemands)
{
    // The detector hears the shaped output, so at rest the reduction matches
    // the computer's answer for the output's own peak.
    for (const int ratio : { 0, 3, 4 })
    {
        SCOPED_TRACE (ratio);
        FrontEndCompressor compressor;
        compressor.setRatioIndex (ratio);
        compressor.setAttack (0.0f);
        compressor.setRelease (1.0f);
        compressor.prepare (rate);

        // One second of a full-scale 1 kHz tone; the peak is taken from the last 10 ms.
        auto block = sine (1.0f, 1000.0f, 48000);
        compressor.process (block.data(), nullptr, (int) block.size());

        auto peak = 0.0f;
        for (size_t i = block.size() - 480; i < block.size(); ++i)
            peak = std::max (peak, std::abs (block[i]));

        const auto reduction = compressor.getGainReductionDb();
        EXPECT_GT (reduction, 3.0f);
        // Within 0.6 dB of what the computer returns for the output's own peak.
        EXPECT_NEAR (reduction, FrontEndCompressor::gainReductionDb (peak, ratio), 0.6f);
    }
}

TEST (FrontEndCompressorTest, QuietSignalIsOnlySaturated)
{
    FrontEndCompressor compressor;
    compressor.prepare (rate);
    auto block = sine (0.05f, 440.0f, 4800);
    const auto dry = block;
    compressor.process (block.data(), nullptr, (int) block.size());

    EXPECT_EQ (compressor.getGainReductionDb(), 0.0f);
    // At unity input gain the drive is 0.93, and the tanh is normalised so an input of 1 maps to
    // 1.
    const auto drive = 0.93f;
    for (size_t i = 0; i < block.size(); i += 97)
        EXPECT_NEAR (block[i], std::tanh (drive * dry[i]) / std::tanh (drive), 1.0e-6f);
}

TEST (FrontEndCompressorTest, SilenceWithInputGainGivesTheSaturationOffset)
{
    struct Case
    {
        float inputDb;
        float expected;
    };
    // g = 10^(12/20) = 3.981: drive 1.7647, asymmetry 0.1789. At 36 dB the
    // drive is held at g = 8: drive 2.89, asymmetry 0.18.
    const Case cases[] = {
        { 0.0f, 0.0f },
        { 12.0f, -0.3f * 0.06f * (3.981072f - 1.0f) / std::tanh (0.65f + 0.28f * 3.981072f) },
        { 36.0f, -0.3f * 0.18f / std::tanh (2.89f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputDb);
        FrontEndCompressor compressor;
        compressor.setInputGainDb (c.inputDb);
        compressor.prepare (rate);
        // Silence in gives a constant out, the offset the saturation's asymmetry adds under input
        // gain; 0 dB gives 0.
        std::vector<float> block (256, 0.0f);
        compressor.process (block.data(), nullptr, (int) block.size());
        for (const auto y : block)
            ASSERT_NEAR (y, c.expected, 1.0e-6f);
    }
}

TEST (FrontEndCompressorTest, MixAtZeroPassesTheInputBitExactAfterTheRamp)
{
    FrontEndCompressor compressor;
    compressor.setInputGainDb (24.0f);
    compressor.setRatioIndex (4);
    compressor.prepare (rate);
    // Mix is set after prepare, so it ramps from its prepared value and needs the 720-sample block
    // below to reach 0.
    compressor.setMix (0.0f);

    auto ramp = sine (0.9f, 220.0f, rampSamples);
    compressor.process (ramp.data(), nullptr, (int) ramp.size());

    auto left = sine (0.9f, 330.0f, 1024);
    auto right = sine (0.7f, 550.0f, 1024, 1.0f);
    const auto dryLeft = left;
    const auto dryRight = right;
    compressor.process (left.data(), right.data(), (int) left.size());

    EXPECT_TRUE (bitEqual (left, dryLeft));
    EXPECT_TRUE (bitEqual (right, dryRight));
    // At mix 0 the output is dry, but gain reduction is still reported.
    EXPECT_GT (compressor.getGainReductionDb(), 0.0f) << "the detector keeps working";
}

TEST (FrontEndCompressorTest, GainChangesAreRampedOverFifteenMilliseconds)
{
    FrontEndCompressor compressor;
    compressor.prepare (rate);
    compressor.setOutputGainDb (-24.0f);

    std::vector<float> block (rampSamples * 2, 0.01f);
    compressor.process (block.data(), nullptr, (int) block.size());

    // The first sample is at the starting gain. The midpoint at sample 360 is the average of 1 and
    // −24 dB (0.0631), about 0.532 of start, so the ramp is linear.
    const auto start = std::tanh (0.93f * 0.01f) / std::tanh (0.93f);
    EXPECT_NEAR (block[0], start, start * 0.01f);
    EXPECT_NEAR (block[rampSamples / 2], start * (1.0f + dbToGain (-24.0f)) / 2.0f, start * 0.01f);
    EXPECT_NEAR (block.back(), start * dbToGain (-24.0f), start * 0.001f);
}

TEST (FrontEndCompressorTest, OneChannelAndStereoAgreeOnTheLeft)
{
    FrontEndCompressor mono, stereo;
    for (auto* c : { &mono, &stereo })
    {
        c->setInputGainDb (18.0f);
        c->prepare (rate);
    }
    auto a = sine (0.5f, 300.0f, 2048);
    auto b = a;
    // The right input equals the left, so stereo must give both channels the mono result bit for
    // bit.
    auto right = a;
    mono.process (a.data(), nullptr, (int) a.size());
    stereo.process (b.data(), right.data(), (int) b.size());
    EXPECT_TRUE (bitEqual (a, b));
    EXPECT_TRUE (bitEqual (right, b));
}

TEST (FrontEndCompressorTest, HostileInputStaysBoundedAndNonFiniteStateRecovers)
{
    FrontEndCompressor compressor;
    compressor.setInputGainDb (36.0f);
    compressor.prepare (rate);

    std::vector<float> loud (4096);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i % 3 == 0 ? 1.0e6f : -3.0e4f);
    compressor.process (loud.data(), nullptr, (int) loud.size());
    // About 1.126 / tanh(2.89) ≈ 1.133, plus a small margin, at the 36 dB setting.
    const auto bound = (1.0f + 0.7f * 0.18f) / std::tanh (2.89f) * dbToGain (0.0f) + 1.0e-4f;
    for (const auto y : loud)
        ASSERT_LE (std::abs (y), bound);

    std::vector<float> broken (64, std::numeric_limits<float>::quiet_NaN());
    // Output for the NaN block is not checked; the next block must be finite again.
    compressor.process (broken.data(), nullptr, (int) broken.size());

    auto next = sine (0.5f, 200.0f, 512);
    compressor.process (next.data(), nullptr, (int) next.size());
    for (const auto y : next)
        ASSERT_TRUE (std::isfinite (y));
}

TEST (FrontEndCompressorTest, NonPositiveRateRunsAsFortyEightKilohertz)
{
    FrontEndCompressor zero, normal;
    zero.setRelease (0.7f);
    normal.setRelease (0.7f);
    // A rate of 0 must run bit for bit as 48 kHz.
    zero.prepare (0.0);
    normal.prepare (rate);
    zero.setInputGainDb (20.0f);
    normal.setInputGainDb (20.0f);

    auto a = sine (0.8f, 500.0f, 4096);
    auto b = a;
    zero.process (a.data(), nullptr, (int) a.size());
    normal.process (b.data(), nullptr, (int) b.size());
    EXPECT_TRUE (bitEqual (a, b));
}

TEST (FrontEndCompressorTest, ProcessingAndSettingDoNotAllocate)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    FrontEndCompressor compressor;
    compressor.prepare (rate);
    auto left = sine (0.9f, 300.0f, 512);
    auto right = left;

    testsupport::AllocationCounter counter;
    // Every setter runs each block and the ratio cycles through all five indices.
    for (int block = 0; block < 8; ++block)
    {
        compressor.setInputGainDb (12.0f);
        compressor.setOutputGainDb (-3.0f);
        compressor.setAttack (0.5f);
        compressor.setRelease (0.5f);
        compressor.setRatioIndex (block % 5);
        compressor.setMix (0.5f);
        compressor.process (left.data(), right.data(), (int) left.size());
    }
    EXPECT_EQ (counter.count(), 0u);
}
