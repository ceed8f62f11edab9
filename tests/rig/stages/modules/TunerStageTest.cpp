/*
 * Checks the tuner stage end to end by playing synthetic tones, partial mixes and noise through it
 * and reading the published readings. Each test makes a fresh stage with makeTuner, which binds
 * the fixture's atomic parameters, prepares it and switches it on. The tests then wait with
 * settleOn until the detected note has held long enough to settle. Cases cover note and cents
 * accuracy, reference pitch and transpose, octave correction, the in-tune lock and its hysteresis,
 * the level gate, switching off and on, and allocation-free feeding.
 */
#include "TunerTestSignals.h"

#include "rig/stages/modules/TunerStage.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

using tunertest::centsAbove;
using tunertest::play;
using tunertest::Signal;

namespace
{
// Parameter values live in atomics that the stage reads through pointers; tests write them before
// calling makeTuner.
struct TunerParameters
{
    std::atomic<float> a4 { 440.0f };
    std::atomic<float> transpose { 0.0f };
    std::atomic<float> response { 500.0f };
    std::atomic<float> instrument { 0.0f };
    std::atomic<float> gate { -90.0f };

    TunerStage::Parameters pointers() const { return { &a4, &transpose, &response, &instrument, &gate }; }
};

class TunerStageTest : public ::testing::Test
{
protected:
    void SetUp() override { tuner = makeTuner(); }

    std::unique_ptr<TunerStage> makeTuner()
    {
        auto stage = std::make_unique<TunerStage>();
        // Parameters are bound before prepare, so the stage prepares with the pointers already in
        // place.
        stage->setParameters (parameters.pointers());
        stage->prepare (tunertest::deviceRate);
        stage->setEnabled (true);
        return stage;
    }

    /** Plays until the reading has shown the note for 1.5 s of audio, the
        time the strobe and smoothers take to settle, then returns the
        readings of the following half second. */
    std::vector<TunerReading> settleOn (int note, double seconds = 10.0)
    {
        int onNote = 0;
        play (*tuner, signal, seconds, [&] (const TunerReading& r) {
            // Counts consecutive confident readings of the wanted note; any other reading restarts
            // the count at zero.
            onNote = r.note == note && r.confident ? onNote + 1 : 0;
            // Each reading follows one 480-sample block, 10 ms at 48 kHz, so 150 readings are the
            // 1.5 s of audio.
            return onNote >= 150;
        });
        std::vector<TunerReading> readings;
        // Half a second is ceil(0.5 × 48000 / 480) = 50 blocks, hence 50 readings.
        play (*tuner, signal, 0.5, [&] (const TunerReading& r) {
            readings.push_back (r);
            return false;
        });
        return readings;
    }

    // Declared before tuner, so the stage is destroyed first while the atomics it points to still
    // exist.
    TunerParameters parameters;
    std::unique_ptr<TunerStage> tuner;
    Signal signal;
};
} // namespace

TEST_F (TunerStageTest, FindsNotesAndTheirCentsWithinACent)
{
    struct Case
    {
        double nominalHz;
        int note;
        double cents;
    };
    // Deviations under 1.5 cents are shown as 0.
    const Case cases[] = {
        { 41.2034, 28, 0.0 }, { 55.0, 33, 7.0 },     { 82.4069, 40, -12.0 }, { 110.0, 45, 23.0 },
        { 196.0, 55, -30.0 }, { 329.628, 64, 9.0 }, { 440.0, 69, -4.0 },    { 659.255, 76, 15.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.nominalHz);
        // A fresh stage per case keeps smoothing from the previous note out of the result.
        tuner = makeTuner();
        const double hz = centsAbove (c.nominalHz, c.cents);
        signal.setTone (hz);

        const auto readings = settleOn (c.note);
        ASSERT_FALSE (readings.empty());
        for (const auto& r : readings)
        {
            ASSERT_EQ (r.note, c.note);
            ASSERT_NEAR (r.cents, c.cents, 1.0);
            ASSERT_NEAR (r.frequency, hz, hz * 0.002);
            ASSERT_TRUE (r.confident);
        }
    }
}

