/*
 * Checks the low-pass biquad design through what it does to samples. A filter that was never
 * designed, or was given an unusable rate, must pass samples through unchanged. A sine measured at
 * the clamped cutoff must show a gain equal to the clamped Q. Redesigning and flushing must handle
 * the two state variables as the cases expect. The helpers take the filter by value, so measuring
 * or probing never disturbs the caller's copy.
 */
#include "SineResponse.h"

#include "rig/stages/LowpassBiquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
double measuredGain (Biquad filter, double rate, double hz)
{
    return stagetest::measureSineGain ([&] (float x) { return filter.processSample (x); }, rate, hz);
}

bool passesThrough (Biquad filter)
{
    // Exact equality, not a tolerance, so any coefficients other than a plain pass-through fail;
    // 3.0 is above unity, so scaling or limiting would also show.
    for (const auto x : { 1.0f, -0.5f, 0.25f, 0.0f, 3.0f })
        if (filter.processSample (x) != x)
            return false;
    return true;
}
} // namespace

TEST (LowpassBiquadTest, UnsetOrUndesignableFilterPassesThrough)
{
    EXPECT_TRUE (passesThrough ({}));

    // No rate: the design divides by zero.
    Biquad filter;
    // Designing a working 1 kHz filter first shows that a failed design afterwards returns to
    // pass-through rather than keeping the earlier coefficients.
    lowpassBiquad (filter, 48000.0, 1000.0, 0.707);
    lowpassBiquad (filter, 0.0, 5500.0, 0.707107);
    EXPECT_TRUE (passesThrough (filter));
}

TEST (LowpassBiquadTest, GainAtTheLimitedCutoffEqualsTheLimitedQ)
{
    // A second-order low-pass has gain Q at its cutoff; below it the gain is 1.
    struct Case
    {
        double rate, cutoff, q;
        double usedCutoff, usedQ;
    };
    const Case cases[] {
        { 48000.0, 5500.0, 0.707107, 5500.0, 0.707107 },
        { 8000.0, 5500.0, 0.707107, 3600.0, 0.707107 }, // at most 0.45 x rate
        { 48000.0, 5.0, 0.707107, 20.0, 0.707107 },     // at least 20 Hz
        { 48000.0, 1000.0, 0.01, 1000.0, 0.1 },          // Q at least 0.1
        { 48000.0, 1000.0, 2.0, 1000.0, 2.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.rate) + " Hz rate, cutoff " + std::to_string (c.cutoff) + ", Q " + std::to_string (c.q));
        Biquad filter;
        lowpassBiquad (filter, c.rate, c.cutoff, c.q);
        // Gain is read at the cutoff the design actually used and must be within 0.5% of the used
        // Q; for example, at an 8 kHz rate the 5.5 kHz request becomes 0.45 × 8000 = 3600 Hz.
        EXPECT_NEAR (measuredGain (filter, c.rate, c.usedCutoff), c.usedQ, 0.005 * c.usedQ);
    }
}

TEST (LowpassBiquadTest, DesignKeepsTheStatesAndTheFlushClearsBadOnes)
{
    Biquad filter;
    lowpassBiquad (filter, 48000.0, 5500.0, 0.707107);
    filter.processSample (1.0f);
    // After one unit sample the states are nonzero; a second design at 2 kHz must leave them
    // exactly as they were, so retuning mid-stream does not restart the filter.
    const auto z1 = filter.z1, z2 = filter.z2;
    lowpassBiquad (filter, 48000.0, 2000.0, 0.707107);
    EXPECT_EQ (filter.z1, z1);
    EXPECT_EQ (filter.z2, z2);

    struct Case
    {
        const char* what;
        float input;
    };
    for (const auto& c : { Case { "not finite", std::nanf ("") }, Case { "infinite", INFINITY }, Case { "tiny", 1.0e-25f } })
    {
        SCOPED_TRACE (c.what);
        // Each case starts from cleared states, so only this input's residue is in the filter when
        // snapToZero runs.
        filter.reset();
        filter.processSample (c.input);
        filter.snapToZero();
        EXPECT_EQ (filter.z1, 0.0f);
        EXPECT_EQ (filter.z2, 0.0f);
        // A zero input after the flush must give exactly zero, showing no NaN or infinity is left
        // to spread through later samples.
        EXPECT_EQ (filter.processSample (0.0f), 0.0f);
    }

    // 0.5 leaves states far larger than the 1e-25 case, so the flush must not touch them.
    filter.processSample (0.5f);
    filter.snapToZero();
    EXPECT_NE (filter.z1, 0.0f) << "ordinary states stay";
}
