/*
 * Tests the multi-voice chorus through a Driver that runs it as its callers do. The Driver
 * refreshes LFO rates and coefficients every 32 samples, processes one frame per call and flushes
 * after each run. The cases cover line sizing for the sample rate, voice-count clamping and 30 ms
 * voice fades, staggered LFO phases and per-voice rates, and arrival times from base delay plus
 * depth. They also cover widening of the stereo side, flushing of tiny or broken state, bounded
 * output on hostile input and allocation-free processing. Several tests read per-channel state
 * directly through getChannel.
 */
#include "rig/stages/modules/EnsembleChorus.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr float pi = 3.14159265358979f;

/** Drives the chorus as its users do: coefficients every 32 samples, one
    frame per sample, a flush after each block. */
struct Driver
{
    // Full wet level and no feedback are the baseline; tests change what they need afterwards.
    explicit Driver (double sampleRate = 48000.0)
    {
        chorus.prepare (sampleRate);
        chorus.setWetLevel (1.0f);
        chorus.setFeedback (0.0f);
    }

    void run (std::vector<float>& left, std::vector<float>* right = nullptr)
    {
        for (size_t n = 0; n < left.size(); ++n)
        {
            // The refresh also runs at n = 0, so new settings apply before the first frame of each
            // run.
            if (n % 32 == 0)
            {
                chorus.updateLfoRates();
                chorus.updateCoefficients();
            }
            // With one channel only frame[0] is processed; the zero in the second slot is a
            // placeholder.
            float frame[2] = { left[n], right != nullptr ? (*right)[n] : 0.0f };
            chorus.process (frame, right != nullptr ? 2 : 1);
            left[n] = frame[0];
            if (right != nullptr)
                (*right)[n] = frame[1];
        }
        // One flush per run, matching a flush after each block.
        chorus.flushDenormals();
    }

    void runSilence (int samples)
    {
        std::vector<float> silence ((size_t) samples, 0.0f);
        run (silence);
    }

    EnsembleChorus chorus;
};

// A fixed seed makes identical calls return identical noise, which several comparisons rely on.
std::vector<float> noise (int samples, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    std::vector<float> values ((size_t) samples);
    for (auto& value : values)
        value = distribution (generator);
    return values;
}

// Returns −1 when no value exceeds the threshold.
int firstAbove (const std::vector<float>& values, float threshold)
{
    for (size_t n = 0; n < values.size(); ++n)
        if (std::abs (values[n]) > threshold)
            return (int) n;
    return -1;
}
} // namespace

TEST (EnsembleChorus, PrepareSizesTheLinesForTheRate)
{
    {
        EnsembleChorus unprepared;
        float frame[2] = { 0.3f, -0.2f };
        // process on an unprepared chorus leaves the frame exactly as it came.
        unprepared.process (frame, 2);
        EXPECT_EQ (frame[0], 0.3f) << "nothing to read before the lines exist";
        EXPECT_EQ (frame[1], -0.2f);
    }

    struct Case
    {
        double rate;
        float usedRate;
        int length;
        float gainStep;
    };
    // Rates of 0 or below run as 48 kHz. The gain step is one over 30 ms of samples: 1440 at 48
    // kHz, 1323 at 44.1 kHz; at 20 Hz the step is 1.
    const Case cases[] = {
        { 48000.0, 48000.0f, 2116, 1.0f / 1440.0f },
        { 44100.0, 44100.0f, 1945, 1.0f / 1323.0f },
        { 0.0, 48000.0f, 2116, 1.0f / 1440.0f },
        { -44100.0, 48000.0f, 2116, 1.0f / 1440.0f },
        { 20.0, 20.0f, 8, 1.0f }, // the shortest line; a voice switches in one sample
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EnsembleChorus chorus;
        chorus.prepare (c.rate);
        EXPECT_EQ (chorus.getSampleRate(), c.usedRate);
        EXPECT_FLOAT_EQ (chorus.getGainStep(), c.gainStep);
        for (int ch = 0; ch < EnsembleChorus::numChannels; ++ch)
        {
            const auto& channel = chorus.getChannel (ch);
            EXPECT_EQ (channel.length, c.length);
            ASSERT_EQ (channel.buffer.size(), (size_t) c.length);
            EXPECT_EQ (channel.writeIndex, 0);
            EXPECT_EQ (channel.sampleRate, c.usedRate);
            // Voice i has a base delay of 5 ms × (i + 1): 240, 480, up to 1440 samples at 48 kHz.
            for (int i = 0; i < EnsembleChorus::maxVoices; ++i)
                EXPECT_NEAR (channel.baseDelays[(size_t) i], 0.005f * (float) (i + 1) * c.usedRate, 1.0e-3f);
        }
    }
}

