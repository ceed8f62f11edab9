/*
 * Tests AmpCharacter, whose instances are used in the order prepare, setParameters, then process,
 * with skipSmoothing standing in for blocks that were not run. The checks cover exact pass-through
 * with every knob at zero, and the shelf curves that iron, presence and depth give when the level
 * followers stay idle. They also check how a steady input level changes the iron lift and the sag,
 * that knob changes glide, that a skip lets the followers decay, recovery from non-finite input,
 * rate 0 being treated as 48 kHz, and that process and knob changes allocate nothing.
 */
#include "rig/stages/modules/AmpCharacter.h"

#include "support/AllocationCounter.h"
#include "support/FrequencyResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// At 48 kHz the 9600 samples of silence below last 0.2 s, and the one-second DC block in
// settledDcGainDb is exactly 48000 samples.
constexpr double rate = 48000.0;
constexpr float tinyImpulse = 1.0e-3f; // too small to move the level followers

// Processes the whole vector in place as a single block, so every test hands its signal over in
// one call.
void run (AmpCharacter& character, std::vector<float>& block)
{
    character.process (block.data(), (int) block.size());
}

/** Settles the knobs and gains on silence, then measures a tiny impulse. */
std::vector<float> quietImpulseResponse (float iron, float sag, float presence, float depth)
{
    AmpCharacter character;
    character.prepare (rate);
    character.setParameters (iron, sag, presence, depth);
    // Running 0.2 s of silence lets the knob glides reach their targets before the impulse, so the
    // response shows the settled curves and not a ramp.
    std::vector<float> silence (9600, 0.0f);
    run (character, silence);

    // Dividing by tinyImpulse afterwards scales the output back to a unit-impulse response, so
    // dbAt reads the filter gain directly and 0 dB means unchanged.
    auto response = testsupport::unitImpulse (16384, tinyImpulse);
    run (character, response);
    for (auto& y : response)
        y /= tinyImpulse;
    return response;
}

double dbAt (const std::vector<float>& response, double hz)
{
    // Reads the magnitude of the response at hz; 0 Hz gives the DC gain and rate / 2 the gain at
    // Nyquist.
    return testsupport::magnitudeDbAt (response, hz, rate);
}

/** Gain in dB of a steady DC level once every follower has settled. */
double settledDcGainDb (float iron, float sag, float level)
{
    AmpCharacter character;
    character.prepare (rate);
    character.setParameters (iron, sag, 0.0f, 0.0f);
    // One second of a constant level; the last sample is taken as the settled output, after every
    // glide and follower has had the whole second to converge.
    std::vector<float> block (48000, level);
    run (character, block);
    // Output over input in dB: a last sample of 1.5 for a level of 1.0 gives about 3.52 dB.
    return 20.0 * std::log10 (block.back() / level);
}
} // namespace

// memcmp compares bit patterns, so even a rounding difference of one ulp fails; with every knob at
// zero the signal must pass through untouched.
TEST (AmpCharacterTest, KnobsAtZeroAreBitTransparent)
{
    AmpCharacter character;
    character.prepare (rate);
    character.setParameters (0.0f, 0.0f, 0.0f, 0.0f);

    std::vector<float> block (4096);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.9f * std::sin (0.01f * (float) i) * std::sin (0.37f * (float) i);
    const auto dry = block;
    run (character, block);
    EXPECT_EQ (std::memcmp (block.data(), dry.data(), block.size() * sizeof (float)), 0);
}

