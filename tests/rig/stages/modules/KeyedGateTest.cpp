/*
 * Tests a gate keyed from a high-passed copy of the first two channels, whose detector blends RMS
 * and peak, opens at the threshold, holds for 12 ms below a close level 6 dB under it, then
 * releases hard or soft. Most tests feed one sample per block through gainTrace so each gain step
 * can be read. ReferenceDetector recomputes the detector level to locate the sample where holding
 * should begin. The fixture prepares the gate at 48 kHz, and tests that loop over cases prepare it
 * again to clear state between them.
 */
#include "rig/stages/modules/KeyedGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// 10^(-90/20), the gain of a fully closed gate.
constexpr float floorGain = 3.1622777e-5f;
constexpr float thresholdDb = -40.0f;
constexpr int holdSamples = 576; // 12 ms at 48 kHz

// A Nyquist-rate square wave passes the key high-pass almost untouched, so
// its key level is steady: 0.992 a, shown 4 dB lower by the detector.
float amplitudeForLevel (float levelDb)
{
    // 0.630957 is 10^(-4/20); dividing by it and the key's 0.99214 makes the detector read
    // levelDb. For -43 dB: 0.00708 / 0.626 ≈ 0.0113.
    return std::pow (10.0f, levelDb / 20.0f) / (0.630957f * 0.99214f);
}

std::vector<float> nyquist (float amplitude, int samples)
{
    std::vector<float> x ((size_t) samples);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i % 2 == 0) ? amplitude : -amplitude;
    return x;
}

std::vector<float> sine (float amplitude, float hz, int samples)
{
    std::vector<float> x ((size_t) samples);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * (float) std::sin (2.0 * M_PI * hz * (double) i / rate);
    return x;
}

std::vector<float> silence (int samples)
{
    return std::vector<float> ((size_t) samples, 0.0f);
}

// Concatenation by value, so phrases such as loud + silence chain in order.
std::vector<float> operator+ (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Runs the signal one sample per block and returns the gain after each sample.
std::vector<float> gainTrace (KeyedGate& gate, std::vector<float> x, float threshold, bool hard)
{
    std::vector<float> gains;
    for (auto& sample : x)
    {
        // Each sample is processed in place as a one-sample block.
        float* channel = &sample;
        gate.process (&channel, 1, 1, threshold, hard);
        gains.push_back (gate.getGain());
    }
    return gains;
}

float maxGainOver (const std::vector<float>& gains, size_t from)
{
    float m = 0.0f;
    for (size_t i = from; i < gains.size(); ++i)
        m = std::max (m, gains[i]);
    return m;
}

// The detector as the gate describes it, to find where the key level falls
// below the close level.
struct ReferenceDetector
{
    // One-pole coefficient for 120 Hz; the key is the input minus this low-pass.
    float keyCoefficient = 1.0f - std::exp (-2.0f * (float) M_PI * 120.0f / (float) rate);
    // One-pole coefficient for a 10 ms time constant, shared by the RMS and peak followers.
    float detectorCoefficient = 1.0f - std::exp (-1.0f / (0.010f * (float) rate));
    float lowPass = 0.0f, meanSquare = 0.0f, peak = 0.0f;

    float levelDb (float x)
    {
        lowPass += (x - lowPass) * keyCoefficient;
        const float key = std::abs (x - lowPass);
        meanSquare += (key * key - meanSquare) * detectorCoefficient;
        // The peak jumps up at once and decays toward the key with the 10 ms coefficient.
        peak = key > peak ? key : peak + (key - peak) * detectorCoefficient;
        // 70 % RMS plus 30 % peak, lowered 4 dB; the 1e-12 keeps log10 away from zero.
        const float level = (0.7f * std::sqrt (meanSquare) + 0.3f * peak) * 0.630957f + 1.0e-12f;
        return std::max (20.0f * std::log10 (level), -100.0f);
    }
};

class KeyedGateTest : public ::testing::Test
{
protected:
    void SetUp() override { gate.prepare (rate); }
    KeyedGate gate;
};
} // namespace