TEST (EnsembleChorus, VoiceCountIsClampedAndVoicesFadeOverThirtyMilliseconds)
{
    // Requests are held between 2 and 6 voices.
    const std::pair<int, int> counts[] = { { -3, 2 }, { 1, 2 }, { 2, 2 }, { 4, 4 }, { 6, 6 }, { 9, 6 } };
    for (const auto& [requested, used] : counts)
    {
        SCOPED_TRACE (requested);
        EnsembleChorus chorus;
        chorus.prepare (48000.0);
        chorus.setVoiceCount (requested);
        EXPECT_EQ (chorus.getVoiceCount(), used);
        // Target gains are 1 for the voices in use and 0 for the rest, checked on channel 1.
        for (int i = 0; i < EnsembleChorus::maxVoices; ++i)
            EXPECT_EQ (chorus.getChannel (1).targets[(size_t) i], i < used ? 1.0f : 0.0f);
    }

    Driver driver;
    // A reference into channel 0, so the gains below are read live after each run.
    const auto& gains = driver.chorus.getChannel (0).gains;
    for (const auto gain : gains)
        EXPECT_EQ (gain, 0.0f) << "prepared voices are silent";

    driver.chorus.setVoiceCount (4);
    // 720 samples is 15 ms, half the 1440-sample fade, so the added voices sit at 0.5.
    driver.runSilence (720);
    for (int i = 0; i < EnsembleChorus::maxVoices; ++i)
        EXPECT_NEAR (gains[(size_t) i], i < 4 ? 0.5f : 0.0f, 1.0e-3f) << "half way after 15 ms, voice " << i;
    // Another 15 ms completes the fade to 1.
    driver.runSilence (720);
    EXPECT_NEAR (gains[3], 1.0f, 1.0e-6f);

    driver.chorus.setVoiceCount (2);
    // Dropping to two voices fades voices 2 and 3 down, reaching 0.5 after 15 ms while voice 1
    // stays at 1.
    driver.runSilence (720);
    EXPECT_EQ (gains[1], 1.0f);
    EXPECT_NEAR (gains[2], 0.5f, 1.0e-3f) << "a removed voice fades instead of switching off";
    EXPECT_NEAR (gains[3], 0.5f, 1.0e-3f);
    // A further 721 samples bring the removed voices to exactly 0 on both channels.
    driver.runSilence (721);
    EXPECT_EQ (gains[3], 0.0f);
    EXPECT_EQ (driver.chorus.getChannel (1).gains[2], 0.0f);
}

TEST (EnsembleChorus, LfosStartStaggeredAndRunAtTheirOwnRates)
{
    EnsembleChorus chorus;
    // Spread is set before prepare; with 0.5, channel 1's LFO phases lead channel 0's by a quarter
    // turn.
    chorus.setSpread (0.5f);
    chorus.prepare (48000.0);
    for (int i = 0; i < EnsembleChorus::maxVoices; ++i)
    {
        SCOPED_TRACE (i);
        // Voice i starts i/6 of a turn round, spacing six voices evenly.
        const auto angle = 2.0f * pi * (float) i / 6.0f;
        EXPECT_NEAR (chorus.getChannel (0).lfos[(size_t) i].s, std::sin (angle), 1.0e-6f);
        EXPECT_NEAR (chorus.getChannel (0).lfos[(size_t) i].c, std::cos (angle), 1.0e-6f);
        EXPECT_NEAR (chorus.getChannel (1).lfos[(size_t) i].s, std::sin (angle + 0.5f * pi), 1.0e-6f);
        EXPECT_NEAR (chorus.getChannel (1).lfos[(size_t) i].c, std::cos (angle + 0.5f * pi), 1.0e-6f);
    }

    struct Case
    {
        float rate;
        float syncedRate;
        int voice;
        float expectedHz;
    };
    // Against the set rate, voice 3 runs 1.16 times faster, voice 4 0.85 times and voice 1 1.09
    // times the synced 4 Hz. Voice 5 is held at 0.49 × 48000 = 23520 Hz.
    const Case cases[] = {
        { 0.5f, -1.0f, 0, 0.5f },
        { 0.5f, -1.0f, 3, 0.58f },
        { 0.5f, 0.0f, 4, 0.425f },            // a synced rate of 0 is no sync
        { 0.5f, 4.0f, 1, 4.36f },             // the synced rate wins
        { -2.0f, -1.0f, 2, 0.0f },            // negative: static voices
        { 30000.0f, -1.0f, 5, 0.49f * 48000.0f }, // held below Nyquist
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.voice);
        chorus.setRate (c.rate);
        chorus.setSyncedRate (c.syncedRate);
        chorus.updateLfoRates();
        // The oscillator step k is 2 sin(π f / fs); 0.5 Hz at 48 kHz gives about 6.545e-5.
        const auto expected = 2.0f * std::sin (pi * c.expectedHz / 48000.0f);
        for (int ch = 0; ch < EnsembleChorus::numChannels; ++ch)
            EXPECT_NEAR (chorus.getChannel (ch).lfos[(size_t) c.voice].k, expected, 1.0e-6f);
    }
}

