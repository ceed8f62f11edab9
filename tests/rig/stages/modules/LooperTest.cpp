/*
 * Tests a looper that records, closes, plays, stops, overdubs, undoes and clears a loop from
 * button presses, running each press at once or at a later boundary sample, loop top or loop end.
 * Driver mimics the processor: it feeds 64-sample blocks, passes a boundary offset only in the
 * first block of a run, sets dry gain to 0 so the output is the loop alone, and keeps the last
 * message. A table of button scripts checks the published status; the other tests check fades,
 * layer folding, loop growth, grid quantisation, zero-rate defaults, an unprepared looper and
 * allocation-free processing.
 */
#include "rig/stages/modules/Looper.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
// At 1 kHz a fade is the 8-sample minimum and the memory holds 120000 samples.
constexpr double lowRate = 1000.0;
constexpr int blockSize = 64;

/** Drives a looper the way the processor does: blocks of 64 samples, a
    boundary sample now and then, the outcome message taken after each press. */
struct Driver
{
    // The default of 1 kHz keeps loops short in samples while fades stay at their minimum.
    explicit Driver (double rate = lowRate) { looper.prepare (rate); }

    /** Processes the input; the pending action runs before sample
        actionSample of the first block when it is not negative. Returns the
        loop's output alone (dry gain 0). */
    std::vector<float> run (const std::vector<float>& input, int actionSample = -1, float feedback = 1.0f)
    {
        std::vector<float> output (input.size());
        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
            // The arguments are input left and right, output left and right, count, boundary
            // offset, level, feedback and dry gain; null right channels make a mono call.
            looper.process (input.data() + start, nullptr, output.data() + start, nullptr, n,
                            start == 0 ? actionSample : -1, 1.0f, feedback, 0.0f);
        }
        return output;
    }

    std::vector<float> run (int samples, float value = 0.5f, int actionSample = -1, float feedback = 1.0f)
    {
        return run (std::vector<float> ((size_t) samples, value), actionSample, feedback);
    }

    void write (bool quantised = false) { looper.pressWrite (quantised); takeMessage(); }
    void play (bool quantised = false) { looper.pressPlay (quantised); takeMessage(); }
    void undo() { looper.pressUndo(); takeMessage(); }
    void clear() { looper.pressClear(); takeMessage(); }

    void takeMessage()
    {
        // A zero code is skipped, so lastMessage holds the latest message of the whole script; a
        // table entry of 0 means none was sent.
        if (const auto code = looper.takeMessage())
            lastMessage = code;
    }

    const Looper::Status& status() const { return looper.getStatus(); }

    /** Records a first loop of the given length and closes it into play. */
    void recordLoop (int length, float value = 0.5f)
    {
        write();
        run (length, value);
        write();
    }

    Looper looper;
    int lastMessage = Looper::noMessage;
};

enum class Op { write, writeQuantised, play, playQuantised, undo, clear, run, boundary };

struct Step
{
    Op op;
    int samples = 0;
};

Step run (int samples) { return { Op::run, samples }; }
/** A block whose first sample is a boundary. */
Step boundary (int samples = blockSize) { return { Op::boundary, samples }; }
// Presses: write, play, undo, clear; Q marks a quantised press.
constexpr Step W { Op::write };
constexpr Step WQ { Op::writeQuantised };
constexpr Step P { Op::play };
constexpr Step PQ { Op::playQuantised };
constexpr Step U { Op::undo };
constexpr Step C { Op::clear };

void perform (Driver& d, const Step& step)
{
    switch (step.op)
    {
        case Op::write: d.write(); break;
        case Op::writeQuantised: d.write (true); break;
        case Op::play: d.play(); break;
        case Op::playQuantised: d.play (true); break;
        case Op::undo: d.undo(); break;
        case Op::clear: d.clear(); break;
        case Op::run: d.run (step.samples); break;
        // An offset of 0 makes the first sample of the run a boundary.
        case Op::boundary: d.run (step.samples, 0.5f, 0); break;
    }
    // Taken again after runs, since process itself can raise a message such as
    // loopAtMaximumLength.
    d.takeMessage();
}
} // namespace

