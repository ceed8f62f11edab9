/*
 * Tests ScopeAnalyser, whose bands are spaced geometrically from 60 Hz at index 0 to 8 kHz at
 * index 11 and whose levels map decibels onto 0..1. Samples go in through pushBlock, and a later
 * updateLevels folds them into the smoothed levels that getLevel reads, so each update here
 * follows a push. The tests check band placement, which band a centred sine lights most, behaviour
 * near Nyquist at low rates, clamping of the level scale, the rise and fall rates, reset by
 * prepare and recovery after NaN or infinite input.
 */
#include "rig/stages/modules/ScopeAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> sine (double amplitude, double hz, double rate, int samples)
{
    std::vector<float> x ((size_t) samples);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (amplitude * std::sin (2.0 * M_PI * hz * (double) i / rate));
    return x;
}

// A band-pass with damping 1/2.8 gains 2.8 at its centre; a sine of
// amplitude a has an RMS of a / sqrt 2.
float centreLevel (double amplitude)
{
    const double rms = 2.8 * amplitude / std::sqrt (2.0);
    // Maps decibels so that -66 dB gives 0 and -6 dB gives 1; for amplitude 0.1 the RMS is 0.198,
    // about -14.1 dB, giving (−14.1 + 66) / 60 ≈ 0.865.
    return (float) ((20.0 * std::log10 (rms) + 66.0) / 60.0);
}

// Feeds the sine block by block until the smoothed levels have settled.
void settle (ScopeAnalyser& scope, const std::vector<float>& block, int updates = 40)
{
    // Forty updates by default; each pushes the whole block before updating, so every update sees
    // a full block of samples.
    for (int i = 0; i < updates; ++i)
    {
        scope.pushBlock (block.data(), (int) block.size());
        scope.updateLevels();
    }
}
} // namespace

TEST (ScopeAnalyserTest, BandsSpanSixtyHertzToEightKilohertz)
{
    ScopeAnalyser scope;
    scope.prepare (48000.0);
    EXPECT_NEAR (scope.getBandFrequency (0), 60.0, 1.0e-9);
    EXPECT_NEAR (scope.getBandFrequency (11), 8000.0, 0.05);
    for (int k = 1; k < ScopeAnalyser::numBands; ++k)
        EXPECT_NEAR (scope.getBandFrequency (k) / scope.getBandFrequency (k - 1), std::pow (133.333, 1.0 / 11.0), 1.0e-9);
}