TEST_F (KeyedGateTest, OffThresholdPassesAudioAndGatesJustAboveIt)
{
    struct Case
    {
        float threshold;
        float expectedGain;
        float expectedReduction;
    };
    // -79.5 and below switch the gate off, so the -100 dBFS sine passes at unity; -79.4 is a live
    // threshold and closes to the floor.
    const Case cases[] = { { -79.5f, 1.0f, 0.0f }, { -100.0f, 1.0f, 0.0f }, { -79.4f, floorGain, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.threshold);
        gate.prepare (rate);
        auto x = sine (1.0e-5f, 440.0f, 4800); // -100 dBFS, far below every threshold
        const auto dry = x;
        float* channel = x.data();
        gate.process (&channel, 1, (int) x.size(), c.threshold, true);

        // The ratio of the last wet and dry samples is the gain applied to that sample.
        EXPECT_NEAR (x.back() / dry.back(), c.expectedGain, 1.0e-7f);
        EXPECT_FLOAT_EQ (gate.getReduction(), c.expectedReduction);
    }
}

TEST_F (KeyedGateTest, GateSwitchedOffRestartsFromUnity)
{
    gainTrace (gate, silence (480), thresholdDb, true);
    // A prepared gate starts at the floor, and silence keeps it there.
    ASSERT_FLOAT_EQ (gate.getGain(), floorGain);

    // offThresholdDb switches the gate off, and its gain jumps straight to unity.
    gainTrace (gate, silence (10), KeyedGate::offThresholdDb, true);
    EXPECT_FLOAT_EQ (gate.getGain(), 1.0f);

    const auto gains = gainTrace (gate, silence (2), thresholdDb, true);
    EXPECT_LT (gains[0], 1.0f);
    // Back on, the gain starts from 1 and drops by one release step per silent sample.
    EXPECT_GT (gains[0], 0.99f) << "falls from unity with the release coefficient";
}

TEST_F (KeyedGateTest, OpensFromTheFloorInOneMillisecond)
{
    for (bool hard : { true, false })
    {
        SCOPED_TRACE (hard ? "hard" : "soft");
        gate.prepare (rate);
        const auto gains = gainTrace (gate, nyquist (0.5f, 100), thresholdDb, hard);

        EXPECT_FLOAT_EQ (gains[0], floorGain) << "the first loud sample only arms the attack";
        EXPECT_LT (gains[47], 1.0f);
        // Index 48 is the 49th sample: one arming sample plus 48 linear steps, 1 ms at 48 kHz.
        EXPECT_FLOAT_EQ (gains[48], 1.0f) << "48 attack steps of 1/48";
    }
}

TEST_F (KeyedGateTest, HoldsTwelveMillisecondsBelowTheCloseLevelThenReleases)
{
    const auto x = nyquist (0.5f, 4800) + silence (24000);
    const auto gains = gainTrace (gate, x, thresholdDb, true);

    ReferenceDetector detector;
    size_t belowClose = 0;
    // The search starts after the loud part ends, so the detector's rise at the onset is ignored.
    for (size_t i = 0; i < x.size(); ++i)
        if (detector.levelDb (x[i]) < thresholdDb - 6.0f && belowClose == 0 && i > 4800)
            belowClose = i;
    ASSERT_GT (belowClose, 4800u);

    // belowClose is the first held sample, so the 576th is at belowClose + 575 and still at unity.
    EXPECT_FLOAT_EQ (gains[belowClose + holdSamples - 1], 1.0f);
    EXPECT_LT (gains[belowClose + holdSamples], 1.0f);

    // Hard release: 12 ms time constant down to within 0.1 % of the floor.
    const double coefficient = std::exp (-1.0 / (0.012 * rate));
    // The release approaches the floor as (1 - floor)·cⁿ; solving for a distance of 0.1 % of the
    // floor gives n ≈ 576 × 17.3 ≈ 9950 steps at c = e^(-1/576).
    const auto releaseSteps = (size_t) std::ceil (std::log (0.001 * floorGain / (1.0 - floorGain)) / std::log (coefficient));
    size_t closedAt = 0;
    // Finds the first sample where the gain equals floorGain exactly.
    for (size_t i = belowClose; i < gains.size() && closedAt == 0; ++i)
        if (gains[i] == floorGain)
            closedAt = i;
    // Steps are counted from the last held sample.
    const auto measuredSteps = closedAt - (belowClose + holdSamples - 1);
    EXPECT_NEAR ((double) measuredSteps, (double) releaseSteps, 3.0);
}

