/*
 * Drives the full processor with its amps off to check the time effects: the shared delay, the
 * spring reverb and its convolution engine, and the reverb inside an amp path. Each test switches
 * an effect on and plays blocks through the fixture's play helper. It then sets the fixture's
 * silent flag so that only tails remain, and checks block peaks as the effects are toggled. Tails
 * must fade rather than cut, stop fully once faded, and not come back when the effect is switched
 * on again.
 */
#include "rig/processor/ChainTestSupport.h"

namespace
{
constexpr int runOutSamples = 3840; // 80 ms at 48 kHz

/** Amps off: the chain's shared effects work on the mono sum of the input. */
class TimeEffectsChain : public rigtest::ChainFixture
{
protected:
    // Builds a processor with namona at 0 and then applies each setting as a plain value, so tests
    // list only what differs from the defaults.
    std::unique_ptr<ZanthoRigAudioProcessor> makeBypassed (std::initializer_list<std::pair<const char*, float>> settings)
    {
        auto processor = makeProcessor ({ { "namona", 0.0f } });
        for (const auto& [id, value] : settings)
            setPlainValue (*processor, id, value);
        return processor;
    }

    /** Peak of each block of a take. */
    static std::vector<float> blockPeaks (const Take& take)
    {
        // One peak per blockSize-sample slice of the left channel, so the first and last entries
        // show how a tail starts and how it ends across a run.
        std::vector<float> peaks;
        for (size_t start = 0; start < take.left.size(); start += blockSize)
            peaks.push_back (peak ({ take.left.begin() + (long) start, take.left.begin() + (long) (start + blockSize) }));
        return peaks;
    }
};
} // namespace

TEST_F (TimeEffectsChain, SharedDelayRunsOutFor80MsAndRestartsEmpty)
{
    // Feedback 1 keeps the 20 ms repeats circulating, so the output stays loud after the input
    // goes silent.
    auto processor = makeBypassed ({ { "plyzo_on", 1.0f }, { "plyzo_time", 20.0f }, { "plyzo_feedback", 1.0f },
                                     { "plyzo_mix", 1.0f } });
    play (*processor, 20);
    silent = true;
    EXPECT_GT (peak (play (*processor, 4).left), 0.01f) << "repeats ring on with no input";

    setPlainValue (*processor, "plyzo_on", 0.0f);
    // Plays enough blocks to cover the run-out time plus four more, so the last block lies past
    // the point where the faded repeats must be gone.
    const auto peaks = blockPeaks (play (*processor, runOutSamples / blockSize + 4));
    EXPECT_GT (peaks.front(), 0.01f) << "the repeats fade out instead of stopping";
    EXPECT_LT (peaks.back(), 1.0e-6f);

    setPlainValue (*processor, "plyzo_on", 1.0f);
    EXPECT_LT (peak (play (*processor, 20).left), 1.0e-6f) << "switched on again, the delay starts empty";
}

TEST_F (TimeEffectsChain, SharedDelayPositionDecidesWhetherRepeatsAreReverberated)
{
    // A short burst, then silence: after the burst's reverb has died, only
    // reverberated repeats keep the output dense between the echoes.
    const auto render = [this] (float position)
    {
        // Resets the fixture's clock and input for each render, so both positions get the same
        // burst at the same time.
        clock = 0;
        silent = false;
        auto processor = makeBypassed ({ { "plyzo_on", 1.0f }, { "plyzo_time", 400.0f }, { "plyzo_feedback", 0.0f },
                                         { "plyzo_mix", 1.0f }, { "plyzo_pos", position }, { "springon", 1.0f },
                                         { "mix", 0.5f }, { "decay", 0.0f } });
        play (*processor, 4);
        silent = true;
        return play (*processor, 120);
    };
    const auto pre = render (0.0f);
    const auto post = render (1.0f);
    // Energy around the first echo (400 ms after the burst), past its direct part.
    const auto tailEnergy = [] (const Take& take)
    {
        // 400 ms is 19200 samples at 48 kHz. The take starts after the four burst blocks, so the
        // first echo sits that many samples earlier in it.
        const size_t echo = 19200 - 4 * blockSize;
        double energy = 0.0;
        // Samples 3000 to 9000 after the echo, about 62 to 188 ms, skip the echo's direct part and
        // hold only what a reverb adds.
        for (size_t i = echo + 3000; i < echo + 9000; ++i)
            energy += take.left[i] * take.left[i];
        return energy;
    };
    // With plyzo_pos 0 the repeats pass through the spring and keep this window dense, so it must
    // hold over four times the energy it holds at position 1.
    EXPECT_GT (tailEnergy (pre), 4.0 * tailEnergy (post));
}

TEST_F (TimeEffectsChain, SpringTailPlaysOutAndThenStops)
{
    auto processor = makeBypassed ({ { "springon", 1.0f }, { "mix", 1.0f } });
    const auto start = clock;
    const auto first = play (*processor, 1);
    // The first block is compared against the input at the fixture's latency over its first 64
    // samples; it stays close to dry because the wet part fades in.
    EXPECT_LT (deviation (first.left, start, 1.0f, latency, 64), 0.3f) << "a fresh start fades the wet signal in";
    play (*processor, 40);

    silent = true;
    setPlainValue (*processor, "springon", 0.0f);
    const auto peaks = blockPeaks (play (*processor, 12));
    EXPECT_GT (peaks.front(), 1.0e-3f) << "the tail of the switched-off reverb";
    // The peak must be exactly zero, not just small: once the tail has played out, the stage stops
    // running.
    EXPECT_EQ (peaks.back(), 0.0f) << "then the spring is no longer processed";
}

TEST_F (TimeEffectsChain, ConvolutionWithoutResponseLeavesTheSignalDry)
{
    // spring_engine 2 selects convolution with no response loaded. After ten blocks to settle, the
    // output must match the input within 1e-6.
    auto processor = makeBypassed ({ { "springon", 1.0f }, { "mix", 1.0f }, { "spring_engine", 2.0f } });
    play (*processor, 10);
    const auto start = clock;
    EXPECT_LT (deviation (play (*processor, 10).left, start, 1.0f), 1.0e-6f);
}

TEST_F (TimeEffectsChain, AmpReverbRunsInItsPrivatePathAndRestartsClean)
{
    auto processor = makeProcessor ({ { "springon", 1.0f }, { "ampa_reverb_on", 1.0f }, { "mix", 1.0f } });
    // An identity model in the first amp's path lets its private reverb run while the shared
    // spring is on.
    loadModel (*processor, processor->namA, identityPath);
    play (*processor, 40);
    silent = true;
    setPlainValue (*processor, "ampa_reverb_on", 0.0f);
    // The amp reverb stays off for these two blocks and the four that follow, so its path is
    // skipped for whole blocks before it is switched on again.
    play (*processor, 2);
    setPlainValue (*processor, "springon", 0.0f);
    play (*processor, 4);

    // The path was off for a block: its reverb starts again without the old tail.
    setPlainValue (*processor, "ampa_reverb_on", 1.0f);
    // The input is silent, so any output here could only be the old tail.
    EXPECT_LT (peak (play (*processor, 10).left), 1.0e-6f);
}