TEST (ScopeAnalyserTest, SineAtABandCentreLightsThatBandMost)
{
    struct Case
    {
        double rate;
        int band;
        double hz;
        double amplitude;
    };
    // Three bands are checked at their exact centres at 48 kHz, and the top band is checked at
    // three rates; at 32 kHz, 8 kHz is half of the 16 kHz Nyquist frequency.
    const Case cases[] = {
        { 48000.0, 0, 60.0, 0.1 },
        { 48000.0, 5, 60.0 * std::pow (133.333, 5.0 / 11.0), 0.05 },
        { 48000.0, 9, 60.0 * std::pow (133.333, 9.0 / 11.0), 0.2 },
        { 44100.0, 11, 8000.0, 0.02 },
        { 32000.0, 11, 8000.0, 0.05 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        ScopeAnalyser scope;
        scope.prepare (c.rate);
        // Each block is 0.1 s of the sine at that case's rate.
        settle (scope, sine (c.amplitude, c.hz, c.rate, (int) (c.rate * 0.1)));

        EXPECT_NEAR (scope.getLevel (c.band), centreLevel (c.amplitude), 0.02f);
        for (int k = 0; k < ScopeAnalyser::numBands; ++k)
            if (std::abs (k - c.band) >= 2)
                EXPECT_LT (scope.getLevel (k), scope.getLevel (c.band) - 0.1f) << "band " << k;
    }
}

TEST (ScopeAnalyserTest, TopBandsStayFiniteAtLowRates)
{
    for (double rate : { 22050.0, 16000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        ScopeAnalyser scope;
        scope.prepare (rate);
        // A sine at 0.4 of the rate lies below Nyquist; at 8 kHz it is 3200 Hz, while the 8 kHz
        // top band centre is above the 4 kHz Nyquist.
        settle (scope, sine (0.5, 0.4 * rate, rate, (int) (rate * 0.1)));
        for (int k = 0; k < ScopeAnalyser::numBands; ++k)
        {
            EXPECT_TRUE (std::isfinite (scope.getLevel (k))) << "band " << k;
            EXPECT_GE (scope.getLevel (k), 0.0f);
        }
        // 0.5 on this scale is -36 dB.
        EXPECT_GT (scope.getLevel (11), 0.5f) << "the top band still sees high content";
    }
}

TEST (ScopeAnalyserTest, LevelsMapMinusSixtySixToMinusSixDecibels)
{
    struct Case
    {
        double amplitude;
        float expected;
    };
    // 1e-5 is far below -66 dB and must clamp to 0; amplitude 2 must clamp to 1.
    const Case cases[] = { { 1.0e-5, 0.0f }, { 2.0, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amplitude);
        ScopeAnalyser scope;
        scope.prepare (48000.0);
        settle (scope, sine (c.amplitude, 1000.0, 48000.0, 4800));
        for (int k = 0; k < ScopeAnalyser::numBands; ++k)
            EXPECT_LE (scope.getLevel (k), 1.0f);
        // The loud case reads band 7, the band just above 1 kHz at about 1350 Hz; the quiet case
        // reads band 0.
        EXPECT_FLOAT_EQ (scope.getLevel (c.expected > 0.5f ? 7 : 0), c.expected);
    }
}

TEST (ScopeAnalyserTest, LevelsRiseFastAndFallSlowly)
{
    ScopeAnalyser scope;
    scope.prepare (48000.0);
    const auto loud = sine (0.1, 60.0, 48000.0, 4800);
    const std::vector<float> quiet (4800, 0.0f);

    scope.pushBlock (loud.data(), (int) loud.size());
    scope.updateLevels();
    const float afterOne = scope.getLevel (0);
    settle (scope, loud);
    const float settled = scope.getLevel (0);
    // Starting from 0, the first update reaches 55 % of the settled value, for example 0.476 when
    // the level settles at 0.865.
    EXPECT_NEAR (afterOne, 0.55f * settled, 0.03f) << "a louder block closes 55 % of the distance";

    // Silence lands below -66 dB after the first quiet block rings out.
    settle (scope, quiet, 2);
    const float before = scope.getLevel (0);
    scope.pushBlock (quiet.data(), (int) quiet.size());
    scope.updateLevels();
    // Release moves 12 % of the way toward the floor of 0, so a level of 0.5 becomes 0.44.
    EXPECT_NEAR (scope.getLevel (0), before * 0.88f, 1.0e-6f) << "a silent block falls 12 % of the distance";

    const float held = scope.getLevel (0);
    // Updates with nothing pushed must leave the level unchanged.
    scope.updateLevels();
    scope.updateLevels();
    EXPECT_FLOAT_EQ (scope.getLevel (0), held) << "no samples, no change";
}

TEST (ScopeAnalyserTest, PrepareClearsTheLevels)
{
    ScopeAnalyser scope;
    scope.prepare (48000.0);
    settle (scope, sine (0.1, 1000.0, 48000.0, 4800));
    // prepare zeroes every level and treats a zero rate as 48 kHz.
    scope.prepare (0.0);
    for (int k = 0; k < ScopeAnalyser::numBands; ++k)
        EXPECT_EQ (scope.getLevel (k), 0.0f);
    EXPECT_NEAR (scope.getBandFrequency (11), 8000.0, 0.05) << "rate 0 counts as 48 kHz";
}

TEST (ScopeAnalyserTest, RecoversFromANonFiniteSample)
{
    for (const float bad : { std::nanf (""), INFINITY })
    {
        SCOPED_TRACE (bad);
        ScopeAnalyser scope;
        scope.prepare (48000.0);
        const auto block = sine (0.1, 60.0, 48000.0, 4800);
        settle (scope, block);

        // A single bad sample is pushed on its own; forty clean blocks afterwards must bring band
        // 0 back to the level of a 0.1 sine.
        scope.pushBlock (&bad, 1);
        scope.updateLevels();
        settle (scope, block);

        for (int k = 0; k < ScopeAnalyser::numBands; ++k)
            EXPECT_TRUE (std::isfinite (scope.getLevel (k))) << "band " << k;
        EXPECT_NEAR (scope.getLevel (0), centreLevel (0.1), 0.02f);
    }
}
