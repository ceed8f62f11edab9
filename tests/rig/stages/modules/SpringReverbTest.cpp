/*
 * Checks the spring reverb's allpass engine two ways: through its length, feedback and sparkle
 * getters, and by listening to what it does to impulses, silence and extreme input. Each test
 * builds its module with prepared(). It then drives processAllpassEngine through run(), which cuts
 * the signal into 256-sample blocks and processes them in place. Responses are judged by sums of
 * squared samples over chosen ranges, so most expectations are thresholds rather than exact
 * waveforms. The last test counts heap allocations around the engine, the setters and the FDN
 * stage.
 */
#include "rig/stages/modules/SpringReverb.h"

#include "StereoSignal.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
using testsignal::energy;
using testsignal::Stereo;

constexpr double rate = 48000.0;
// Signals whose length is not a multiple of this end on a short block: 48000 samples make 187 full
// blocks and one of 128.
constexpr int blockSize = 256;

// Runs the Allpass engine over whole blocks of a stereo signal in place.
void run (SpringReverb& reverb, Stereo& signal, int numChannels = 2)
{
    testsignal::inBlocks (signal, blockSize, [&] (float* const* channels, int count) {
        // numChannels may differ from what the module was prepared for; the mono test passes 2 to
        // a one-channel module.
        reverb.processAllpassEngine (channels, numChannels, count);
    });
}

Stereo impulseResponse (SpringReverb& reverb, int samples)
{
    Stereo signal (samples);
    // A unit impulse at sample 0 on both channels; everything after it is the module's response.
    signal.left[0] = signal.right[0] = 1.0f;
    run (reverb, signal);
    return signal;
}

SpringReverb prepared (double sampleRate = rate, int channels = 2)
{
    SpringReverb reverb;
    reverb.prepare (sampleRate, blockSize, channels);
    // The first argument is the decay, as the feedback test shows by varying it; these values are
    // the shared starting point that tests override.
    reverb.setSpringParameters (0.6f, 0.5f, 0.0f, 0.5f);
    return reverb;
}
} // namespace

TEST (SpringReverb, LineLengthsAreCoprimeAndLongerOnTheRight)
{
    // 8 kHz is included so the length rules are also checked at a rate far below the usual ones.
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0, 8000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto reverb = prepared (sampleRate);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < SpringReverb::linesPerChannel; ++i)
            {
                EXPECT_GE (reverb.getLineLength (channel, i), 8);
                // Pairwise gcd 1 within a channel, so no two lines share a common period.
                for (int j = 0; j < i; ++j)
                    EXPECT_EQ (std::gcd (reverb.getLineLength (channel, i), reverb.getLineLength (channel, j)), 1)
                        << "channel " << channel << " lines " << j << " and " << i;
            }

        for (int i = 0; i < SpringReverb::linesPerChannel; ++i)
        {
            // The right channel's line is expected to be about 3.5 % longer than the left one of
            // the same index; below 20 kHz the tolerance widens from 0.004 to 0.02.
            const auto ratio = (double) reverb.getLineLength (1, i) / reverb.getLineLength (0, i);
            EXPECT_NEAR (ratio, 1.035, sampleRate < 20000.0 ? 0.02 : 0.004) << "line " << i;
        }
        EXPECT_EQ (std::gcd (reverb.getDiffuserLength (0, 0), reverb.getDiffuserLength (0, 1)), 1);
        EXPECT_EQ (std::gcd (reverb.getDiffuserLength (1, 0), reverb.getDiffuserLength (1, 1)), 1);
    }
}

TEST (SpringReverb, FeedbackFollowsDecayUpToTheSustain)
{
    struct Case
    {
        float sustain;
        float decay;
        float feedback;
    };
    // The cases fit feedback = 0.6 + decay × (sustain − 0.6): with sustain 0.84 and decay 0.5 that
    // is 0.6 + 0.5 × 0.24 = 0.72. Decay 1 reaches the sustain, and decay 0 gives 0.6 whatever the
    // sustain.
    const Case cases[] = { { 0.985f, 1.0f, 0.985f }, { 0.985f, 0.0f, 0.6f }, { 0.6f, 1.0f, 0.6f }, { 0.84f, 0.5f, 0.72f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sustain << " " << c.decay);
        auto reverb = prepared();
        reverb.setSustain (c.sustain);
        reverb.setSpringParameters (c.decay, 0.5f, 0.0f, 0.5f);
        EXPECT_NEAR (reverb.getFeedback(), c.feedback, 1.0e-6f);
    }
}

