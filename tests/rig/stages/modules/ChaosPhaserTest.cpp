/*
 * Tests ChaosPhaser, whose public fields (sampleRate, rate, depth, spread, width, mix, feedback
 * and others) are set directly before updateSweep is called every 32 samples with the sub-block
 * length and processSample filters one sample of a channel. updateSweep advances the LFO and a
 * chaos map and recomputes the per-stage coefficients and the mix normalisation; setVoicing loads
 * a row of the static voicings table, and setUserStages can override that row's stage count.
 * Further checks cover phaserLfoShape, the allpass wet path, notches at half mix, clearing of
 * broken states through flushDenormals and reset, bounded output under extreme settings, and
 * processing that allocates nothing.
 */
#include "rig/stages/modules/ChaosPhaser.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// The one-pole allpass coefficient for a corner at hz: t = tan(pi hz / fs), giving t / (1 + t); at
// fs / 4, t is 1 and the coefficient 0.5.
float expectedCoefficient (double hz, double fs)
{
    const auto t = std::tan (pi * hz / fs);
    return (float) (t / (1.0 + t));
}

/** A phaser whose LFO stands still at phase 0, so every coefficient follows from depth and the sweep alone. */
ChaosPhaser stillPhaser (int voicing)
{
    // A default phaser with fields set directly; no prepare call is needed before updateSweep.
    ChaosPhaser phaser;
    phaser.sampleRate = rate;
    phaser.rate = 0.0f;
    phaser.setVoicing (voicing);
    return phaser;
}

/** Runs updateSweep every 32 samples over a block, as the owners do; returns the outputs of a channel. */
std::vector<float> run (ChaosPhaser& phaser, const std::vector<float>& input, int channel = 0)
{
    std::vector<float> output (input.size());
    for (size_t i = 0; i < input.size(); ++i)
    {
        if (i % 32 == 0)
            phaser.updateSweep ((int) std::min<size_t> (32, input.size() - i));
        output[i] = phaser.processSample (channel, input[i]);
    }
    return output;
}

std::vector<float> sine (float hz, int samples, float amplitude = 0.5f)
{
    std::vector<float> x ((size_t) samples);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * (float) std::sin (2.0 * pi * hz * (double) i / rate);
    return x;
}

// RMS from index `from` on, so the start-up transient is left out; `from` must be below the size,
// or the division is by zero.
double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}
} // namespace

TEST (ChaosPhaserTest, LfoShapesFollowTheFractionalPhase)
{
    struct Case
    {
        float phase;
        int shape;
        float expected;
    };
    // Phases wrap (1.75 reads as 0.75, -0.25 as 0.75). Shape 2 rises over the first 0.3 of a cycle
    // and falls over the other 0.7, so 0.999 gives 0.001 / 0.7. Shapes 7 and -1 are expected to
    // give shape 2's values.
    const Case cases[] = {
        { 0.0f, 0, 0.0f },     { 0.25f, 0, 0.5f },   { 0.5f, 0, 1.0f },   { 1.75f, 0, 0.5f },
        { 0.0f, 1, 0.0f },     { 0.25f, 1, 0.5f },   { 0.5f, 1, 1.0f },   { -0.25f, 1, 0.5f },
        { 0.15f, 2, 0.5f },    { 0.3f, 2, 1.0f },    { 0.65f, 2, 0.5f },  { 0.999f, 2, 0.00142857f },
        { 0.15f, 7, 0.5f },    { 2.3f, -1, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "phase " << c.phase << " shape " << c.shape);
        EXPECT_NEAR (phaserLfoShape (c.phase, c.shape), c.expected, 1.0e-5f);
    }
}

