/*
 * Tests AmpToneStack, whose bass, mid and treble knobs run from 0 to 1 and glide over 30 ms;
 * skipSmoothing moves the glide forward without processing. The stack is used in the order
 * prepare, setParameters, then process or skipSmoothing. Impulse responses of a settled stack
 * check the shelf gains at DC and Nyquist and the depth and centre of the mid cut, always on top
 * of the fixed make-up gain outputGain. Further tests cover the glide timing, skips keeping the
 * knobs in step, recovery from non-finite samples, and processing that allocates nothing.
 */
#include "rig/stages/modules/AmpToneStack.h"

#include "support/AllocationCounter.h"
#include "support/FrequencyResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// 0.03 s x 48000 = 1440 samples, the whole glide.
constexpr int rampSamples = 1440; // 30 ms
// The fixed make-up gain in dB, about 1.69 dB as checked below; every expected level adds it to
// the knob gains.
const double makeUpDb = 20.0 * std::log10 (AmpToneStack::outputGain);

/** Impulse response of a stack whose knobs have settled at the setting. */
std::vector<float> settledImpulseResponse (float bass, float mid, float treble)
{
    AmpToneStack stack;
    stack.prepare (rate);
    stack.setParameters (bass, mid, treble);
    // Skipping the full ramp puts the knobs at their targets, so the impulse measures the settled
    // curve and not the glide.
    stack.skipSmoothing (rampSamples);
    auto response = testsupport::unitImpulse (16384);
    stack.process (response.data(), (int) response.size());
    return response;
}

double dbAt (const std::vector<float>& response, double hz)
{
    return testsupport::magnitudeDbAt (response, hz, rate);
}
} // namespace