TEST (EnsembleChorus, VoicesReadAtTheirBaseDelayPlusTheSweep)
{
    struct Case
    {
        double rate;
        float depth;
        int arrival;
    };
    // Static LFOs: voice 0 sits at sine 0, so its delay is 5 ms + depth x 7 ms.
    const Case cases[] = {
        { 48000.0, 0.0f, 240 },
        { 48000.0, 0.5f, 408 },
        { 48000.0, 1.0f, 576 },
        { 44100.0, 1.0f, 529 }, // 220.5 + 308.7 samples, read between two
        { 100.0, 0.0f, 1 },     // half a sample of base delay is held at one
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, depth " << c.depth);
        Driver driver (c.rate);
        driver.chorus.setDepth (c.depth);
        driver.chorus.setRate (-1.0f);
        driver.chorus.setVoiceCount (2);
        // 2000 silent samples let the two voices finish their 30 ms fade-in before the impulse
        // arrives.
        driver.runSilence (2000);

        std::vector<float> impulse (1200, 0.0f);
        impulse[0] = 1.0f;
        driver.run (impulse);
        // The first sample above 1e-6 marks where voice 0's tap reads the impulse.
        EXPECT_EQ (firstAbove (impulse, 1.0e-6f), c.arrival);
    }
}

TEST (EnsembleChorus, WithoutDepthTheSweepHasNoEffect)
{
    Driver moving;
    Driver still;
    for (auto* driver : { &moving, &still })
    {
        driver->chorus.setDepth (0.0f);
        driver->chorus.setVoiceCount (6);
        driver->chorus.setFeedback (0.5f);
    }
    // One sweeps at 5 Hz and one holds still; at depth 0 the sweep must not reach the taps.
    moving.chorus.setRate (5.0f);
    still.chorus.setRate (-1.0f);

    auto a = noise (9600, 7);
    auto b = a;
    moving.run (a);
    still.run (b);
    // Vector equality is exact, so even with feedback the two outputs must match bit for bit.
    EXPECT_EQ (a, b);
}

TEST (EnsembleChorus, WidensTheSideOfAStereoPairOnly)
{
    const auto input = noise (4800, 3);
    // Both channels get the same noise, with the right one inverted for antiphase, a pure side
    // signal; stereo false passes no right channel.
    auto run = [&] (float spread, bool stereo, bool antiphase)
    {
        Driver driver;
        driver.chorus.setSpread (spread);
        driver.chorus.setDepth (0.0f);
        driver.chorus.setVoiceCount (3);
        std::vector<float> left = input;
        std::vector<float> right = input;
        for (auto& value : right)
            value = antiphase ? -value : value;
        driver.run (left, stereo ? &right : nullptr);
        return std::make_pair (left, right);
    };

    const auto [narrowLeft, narrowRight] = run (0.0f, true, true);
    const auto [wideLeft, wideRight] = run (1.0f, true, true);
    const auto [monoLeft, monoRight] = run (0.0f, true, false);
    const auto [singleNarrow, unusedA] = run (0.0f, false, true);
    const auto [singleWide, unusedB] = run (1.0f, false, true);

    float largest = 0.0f;
    for (size_t n = 0; n < input.size(); ++n)
    {
        // On a pure side input, spread 1 gives exactly 2.3 times the spread-0 output, and the
        // right stays the mirror of the left.
        ASSERT_NEAR (wideLeft[n], 2.3f * narrowLeft[n], 1.0e-5f) << n;
        ASSERT_NEAR (wideRight[n], -wideLeft[n], 1.0e-5f) << n;
        // In-phase input has no side, so the widener leaves both channels equal.
        ASSERT_NEAR (monoLeft[n], monoRight[n], 1.0e-6f) << "no side, nothing to widen";
        largest = std::max (largest, std::abs (narrowLeft[n]));
    }
    EXPECT_GT (largest, 0.1f);
    // With one channel the widener is skipped, so spread has no effect at all.
    EXPECT_EQ (singleNarrow, singleWide) << "one channel skips the widener";
}