TEST (SpringReverb, LongerDecayRingsLonger)
{
    const int samples = (int) (4.0 * rate);
    auto tailEnergy = [samples] (float sustain, float decay) {
        auto reverb = prepared();
        reverb.setSustain (sustain);
        reverb.setSpringParameters (decay, 0.5f, 0.0f, 0.5f);
        const auto response = impulseResponse (reverb, samples);
        // Measures only from one second (sample 48000) to four seconds, so the direct early echoes
        // do not count and only the ringing tail does.
        return energy (response.left, (size_t) rate, (size_t) samples);
    };

    const auto shortest = tailEnergy (0.985f, 0.0f);
    const auto middle = tailEnergy (0.84f, 0.6f);
    const auto longest = tailEnergy (0.985f, 1.0f);
    // Each step up must multiply the tail energy by more than ten, which separates the three
    // feedback settings clearly.
    EXPECT_GT (middle, 10.0 * shortest);
    EXPECT_GT (longest, 10.0 * middle);
    EXPECT_GT (longest, 1.0e-4) << "feedback 0.985 still rings a second after the impulse";
}

TEST (SpringReverb, OutputIsWetOnlyAndBothChannelsDiffer)
{
    auto reverb = prepared();
    const auto response = impulseResponse (reverb, 8192);
    // Two pre-diffusers and a line's chirp delay the first echo; the impulse itself is gone.
    EXPECT_LT (std::abs (response.left[0]), 0.05f);
    EXPECT_GT (energy (response.left, 0, response.left.size()), 1.0e-3);
    EXPECT_GT (energy (response.right, 0, response.right.size()), 1.0e-3);

    // Summed absolute sample differences; identical channels would give exactly 0.
    double difference = 0.0;
    for (size_t i = 0; i < response.left.size(); ++i)
        difference += std::abs (response.left[i] - response.right[i]);
    EXPECT_GT (difference, 1.0) << "the right channel's longer lines decorrelate it";
}

TEST (SpringReverb, SilenceStaysSilentAndResetClearsTheTail)
{
    auto reverb = prepared();
    Stereo silent (4096);
    run (reverb, silent);
    constexpr double offsetsOnly = 1.0e-24; // the anti-denormal offsets
    EXPECT_LT (energy (silent.left, 0, silent.left.size()), offsetsOnly);

    // Fills the lines with an impulse's tail so that resetLines has something to clear; the
    // response itself is discarded.
    impulseResponse (reverb, 2048);
    reverb.resetLines();
    Stereo after (4096);
    run (reverb, after);
    EXPECT_LT (energy (after.left, 0, after.left.size()), offsetsOnly);
}

TEST (SpringReverb, SparkleIsHeldToSixDecibelsAndFlatAtZero)
{
    auto reverb = prepared();
    // 9 dB is clamped down to 6 and −3 dB up to 0.
    reverb.setSparkle (9.0f);
    EXPECT_FLOAT_EQ (reverb.getSparkle(), 6.0f);
    reverb.setSparkle (-3.0f);
    EXPECT_FLOAT_EQ (reverb.getSparkle(), 0.0f);

    auto flat = prepared();
    flat.setSparkle (0.0f);
    auto bright = prepared();
    bright.setSparkle (6.0f);
    const auto flatResponse = impulseResponse (flat, 8192);
    const auto brightResponse = impulseResponse (bright, 8192);
    double highFlat = 0.0, highBright = 0.0;
    // Squared first differences grow with high-frequency content, so they stand in for brightness.
    for (size_t i = 1; i < flatResponse.left.size(); ++i)
    {
        highFlat += std::pow (flatResponse.left[i] - flatResponse.left[i - 1], 2.0);
        highBright += std::pow (brightResponse.left[i] - brightResponse.left[i - 1], 2.0);
    }
    EXPECT_GT (highBright, 1.5 * highFlat);
    for (const auto sample : flatResponse.left)
        ASSERT_LE (std::abs (sample), 1.0f) << "tanh bounds the flat output";
}

TEST (SpringReverb, ZeroDiffusionMakesThePreDiffusersPlainDelays)
{
    auto reverb = prepared();
    reverb.setDiffusion (0.0f);
    // With the diffusion and the second spring argument at zero, the test expects the input to
    // pass through both pre-diffusers untouched, so nothing should arrive before their summed
    // lengths.
    reverb.setSpringParameters (0.6f, 0.0f, 0.0f, 0.5f);
    const auto response = impulseResponse (reverb, 4096);
    const int delay = reverb.getDiffuserLength (0, 0) + reverb.getDiffuserLength (0, 1);
    for (int i = 0; i < delay; ++i)
        ASSERT_LT (std::abs (response.left[(size_t) i]), 1.0e-12f) << "sample " << i;
    // The thousand samples that follow that delay must carry energy, which shows the lines were
    // reached.
    EXPECT_GT (energy (response.left, (size_t) delay, (size_t) delay + 1000), 1.0e-4) << "then the lines answer";
}