TEST (ChaosPhaserTest, VoicingsLoadTheirRowAndAdvancedUsesStorm)
{
    struct Case
    {
        int index;
        int stages;
        float lowHz;
        float highHz;
        int shape;
        float spread;
    };
    // Indices 4 and 9 load the same row as 3 (Storm), and -3 loads row 0.
    const Case cases[] = {
        { 0, 4, 200.0f, 2600.0f, 0, 0.25f }, { 1, 4, 220.0f, 2600.0f, 2, 0.45f },
        { 2, 8, 120.0f, 5000.0f, 0, 0.7f },  { 3, 6, 160.0f, 3600.0f, 1, 0.6f },
        { 4, 6, 160.0f, 3600.0f, 1, 0.6f },  { 9, 6, 160.0f, 3600.0f, 1, 0.6f },
        { -3, 4, 200.0f, 2600.0f, 0, 0.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        ChaosPhaser phaser;
        phaser.setVoicing (c.index);
        EXPECT_EQ (phaser.getVoicingStages(), c.stages);
        EXPECT_EQ (phaser.getActiveStages(), c.stages);
        EXPECT_EQ (phaser.getSweepLowHz(), c.lowHz);
        EXPECT_EQ (phaser.getSweepHighHz(), c.highHz);
        EXPECT_EQ (phaser.getLfoShape(), c.shape);
        EXPECT_EQ (phaser.getStageSpread(), c.spread);
    }

    // 127 has all seven low bits set.
    EXPECT_EQ (ChaosPhaser::controls[ChaosPhaser::advancedVoicing].flags, 127) << "every control free";
    EXPECT_STREQ (ChaosPhaser::voicings[3].name, "Storm");
    EXPECT_FLOAT_EQ (ChaosPhaser::voicings[1].factoryDepth, 0.78f);
}

TEST (ChaosPhaserTest, StageOverrideOutlivesVoicingChanges)
{
    ChaosPhaser phaser;
    // A new phaser takes its stage count from row 0.
    EXPECT_EQ (phaser.getActiveStages(), 4) << "constructed";

    phaser.setUserStages (12);
    phaser.setVoicing (2);
    EXPECT_EQ (phaser.getActiveStages(), 12);
    EXPECT_EQ (phaser.getVoicingStages(), 8);

    phaser.setUserStages (40);
    // 40 is rejected and the earlier override of 12 stays in place.
    EXPECT_EQ (phaser.getActiveStages(), 12);

    // Zero clears the override, so the current voicing's stage count applies again.
    phaser.setUserStages (0);
    EXPECT_EQ (phaser.getActiveStages(), 8) << "back to the voicing";
    phaser.setVoicing (3);
    EXPECT_EQ (phaser.getActiveStages(), 6);
}

TEST (ChaosPhaserTest, StagesSpreadAlongTheSweepFromTheLfoPosition)
{
    struct Case
    {
        const char* name;
        int voicing;
        int stages;
        float spreadScale;
        float depth;
        double fs;
    };
    const Case cases[] = {
        { "Mist at the centre", 0, 4, 1.0f, 0.0f, rate },
        { "one stage ignores the spread", 0, 1, 2.0f, 0.0f, rate },
        { "twelve stages at spread 2 pin at the top", 2, 12, 2.0f, 0.0f, rate },
        { "full depth at phase 0 starts at the bottom", 3, 6, 1.0f, 1.0f, rate },
        { "the top of the sweep is held below 0.45 fs", 2, 8, 2.0f, 0.0f, 8000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto phaser = stillPhaser (c.voicing);
        // Set after stillPhaser, so the 8 kHz case gets its own rate.
        phaser.sampleRate = c.fs;
        phaser.setUserStages (c.stages);
        phaser.depth = c.depth;
        phaser.spread = c.spreadScale;
        phaser.updateSweep (32);

        const auto& row = ChaosPhaser::voicings[c.voicing];
        // The expected coefficients are rebuilt here: the LFO centre mixes the shape value with
        // 0.5 by depth; each stage steps up by k / (stages - 1) x stageSpread x spread; the
        // position is clamped to 0..1 and mapped onto the sweep logarithmically.
        const auto centre = c.depth * phaserLfoShape (0.0f, row.lfoShape) + (1.0f - c.depth) * 0.5f;
        for (int k = 0; k < c.stages; ++k)
        {
            SCOPED_TRACE (k);
            const auto step = c.stages > 1 ? (double) k / (c.stages - 1) : 0.0;
            const auto position = std::clamp (centre + step * row.stageSpread * c.spreadScale, 0.0, 1.0);
            // Example: Mist at depth 0 puts stage 0 at position 0.5, so 200 x sqrt (13), about 721
            // Hz. At 8 kHz the top is held to 0.45 x 8000 = 3600 Hz, below that voicing's 5000 Hz.
            const auto hz = std::clamp (row.lowHz * std::pow ((double) row.highHz / row.lowHz, position), 10.0, 0.45 * c.fs);
            EXPECT_NEAR (phaser.getCoefficient (0, k), expectedCoefficient (hz, c.fs), 2.0e-6f);
        }
    }

    auto pinned = stillPhaser (2);
    pinned.setUserStages (12);
    pinned.spread = 2.0f;
    pinned.depth = 0.0f;
    pinned.updateSweep (32);
    // With 12 stages and spread 0.7 x 2 = 1.4, stage k sits at 0.5 + 1.4 k / 11, which reaches 1
    // from k = 4 on, so stages 4 to 11 all sit at 5000 Hz.
    EXPECT_EQ (pinned.getCoefficient (0, 11), pinned.getCoefficient (0, 5)) << "upper stages at the high end";
    EXPECT_NEAR (pinned.getCoefficient (0, 11), expectedCoefficient (5000.0, rate), 1.0e-6f);
}

TEST (ChaosPhaserTest, WidthOffsetsTheRightChannelByHalfCycles)
{
    auto phaser = stillPhaser (3); // triangle LFO: 0 at phase 0, 1 at phase 0.5
    phaser.depth = 1.0f;
    phaser.width = 1.0f;
    phaser.setUserStages (2);
    phaser.updateSweep (32);

    // The left channel at phase 0 gives shape 0, so the bottom of the 160 to 3600 Hz sweep; width
    // 1 moves the right channel half a cycle on to shape 1, the top.
    EXPECT_NEAR (phaser.getCoefficient (0, 0), expectedCoefficient (160.0, rate), 1.0e-6f);
    EXPECT_NEAR (phaser.getCoefficient (1, 0), expectedCoefficient (3600.0, rate), 1.0e-6f);

    phaser.width = 0.0f;
    phaser.updateSweep (32);
    // Width 0 gives both channels the same phase and therefore equal coefficients.
    EXPECT_EQ (phaser.getCoefficient (0, 1), phaser.getCoefficient (1, 1));
}

TEST (ChaosPhaserTest, SyncedRateOverridesTheFreeRate)
{
    struct Case
    {
        float syncedRate;
        float expectedHz;
    };
    // A synced rate above 0 replaces the free rate; 0 and negative values fall back to the default
    // free rate of 0.4 Hz.
    const Case cases[] = { { 2.0f, 2.0f }, { -1.0f, 0.4f }, { 0.0f, 0.4f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.syncedRate);
        ChaosPhaser phaser;
        phaser.sampleRate = rate;
        phaser.syncedRate = c.syncedRate;
        for (int i = 0; i < 100; ++i)
            phaser.updateSweep (32);
        // 100 calls of 32 samples make 3200 samples: 2 Hz gives a phase of 0.1333 and 0.4 Hz
        // 0.0267.
        const auto expected = std::fmod (c.expectedHz * 3200.0 / rate, 1.0);
        EXPECT_NEAR (phaser.getLfoPhase(), expected, 1.0e-5);
        // The display value is the default shape 0 read at the current phase.
        EXPECT_NEAR (phaser.getLfoDisplay(), phaserLfoShape ((float) expected, 0), 1.0e-4f);
    }
}

TEST (ChaosPhaserTest, ChaosMapStepsTwentyTimesASecond)
{
    for (const float amount : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (amount);
        ChaosPhaser phaser;
        phaser.sampleRate = rate;
        phaser.chaosAmount = amount;
        // The map is x' = r x (1 - x), starting at 0.31, with r between 3.2 and 3.99 depending on
        // the amount.
        const auto r = 3.2f + 0.79f * amount;

        // 1500 sub-blocks of 32 samples a second: one map step every 75.
        for (int i = 0; i < 74; ++i)
            phaser.updateSweep (32);
        EXPECT_EQ (phaser.getChaosValue(), 0.31f);
        phaser.updateSweep (32);
        // With amount 0, r is 3.2, so the first step gives 3.2 x 0.31 x 0.69, about 0.684.
        EXPECT_FLOAT_EQ (phaser.getChaosValue(), r * 0.31f * 0.69f);

        // Amount 0: the map runs but the sweep stays strictly periodic.
        if (amount == 0.0f)
            EXPECT_NEAR (phaser.getLfoPhase(), 0.4 * 75 * 32 / rate, 1.0e-6);
        else
            EXPECT_NE (phaser.getLfoPhase(), (float) (0.4 * 75 * 32 / rate));
    }

    ChaosPhaser slow;
    // At 600 Hz there are 600 / 32 = 18.75 sub-blocks a second, fewer than 20, so the first
    // updateSweep already steps the map.
    slow.sampleRate = 600.0; // 18 sub-blocks a second: a step every sub-block
    slow.updateSweep (32);
    EXPECT_FLOAT_EQ (slow.getChaosValue(), 3.2f * 0.31f * 0.69f);
}

TEST (ChaosPhaserTest, MixNormalisationKeepsTheSumLevel)
{
    struct Case
    {
        float mix;
        int stages;
        float expected;
    };
    // The cases fit 1 / sqrt ((1 - m)^2 + m^2 + 2 m (1 - m) c), where c depends on the stage count
    // (0.49 for 4, 0.1 for 12, 0.76 for 1); mix 0 or 1 gives exactly 1.
    const Case cases[] = {
        { 0.0f, 4, 1.0f },
        { 1.0f, 12, 1.0f },
        { 0.5f, 4, 1.0f / std::sqrt (0.5f + 0.5f * 0.49f) },
        { 0.5f, 12, 1.0f / std::sqrt (0.5f + 0.5f * 0.1f) },
        { 0.25f, 1, 1.0f / std::sqrt (0.5625f + 0.0625f + 0.375f * 0.76f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mix << " / " << c.stages);
        ChaosPhaser phaser;
        phaser.mix = c.mix;
        phaser.setUserStages (c.stages);
        phaser.updateSweep (32);
        EXPECT_NEAR (phaser.getNormalisation(), c.expected, 1.0e-5f);
    }
}

TEST (ChaosPhaserTest, WetPathIsAnAllpassAndDryPathIsUntouched)
{
    for (const float hz : { 150.0f, 1000.0f, 6000.0f })
    {
        SCOPED_TRACE (hz);
        auto wet = stillPhaser (2);
        wet.mix = 1.0f;
        const auto input = sine (hz, 24000);
        // An allpass changes only phase, so at full mix the RMS after the first 0.1 s matches the
        // input at low, middle and high frequencies alike.
        EXPECT_NEAR (rms (run (wet, input), 4800), rms (input, 4800), 1.0e-3);
    }

    auto dry = stillPhaser (0);
    dry.mix = 0.0f;
    dry.feedback = 0.9f;
    const auto input = sine (440.0f, 4800);
    // At mix 0 the output must equal the input exactly, even with feedback at 0.9.
    EXPECT_EQ (run (dry, input), input);
}

TEST (ChaosPhaserTest, HalfMixCarvesNotchesBetweenTheStages)
{
    // Four stages at one coefficient: a full 360-degree shift at f0, 180 at a lower frequency.
    auto phaser = stillPhaser (0);
    phaser.depth = 0.0f;
    phaser.spread = 0.0f;
    phaser.mix = 0.5f;
    const auto notchLevel = [&] (float hz) {
        // Each measurement copies the phaser, so every frequency starts from the same fresh state.
        auto p = phaser;
        const auto x = sine (hz, 24000);
        return rms (run (p, x), 4800) / rms (x, 4800);
    };
    // Depth 0 and spread 0 put all four stages at the centre of Mist's sweep, 200 x sqrt (13),
    // about 721 Hz.
    const auto centreHz = 200.0 * std::sqrt (13.0);
    // Each stage shifts by 90 degrees at its corner (the four add up to 360) and
    // by 45 degrees where tan(pi f / fs) = tan(pi fc / fs) tan(pi / 8).
    const auto notchHz = (float) (rate / pi * std::atan (std::tan (pi * centreHz / rate) * std::tan (pi / 8.0)));
    // At 180 degrees the wet half cancels the dry half, leaving under 5%; at the centre the
    // 360-degree shift adds them in phase.
    EXPECT_LT (notchLevel (notchHz), 0.05);
    EXPECT_GT (notchLevel ((float) centreHz), 0.9);
}

TEST (ChaosPhaserTest, FlushDenormalsClearsTinyAndBrokenStates)
{
    struct Case
    {
        const char* name;
        float kick;
        bool cleared;
    };
    // 1e-24 is a normal float but still counts as tiny here; 0.5 has to keep ringing through the
    // feedback.
    const Case cases[] = {
        { "tiny", 1.0e-24f, true },
        { "NaN", std::numeric_limits<float>::quiet_NaN(), true },
        { "infinite", std::numeric_limits<float>::infinity(), true },
        { "audible", 0.5f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto phaser = stillPhaser (2);
        phaser.feedback = 0.5f;
        phaser.updateSweep (32);
        // Only channel 0 takes the kick; channel 1 is given audible state so that the flush can be
        // seen to leave it alone.
        phaser.processSample (0, c.kick);
        phaser.processSample (1, 0.25f);
        phaser.flushDenormals (0);

        const auto next = phaser.processSample (0, 0.0f);
        // An output of exactly 0 for a zero input means every stage and feedback state of channel
        // 0 was cleared.
        EXPECT_EQ (next == 0.0f, c.cleared) << next;
        EXPECT_NE (phaser.processSample (1, 0.0f), 0.0f) << "the other channel keeps its states";
    }
}

TEST (ChaosPhaserTest, HostileInputStaysBoundedAndRecoversAfterAFlush)
{
    auto phaser = stillPhaser (2);
    phaser.rate = 10.0f;
    phaser.setUserStages (12);
    phaser.spread = 2.0f;
    phaser.feedback = ChaosPhaser::maxFeedback;
    phaser.feedbackDrive = 1.5f;
    phaser.chaosAmount = 1.0f;
    phaser.depth = 1.0f;
    phaser.mix = 0.5f;

    // A fixed seed keeps the random full-scale signal the same on every run.
    std::mt19937 random (7);
    std::uniform_int_distribution<int> sign (0, 1);
    std::vector<float> fullScale (48000);
    for (auto& x : fullScale)
        x = sign (random) != 0 ? 1.0f : -1.0f;

    float peak = 0.0f;
    for (const auto y : run (phaser, fullScale))
        peak = std::max (peak, std::abs (y));
    EXPECT_TRUE (std::isfinite (peak));
    // With maximum feedback, drive 1.5 and full chaos, one second of full-scale noise must still
    // peak below 12.
    EXPECT_LT (peak, 12.0f);

    for (const auto y : run (phaser, std::vector<float> (512, 1.0e30f)))
        ASSERT_TRUE (std::isfinite (y));
    // Clears the states left by the 1e30 block, so each broken input below starts from a clean
    // phaser.
    phaser.reset();

    const float broken[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min() };
    for (const auto x : broken)
    {
        SCOPED_TRACE (x);
        run (phaser, std::vector<float> (64, x));
        // Both channels are flushed after each broken burst, and the following 300 Hz sine must
        // stay finite and below 12.
        phaser.flushDenormals (0);
        phaser.flushDenormals (1);
        for (const auto y : run (phaser, sine (300.0f, 512)))
            ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 12.0f) << y;
    }
}

TEST (ChaosPhaserTest, ResetClearsTheMotionButKeepsCoefficients)
{
    ChaosPhaser phaser;
    phaser.sampleRate = rate;
    phaser.chaosAmount = 1.0f;
    phaser.feedback = 0.5f;
    run (phaser, sine (500.0f, 9600));
    // Coefficient of channel 1, stage 3 after 0.2 s of motion, to show reset keeps it.
    const auto coefficient = phaser.getCoefficient (1, 3);

    phaser.reset();
    EXPECT_EQ (phaser.getLfoPhase(), 0.0f);
    EXPECT_EQ (phaser.getChaosValue(), 0.31f);
    EXPECT_EQ (phaser.getLfoDisplay(), 0.0f);
    EXPECT_EQ (phaser.getCoefficient (1, 3), coefficient);
    // With the filter states cleared, a zero input gives exactly zero on both channels.
    EXPECT_EQ (phaser.processSample (0, 0.0f), 0.0f);
    EXPECT_EQ (phaser.processSample (1, 0.0f), 0.0f);

    ChaosPhaser fresh;
    fresh.sampleRate = rate;
    fresh.chaosAmount = 1.0f;
    fresh.feedback = 0.5f;
    const auto input = sine (500.0f, 960);
    // The fresh phaser has the same settings; since run calls updateSweep before the first sample,
    // the two must match sample for sample.
    EXPECT_EQ (run (phaser, input), run (fresh, input)) << "a reset phaser sounds like a new one";
}

TEST (ChaosPhaserTest, UnpreparedRateStillGivesFiniteCoefficients)
{
    ChaosPhaser phaser;
    phaser.sampleRate = 0.0;
    phaser.updateSweep (32);
    // A default phaser has four stages; each coefficient must be finite and above zero even at
    // rate 0.
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE (std::isfinite (phaser.getCoefficient (0, k)) && phaser.getCoefficient (0, k) > 0.0f);
    EXPECT_TRUE (std::isfinite (phaser.getLfoPhase()));
    EXPECT_TRUE (std::isfinite (phaser.processSample (0, 0.5f)));
}

TEST (ChaosPhaserTest, ProcessingAllocatesNothing)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    ChaosPhaser phaser;
    phaser.sampleRate = rate;
    phaser.setUserStages (12);
    phaser.chaosAmount = 1.0f;

    testsupport::AllocationCounter counter;
    float sum = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        if (i % 32 == 0)
            phaser.updateSweep (32);
        // Alternates channels 0 and 1 sample by sample.
        sum += phaser.processSample (i & 1, 0.1f);
    }
    // setVoicing, flushDenormals and reset are also called while the counter is active, so none of
    // them may allocate.
    phaser.setVoicing (2);
    phaser.flushDenormals (0);
    phaser.flushDenormals (1);
    phaser.reset();
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
