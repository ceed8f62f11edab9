/*
 * Tests the two-line stereo delay and its single delay line. The helpers set up plain echoes, feed
 * stereo buffers through process in 512-sample blocks and subtract the dry input to leave the wet
 * part. The DualDelay cases measure echo times, pans and levels against a unit-gain reference, and
 * check feedback decay, freeze, folding to one channel, recovery from non-finite input and that
 * block set-up and processing allocate nothing. The DualDelayLine cases build a line with every
 * filter coefficient at 1. They then read one echo and write one sample per step to measure
 * fractional lag, glides, crusher levels and flushing of overflowed state.
 */
#include "rig/stages/modules/DualDelay.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace
{
// At 48 kHz one millisecond is 48 samples, so 100 ms is sample 4800 and the 480-sample windows
// below span 10 ms.
constexpr double rate = 48000.0;
constexpr float pi = juce::MathConstants<float>::pi;

// Every helper assumes both vectors have the same length; wetOf indexes right by the size of left.
struct Stereo
{
    std::vector<float> left, right;
};

/** Clean echoes: no modulation, feedback, crusher or damping, all wet. */
void configure (DualDelay& delay, int layout, float timeMs)
{
    delay.setLayout (layout);
    delay.setTime (timeMs);
    delay.setModulation (0.0f);
    delay.setFeedback (0.0f);
    delay.setCharacter (0.0f);
    delay.setMix (1.0f);
    delay.setWidth (1.0f);
    delay.setLowCut (40.0f);
    delay.setBandwidth (16000.0f);
    delay.setDamping (0.0f);
    // prepare comes after every setter here, and later setter calls are relied on to ramp in, as
    // the feedback test notes.
    delay.prepare (rate);
}

/** The wet part of the output (output minus input) for a stereo input, in blocks of 512. */
Stereo wetOf (DualDelay& delay, const Stereo& input)
{
    // process works in place, so the copy receives the full output and the dry input is subtracted
    // afterwards.
    Stereo out = input;
    const auto length = (int) input.left.size();
    for (int start = 0; start < length; start += 512)
    {
        // The last block may be short: 6000 samples run as eleven blocks of 512 and one of 368.
        const auto n = std::min (512, length - start);
        // The pointers are offset into the copy, so each block overwrites its own stretch of the
        // output.
        float* channels[] = { out.left.data() + start, out.right.data() + start };
        delay.process (channels, 2, n);
    }
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        out.left[i] -= input.left[i];
        out.right[i] -= input.right[i];
    }
    return out;
}

