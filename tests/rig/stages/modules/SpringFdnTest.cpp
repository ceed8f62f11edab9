/*
 * Tests SpringFdn, a reverb built from delay lines with a freeze loop. prepare(rate, channels)
 * comes first, then setParameters(decay, damp, width, density, modulation, freeze) and in-place
 * process, which replaces the input with wet signal only. Freezing captures a loop of
 * getFreezeLength samples; setFreezeLength also sets the level-matching flag, and a change can
 * trigger a recapture. The tests cover delay line lengths, the decay range, stereo width, channel
 * count, limits on freeze length, how the frozen loop sounds and when it is recaptured, level
 * matching, recovery from hostile input and that no allocation occurs.
 */
#include "rig/stages/modules/SpringFdn.h"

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
constexpr int blockSize = 240;

// Blocks are 240 samples (5 ms at 48 kHz); numChannels may be lower than the two channels in a
// Stereo, so only some channels are passed through.
void run (SpringFdn& fdn, Stereo& signal, int numChannels = 2)
{
    testsignal::inBlocks (signal, blockSize, [&] (float* const* channels, int count) {
        fdn.process (channels, numChannels, count);
    });
}

Stereo sine (int samples, float amplitude, float hz = 220.0f)
{
    Stereo signal (samples);
    for (int i = 0; i < samples; ++i)
        signal.left[(size_t) i] = signal.right[(size_t) i]
            = amplitude * (float) std::sin (2.0 * M_PI * hz * i / rate);
    return signal;
}

// Defaults used by prepared(); freeze starts off.
struct Settings
{
    float decay = 0.5f;
    float damp = 0.6f;
    float width = 0.8f;
    float density = 0.5f;
    float modulation = 0.25f;
    bool freeze = false;
};

void apply (SpringFdn& fdn, const Settings& s)
{
    fdn.setParameters (s.decay, s.damp, s.width, s.density, s.modulation, s.freeze);
}

SpringFdn prepared (const Settings& settings = {}, double sampleRate = rate, int channels = 2)
{
    SpringFdn fdn;
    fdn.prepare (sampleRate, channels);
    apply (fdn, settings);
    return fdn;
}

// Energy in 100 ms windows of an impulse response, 0.2 s and 1.2 s after the impulse.
std::pair<double, double> decayWindows (float decay)
{
    Settings settings;
    settings.decay = decay;
    auto fdn = prepared (settings);
    Stereo signal ((int) (1.5 * rate));
    signal.left[0] = signal.right[0] = 1.0f;
    run (fdn, signal);
    const auto window = (size_t) (0.1 * rate);
    return { energy (signal.left, (size_t) (0.2 * rate), (size_t) (0.2 * rate) + window),
             energy (signal.left, (size_t) (1.2 * rate), (size_t) (1.2 * rate) + window) };
}
} // namespace