TEST (EnsembleChorus, FlushZeroesTinyOrBrokenStatesAndRestartsCollapsedOscillators)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    EnsembleChorusChannel channel;
    channel.allpasses[0].state = 1.0e-21f;
    channel.allpasses[1].state = nan;
    channel.allpasses[2].state = -inf;
    channel.allpasses[3].state = 0.25f;
    channel.toneState = -5.0e-21f;
    channel.feedbackState = 0.5f;
    // Each LFO is {s, c, k}, a rotating pair and its rate. The length squared is 2e-14 for the
    // first and 1e20-scale for the third, next to NaN, a unit pair and 1e-12.
    channel.lfos[0] = { 1.0e-7f, 1.0e-7f, 0.01f };
    channel.lfos[1] = { nan, 1.0f, 0.01f };
    channel.lfos[2] = { 1.0e20f, 1.0e20f, 0.01f };
    channel.lfos[3] = { 0.6f, 0.8f, 0.01f };
    channel.lfos[4] = { 1.0e-6f, 0.0f, 0.01f }; // length squared 1e-12 is kept

    channel.flushDenormals();

    // Tiny and non-finite filter states go to 0; ordinary values such as 0.25 and 0.5 are left
    // alone.
    EXPECT_EQ (channel.allpasses[0].state, 0.0f);
    EXPECT_EQ (channel.allpasses[1].state, 0.0f);
    EXPECT_EQ (channel.allpasses[2].state, 0.0f);
    EXPECT_EQ (channel.allpasses[3].state, 0.25f);
    EXPECT_EQ (channel.toneState, 0.0f);
    EXPECT_EQ (channel.feedbackState, 0.5f);
    // The tiny, NaN and huge oscillators restart at (0, 1); the unit pair and the 1e-12 one keep
    // their values.
    for (int i : { 0, 1, 2 })
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (channel.lfos[(size_t) i].s, 0.0f);
        EXPECT_EQ (channel.lfos[(size_t) i].c, 1.0f);
        EXPECT_EQ (channel.lfos[(size_t) i].k, 0.01f) << "the rate stays";
    }
    EXPECT_EQ (channel.lfos[3].s, 0.6f);
    EXPECT_EQ (channel.lfos[4].s, 1.0e-6f);
}

TEST (EnsembleChorus, HostileInputStaysBoundedAndABadSampleDoesNotLinger)
{
    Driver driver;
    auto& chorus = driver.chorus;
    chorus.setVoiceCount (6);
    chorus.setDepth (1.0f);
    chorus.setRate (8.0f);
    chorus.setSpread (1.0f);
    chorus.setTone (1.0f);
    chorus.setFeedback (0.9f);

    // Line peak below 1 + 0.9; each allpass's impulse response sums to at
    // most 1 + 2 |pole| (poles 0.90, 0.81, 0.65, 0.38 at 48 kHz); tone stage
    // 1.67; widener 3.3. No output may exceed their product.
    constexpr float bound = 1.9f * (2.81f * 2.62f * 2.30f * 1.77f) * 1.67f * 3.3f;
    // With these factors the bound comes to roughly 330.
    float largest = 0.0f;
    for (int block = 0; block < 500; ++block)
    {
        auto left = noise (480, (unsigned) block, 1.0f);
        auto right = noise (480, (unsigned) block + 1000, 1.0f);
        // One block carries a NaN on the left and an infinity on the right.
        const bool poisoned = block == 100;
        if (poisoned)
        {
            left[10] = std::numeric_limits<float>::quiet_NaN();
            right[20] = std::numeric_limits<float>::infinity();
        }
        // The tone setting changes partway, so the bound is checked under both settings.
        if (block == 300)
            chorus.setTone (0.0f);

        driver.run (left, &right);
        for (size_t n = 0; n < left.size(); ++n)
        {
            if (poisoned && (n == 10 || n == 20))
                continue; // the dry path passes the bad sample itself
            ASSERT_TRUE (std::isfinite (left[n]) && std::isfinite (right[n])) << "block " << block << ", sample " << n;
            largest = std::max ({ largest, std::abs (left[n]), std::abs (right[n]) });
        }
    }
    EXPECT_LT (largest, bound);
    // The output must still reach past 0.5, so the bound is not met by silence.
    EXPECT_GT (largest, 0.5f);
}

TEST (EnsembleChorus, ProcessingAllocatesNothing)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    Driver driver;
    auto left = noise (4096, 11);
    auto right = noise (4096, 12);

    // The noise is built before counting starts. The runs include a voice reset, a change of voice
    // count and a switch to one channel.
    testsupport::AllocationCounter counter;
    driver.chorus.setVoiceCount (6);
    driver.run (left, &right);
    driver.chorus.resetVoices();
    driver.chorus.setVoiceCount (3);
    driver.run (left);
    EXPECT_EQ (counter.count(), 0u);
}
