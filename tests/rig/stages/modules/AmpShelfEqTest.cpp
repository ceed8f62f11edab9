/*
 * Tests AmpShelfEq, which is used in the order prepare, setGains, process and has a bass and a
 * treble shelf whose corner frequencies are the public constants bassHz and trebleHz. Impulse
 * responses are measured to check the gain at DC, at Nyquist, at each corner and at 1 kHz. Further
 * tests check that flat gains pass the signal unchanged, that one infinite sample does not silence
 * later blocks, that rate 0 is treated as 48 kHz, and that gain changes and processing allocate
 * nothing.
 */
#include "rig/stages/modules/AmpShelfEq.h"

#include "support/AllocationCounter.h"
#include "support/FrequencyResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

std::vector<float> impulseResponse (AmpShelfEq& eq)
{
    // An 8192-sample unit impulse processed in place; the result is the filter's impulse response
    // at the current gains.
    auto response = testsupport::unitImpulse (8192);
    eq.process (response.data(), (int) response.size());
    return response;
}

double dbAt (const std::vector<float>& response, double hz)
{
    return testsupport::magnitudeDbAt (response, hz, rate);
}
} // namespace

TEST (AmpShelfEqTest, ShelvesLiftAndCutTheirBandsAndMeetHalfwayAtTheirCorners)
{
    struct Case
    {
        float bassDb, trebleDb;
    };
    // Each shelf on its own, both at once with opposite signs, and a flat case where every check
    // must read 0 dB.
    const Case cases[] = { { 0.0f, 0.0f }, { 6.0f, 0.0f }, { -9.0f, 0.0f }, { 0.0f, 4.0f }, { 0.0f, -12.0f }, { 3.0f, -3.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bassDb << " / " << c.trebleDb);
        AmpShelfEq eq;
        eq.prepare (rate);
        eq.setGains (c.bassDb, c.trebleDb);
        const auto response = impulseResponse (eq);

        EXPECT_NEAR (dbAt (response, 0.0), c.bassDb, 0.02);
        EXPECT_NEAR (dbAt (response, rate / 2.0), c.trebleDb, 0.02);
        // A shelf passes half its gain (in dB) at its corner; the other
        // shelf is far enough away to be nearly flat there.
        EXPECT_NEAR (dbAt (response, AmpShelfEq::bassHz), 0.5 * c.bassDb, 0.05 + 0.02 * std::abs (c.trebleDb));
        // The tolerance grows with the other shelf's gain because that shelf tilts the response
        // slightly at this corner; for 3 / -3 it is 0.05 + 0.06 = 0.11 dB.
        EXPECT_NEAR (dbAt (response, AmpShelfEq::trebleHz), 0.5 * c.trebleDb, 0.05 + 0.02 * std::abs (c.bassDb));
        // 1 kHz sits between the corners; the allowance scales with the total shelf gain, for
        // example 0.15 x 6 + 0.01 = 0.91 dB in the 3 / -3 case.
        EXPECT_NEAR (dbAt (response, 1000.0), 0.0, 0.15 * (std::abs (c.bassDb) + std::abs (c.trebleDb)) + 0.01);
    }
}

TEST (AmpShelfEqTest, FlatGainsPassTheSignalUnchanged)
{
    AmpShelfEq eq;
    eq.prepare (rate);
    eq.setGains (5.0f, -5.0f);
    // The second setGains must fully replace the first: with no process call in between, the
    // output has to match the input within 1e-5 from the first sample on.
    eq.setGains (0.0f, 0.0f);

    std::vector<float> block (1024);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.7f * std::sin (0.3f * (float) i) + 0.2f * std::sin (2.1f * (float) i);
    const auto dry = block;
    eq.process (block.data(), (int) block.size());
    for (size_t i = 0; i < block.size(); ++i)
        ASSERT_NEAR (block[i], dry[i], 1.0e-5f);
}

TEST (AmpShelfEqTest, AStrayNonFiniteSampleDoesNotSilenceTheEqForGood)
{
    AmpShelfEq eq;
    eq.prepare (rate);
    eq.setGains (4.0f, 2.0f);

    std::vector<float> block (64, 0.1f);
    // An infinity at index 10 would otherwise stay in the filter state.
    block[10] = std::numeric_limits<float>::infinity();
    eq.process (block.data(), (int) block.size());

    std::vector<float> next (256, 0.1f);
    eq.process (next.data(), (int) next.size());
    for (const auto y : next)
        ASSERT_TRUE (std::isfinite (y));
    // At DC only the bass shelf acts, so the settled output is 0.1 x 10^(4/20), about 0.158; the
    // treble gain of 2 dB has no effect there.
    EXPECT_NEAR (next.back(), 0.1f * std::pow (10.0f, 4.0f / 20.0f), 0.01f);
}

TEST (AmpShelfEqTest, ZeroRateIsTakenAs48kHz)
{
    AmpShelfEq atZero;
    atZero.prepare (0.0);
    atZero.setGains (6.0f, -6.0f);
    AmpShelfEq at48k;
    at48k.prepare (rate);
    at48k.setGains (6.0f, -6.0f);

    const auto a = impulseResponse (atZero);
    const auto b = impulseResponse (at48k);
    // Exact equality of the two impulse responses: prepare (0.0) has to produce the same
    // coefficients as 48 kHz.
    EXPECT_EQ (a, b);
}

TEST (AmpShelfEqTest, ProcessAndGainChangesAllocateNothing)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    AmpShelfEq eq;
    eq.prepare (rate);
    std::vector<float> block (256, 0.1f);

    testsupport::AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
    {
        // Bass runs through -3 to 3 dB across iterations, so coefficients are recomputed between
        // blocks while the counter is active.
        eq.setGains ((float) (i % 7) - 3.0f, 2.0f);
        eq.process (block.data(), (int) block.size());
    }
    EXPECT_EQ (counter.count(), 0u);
}