// Only sample 0 is non-zero, so any later output of the delay is echo.
Stereo impulse (int length, float amplitude = 1.0f)
{
    Stereo x { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    x.left[0] = x.right[0] = amplitude;
    return x;
}

/** A Hann-windowed 500 Hz burst of 10 ms at the start, in both channels. */
Stereo burst (int length, float amplitude)
{
    Stereo x { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    // 480 samples is 10 ms, five full cycles of 500 Hz.
    constexpr int burstLength = 480;
    for (int i = 0; i < burstLength; ++i)
    {
        // The Hann window is 0 at i = 0, peaks at 1 at i = 240 and returns towards 0 by i = 479,
        // so the burst starts and ends without a click.
        const auto window = 0.5f - 0.5f * std::cos (2.0f * pi * (float) i / (float) burstLength);
        x.left[(size_t) i] = x.right[(size_t) i] = amplitude * window * std::sin (2.0f * pi * 500.0f * (float) i / (float) rate);
    }
    return x;
}

// The range is clipped to the vector, so windows that run past the end are allowed; an empty range
// gives 0.
float peakIn (const std::vector<float>& x, int from, int to)
{
    float peak = 0.0f;
    for (int i = std::max (from, 0); i < std::min (to, (int) x.size()); ++i)
        peak = std::max (peak, std::abs (x[(size_t) i]));
    return peak;
}

// The range is not clipped: callers must keep from < to within the vector, or the division and
// indexing go wrong.
float rmsIn (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return (float) std::sqrt (sum / (to - from));
}

// Rounds to the nearest sample: 35 ms is 1680, 103 ms is 4944 and 1500 ms is 72000.
int samplesOf (float ms)
{
    return (int) std::lround (ms * 0.001 * rate);
}

/** Equal-power pan gains of a line at pan p. */
float leftGain (float p) { return std::cos ((p + 1.0f) * pi / 4.0f); }
// The angle runs from 0 at pan −1 (left 1, right 0) through π/4 at pan 0 (both 0.7071) to π/2 at
// pan 1. Pan −0.7 gives left ≈ 0.972 and right ≈ 0.233.
float rightGain (float p) { return std::sin ((p + 1.0f) * pi / 4.0f); }
} // namespace

TEST (DualDelayTest, EchoesArriveAtTheLayoutTimesWithTheirPansAndLevels)
{
    // The echo peak of one line at unit gain: ping-pong's left is line 0 alone.
    DualDelay reference;
    configure (reference, DualDelay::pingPong, 100.0f);
    const auto unitPeak = peakIn (wetOf (reference, impulse (6000)).left, 4800, 4816);
    // A zero reference would turn every later tolerance into zero, so this one must hold before
    // the table runs.
    ASSERT_GT (unitPeak, 0.2f);

    // One line's expected first echo: arrival time, level relative to unitPeak and pan.
    struct Arrival
    {
        float ms;
        float level;
        float pan;
    };
    struct Case
    {
        const char* name;
        int layout;
        float timeMs;
        float syncedMs; // 0: not synced
        Arrival line0, line1;
    };
    const Case cases[] = {
        { "slap plays line 0 centred", DualDelay::slap, 100.0f, 0.0f, { 100.0f, 1.0f, 0.0f }, { 100.0f, 0.0f, 0.0f } },
        { "ping-pong", DualDelay::pingPong, 100.0f, 0.0f, { 100.0f, 1.0f, -1.0f }, { 100.0f, 1.0f, 1.0f } },
        { "dotted", DualDelay::dotted, 100.0f, 0.0f, { 100.0f, 1.0f, -0.7f }, { 150.0f, 0.85f, 0.7f } },
        { "dotted never beyond 1500 ms", DualDelay::dotted, 1200.0f, 0.0f, { 1200.0f, 1.0f, -0.7f }, { 1500.0f, 0.85f, 0.7f } },
        { "chorus", DualDelay::chorus, 50.0f, 0.0f, { 35.0f, 1.0f, -0.6f }, { 40.0f, 1.0f, 0.6f } },
        { "chorus stays within 40 ms", DualDelay::chorus, 1000.0f, 0.0f, { 40.0f, 1.0f, -0.6f }, { 40.0f, 1.0f, 0.6f } },
        { "wash", DualDelay::wash, 100.0f, 0.0f, { 100.0f, 1.0f, -0.4f }, { 103.0f, 1.0f, 0.4f } },
        { "synced time replaces the free one", DualDelay::slap, 100.0f, 250.0f, { 250.0f, 1.0f, 0.0f }, { 250.0f, 0.0f, 0.0f } },
        { "synced 8000 ms held at 1500", DualDelay::slap, 100.0f, 8000.0f, { 1500.0f, 1.0f, 0.0f }, { 1500.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DualDelay delay;
        // Synced time is set before configure, so prepare runs after it too; a syncedMs of 0 turns
        // sync off.
        delay.setSyncedTime (c.syncedMs > 0.0f, c.syncedMs);
        configure (delay, c.layout, c.timeMs);
        // 1600 ms covers the latest expected arrival in the table, 1500 ms.
        const auto wet = wetOf (delay, impulse (samplesOf (1600.0f)));

        // Starting at sample 1, everything before the earlier of the two arrivals must be silent
        // on both sides.
        const auto first = std::min (samplesOf (c.line0.ms), samplesOf (c.line1.ms));
        EXPECT_LT (peakIn (wet.left, 1, first), 1.0e-6f) << "nothing before the first echo";
        EXPECT_LT (peakIn (wet.right, 1, first), 1.0e-6f);

        for (const auto at : { samplesOf (c.line0.ms), samplesOf (c.line1.ms) })
        {
            auto expectedLeft = 0.0f, expectedRight = 0.0f;
            for (const auto* line : { &c.line0, &c.line1 })
                if (samplesOf (line->ms) == at)
                {
                    expectedLeft += line->level * leftGain (line->pan);
                    expectedRight += line->level * rightGain (line->pan);
                }
            // peakIn returns a magnitude, so the expected sum is compared as an absolute value,
            // within 2% of unitPeak.
            EXPECT_NEAR (peakIn (wet.left, at, at + 16), std::abs (expectedLeft) * unitPeak, 0.02f * unitPeak) << at;
            EXPECT_NEAR (peakIn (wet.right, at, at + 16), std::abs (expectedRight) * unitPeak, 0.02f * unitPeak) << at;
        }
    }
}

TEST (DualDelayTest, RepeatsDecayByTheScaledFeedback)
{
    struct Case
    {
        float knob;
        float ratio;
    };
    // The ratio is 0.95 times the knob: 0.5 gives 0.475 and full gives 0.95.
    const Case cases[] = { { 0.0f, 0.0f }, { 0.5f, 0.475f }, { 1.0f, 0.95f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        DualDelay delay;
        configure (delay, DualDelay::slap, 100.0f);
        delay.setFeedback (c.knob); // ramped in long before the first repeat

        // Small enough for the tanh to stay linear; 500 Hz passes the repeat filters.
        const auto source = burst (samplesOf (450.0f), 0.05f);
        const auto wet = wetOf (delay, source);
        // Echo k is the RMS of the 10 ms window starting at k × 4800 samples, where the k-th
        // repeat of the burst lands.
        const auto echo = [&] (int k) { return rmsIn (wet.left, k * 4800, k * 4800 + 480); };

        // Slap's line is centred, so the first echo on the left is 0.7071 of the source.
        EXPECT_NEAR (echo (1) / rmsIn (source.left, 0, 480), 0.70710677f, 0.01f) << "centred first echo";
        // Each repeat over the one before gives the loop gain; with the knob at 0 the second
        // repeat is silent and the ratio is 0.
        for (int k = 1; k < 3; ++k)
            EXPECT_NEAR (echo (k + 1) / echo (k), c.ratio, 0.01f) << "repeat " << k;
    }
}

TEST (DualDelayTest, FreezeHoldsTheLoopAndShutsTheInputOut)
{
    DualDelay quiet, loud;
    // A 300 ms tone with feedback 0.3 fills both lines with circulating echoes before freezing.
    const auto toneLength = samplesOf (300.0f);
    Stereo tone { std::vector<float> ((size_t) toneLength), std::vector<float> ((size_t) toneLength) };
    for (int i = 0; i < toneLength; ++i)
        tone.left[(size_t) i] = tone.right[(size_t) i] = 0.05f * std::sin (2.0f * pi * 500.0f * (float) i / (float) rate);

    // 40 ms of silence after freezing, more than the 30 ms the later check allows for the input to
    // close.
    const auto fadeLength = samplesOf (40.0f);
    const Stereo fade { std::vector<float> ((size_t) fadeLength), std::vector<float> ((size_t) fadeLength) };
    // Both delays get identical settings and history, so after this loop any difference comes only
    // from what they are fed next.
    for (auto* d : { &quiet, &loud })
    {
        configure (*d, DualDelay::slap, 100.0f);
        d->setFeedback (0.3f);
        wetOf (*d, tone);

        d->setFreeze (true);
        d->setFeedback (0.0f); // stored, but the frozen loop keeps 0.9995
        d->setFeedbackDrive (1.0f); // and takes no drive boost
        wetOf (*d, fade);
    }

    // A seeded generator makes the full-scale noise the same on every run.
    juce::Random random (7);
    const auto heldLength = samplesOf (1200.0f);
    const Stereo silence { std::vector<float> ((size_t) heldLength), std::vector<float> ((size_t) heldLength) };
    Stereo noise = silence;
    for (int i = 0; i < heldLength; ++i)
        noise.left[(size_t) i] = noise.right[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;

    const auto held = wetOf (quiet, silence);
    const auto heldWithNoise = wetOf (loud, noise);
    // Both are wet parts (output minus input), so the loud noise itself cancels and only what
    // entered the loop would remain.
    float largestDifference = 0.0f;
    for (size_t i = 0; i < held.left.size(); ++i)
        largestDifference = std::max (largestDifference, std::abs (held.left[i] - heldWithNoise.left[i]));
    EXPECT_LT (largestDifference, 1.0e-6f) << "no input reaches the lines 30 ms after freezing";

    // The windows lie nine 100 ms repeats apart; at the 0.9995 frozen gain, 0.9995^9 ≈ 0.9955, so
    // late stays between 90% and 101% of early.
    const auto early = rmsIn (held.left, 0, samplesOf (100.0f));
    const auto late = rmsIn (held.left, samplesOf (1000.0f), samplesOf (1100.0f));
    EXPECT_GT (early, 0.02f);
    EXPECT_GT (late, 0.9f * early);
    EXPECT_LT (late, 1.01f * early);

    // Releasing freeze brings back the stored feedback of 0, so the held echoes die out well
    // before 1000 ms.
    quiet.setFreeze (false);
    const auto released = wetOf (quiet, silence);
    EXPECT_LT (rmsIn (released.left, samplesOf (1000.0f), samplesOf (1100.0f)), 0.01f * early)
        << "the stored feedback of 0 takes over again";
}

TEST (DualDelayTest, OneChannelFoldsBothSidesAtEqualPower)
{
    DualDelay stereo, mono;
    for (auto* d : { &stereo, &mono })
    {
        configure (*d, DualDelay::dotted, 60.0f);
        d->setModulation (0.6f);
        d->setFeedback (0.5f);
        d->setWidth (0.6f);
        d->setMix (0.5f);
        d->setCharacter (0.3f);
        // prepare runs again after the extra setters, so both instances start from the same state
        // with these settings.
        d->prepare (rate);
    }

    const auto source = burst (samplesOf (400.0f), 0.5f);
    const auto wet = wetOf (stereo, source);

    // The mono run uses 256-sample blocks against the stereo run's 512, so the match also holds
    // across block sizes.
    auto out = source.left;
    for (int start = 0; start < (int) out.size(); start += 256)
    {
        float* channels[] = { out.data() + start };
        mono.process (channels, 1, std::min (256, (int) out.size() - start));
    }

    // Makes sure echoes reach the left side after sample 2000, so the comparison below is not
    // between two silences.
    ASSERT_GT (peakIn (wet.left, 2000, (int) out.size()), 0.01f);
    // The one-channel wet part equals (wetL + wetR) / √2, an equal-power sum of the two sides.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i] - source.left[i], 0.70710677f * (wet.left[i] + wet.right[i]), 1.0e-5f) << i;
}

TEST (DualDelayTest, StaysBoundedAndRecoversFromHostileInput)
{
    // Injected once, at block 20, into both channels at different positions.
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    for (int layout = 0; layout < DualDelay::numLayouts; ++layout)
        for (const auto character : { 0.0f, 1.0f })
        {
            // The trace encodes layout and character: layout 3 at character 1 shows 31.
            SCOPED_TRACE (layout * 10 + (int) character);
            DualDelay delay;
            delay.setLayout (layout);
            delay.setTime (20.0f);
            delay.setFeedback (1.0f);
            delay.setFeedbackDrive (1.0f);
            delay.setModulation (1.0f);
            // Even layouts run the sine waveform and odd ones do not, so both shapes face the
            // storm.
            delay.setSineWave (layout % 2 == 0);
            delay.setCharacter (character);
            delay.setBits (4);
            delay.setMix (1.0f);
            delay.setBandwidth (16000.0f);
            delay.setDamping (0.0f);
            delay.prepare (rate);

            // Full-scale squares and noise, opposite channels, and non-finite samples.
            juce::Random random (layout);
            std::vector<float> left (512), right (512);
            float largestWet = 0.0f;
            for (int block = 0; block < 200; ++block)
            {
                for (size_t i = 0; i < left.size(); ++i)
                {
                    // 24 samples high and 24 low give a 48-sample square, 1 kHz at 48 kHz.
                    const auto square = (i / 24) % 2 == 0 ? 1.0f : -1.0f;
                    left[i] = block % 3 == 0 ? square : random.nextFloat() * 2.0f - 1.0f;
                    // Every third block is the square, the rest are noise; every fifth block
                    // inverts the right side.
                    right[i] = block % 5 == 0 ? -left[i] : left[i];
                }
                // NaN, +inf and −inf land at left samples 100, 150 and 200 and right samples 300,
                // 350 and 400.
                if (block == 20)
                    for (size_t i = 0; i < 3; ++i)
                        left[100 + 50 * i] = right[300 + 50 * i] = hostile[i];

                const auto inputLeft = left;
                const auto inputRight = right;
                float* channels[] = { left.data(), right.data() };
                delay.process (channels, 2, 512);

                for (size_t i = 0; i < left.size(); ++i)
                {
                    // The dry part carries a non-finite input straight through, so only samples
                    // with finite input on both sides are checked.
                    if (! std::isfinite (inputLeft[i]) || ! std::isfinite (inputRight[i]))
                        continue; // the dry part passes as it came
                    ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << "block " << block << " sample " << i;
                    largestWet = std::max ({ largestWet, std::abs (left[i] - inputLeft[i]), std::abs (right[i] - inputRight[i]) });
                }
            }
            // Full feedback, full drive and 4 bits on hard input must still keep the wet part
            // under 6.
            EXPECT_LT (largestWet, 6.0f);

            // The loop still plays: a new burst echoes after the storm.
            delay.setLayout (DualDelay::slap);
            delay.setTime (100.0f);
            delay.setFeedback (0.0f);
            delay.setModulation (0.0f);
            // 200 ms of silence with feedback 0 lets the storm's tail pass before the test burst.
            wetOf (delay, Stereo { std::vector<float> (9600), std::vector<float> (9600) });
            const auto echo = wetOf (delay, burst (9600, 0.5f));
            // The burst is 480 samples long and echoes at 100 ms, so its echo falls inside samples
            // 4800 to 5400.
            EXPECT_GT (peakIn (echo.left, 4800, 5400), 0.1f);
        }
}

TEST (DualDelayTest, ProcessAndBlockSetUpDoNotAllocate)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    DualDelay delay;
    delay.prepare (rate);
    std::vector<float> left (256, 0.25f), right (256, -0.25f);
    float* channels[] = { left.data(), right.data() };

    // Counting starts here, after the buffers exist; every setter, including layout, sync, freeze
    // and bits, changes between blocks.
    testsupport::AllocationCounter counter;
    for (int block = 0; block < 32; ++block)
    {
        delay.setLayout (block % DualDelay::numLayouts);
        delay.setTime (100.0f + (float) block);
        delay.setSyncedTime (block % 2 == 0, 500.0f);
        delay.setFeedback (0.7f);
        delay.setModulation (0.5f);
        delay.setCharacter (0.5f);
        delay.setMix (0.5f);
        delay.setWidth (0.5f);
        delay.setFreeze (block % 4 == 0);
        delay.setSineWave (block % 3 == 0);
        delay.setFeedbackDrive (0.5f);
        delay.setLowCut (100.0f);
        delay.setBandwidth (8000.0f);
        delay.setDamping (0.5f);
        delay.setBits (DualDelay::bitsOfChoice (block % 4));
        delay.process (channels, 2, 256);
    }
    EXPECT_EQ (counter.count(), 0u);
}

namespace
{
/** A line whose filters pass everything, so a read shows what was written. */
DualDelayLine transparentLine (float delaySamples)
{
    // All three coefficients at 1 make the line pass everything, as its comment states; depth 0
    // keeps the read tap still.
    DualDelayLine line;
    line.prepare (rate);
    line.setLowCutCoefficient (1.0f);
    line.setBandwidthCoefficient (1.0f);
    line.setDampingCoefficient (1.0f);
    line.setDepthTarget (0.0f);
    line.setDelayTarget (delaySamples);
    line.reset();
    return line;
}
} // namespace

TEST (DualDelayLineTest, ReadsFractionalDelaysAndGlidesToANewTime)
{
    // A rising ramp written in shows the delay as how far the read lags behind.
    constexpr float slope = 1.0e-4f;
    auto line = transparentLine (100.5f);
    // The ramp value v was written at step v / slope, so the lag is n minus that. The read comes
    // before the write, and the lag is measured in that order.
    const auto lagAt = [&] (int n) { return (float) n - line.readEcho() / slope; };
    float lag = 0.0f;
    for (int n = 0; n < 2000; ++n)
    {
        lag = lagAt (n);
        line.write ((float) n * slope);
    }
    EXPECT_NEAR (lag, 100.5f, 0.01f) << "half a sample between the taps";

    // The new target takes effect from step 2000 and glides over 20 ms, 960 samples.
    line.setDelayTarget (300.0f);
    std::vector<float> lags;
    for (int n = 2000; n < 4000; ++n)
    {
        lags.push_back (lagAt (n));
        line.write ((float) n * slope);
    }
    // Pairs of samples: the glide leaves a small ripple at half the rate.
    const auto lagAround = [&] (size_t i) { return 0.5f * (lags[i] + lags[i + 1]); };
    // Index 480 is 10 ms into the glide, halfway from 100.5 to 300, about 200.
    EXPECT_NEAR (lagAround (480), 200.5f, 1.0f) << "halfway through the 20 ms glide";
    // Index 1500 is about 31 ms after the change, past the end of the glide.
    EXPECT_NEAR (lagAround (1500), 300.0f, 0.01f);
}

TEST (DualDelayLineTest, CrusherWritesOnlyTheMuLawLevelsOfItsStep)
{
    struct Case
    {
        float amount;
        float step;
        int fewest, most;
    };
    // The ramp has 4097 values in steps of 2/4096. Uncrushed, nearly all reads differ. A 2/256
    // step leaves at most 257 levels. A 2/65536 step is finer than the ramp and still keeps most
    // of them.
    const Case cases[] = {
        { 0.0f, 2.0f / 256.0f, 4000, 4096 },
        { 1.0f, 2.0f / 256.0f, 200, 257 },
        { 1.0f, 2.0f / 65536.0f, 3000, 4096 },
    };
    for (const auto& c : cases)
    {
        // The trace shows the effective step, 0 for the uncrushed case.
        SCOPED_TRACE (c.step * c.amount);
        auto line = transparentLine (1.0f);
        line.setCrushAmount (c.amount);
        line.setCrushStep (c.step);

        std::set<float> levels;
        for (int n = 0; n < 4097; ++n)
        {
            const auto read = line.readEcho();
            // The read at n = 0 comes before anything was written, so it is left out of the count.
            if (n > 0)
                levels.insert (read);
            line.write (-1.0f + 2.0f * (float) n / 4096.0f);
        }
        EXPECT_GE ((int) levels.size(), c.fewest);
        EXPECT_LE ((int) levels.size(), c.most);
    }
}

TEST (DualDelayLineTest, FlushClearsStatesThatOverflowed)
{
    auto line = transparentLine (10.0f);
    bool overflowed = false;
    for (int n = 0; n < 40; ++n)
    {
        overflowed = overflowed || ! std::isfinite (line.readEcho());
        // Twenty alternating writes of ±3e38 push the line past float range; with a 10-sample
        // delay their reads come back non-finite.
        line.write (n < 20 ? (n % 2 == 0 ? 3.0e38f : -3.0e38f) : 0.0f);
    }
    ASSERT_TRUE (overflowed);

    // After the flush, reads must be finite and near zero even though earlier reads overflowed.
    line.flushDenormals();
    // By now the buffer holds zeros from steps 20 to 39 at the 10-sample tap, so anything non-zero
    // would come from state the flush left behind.
    for (int n = 0; n < 40; ++n)
    {
        const auto read = line.readEcho();
        ASSERT_TRUE (std::isfinite (read));
        EXPECT_LT (std::abs (read), 1.0e-6f);
        line.write (0.0f);
    }
}