TEST (LooperTest, ButtonSequencesReachTheirStates)
{
    using L = Looper;
    struct Case
    {
        const char* name;
        double rate;
        bool punchAtLoopTop;
        int stopMode;
        std::vector<Step> steps;
        // The expected published status after the script: state, pending action, length, then the
        // layer and cleared flags.
        int state, pending, length;
        bool audible, undoable, cleared;
        int message;
    };
    // top makes an overdub press wait for the loop top; instant starts it at once.
    const bool top = true, instant = false;
    // The cases show nextBar waiting for a boundary sample, loopEnd ignoring boundaries until the
    // loop ends, and stopNow stopping at once even for a quantised press.
    const int nextBar = L::stopAtNextBar, loopEnd = L::stopAtLoopEnd, stopNow = L::stopInstantly;

    // Worked timings at 1 kHz: a 10-sample take pads to 32, four 8-sample fades. After closing at
    // 500, run (100) leaves position 100, so a punch waits 400 more samples for the top; run (450)
    // passes it, and position 50 in the overdub plus 200 is still short of the loop end.
    const Case cases[] = {
        { "record and close", lowRate, top, nextBar, { W, run (500), W }, L::playing, 0, 500, false, false, false, 0 },
        { "short take is padded to four fades", lowRate, top, nextBar, { W, run (10), W }, L::playing, 0, 32, false, false, false, 0 },
        { "undo discards a recording", lowRate, top, nextBar, { W, run (100), U }, L::empty, 0, 0, false, false, false, L::done },
        { "play with nothing recorded", lowRate, top, nextBar, { P }, L::empty, 0, 0, false, false, false, L::nothingToDo },
        { "play closes without playing", lowRate, top, nextBar, { W, run (300), P }, L::stopped, 0, 300, false, false, false, 0 },
        { "overdub becomes an undoable layer", lowRate, instant, nextBar, { W, run (500), W, W, run (200), W }, L::playing, 0, 500, true, true, false, 0 },
        { "undo hides the layer", lowRate, instant, nextBar, { W, run (500), W, W, run (200), W, U }, L::playing, 0, 500, false, true, false, 0 },
        { "second undo brings it back", lowRate, instant, nextBar, { W, run (500), W, W, run (200), W, U, U }, L::playing, 0, 500, true, true, false, 0 },
        { "undo while the last layer is being merged", lowRate, instant, nextBar, { W, run (500), W, W, run (200), W, run (10), W, run (20), U }, L::overdubbing, 0, 500, true, false, false, L::busyMerging },
        { "undo throws a running overdub away", lowRate, instant, nextBar, { W, run (500), W, W, run (100), U }, L::playing, 0, 500, true, false, false, L::done },
        { "clear while playing", lowRate, top, nextBar, { W, run (500), W, C }, L::playing, 0, 500, false, false, false, L::stopBeforeClearing },
        { "clear a stopped loop", lowRate, top, nextBar, { W, run (500), W, run (100), P, run (20), C }, L::empty, 0, 500, false, false, true, L::loopCleared },
        { "undo restores a cleared loop", lowRate, instant, nextBar, { W, run (500), W, W, run (200), W, P, run (20), C, U }, L::stopped, 0, 500, true, true, false, L::loopRestored },
        { "clear with nothing recorded", lowRate, top, nextBar, { C }, L::empty, 0, 0, false, false, false, L::nothingToDo },
        { "undo with nothing recorded", lowRate, top, nextBar, { U }, L::empty, 0, 0, false, false, false, L::nothingToDo },
        { "loop-top punch waits for the top", lowRate, top, nextBar, { W, run (500), W, run (100), W }, L::playing, L::overdubAtLoopTop, 500, false, false, false, 0 },
        { "loop-top punch starts at the top", lowRate, top, nextBar, { W, run (500), W, run (100), W, run (450) }, L::overdubbing, 0, 500, true, false, false, 0 },
        { "loop-end punch ends at the end", lowRate, top, nextBar, { W, run (500), W, run (100), W, run (450), W, run (200) }, L::overdubbing, L::endOverdubAtLoopEnd, 500, true, false, false, 0 },
        { "loop-end punch ended", lowRate, top, nextBar, { W, run (500), W, run (100), W, run (450), W, run (500) }, L::playing, 0, 500, true, true, false, 0 },
        { "undo cancels a waiting punch", lowRate, top, nextBar, { W, run (500), W, W, U }, L::playing, 0, 500, false, false, false, L::done },
        { "quantised record waits", lowRate, top, nextBar, { WQ, run (300) }, L::empty, L::startRecording, 0, false, false, false, 0 },
        { "quantised record starts at the boundary", lowRate, top, nextBar, { WQ, run (300), boundary (100) }, L::recording, 0, 100, false, false, false, 0 },
        { "undo cancels an armed recording", lowRate, top, nextBar, { WQ, U }, L::empty, 0, 0, false, false, false, L::done },
        { "quantised close at the boundary", lowRate, top, nextBar, { WQ, boundary (240), WQ, run (10), boundary (10) }, L::playing, 0, 250, false, false, false, 0 },
        { "write during a waiting close adds an overdub", lowRate, top, nextBar, { WQ, boundary (240), WQ, WQ, boundary (10) }, L::overdubbing, 0, 240, true, false, false, 0 },
        { "play turns a waiting close into a stop", lowRate, top, nextBar, { WQ, boundary (240), WQ, PQ, boundary (10) }, L::stopped, 0, 240, false, false, false, 0 },
        { "next-bar stop waits for the boundary", lowRate, top, nextBar, { W, run (500), W, PQ, run (100) }, L::playing, L::stopPlaying, 500, false, false, false, 0 },
        { "next-bar stop at the boundary", lowRate, top, nextBar, { W, run (500), W, PQ, run (100), boundary (20) }, L::stopped, 0, 500, false, false, false, 0 },
        { "loop-end stop ignores the boundary", lowRate, top, loopEnd, { W, run (500), W, PQ, boundary (100) }, L::playing, L::stopPlaying, 500, false, false, false, 0 },
        { "loop-end stop at the loop end", lowRate, top, loopEnd, { W, run (500), W, PQ, boundary (100), run (420) }, L::stopped, 0, 500, false, false, false, 0 },
        { "instant stop while quantised", lowRate, top, stopNow, { W, run (500), W, PQ, run (20) }, L::stopped, 0, 500, false, false, false, 0 },
        { "play again cancels a waiting stop", lowRate, top, nextBar, { W, run (500), W, PQ, PQ, run (100) }, L::playing, 0, 500, false, false, false, 0 },
        { "quantised play from stop waits", lowRate, top, nextBar, { W, run (300), P, PQ, run (100) }, L::stopped, L::startPlaying, 300, false, false, false, 0 },
        { "quantised write from stop plays and overdubs", lowRate, top, nextBar, { W, run (300), P, WQ, boundary (10) }, L::overdubbing, 0, 300, true, false, false, 0 },
        { "write during the stop fade cancels it", lowRate, instant, nextBar, { W, run (500), W, P, run (3), W, run (20) }, L::overdubbing, 0, 500, true, false, false, 0 },
        { "write on a stopped loop overdubs from the top", lowRate, instant, nextBar, { W, run (500), W, P, run (20), W }, L::overdubbing, 0, 500, true, false, false, 0 },
        { "play while overdubbing ends it and stops", lowRate, instant, nextBar, { W, run (500), W, W, run (100), P, run (20) }, L::stopped, 0, 500, true, true, false, 0 },
        // At 100 Hz the memory holds 12000 samples.
        { "recording fills the memory", 100.0, top, nextBar, { W, run (12000) }, L::playing, 0, 12000, false, false, false, L::loopAtMaximumLength },
        { "held overdub grows the loop", 100.0, instant, nextBar, { W, run (5000), W, W, run (5000) }, L::overdubbing, 0, 10000, true, false, false, 0 },
        { "growth stops at the memory's end", 100.0, instant, nextBar, { W, run (5000), W, W, run (10000) }, L::playing, 0, 10000, true, true, false, L::loopAtMaximumLength },
        { "undo shrinks a grown loop back", 100.0, instant, nextBar, { W, run (5000), W, W, run (6000), U }, L::playing, 0, 5000, true, false, false, L::done },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // At 100 Hz the memory is 12000 samples, so a 5000-sample loop grows to 10000 under a held
        // overdub, and a further 5000 would not fit.
        Driver d (c.rate);
        d.looper.setPunchAtLoopTop (c.punchAtLoopTop);
        d.looper.setStopMode (c.stopMode);
        for (const auto& step : c.steps)
            perform (d, step);

        const auto& s = d.status();
        EXPECT_EQ (s.state, c.state);
        EXPECT_EQ (s.pendingAction, c.pending);
        EXPECT_EQ (s.length, c.length);
        EXPECT_EQ (s.layerAudible, c.audible);
        EXPECT_EQ (s.layerUndoable, c.undoable);
        EXPECT_EQ (s.cleared, c.cleared);
        EXPECT_EQ (d.lastMessage, c.message);
    }
}