TEST_F (KeyedGateTest, ReleaseTimeFollowsModeAndOpenTime)
{
    struct Case
    {
        const char* name;
        bool hard;
        float noteSeconds;
    };
    const Case cases[] = {
        { "hard, long note", true, 1.0f },
        { "soft, staccato", false, 0.02f },
        { "soft, 0.4 s", false, 0.4f },
        { "soft, sustained", false, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        gate.prepare (rate);
        const int noteSamples = (int) (c.noteSeconds * rate);
        const auto x = nyquist (0.5f, noteSamples) + silence (9600);
        const auto gains = gainTrace (gate, x, thresholdDb, c.hard);

        // Open time: every sample at or above the threshold after the first,
        // which only arms the attack. Measure where the detector is far below
        // the threshold, so that the soft release target has reached the floor.
        ReferenceDetector detector;
        int openSamples = -1;
        size_t measureAt = 0;
        for (size_t i = 0; i < x.size() && measureAt == 0; ++i)
        {
            const float level = detector.levelDb (x[i]);
            // Starts at -1 so the arming sample is not counted as open.
            openSamples += level >= thresholdDb ? 1 : 0;
            // 30 dB below the threshold after the note, the soft release target is already at the
            // floor.
            if (level < thresholdDb - 30.0f && i > (size_t) noteSamples)
                measureAt = i;
        }
        ASSERT_GT (measureAt, 0u);
        // The gain must still be above the floor for the ratio below to mean anything.
        ASSERT_GT (gains[measureAt + 1], floorGain * 1.001f);

        // The share of 0.8 s spent open, capped at 1; a 0.4 s note gives about 0.5, a coefficient
        // midway between 60 ms and 200 ms.
        const double openShare = std::min (openSamples / (0.8 * rate), 1.0);
        const double fast = std::exp (-1.0 / (0.060 * rate)), slow = std::exp (-1.0 / (0.200 * rate));
        const double expected = c.hard ? std::exp (-1.0 / (0.012 * rate)) : fast + (slow - fast) * openShare;

        // For an exponential approach, successive distances to the floor shrink by the release
        // coefficient.
        const double ratio = (gains[measureAt + 1] - floorGain) / (double) (gains[measureAt] - floorGain);
        EXPECT_NEAR (ratio, expected, 2.0e-6);
        // Inverts c = e^(-1/(tau·rate)) to get tau in milliseconds.
        const double tauMs = -1000.0 / (rate * std::log (ratio));
        if (! c.hard && c.noteSeconds >= 0.8f)
            EXPECT_NEAR (tauMs, 200.0, 1.0);
        if (! c.hard && c.noteSeconds < 0.1f)
            EXPECT_LT (tauMs, 70.0);
    }
}

TEST_F (KeyedGateTest, LevelBetweenCloseAndOpenLevelsKeepsTheGateAsItIs)
{
    // 3 dB under the threshold is between the close level (-6 dB) and the open level.
    const auto between = nyquist (amplitudeForLevel (thresholdDb - 3.0f), 48000);

    const auto fromClosed = gainTrace (gate, between, thresholdDb, true);
    EXPECT_FLOAT_EQ (maxGainOver (fromClosed, 0), floorGain) << "never opens a closed gate";

    gate.prepare (rate);
    const auto fromOpen = gainTrace (gate, nyquist (0.5f, 4800) + between, thresholdDb, true);
    float lowest = 1.0f;
    for (size_t i = 4800; i < fromOpen.size(); ++i)
        lowest = std::min (lowest, fromOpen[i]);
    EXPECT_FLOAT_EQ (lowest, 1.0f) << "keeps an open gate open";
}

TEST_F (KeyedGateTest, SoftModeSettlesOnTheExpanderCurve)
{
    struct Case
    {
        float offsetDb; // level relative to the threshold
        float expectedGain;
    };
    const Case cases[] = {
        { 6.0f, 1.0f },
        { 3.0f, 1.0f },
        { 1.0f, std::pow (10.0f, -(4.0f / 12.0f) / 20.0f) },     // inside the knee
        { -4.0f, std::pow (10.0f, -8.0f / 20.0f) },              // ratio 2, held open
        { -10.0f, std::pow (10.0f, -35.0f / 20.0f) },            // ratio 3.5, releasing
        { -24.0f, floorGain },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.offsetDb);
        gate.prepare (rate);
        // A 100 ms phrase 10 dB above the threshold opens the gate; the two-second tail at the
        // offset lets the gain settle on the curve.
        const auto x = nyquist (amplitudeForLevel (thresholdDb + 10.0f), 4800)
                     + nyquist (amplitudeForLevel (thresholdDb + c.offsetDb), 96000);
        const auto gains = gainTrace (gate, x, thresholdDb, false);
        EXPECT_NEAR (gains.back(), c.expectedGain, c.expectedGain * 0.01f);
    }
}