TEST (AmpToneStackTest, KnobSettingsGiveTheirShelfAndMidGains)
{
    struct Case
    {
        const char* name;
        float bass, mid, treble;
        double dcDb;      // bass shelf at 0 Hz
        double nyquistDb; // treble shelf at the top
        double midHz;     // 0: bass or treble also act there, not checked
        double midDb;     // the mid cut at its centre
    };
    // Knob ends act as 0.02 and 0.98: bass +-3.84 dB, treble +-4.8 dB, mid
    // -8.82 dB at 327.6 Hz up to -0.18 dB at 692.4 Hz. With bass and treble
    // at 0.5 both shelves are exactly flat.
    const Case cases[] = {
        { "centre", 0.5f, 0.5f, 0.5f, 0.0, 0.0, 510.0, -4.5 },
        { "mid up", 0.5f, 1.0f, 0.5f, 0.0, 0.0, 692.4, -0.18 },
        { "mid down", 0.5f, 0.0f, 0.5f, 0.0, 0.0, 327.6, -8.82 },
        { "bass up", 1.0f, 0.5f, 0.5f, 3.84, 0.0, 0.0, 0.0 },
        { "bass down", 0.0f, 0.5f, 0.5f, -3.84, 0.0, 0.0, 0.0 },
        { "treble up", 0.5f, 0.5f, 1.0f, 0.0, 4.8, 0.0, 0.0 },
        { "treble down", 0.5f, 0.5f, 0.0f, 0.0, -4.8, 0.0, 0.0 },
        { "out of range", -3.0f, 7.0f, 2.0f, -3.84, 4.8, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto response = settledImpulseResponse (c.bass, c.mid, c.treble);
        EXPECT_NEAR (dbAt (response, 0.0), makeUpDb + c.dcDb, 0.01);
        EXPECT_NEAR (dbAt (response, rate / 2.0), makeUpDb + c.nyquistDb, 0.01);
        // The mid cut is checked only where no shelf also moves its centre; the higher levels an
        // octave below and above show the dip really lies at midHz.
        if (c.midHz > 0.0)
        {
            EXPECT_NEAR (dbAt (response, c.midHz), makeUpDb + c.midDb, 0.01);
            EXPECT_GT (dbAt (response, c.midHz * 0.5), dbAt (response, c.midHz)) << "the cut is deepest at its centre";
            EXPECT_GT (dbAt (response, c.midHz * 2.0), dbAt (response, c.midHz));
        }
    }
}

TEST (AmpToneStackTest, CentreSettingIsFlatApartFromTheMidCutAndMakeUp)
{
    const auto response = settledImpulseResponse (0.5f, 0.5f, 0.5f);
    // 1.69 dB corresponds to an outputGain of about 1.215.
    EXPECT_NEAR (makeUpDb, 1.69, 0.005);
    // 20 Hz, 15 kHz and 23 kHz lie far from the 510 Hz cut, so only the make-up gain should remain
    // there.
    for (const auto hz : { 20.0, 15000.0, 23000.0 })
    {
        SCOPED_TRACE (hz);
        EXPECT_NEAR (dbAt (response, hz), makeUpDb, 0.15);
    }
}

TEST (AmpToneStackTest, KnobsGlideOverThirtyMilliseconds)
{
    AmpToneStack stack;
    stack.prepare (rate);
    stack.setParameters (1.0f, 0.5f, 0.5f);

    // A DC input shows the bass shelf's gain; blocks of 32 samples.
    std::vector<float> block (32, 1.0f);
    // Feeds whole 32-sample DC blocks until at least `samples` more have run, refilling with 1.0
    // each time because process works in place, and returns the last output's gain without the
    // make-up.
    auto gainAfter = [&] (int samples)
    {
        for (int done = 0; done < samples; done += 32)
        {
            std::fill (block.begin(), block.end(), 1.0f);
            stack.process (block.data(), (int) block.size());
        }
        return 20.0 * std::log10 (block.back()) - makeUpDb;
    };

    // After 64 samples the bass shelf has barely begun its glide towards 3.84 dB.
    EXPECT_LT (gainAfter (64), 0.6);
    // Whole blocks mean 21 of them here (672 samples), so 736 samples have run in total, about
    // halfway through the 1440-sample ramp.
    const auto halfway = gainAfter (720 - 64);
    EXPECT_GT (halfway, 1.0);
    EXPECT_LT (halfway, 3.0);
    // 48000 more samples is 1500 whole blocks, long after the glide, so the full bass gain of 3.84
    // dB must show.
    EXPECT_NEAR (gainAfter (48000), 3.84, 0.01);
}

TEST (AmpToneStackTest, SkippedBlocksKeepTheKnobsInTime)
{
    AmpToneStack skipped;
    skipped.prepare (rate);
    skipped.setParameters (0.0f, 0.0f, 1.0f);
    // Both stacks skip the same 1440 samples, so their knobs must stand at the same point and
    // their outputs must agree.
    skipped.skipSmoothing (rampSamples);

    auto settled = settledImpulseResponse (0.0f, 0.0f, 1.0f);
    auto response = testsupport::unitImpulse (settled.size());
    skipped.process (response.data(), (int) response.size());
    // Every 37th sample is compared; ASSERT_FLOAT_EQ allows a difference of a few ulps.
    for (size_t i = 0; i < response.size(); i += 37)
        ASSERT_FLOAT_EQ (response[i], settled[i]);
}

TEST (AmpToneStackTest, NonFiniteSamplesBecomeSilenceAndTheStackRecovers)
{
    AmpToneStack stack;
    stack.prepare (rate);
    stack.setParameters (0.9f, 0.2f, 0.8f);

    std::vector<float> block (512);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.5f * std::sin (0.05f * (float) i);
    // A NaN and an infinity within a sine at 0.5 amplitude.
    block[100] = std::numeric_limits<float>::quiet_NaN();
    block[200] = std::numeric_limits<float>::infinity();
    stack.process (block.data(), (int) block.size());

    for (const auto y : block)
        ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 2.0f);

    std::vector<float> next (512, 0.25f);
    stack.process (next.data(), (int) next.size());
    for (const auto y : next)
        ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 2.0f);
}

TEST (AmpToneStackTest, ProcessAllocatesNothing)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    AmpToneStack stack;
    stack.prepare (rate);
    std::vector<float> block (256, 0.1f);

    testsupport::AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
    {
        // The bass knob steps through 0 to 0.9, and skipSmoothing runs between blocks as well.
        stack.setParameters ((float) (i % 10) / 10.0f, 0.3f, 0.7f);
        stack.process (block.data(), (int) block.size());
        stack.skipSmoothing (256);
    }
    EXPECT_EQ (counter.count(), 0u);
}