TEST (AmpCharacterTest, QuietSignalsSeeThePlainShelfCurves)
{
    struct Case
    {
        const char* name;
        float iron, presence, depth;
        double lowDb, highDb; // at 0 Hz and at the Nyquist frequency
    };
    // Quietly played, iron lifts the lows by 3.5 dB and darkens the top by
    // 0.7 dB; depth and presence are plain 6 dB shelves; knobs are held to range.
    const Case cases[] = {
        { "iron up", 1.0f, 0.0f, 0.0f, 3.5, -0.7 },
        { "iron down", -1.0f, 0.0f, 0.0f, -3.5, 0.0 },
        { "iron half", 0.5f, 0.0f, 0.0f, 1.75, -0.35 },
        { "depth up", 0.0f, 0.0f, 6.0f, 6.0, 0.0 },
        { "depth down", 0.0f, 0.0f, -6.0f, -6.0, 0.0 },
        { "presence up", 0.0f, 6.0f, 0.0f, 0.0, 6.0 },
        { "presence down", 0.0f, -6.0f, 0.0f, 0.0, -6.0 },
        { "beyond range", 3.0f, 20.0f, -20.0f, 3.5 - 6.0, -0.7 + 6.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto response = quietImpulseResponse (c.iron, 0.0f, c.presence, c.depth);
        EXPECT_NEAR (dbAt (response, 0.0), c.lowDb, 0.01);
        EXPECT_NEAR (dbAt (response, rate / 2.0), c.highDb, 0.01);
        // 560 Hz lies between the low and high shelves, so within 1 dB of flat is enough for every
        // case.
        EXPECT_NEAR (dbAt (response, 560.0), 0.0, 1.0) << "between the shelves little changes";
    }
}

TEST (AmpCharacterTest, PlayingHarderLiftsTheLowsLess)
{
    // A steady level of 1.0 gives k1 = 1 / 1.08: the lift is 3.5 - 1.8 k1 dB.
    const auto k1 = 1.0 / 1.08;
    // 3.5 - 1.8 / 1.08 comes to about 1.83 dB for a steady level of 1.0.
    EXPECT_NEAR (settledDcGainDb (1.0f, 0.0f, 1.0f), 3.5 - 1.8 * k1, 0.01);
    // At a level of 0.001 the followers barely move and the full 3.5 dB lift remains; the 0.05 dB
    // tolerance covers the small reduction still left.
    EXPECT_NEAR (settledDcGainDb (1.0f, 0.0f, 0.001f), 3.5, 0.05);
    // With iron at -1 the expected gain is the full -3.5 dB cut even at a level of 1.0.
    EXPECT_NEAR (settledDcGainDb (-1.0f, 0.0f, 1.0f), -3.5, 0.01) << "a cut does not depend on the level";
}

TEST (AmpCharacterTest, SagFollowsTheOutputLevel)
{
    struct Case
    {
        float sag, level;
        double expectedDb;
    };
    // k2 = level / (level + 0.08); the gain is -3 x sag x k2 dB.
    const Case cases[] = {
        { 1.0f, 8.0f, -3.0 * 8.0 / 8.08 },
        { -1.0f, 8.0f, 3.0 * 8.0 / 8.08 },
        { 0.5f, 0.08f, -0.75 },
        { 1.0f, 1.0e-4f, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sag << " at " << c.level);
        // Iron is 0 here, so only the sag changes the DC gain.
        EXPECT_NEAR (settledDcGainDb (0.0f, c.sag, c.level), c.expectedDb, 0.01);
    }
}

TEST (AmpCharacterTest, KnobChangesGlideInsteadOfJumping)
{
    AmpCharacter character;
    character.prepare (rate);
    character.setParameters (0.0f, 0.0f, 0.0f, 6.0f);

    // With a constant 0.01 input, any jump in gain shows up as a step between neighbouring
    // samples; the largest step allowed is 1e-5 on a total change of about 0.01.
    std::vector<float> block (48000, 0.01f);
    run (character, block);
    for (size_t i = 1; i < block.size(); ++i)
        ASSERT_LT (std::abs (block[i] - block[i - 1]), 1.0e-5f);
    // After one second the DC output must stand at the +6 dB depth shelf: 0.01 x 10^(6/20), about
    // 0.01995.
    EXPECT_NEAR (block.back(), 0.01f * std::pow (10.0f, 6.0f / 20.0f), 1.0e-5f);
}

TEST (AmpCharacterTest, SkippedBlocksAdvanceTheKnobsAndLetTheFollowersDecay)
{
    // Loud playing, then a long skipped stretch: the sag has recovered when
    // processing resumes quietly, as it would have if the blocks had run.
    AmpCharacter character;
    character.prepare (rate);
    character.setParameters (0.0f, 1.0f, 0.0f, 0.0f);
    std::vector<float> loud (48000, 8.0f);
    // One second at level 8 with sag 1 pulls the gain down to about -2.97 dB.
    run (character, loud);
    // Skipping 96000 samples stands for two seconds of blocks that were never processed, so the
    // followers must decay over that span as if they had run.
    character.skipSmoothing (96000);

    std::vector<float> quiet (2400, 0.001f);
    run (character, quiet);
    // 2400 samples is 50 ms; at a level of 0.001 the sag must then be back to within 0.05 dB of
    // unity.
    EXPECT_NEAR (20.0 * std::log10 (quiet.back() / 0.001f), 0.0, 0.05);
}

TEST (AmpCharacterTest, NonFiniteInputDoesNotBreakLaterBlocks)
{
    AmpCharacter character;
    character.prepare (rate);
    character.setParameters (0.5f, 0.5f, 3.0f, -3.0f);

    std::vector<float> bad (64, 0.1f);
    // A NaN and an infinity next to each other in the first block.
    bad[5] = std::numeric_limits<float>::quiet_NaN();
    bad[6] = std::numeric_limits<float>::infinity();
    run (character, bad);

    std::vector<float> next (9600, 0.1f);
    run (character, next);
    for (const auto y : next)
        ASSERT_TRUE (std::isfinite (y));
    // The output bounds 0.05 and 0.2 around a 0.1 input show the chain is still passing signal at
    // a gain roughly between -6 and +6 dB, not merely a finite output.
    EXPECT_GT (next.back(), 0.05f);
    EXPECT_LT (next.back(), 0.2f);
}

TEST (AmpCharacterTest, ZeroRateIsTakenAs48kHz)
{
    AmpCharacter atZero;
    atZero.prepare (0.0);
    AmpCharacter at48k;
    at48k.prepare (rate);
    for (auto* character : { &atZero, &at48k })
        character->setParameters (0.7f, 0.3f, 2.0f, -2.0f);

    std::vector<float> a (4800), b (4800);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = b[i] = 0.5f * std::sin (0.02f * (float) i);
    run (atZero, a);
    run (at48k, b);
    // Vector equality compares every float exactly, so prepare (0.0) must give the same filters
    // and glide rates as prepare (48000.0).
    EXPECT_EQ (a, b);
}

TEST (AmpCharacterTest, ProcessAllocatesNothing)
{
    // Skips the test when the allocation counter is not available in this build.
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    AmpCharacter character;
    character.prepare (rate);
    std::vector<float> block (256, 0.3f);

    // Counts allocations from this point on, so those made by prepare and by the vector are not
    // counted.
    testsupport::AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
    {
        // Sag steps through -1, 0 and 1 across iterations, so each block starts a new glide.
        character.setParameters (0.5f, (float) (i % 3) - 1.0f, 2.0f, 1.0f);
        run (character, block);
        character.skipSmoothing (256);
    }
    EXPECT_EQ (counter.count(), 0u);
}