TEST (SpringFdn, LineLengthsAreCoprimeAndAtLeastEight)
{
    for (const double sampleRate : { 48000.0, 44100.0, 96000.0, 100.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto fdn = prepared ({}, sampleRate);
        for (int i = 0; i < SpringFdn::numLines; ++i)
        {
            EXPECT_GE (fdn.getLineLength (i), 8);
            for (int j = 0; j < i; ++j)
                EXPECT_EQ (std::gcd (fdn.getLineLength (i), fdn.getLineLength (j)), 1) << j << " and " << i;
        }
    }
    // 830 / 48000 ≈ 17.29 ms.
    EXPECT_EQ (prepared().getLineLength (0), 830) << "17.3 ms at 48 kHz";
}

TEST (SpringFdn, DecayFollowsTheSetting)
{
    // The decay time runs from 0.3 s to 12 s: 60 dB in T seconds.
    const auto [shortEarly, shortLate] = decayWindows (0.0f);
    const auto [longEarly, longLate] = decayWindows (1.0f);
    // A 0.3 s decay falls 200 dB per second, and an energy ratio of 1e-12 is only 120 dB, so the
    // bound leaves margin.
    EXPECT_LT (shortLate, 1.0e-12 * shortEarly) << "0.3 s: 200 dB down after one second";
    // The energy ratio is converted with 10·log10 over windows one second apart; a 12 s decay
    // alone would give 5 dB.
    const auto longDropDb = 10.0 * std::log10 (longEarly / longLate);
    EXPECT_GT (longDropDb, 2.0);
    EXPECT_LT (longDropDb, 12.0) << "12 s: about 5 dB per second plus damping";
}

TEST (SpringFdn, OutputIsWetOnlyAndWidthSpreadsIt)
{
    Settings narrow;
    narrow.width = 0.0f;
    auto mono = prepared (narrow);
    Stereo signal (9600);
    signal.left[0] = 1.0f;
    run (mono, signal);
    EXPECT_EQ (signal.left[0], 0.0f) << "no line is shorter than 17 ms";
    EXPECT_GT (energy (signal.left, 0, signal.left.size()), 1.0e-4);
    for (size_t i = 0; i < signal.left.size(); ++i)
        ASSERT_EQ (signal.left[i], signal.right[i]) << "width 0 leaves the mid alone";

    auto wide = prepared();
    Stereo wideSignal (9600);
    wideSignal.left[0] = 1.0f;
    run (wide, wideSignal);
    double side = 0.0;
    for (size_t i = 0; i < wideSignal.left.size(); ++i)
        side += std::abs (wideSignal.left[i] - wideSignal.right[i]);
    EXPECT_GT (side, 0.1);
}

TEST (SpringFdn, OneChannelWritesOnlyChannelZero)
{
    auto fdn = prepared ({}, rate, 1);
    EXPECT_EQ (fdn.getNumChannels(), 1);
    Stereo signal (9600);
    signal.left[0] = 1.0f;
    signal.right[100] = 7.0f;
    // Two channels are passed to a one-channel instance: the right buffer keeps its one 7.0
    // sample, so its energy is exactly 49.
    run (fdn, signal, 2);
    EXPECT_GT (energy (signal.left, 0, signal.left.size()), 1.0e-4);
    EXPECT_EQ (signal.right[100], 7.0f);
    EXPECT_EQ (energy (signal.right, 0, signal.right.size()), 49.0);
}

TEST (SpringFdn, FreezeDefaultsAndLengthLimits)
{
    auto fdn = prepared();
    // Defaults at 48 kHz: a 1200-sample crossfade (25 ms), a 192000-sample capacity (4 s), a
    // 21600-sample freeze (450 ms) and level matching on.
    EXPECT_EQ (fdn.getCrossfadeLength(), 1200);
    EXPECT_EQ (fdn.getCaptureCapacity(), 192000);
    EXPECT_EQ (fdn.getFreezeLength(), 21600);
    EXPECT_TRUE (fdn.getMatchLevel());

    struct Case
    {
        float ms;
        int samples;
    };
    // 250 ms gives 12000 samples; 1 ms and -5 ms clamp to the floor of twice the crossfade plus
    // 16, that is 2416; 9000 ms clamps to the 192000-sample capacity.
    const Case cases[] = { { 250.0f, 12000 }, { 1.0f, 2 * 1200 + 16 }, { 9000.0f, 192000 }, { -5.0f, 2416 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        fdn.setFreezeLength (c.ms, false);
        EXPECT_EQ (fdn.getFreezeLength(), c.samples);
        // Passing false as the second argument clears the level-matching flag.
        EXPECT_FALSE (fdn.getMatchLevel());
    }

    // At a 10 Hz rate the capacity is 64 and the crossfade is 4, so a huge request clamps to 64.
    auto tiny = prepared ({}, 10.0);
    EXPECT_EQ (tiny.getCaptureCapacity(), 64);
    EXPECT_EQ (tiny.getCrossfadeLength(), 4);
    tiny.setFreezeLength (100000.0f, true);
    EXPECT_EQ (tiny.getFreezeLength(), 64);
}

TEST (SpringFdn, FreezeHoldsALoopAfterTheInputStops)
{
    Settings settings;
    settings.decay = 0.0f;
    auto fdn = prepared (settings);
    // One second of tone with the shortest decay fills the lines, then freeze is set and three
    // seconds of silence follow.
    auto tone = sine ((int) rate, 0.5f);
    run (fdn, tone);

    settings.freeze = true;
    apply (fdn, settings);
    Stereo silence ((int) (3.0 * rate));
    run (fdn, silence);

    EXPECT_TRUE (fdn.isFreezeActive());
    EXPECT_EQ (fdn.getCapturedLength(), fdn.getFreezeLength());
    EXPECT_GT (fdn.getLoopGain(), 0.0f);
    EXPECT_FLOAT_EQ (fdn.getFreezeMix(), 1.0f);
    const auto window = (size_t) (0.2 * rate);
    // The early window covers 1.0–1.2 s into the silence and the late window covers the last 0.2
    // s; the two must lie within ±3 dB.
    const auto early = energy (silence.left, (size_t) rate, (size_t) rate + window);
    const auto late = energy (silence.left, silence.left.size() - window, silence.left.size());
    EXPECT_GT (early, 1.0) << "the frozen loop keeps sounding into silence";
    EXPECT_NEAR (10.0 * std::log10 (late / early), 0.0, 3.0) << "at a steady level";

    settings.freeze = false;
    apply (fdn, settings);
    Stereo after ((int) (2.0 * rate));
    run (fdn, after);
    EXPECT_FALSE (fdn.isFreezeActive());
    // After unfreezing, the last 0.2 s of the two seconds must be more than 60 dB below the frozen
    // level.
    EXPECT_LT (energy (after.left, after.left.size() - window, after.left.size()), 1.0e-6 * early)
        << "unfrozen, the short decay ends it";
}

TEST (SpringFdn, FreezingSilenceGivesASilentLoop)
{
    Settings settings;
    settings.freeze = true;
    auto fdn = prepared (settings);
    Stereo silence ((int) (0.5 * rate));
    run (fdn, silence);
    EXPECT_TRUE (fdn.isFreezeActive());
    // Freezing with no input yields a loop gain of exactly 0.
    EXPECT_EQ (fdn.getLoopGain(), 0.0f);
    EXPECT_LT (energy (silence.left, 0, silence.left.size()), 1.0e-24) << "only the anti-denormal offsets";
}

TEST (SpringFdn, SmallLengthChangesWhileFrozenKeepTheLoop)
{
    auto fdn = prepared();
    auto tone = sine ((int) rate, 0.5f);
    run (fdn, tone);
    Settings frozen;
    frozen.freeze = true;
    apply (fdn, frozen);
    Stereo block (blockSize);
    // One block after freeze is set is enough for the loop of 21600 samples to be captured.
    run (fdn, block);
    const int captured = fdn.getCapturedLength();
    ASSERT_EQ (captured, 21600);

    // 455 ms is 21840 samples; a 5 ms change only stores the new length.
    fdn.setFreezeLength (455.0f, true);
    EXPECT_EQ (fdn.getFreezeLength(), 21840);
    EXPECT_EQ (fdn.getCapturedLength(), captured) << "5 ms is no reason to recapture";

    fdn.setFreezeLength (455.0f, false);
    // The same length with the matching flag now off forces a recapture at 21840.
    EXPECT_EQ (fdn.getCapturedLength(), 21840) << "the level flag changed";

    fdn.setFreezeLength (1000.0f, false);
    // A jump to 1000 ms recaptures at 48000 samples.
    EXPECT_EQ (fdn.getCapturedLength(), 48000);

    Settings thawed;
    apply (fdn, thawed);
    run (fdn, block);
    fdn.setFreezeLength (2000.0f, false);
    EXPECT_EQ (fdn.getCapturedLength(), 48000) << "not frozen: only stored";
    // While thawed, the 2000 ms request is stored as 96000 samples, but the captured length stays
    // 48000.
    EXPECT_EQ (fdn.getFreezeLength(), 96000);
}

TEST (SpringFdn, LevelMatchingFollowsTheInputPower)
{
    // Each call builds a fresh instance with a 450 ms freeze, feeds one second of tone, freezes,
    // runs one block and returns the loop gain.
    auto loopGainFor = [] (bool matchLevel, float amplitude) {
        auto fdn = prepared();
        fdn.setFreezeLength (450.0f, matchLevel);
        auto tone = sine ((int) rate, amplitude);
        run (fdn, tone);
        Settings frozen;
        frozen.freeze = true;
        apply (fdn, frozen);
        Stereo block (blockSize);
        run (fdn, block);
        return fdn.getLoopGain();
    };

    // Without level matching the loop gain is exactly 1.
    EXPECT_EQ (loopGainFor (false, 0.5f), 1.0f);
    // A steady sine is its own level: loop gain near 1 whatever its amplitude.
    EXPECT_NEAR (loopGainFor (true, 0.5f), 1.0f, 0.1f);
    EXPECT_NEAR (loopGainFor (true, 0.05f), 1.0f, 0.1f);
}

TEST (SpringFdn, HostileInputKeepsTheOutputFiniteAndRecovers)
{
    Settings settings;
    settings.decay = 1.0f;
    settings.modulation = 1.0f;
    auto fdn = prepared (settings);
    // Six hostile values cycle through the input: NaN, ±infinity, 1e20, -3e38 and the subnormal
    // 1e-40.
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e20f, -3.0e38f, 1.0e-40f };
    Stereo signal (24000);
    for (size_t i = 0; i < signal.left.size(); ++i)
        signal.left[i] = signal.right[i] = hostile[i % 6];
    run (fdn, signal);
    for (size_t i = 0; i < signal.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (signal.left[i])) << i;
        ASSERT_TRUE (std::isfinite (signal.right[i])) << i;
    }

    settings.decay = 0.0f;
    apply (fdn, settings);
    // Four seconds of silence at the shortest decay; the last 4800 samples (0.1 s) must be finite
    // and near silent, showing recovery.
    Stereo quiet ((int) (4.0 * rate));
    run (fdn, quiet);
    const auto tail = energy (quiet.left, quiet.left.size() - 4800, quiet.left.size());
    EXPECT_TRUE (std::isfinite (tail));
    EXPECT_LT (tail, 1.0e-6);
}

TEST (SpringFdn, SettersAndProcessDoNotAllocate)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    auto fdn = prepared();
    auto tone = sine (blockSize, 0.5f);
    float* channels[] = { tone.left.data(), tone.right.data() };

    testsupport::AllocationCounter counter;
    for (int block = 0; block < 32; ++block)
    {
        // Decay ramps from 0 to 0.93, freeze switches on at block 8, and the freeze length and
        // matching flag change every block, so recaptures while frozen are counted too.
        fdn.setParameters (0.03f * (float) block, 0.5f, 0.5f, 0.5f, 0.5f, block >= 8);
        fdn.setFreezeLength (250.0f + 50.0f * (float) block, block % 3 == 0);
        fdn.process (channels, 2, blockSize);
    }
    // captureFreezeLoop and reset run inside the counted span as well.
    fdn.captureFreezeLoop();
    fdn.reset();
    EXPECT_EQ (counter.count(), 0u);
}