TEST (LooperTest, PlaybackRepeatsTheTakeWithFadedEdges)
{
    Driver d;
    std::vector<float> take (500);
    for (size_t i = 0; i < take.size(); ++i)
        take[i] = 0.001f * (float) (i + 1);
    d.write();
    d.run (take);
    d.write();

    // Two passes of silence: the loop alone, the same both times.
    const auto out = d.run (1000, 0.0f);
    const auto edge = 8; // 8 ms at 1 kHz
    for (size_t j = 0; j < take.size(); ++j)
    {
        // k is the distance to the nearer edge, and the fade is linear over 8 samples: j = 3 plays
        // at 3/8, and both end samples are silent.
        const auto k = (int) std::min (j, take.size() - 1 - j);
        const auto fade = k < edge ? (float) k / (float) edge : 1.0f;
        ASSERT_FLOAT_EQ (out[j], take[j] * fade) << j;
        // The second pass must equal the first.
        ASSERT_EQ (out[j + take.size()], out[j]) << j;
    }
}

TEST (LooperTest, LevelDryGainAndStereoChannelsReachTheOutput)
{
    Looper looper;
    looper.prepare (lowRate);
    looper.pressWrite (false);
    std::array<float, 100> left {}, right {}, outLeft {}, outRight {};
    left.fill (0.25f);
    right.fill (-0.5f);
    // While recording at dry gain 1, the input reaches the output unchanged.
    looper.process (left.data(), right.data(), outLeft.data(), outRight.data(), 100, -1, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ (outLeft[50], 0.25f) << "the input passes at the dry gain while recording";
    EXPECT_EQ (outRight[50], -0.5f);
    looper.pressWrite (false);

    // In place, as the processor runs it; at loop position 50 with level 2 and dry 0.5.
    std::array<float, 100> busLeft {}, busRight {};
    busLeft.fill (0.1f);
    busRight.fill (0.1f);
    looper.process (busLeft.data(), busRight.data(), busLeft.data(), busRight.data(), 100, -1, 2.0f, 1.0f, 0.5f);
    // Dry 0.5 × 0.1 = 0.05 plus level 2 × the recorded 0.25; position 50 lies well outside the
    // 8-sample fades.
    EXPECT_FLOAT_EQ (busLeft[50], 0.05f + 2.0f * 0.25f);
    EXPECT_FLOAT_EQ (busRight[50], 0.05f + 2.0f * -0.5f);
}

TEST (LooperTest, OverdubLayersFoldInOrAreDiscardedAsUndoLeftThem)
{
    constexpr int length = 400;
    // Punched in at the loop top and out at the loop end: exactly one pass.
    auto overdubOnePass = [] (Driver& d, float value, float feedback = 1.0f)
    {
        d.write();
        // The silent pass brings the loop round to its top, where the first press takes effect.
        d.run (length, 0.0f);
        d.write();
        d.run (length, value, -1, feedback);
    };
    // The middle of a pass heard with silent input, after the layer fades.
    auto heard = [] (Driver& d)
    {
        // The middle of the pass is far from both edge fades.
        return d.run (length, 0.0f)[length / 2];
    };

    struct Case
    {
        const char* name;
        bool hideFirstLayer;
        float heardWithSecond, heardAfterUndoingSecond;
    };
    // Loop 0.5, first layer 0.25, second layer 0.1. Undoing the second layer
    // shows whether the first was folded into the loop or thrown away.
    const Case cases[] = {
        { "first layer kept", false, 0.85f, 0.75f },
        { "first layer undone", true, 0.6f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Driver d;
        d.recordLoop (length, 0.5f);
        overdubOnePass (d, 0.25f);
        d.run (length, 0.0f);
        EXPECT_NEAR (heard (d), 0.75f, 1.0e-6f);
        d.undo();
        d.run (length, 0.0f);
        EXPECT_NEAR (heard (d), 0.5f, 1.0e-6f);
        d.undo();
        d.run (length, 0.0f);
        EXPECT_NEAR (heard (d), 0.75f, 1.0e-6f) << "redo";
        if (c.hideFirstLayer)
            d.undo();

        overdubOnePass (d, 0.1f);
        d.run (length, 0.0f);
        EXPECT_NEAR (heard (d), c.heardWithSecond, 1.0e-6f);
        d.undo();
        d.run (length, 0.0f);
        EXPECT_NEAR (heard (d), c.heardAfterUndoingSecond, 1.0e-6f);
    }

    Driver d;
    d.recordLoop (length, 0.5f);
    overdubOnePass (d, 0.25f, 0.5f);
    d.run (length, 0.0f);
    // Feedback 0.5 turns the old 0.5 loop into 0.25 under the 0.25 layer.
    EXPECT_NEAR (heard (d), 0.25f + 0.25f, 1.0e-6f) << "feedback scales the old loop while overdubbing";
}

TEST (LooperTest, GrownLoopRepeatsItsFirstLengthUnderTheOverdub)
{
    Driver d (100.0);
    d.looper.setPunchAtLoopTop (false);
    std::vector<float> take (3000);
    // A 300-sample sawtooth makes each position in the take recognisable.
    for (size_t i = 0; i < take.size(); ++i)
        take[i] = (float) (i % 300) / 300.0f;
    d.write();
    d.run (take);
    d.write();
    d.write();
    d.run (3000 + 1500, 0.0f); // held past the end: the loop doubles
    d.write();
    ASSERT_EQ (d.status().length, 6000);

    const auto out = d.run (6000 - 1500 + 6000, 0.0f);
    const auto second = out.begin() + 4500; // the start of the next full pass
    // j stays between 100 and 2900, away from fades at the 3000-sample edges; the step of 7
    // samples across the span.
    for (int j = 100; j < 2900; j += 7)
    {
        ASSERT_NEAR (second[j], take[(size_t) j], 1.0e-6f) << j;
        // Samples 3000 apart must both match the take, so the grown half repeats the first length
        // under the silent overdub.
        ASSERT_NEAR (second[j + 3000], take[(size_t) j], 1.0e-6f) << j;
    }
}

TEST (LooperTest, StopFadesOutOverFiveMillisecondsAtFortyEightKilohertz)
{
    Driver d (48000.0);
    // 240 samples are 5 ms at 48 kHz.
    EXPECT_EQ (d.looper.getFadeLength(), 240);
    d.recordLoop (4800, 0.5f);
    d.run (1000, 0.0f);
    d.play();

    const auto out = d.run (480, 0.0f);
    for (size_t i = 1; i < 240; ++i)
        ASSERT_LE (out[i], out[i - 1]) << i;
    // Halfway through the fade, the 0.5 loop is at about half its level.
    EXPECT_NEAR (out[120], 0.25f, 0.005f);
    // Past the 240-sample fade, the output is silent.
    EXPECT_EQ (out[245], 0.0f);
    EXPECT_EQ (d.status().state, Looper::stopped);
    EXPECT_EQ (d.status().position, 0) << "a stop at once returns to the top";
}

TEST (LooperTest, QuantisedActionsLandOnTheTempoGrid)
{
    // A grid of 240 samples (a beat at 250 BPM at 1 kHz), blocks of 64: the
    // processor passes the offset of a boundary that falls inside a block.
    constexpr int grid = 240;
    Driver d;
    d.looper.setSynced (true);
    std::array<float, blockSize> in {}, out {};
    in.fill (0.5f);
    long clock = 0;
    auto runTo = [&] (long until)
    {
        while (clock < until)
        {
            // The distance to the next multiple of grid, with the outer modulo mapping an exact
            // boundary to 0; at clock 192, 48 is below 64, so the boundary falls at offset 48.
            const auto toBoundary = (int) ((grid - clock % grid) % grid);
            d.looper.process (in.data(), nullptr, out.data(), nullptr, blockSize,
                              toBoundary < blockSize ? toBoundary : -1, 1.0f, 1.0f, 0.0f);
            clock += blockSize;
        }
    };

    runTo (100);
    d.write (true);
    runTo (1000);
    EXPECT_EQ (d.status().state, Looper::recording);
    d.write (true);
    runTo (1300);
    ASSERT_EQ (d.status().state, Looper::playing);
    EXPECT_EQ (d.status().length, 4 * grid) << "recording ran from boundary 240 to boundary 1200";
    // The loop closed at 1200, so the position counts samples since then.
    EXPECT_EQ (d.status().position, (int) (clock - 1200));

    d.play (true);
    runTo (1800);
    // The press comes at clock 1344 and the next boundary is 1440, well before 1800.
    ASSERT_EQ (d.status().state, Looper::stopped);
    const auto before = d.status().position;
    runTo (clock + 2 * blockSize);
    // The position keeps running modulo the 960-sample length while stopped.
    EXPECT_EQ (d.status().position, (before + 2 * blockSize) % (4 * grid)) << "a stopped loop keeps its place on the grid";

    d.play (true);
    runTo (2200);
    EXPECT_EQ (d.status().state, Looper::playing);
    // With the position still running, it is (clock − 1200) mod 960, which is clock − 2160 for
    // this clock.
    EXPECT_EQ (d.status().position, (int) (clock - 2160)) << "play started at the boundary 2160";
}

TEST (LooperTest, PublishedStatusDescribesTheLooper)
{
    Driver d;
    d.looper.setPunchAtLoopTop (false);
    d.write();
    d.run (130);
    auto s = d.status();
    EXPECT_EQ (s.state, Looper::recording);
    EXPECT_EQ (s.position, 130);
    EXPECT_EQ (s.length, 130);
    EXPECT_TRUE (s.recording);
    EXPECT_FALSE (s.playing);

    d.write();
    d.run (70);
    s = d.status();
    EXPECT_EQ (s.position, 70);
    EXPECT_EQ (s.length, 130);
    EXPECT_FALSE (s.recording);
    EXPECT_TRUE (s.playing);

    d.write();
    s = d.status();
    EXPECT_EQ (s.state, Looper::overdubbing);
    EXPECT_TRUE (s.recording && s.playing) << "an overdub both records and plays";

    d.looper.setPunchAtLoopTop (true);
    d.looper.pressWrite (true);
    // The pending action shows straight after the press, before any process call.
    EXPECT_EQ (d.status().pendingAction, Looper::endOverdubAtLoopEnd) << "published by the press itself";
    EXPECT_EQ (d.looper.takeMessage(), Looper::noMessage);
}

TEST (LooperTest, ZeroRateIsTakenAs48kHzWithTwoMinutesOfMemory)
{
    Driver d (0.0);
    // A zero rate becomes 48 kHz: 120 s × 48000 = 5,760,000 samples.
    EXPECT_EQ (d.looper.getCapacity(), 120 * 48000);
    EXPECT_EQ (d.looper.getFadeLength(), 240);

    d.write();
    std::vector<float> block (48000, 0.1f);
    // Exactly 120 seconds fill the memory, which closes the take into play and raises the message.
    for (int second = 0; second < 120; ++second)
        d.run (block);
    d.takeMessage();
    EXPECT_EQ (d.status().state, Looper::playing);
    EXPECT_EQ (d.status().length, 120 * 48000);
    EXPECT_EQ (d.lastMessage, Looper::loopAtMaximumLength);
}

TEST (LooperTest, UnpreparedLooperPassesTheInputAndIgnoresButtons)
{
    Looper looper;
    looper.pressWrite (false);
    looper.pressPlay (false);
    std::array<float, 32> in {}, out {};
    in.fill (0.3f);
    looper.process (in.data(), nullptr, out.data(), nullptr, 32, 0, 1.0f, 1.0f, 1.0f);
    // Unprepared, the input passes at dry gain 1 even though the block starts on a boundary.
    EXPECT_EQ (out[31], 0.3f);
    EXPECT_EQ (looper.getStatus().state, Looper::empty);
}

TEST (LooperTest, RecordingPlayingAndEditingAllocateNothingAfterPrepare)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    Looper looper;
    looper.prepare (lowRate);
    looper.setPunchAtLoopTop (false);
    std::array<float, blockSize> left {}, right {};
    left.fill (0.2f);
    right.fill (0.1f);
    auto blocks = [&] (int count, int actionSample = -1)
    {
        for (int i = 0; i < count; ++i)
            looper.process (left.data(), right.data(), left.data(), right.data(), blockSize, actionSample, 1.0f, 0.9f, 1.0f);
    };

    testsupport::AllocationCounter counter;
    looper.pressWrite (false);
    blocks (8);
    looper.pressWrite (false);
    blocks (3);
    looper.pressWrite (false);
    blocks (12); // grows the loop
    looper.pressWrite (false);
    looper.pressUndo();
    looper.pressUndo();
    looper.pressWrite (false);
    blocks (4);
    looper.pressUndo();
    looper.pressPlay (true);
    blocks (1, 0);
    blocks (2);
    looper.pressClear();
    looper.pressUndo();
    looper.setSynced (true);
    looper.pressWrite (true);
    blocks (1, 10);
    blocks (5);
    // Publishing status and taking a message are also inside the counted region.
    looper.publishState();
    looper.takeMessage();
    EXPECT_EQ (counter.count(), 0u);
    // The final state confirms the script reached an overdub.
    EXPECT_EQ (looper.getStatus().state, Looper::overdubbing);
}