TEST_F (KeyedGateTest, ReportsHowFarItIsClosed)
{
    auto loud = nyquist (0.5f, 4800);
    float* channel = loud.data();
    gate.process (&channel, 1, (int) loud.size(), thresholdDb, true);
    // Reduction is 0 with the gain at unity and 1 at the floor.
    EXPECT_FLOAT_EQ (gate.getReduction(), 0.0f);

    auto quiet = silence (48000);
    channel = quiet.data();
    gate.process (&channel, 1, (int) quiet.size(), thresholdDb, true);
    EXPECT_FLOAT_EQ (gate.getReduction(), 1.0f);
}

TEST_F (KeyedGateTest, KeyReadsTheFirstTwoChannelsAndGainReachesEveryChannel)
{
    struct Case
    {
        const char* name;
        float amplitudes[3];
        int numChannels;
        bool opens;
    };
    const Case cases[] = {
        { "second channel keys the first", { 0.0f, 0.5f, 0.5f }, 3, true },
        { "third channel is not keyed", { 0.0f, 0.0f, 0.5f }, 3, false },
        { "no channels counts as one", { 0.5f, 0.0f, 0.0f }, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        gate.prepare (rate);
        std::vector<float> ch[3] = { nyquist (c.amplitudes[0], 4800), nyquist (c.amplitudes[1], 4800),
                                     nyquist (0.5f, 4800) };
        // Saved before processing, because the channel is changed in place.
        const float dry2 = ch[2].back();
        float* channels[3] = { ch[0].data(), ch[1].data(), ch[2].data() };
        gate.process (channels, c.numChannels, 4800, thresholdDb, true);

        EXPECT_FLOAT_EQ (gate.getGain(), c.opens ? 1.0f : floorGain);
        // With three channels, the unkeyed third channel still gets the gate's gain.
        if (c.numChannels == 3)
            EXPECT_FLOAT_EQ (ch[2].back(), dry2 * gate.getGain());
        else
            EXPECT_FLOAT_EQ (ch[2].back(), dry2) << "channels beyond the count stay untouched";
    }
}

TEST_F (KeyedGateTest, KeyHighPassIgnoresLowRumble)
{
    struct Case
    {
        float keyHz;
        bool opens;
    };
    const Case cases[] = { { 40.0f, true }, { 400.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keyHz);
        // Set before prepare; getKeyFrequency shows prepare keeps the value.
        gate.setKeyFrequency (c.keyHz);
        gate.prepare (rate);
        EXPECT_FLOAT_EQ (gate.getKeyFrequency(), c.keyHz);

        // 25 Hz hum 20 dB above the threshold: the 400 Hz key filter takes ~24 dB off it.
        const auto gains = gainTrace (gate, sine (amplitudeForLevel (thresholdDb + 20.0f), 25.0f, 48000), thresholdDb, true);
        // Counts as opening only if the gain reaches exactly 1 at some sample.
        EXPECT_EQ (maxGainOver (gains, 0) == 1.0f, c.opens);
    }
}

TEST_F (KeyedGateTest, NonFiniteInputDoesNotHoldTheGateShut)
{
    for (const float bad : { std::nanf (""), INFINITY, -INFINITY })
    {
        SCOPED_TRACE (bad);
        gate.prepare (rate);
        float sample = bad;
        float* channel = &sample;
        gate.process (&channel, 1, 1, thresholdDb, true);

        // A hundred loud samples after the bad one must open the gate, so the detector does not
        // stay non-finite.
        const auto gains = gainTrace (gate, nyquist (0.5f, 100), thresholdDb, true);
        EXPECT_FLOAT_EQ (gains.back(), 1.0f) << "a loud signal opens the gate after the bad sample";
    }
}