TEST_F (TunerStageTest, ReferenceAndTransposeMoveTheNote)
{
    struct Case
    {
        float a4;
        float transpose;
        int note;
        double cents;
    };
    // The tone is always 440 Hz: transpose 2 reads it as 67 and −12 as 81, while A4 = 445 Hz
    // leaves note 69 at 1200 × log2(440 / 445) ≈ −19.56 cents.
    const Case cases[] = { { 440.0f, 2.0f, 67, 0.0 }, { 440.0f, -12.0f, 81, 0.0 }, { 445.0f, 0.0f, 69, -19.56 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        parameters.a4 = c.a4;
        parameters.transpose = c.transpose;
        tuner = makeTuner();
        signal.setTone (440.0);

        const auto readings = settleOn (c.note);
        ASSERT_FALSE (readings.empty());
        EXPECT_NEAR (readings.back().cents, c.cents, 1.0);
    }
}

TEST_F (TunerStageTest, CorrectsAFundamentalHeardAnOctaveHigh)
{
    // A weak 110 Hz fundamental under a strong second harmonic.
    signal.setPartials ({ { 110.0, 0.08f }, { 220.0, 0.4f }, { 330.0, 0.05f } });
    const auto readings = settleOn (45);
    ASSERT_FALSE (readings.empty());
    EXPECT_EQ (readings.back().note, 45);
}

TEST_F (TunerStageTest, LocksInTuneOnlyNearZeroCents)
{
    struct Case
    {
        double cents;
        bool inTune;
        double shown;
    };
    // Detunes of ±1.2 cents lock and display as 0; 3 and −8 cents stay unlocked and show their
    // true value.
    const Case cases[] = { { 0.0, true, 0.0 }, { 1.2, true, 0.0 }, { -1.2, true, 0.0 }, { 3.0, false, 3.0 }, { -8.0, false, -8.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cents);
        tuner = makeTuner();
        signal.setTone (centsAbove (440.0, c.cents));
        const auto readings = settleOn (69);
        ASSERT_FALSE (readings.empty());
        EXPECT_EQ (readings.back().inTune, c.inTune);
        // The tolerance is 0.1 cents when locked, since the display then snaps to 0, and 0.6 cents
        // otherwise.
        EXPECT_NEAR (readings.back().cents, c.shown, c.inTune ? 0.1 : 0.6);
    }
}

TEST_F (TunerStageTest, LeavesTheLockWhenDetunedAndReturnsAfterSettling)
{
    signal.setTone (440.0);
    ASSERT_TRUE (play (*tuner, signal, 8.0, [] (const TunerReading& r) { return r.inTune; }));

    signal.setTone (centsAbove (440.0, 4.0));
    EXPECT_TRUE (play (*tuner, signal, 8.0, [] (const TunerReading& r) { return ! r.inTune; }));

    signal.setTone (440.0);
    bool lockedTooSoon = false;
    int readingsUntilLocked = 0;
    EXPECT_TRUE (play (*tuner, signal, 8.0, [&] (const TunerReading& r) {
        ++readingsUntilLocked;
        // Regaining the lock is accepted only once the shown deviation is within 0.5 cents.
        lockedTooSoon = r.inTune && std::abs (r.cents) > 0.5f;
        return r.inTune || lockedTooSoon;
    }));
    EXPECT_FALSE (lockedTooSoon);
}

TEST_F (TunerStageTest, WobbleWithinTheHysteresisKeepsTheNoteButARealChangeSwitches)
{
    signal.setTone (440.0);
    ASSERT_FALSE (settleOn (69).empty());

    // 60 cents sharp reads as the next note 40 cents flat: close enough to stay.
    bool switched = false;
    for (int wobble = 0; wobble < 10 && ! switched; ++wobble)
    {
        // Alternates between 60 cents sharp and 60 cents flat every 0.2 s, for at most 2 s in all.
        signal.setTone (wobble % 2 == 0 ? centsAbove (440.0, 60.0) : centsAbove (440.0, -60.0));
        switched = play (*tuner, signal, 0.2, [] (const TunerReading& r) { return r.note != 69; });
    }
    EXPECT_FALSE (switched);

    // C5, a full three semitones above, must move the reading to note 72.
    signal.setTone (523.251);
    EXPECT_FALSE (settleOn (72).empty());
}

TEST_F (TunerStageTest, SilenceAndNoiseShowNoNote)
{
    // Silence, loud noise and faint noise each must produce no note and no confidence.
    for (float noise : { 0.0f, 0.3f, 0.01f })
    {
        SCOPED_TRACE (noise);
        tuner = makeTuner();
        signal.setNoise (noise);
        int readings = 0;
        const bool sawNote = play (*tuner, signal, 2.0, [&] (const TunerReading& r) {
            ++readings;
            return r.note >= 0 || r.confident;
        });
        EXPECT_FALSE (sawNote);
        // Two seconds are 200 readings, so more than 100 shows play ran without stopping early.
        EXPECT_GT (readings, 100);
    }
}

TEST_F (TunerStageTest, GateHoldsTheNoteButDropsConfidence)
{
    struct Case
    {
        float gateDb;
        bool confident;
    };
    // The quiet tone's history level is about -63 dB.
    const Case cases[] = { { -50.0f, false }, { -89.5f, true }, { -70.0f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gateDb);
        parameters.gate = c.gateDb;
        tuner = makeTuner();
        signal.setTone (440.0, 0.3f);
        ASSERT_FALSE (settleOn (69).empty());

        // The tone drops to 0.001 amplitude; the note stays at 69 in every case, and only
        // confidence depends on the gate.
        signal.setTone (440.0, 0.001f);
        std::vector<TunerReading> readings;
        play (*tuner, signal, 2.0, [&] (const TunerReading& r) {
            readings.push_back (r);
            return false;
        });
        const auto& last = readings.back();
        EXPECT_EQ (last.note, 69);
        EXPECT_EQ (last.confident, c.confident);
        if (! c.confident)
        {
            EXPECT_EQ (last.clarity, 0.0f);
            // With no detection, the reading falls back to the held note's reference frequency.
            EXPECT_FLOAT_EQ (last.frequency, 440.0f) << "the held note's reference";
            EXPECT_LT (last.level, c.gateDb);
        }
    }
}

TEST_F (TunerStageTest, SwitchingOffShowsNoNoteAndOnStartsAfresh)
{
    signal.setTone (329.628);
    ASSERT_FALSE (settleOn (64).empty());

    tuner->setEnabled (false);
    EXPECT_EQ (tuner->readReading().note, -1);
    play (*tuner, signal, 0.2, [] (const TunerReading& r) { return r.note >= 0; });
    EXPECT_EQ (tuner->readReading().note, -1) << "nothing is analysed while off";

    tuner->setEnabled (true);
    // Re-enabling shows no note until new audio has been analysed.
    EXPECT_EQ (tuner->readReading().note, -1);
    signal.setTone (440.0);
    EXPECT_FALSE (settleOn (69).empty());
}

TEST_F (TunerStageTest, FeedingAllocatesNothing)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    std::vector<float> left (4096), right (4096);
    signal.setTone (440.0);
    signal.render (left);
    right = left;
    const float* channels[] { left.data(), right.data() };

    // Created after the block is rendered, so only pushSamples is counted, across block sizes from
    // 1 to 4096 and for one and two channels.
    testsupport::AllocationCounter counter;
    for (int size : { 1, 64, 480, 4096 })
        for (int channelCount : { 1, 2 })
            tuner->pushSamples (channels, channelCount, size);
    EXPECT_EQ (counter.count(), 0u);
}
