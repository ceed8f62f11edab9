/*
 * Tests OutputLimiter on two-channel float blocks processed in place: a lone spike above the
 * ceiling is clamped at once, a held loud level settles at the ceiling, quiet input passes
 * unchanged, and the gain that process returns comes back to 1 once loud input ends.
 */
#include "rig/processor/OutputLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct Stereo
{
    explicit Stereo (int samples, float value) : left ((size_t) samples, value), right ((size_t) samples, value) {}
    // Refreshes the channel pointers from the vectors on each call and returns them for in-place
    // processing.
    float* const* pointers() { channels[0] = left.data(); channels[1] = right.data(); return channels; }

    std::vector<float> left, right;
    float* channels[2] {};
};
} // namespace

TEST (OutputLimiter, ClampsATransientThatTheEnvelopeHasNotCaughtUp)
{
    OutputLimiter limiter;
    limiter.prepare (48000.0);
    Stereo block (64, 0.0f);
    // A ±2 spike in silence, too short for the envelope to follow, must still be cut to exactly
    // ±ceiling.
    block.left[10] = 2.0f;
    block.right[10] = -2.0f;

    limiter.process (block.pointers(), 2, 64);
    EXPECT_FLOAT_EQ (block.left[10], OutputLimiter::ceiling);
    EXPECT_FLOAT_EQ (block.right[10], -OutputLimiter::ceiling);
}

TEST (OutputLimiter, SettlesASustainedLoudLevelAtTheCeiling)
{
    OutputLimiter limiter;
    limiter.prepare (48000.0);
    float smallestGain = 1.0f;
    for (int block = 0; block < 200; ++block)
    {
        Stereo loud (256, 2.0f);
        smallestGain = limiter.process (loud.pointers(), 2, 256);
        for (auto sample : loud.left)
            ASSERT_LE (std::abs (sample), OutputLimiter::ceiling);
        if (block == 199)
            EXPECT_NEAR (loud.left.back(), OutputLimiter::ceiling, 1.0e-4f);
    }
    EXPECT_NEAR (smallestGain, 0.483f, 1.0e-4f);
}

TEST (OutputLimiter, LeavesQuietSignalsAloneAndRecoversAfterLoudOnes)
{
    OutputLimiter limiter;
    limiter.prepare (0.0); // taken as 48 kHz
    Stereo quiet (512, 0.5f);
    EXPECT_FLOAT_EQ (limiter.process (quiet.pointers(), 2, 512), 1.0f);
    EXPECT_FLOAT_EQ (quiet.left.back(), 0.5f);

    Stereo loud (4800, 4.0f);
    EXPECT_LT (limiter.process (loud.pointers(), 1, 4800), 0.25f);

    // 50 ms release: after a second of quiet the gain is back to unity.
    for (int block = 0; block < 100; ++block)
    {
        Stereo after (480, 0.5f);
        limiter.process (after.pointers(), 2, 480);
        if (block == 99)
            EXPECT_FLOAT_EQ (after.right.back(), 0.5f);
    }
}