TEST (SpringReverb, HostileInputKeepsTheOutputBoundedAndRecovers)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::vector<float> pattern;
        bool recovers; // a huge finite input rings for seconds, as any linear tail would
    };
    const Case cases[] = {
        { "non-finite among loud samples", { nan, 8.0f, inf, -8.0f, -inf, 1.0e-40f }, true },
        { "extreme values", { 1.0e30f, -3.0e38f, nan, 3.0e38f, inf, -1.0e30f }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto reverb = prepared();
        reverb.setSustain (0.985f);
        reverb.setSparkle (6.0f);
        reverb.setSpringParameters (1.0f, 1.0f, 1.0f, 1.0f);

        Stereo signal (48000);
        // The first half second carries the repeating pattern and the second half is silence, so
        // the run covers both the storm and its aftermath.
        for (size_t i = 0; i < 24000; ++i)
            signal.left[i] = signal.right[i] = c.pattern[i % c.pattern.size()];
        run (reverb, signal);
        for (size_t i = 0; i < signal.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (signal.left[i]) && std::isfinite (signal.right[i])) << i;
            // tanh keeps the lines' sum within 1; the 6 dB shelf and its overshoot stay below 4.
            ASSERT_LE (std::abs (signal.left[i]), 4.0f) << i;
            ASSERT_LE (std::abs (signal.right[i]), 4.0f) << i;
        }

        if (! c.recovers)
            continue;
        // Decay 0 gives the lowest feedback, so the leftover tail can die within two seconds.
        reverb.setSpringParameters (0.0f, 0.5f, 0.0f, 0.5f);
        Stereo quiet (96000);
        run (reverb, quiet);
        // Samples 72000 to 96000 are the last half second of the quiet run.
        EXPECT_LT (energy (quiet.left, 72000, 96000), 1.0e-6) << "the tail dies away after the storm";
        const auto impulse = impulseResponse (reverb, 4096);
        EXPECT_GT (energy (impulse.left, 0, 4096), 1.0e-4) << "and the reverb still works";
    }
}

TEST (SpringReverb, MonoRunsOneChannelAndIgnoresASecond)
{
    // One channel requested; run still hands it two channel pointers.
    auto reverb = prepared (rate, 1);
    EXPECT_EQ (reverb.getNumChannels(), 1);
    Stereo signal (4096);
    signal.left[0] = 1.0f;
    signal.right[0] = 1.0f;
    run (reverb, signal, 2);
    EXPECT_GT (energy (signal.left, 0, 4096), 1.0e-4);
    // Only the first channel is processed, so the second keeps its impulse untouched.
    EXPECT_EQ (signal.right[0], 1.0f) << "the module's one channel leaves the second alone";

    SpringReverb many;
    // A zero sample rate and five channels are expected to be corrected to 48 kHz and two
    // channels.
    many.prepare (0.0, blockSize, 5);
    EXPECT_EQ (many.getNumChannels(), 2);
    EXPECT_EQ (many.getFdn().getSampleRate(), 48000.0);
}

TEST (SpringReverb, ProcessAndSettersDoNotAllocate)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    auto reverb = prepared();
    Stereo signal (blockSize);
    signal.left[0] = signal.right[0] = 0.5f;
    float* channels[] = { signal.left.data(), signal.right.data() };

    // Created after prepared(), so only the setters, the processing and the reset below are
    // counted.
    testsupport::AllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        reverb.setSpringParameters (0.1f * (float) block, 0.5f, 0.3f, 0.7f);
        reverb.setSparkle (0.5f * (float) block);
        // Changes the last flag partway through, at block 5, so switching it while running is also
        // counted.
        reverb.setFdnParameters (0.5f, 0.5f, 0.5f, 0.5f, 0.5f, block > 4);
        reverb.setFreezeLength (300.0f + 100.0f * (float) block, block % 2 == 0);
        reverb.processAllpassEngine (channels, 2, blockSize);
        reverb.getFdn().process (channels, 2, blockSize);
    }
    reverb.resetLines();
    EXPECT_EQ (counter.count(), 0u);
}
