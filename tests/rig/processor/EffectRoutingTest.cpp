/*
 * Tests how the rig processor routes audio through its effects and amps, using ChainFixture's test
 * signal and the identity model. Most tests compare an output take against the delayed input
 * scaled by an expected gain. Deviation above a few percent means an effect acted on that channel,
 * and near zero means it passed through untouched. Other tests check behaviour across blocks: no
 * allocation, a chorus restart, wah order, shelf gains, an unknown sample rate, and the gate
 * display.
 */
#include "rig/processor/ChainTestSupport.h"

#include "support/AllocationCounter.h"

namespace
{
// 1/√2 is the gain expected on each side when amp B is on alongside amp A.
constexpr float bothAmps = 0.70710677f;

class EffectRouting : public rigtest::ChainFixture
{
protected:
    /** Amp A hard left, amp B (when on) hard right, both playing the identity model. */
    std::unique_ptr<ZanthoRigAudioProcessor> makeAmps (bool withAmpB)
    {
        // Panning amp A to -1 and amp B to +1 splits them onto the left and right channels, so
        // each side can be checked on its own.
        auto processor = makeProcessor ({ { "nampana", -1.0f }, { "nampanb", 1.0f }, { "namonb", withAmpB ? 1.0f : 0.0f } });
        loadModel (*processor, processor->namA, identityPath);
        if (withAmpB)
            loadModel (*processor, processor->namB, identityPath);
        return processor;
    }
};
} // namespace

TEST_F (EffectRouting, PerAmpSwitchesMoveEffectsOffTheMainBus)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        bool withAmpB;
        bool leftAffected, rightAffected;
    };
    const std::vector<Case> cases {
        { "shared chorus reaches both amps", { { "chorus_on", 1.0f } }, true, true, true },
        { "amp A chorus only", { { "chorus_on", 1.0f }, { "ampa_chorus_on", 1.0f } }, true, true, false },
        { "amp A wah only", { { "wahon", 1.0f }, { "ampa_wah_on", 1.0f } }, true, true, false },
        { "amp A phaser only", { { "brumo_on", 1.0f }, { "ampa_brumo_on", 1.0f } }, true, true, false },
        { "amp A delay only", { { "plyzo_on", 1.0f }, { "plyzo_time", 20.0f }, { "ampa_delay_on", 1.0f } }, true, true, false },
        { "amp A reverb only", { { "springon", 1.0f }, { "ampa_reverb_on", 1.0f } }, true, true, false },
        { "amp B wah while amp B is off", { { "wahon", 1.0f }, { "ampb_wah_on", 1.0f } }, false, false, false },
        { "amp B reverb, amp B delay", { { "springon", 1.0f }, { "plyzo_on", 1.0f }, { "ampb_reverb_on", 1.0f },
                                         { "ampb_delay_on", 1.0f } }, true, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeAmps (c.withAmpB);
        for (const auto& [id, value] : c.settings)
            setPlainValue (*processor, id, value);
        // Sixty blocks let effects and smoothing settle before the 20 measured blocks. An affected
        // side must deviate by more than 5 %, and an untouched side by less than 1e-4.
        play (*processor, 60);

        const auto start = clock;
        const auto take = play (*processor, 20);
        const auto gain = c.withAmpB ? bothAmps : 1.0f;
        const auto left = deviation (take.left, start, gain);
        // With amp B off, the right channel is expected to be silent, so its reference gain is 0.
        const auto right = deviation (take.right, start, c.withAmpB ? gain : 0.0f);
        if (c.leftAffected)
            EXPECT_GT (left, 0.05f);
        else
            EXPECT_LT (left, 1.0e-4f);
        if (c.rightAffected)
            EXPECT_GT (right, 0.05f);
        else
            EXPECT_LT (right, 1.0e-4f);
    }
}

TEST_F (EffectRouting, PlayingEveryEffectAllocatesNothing)
{
    auto processor = makeAmps (true);
    // Turns on every effect, amp B's per-amp switches and amp A's fuzz at once. Four warm-up
    // blocks run before the checked ones, so first-block preparation is not counted.
    for (auto* id : { "clampo_on", "wahon", "chorus_on", "brumo_on", "plyzo_on", "springon", "ampb_wah_on",
                      "ampb_chorus_on", "ampb_brumo_on", "ampb_delay_on", "ampb_reverb_on", "ampa_fuzz_on",
                      "couple_on", "spring_fdnfreeze" })
        setPlainValue (*processor, id, 1.0f);
    setPlainValue (*processor, "hush", 60.0f);
    setPlainValue (*processor, "amp_glow", 1.0f);
    setPlainValue (*processor, "spring_engine", 1.0f);
    play (*processor, 4);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int block = 0; block < 8; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, signal (clock + i));
        clock += blockSize;
        juce::MidiBuffer midi;
        testsupport::AllocationCounter counter;
        processor->processBlock (buffer, midi);
        // The allocation check runs only where the counter can work. The peak limit of 0.966 is
        // checked in every case.
        if (testsupport::AllocationCounter::isAvailable())
            ASSERT_EQ (counter.count(), 0u) << "block " << block;
        ASSERT_LE (buffer.getMagnitude (0, blockSize), 0.966f);
    }
}

TEST_F (EffectRouting, ChorusRestartsFromSilenceWhenItMovesBehindTheAmps)
{
    auto processor = makeProcessor ({ { "namona", 0.0f }, { "chorus_on", 1.0f } });
    play (*processor, 60);
    auto start = clock;
    EXPECT_GT (deviation (play (*processor, 1).left, start, 1.0f), 0.05f) << "the chorus plays before the amps";

    setPlainValue (*processor, "chorus_stereo", 1.0f);
    start = clock;
    // The first block after the switch is compared only from the latency up to sample 200. At 48
    // kHz that is about 4.2 ms, inside the 5 ms in which the fresh voices output nothing, so the
    // output equals the dry signal.
    const auto moved = play (*processor, 1);
    // Fresh voices read empty lines for their first 5 ms.
    EXPECT_LT (deviation (moved.left, start, 1.0f, latency, 200), 1.0e-5f);

    play (*processor, 40);
    start = clock;
    EXPECT_GT (deviation (play (*processor, 1).left, start, 1.0f), 0.05f) << "and plays again behind them";
}

TEST_F (EffectRouting, WahAfterColorFiltersTheSignalBeforeTheColorVoice)
{
    // A nonlinear Color model tells the order apart: the wah at "After Color"
    // must sound exactly like the wah at "First" on a mono input.
    testsupport::LstmShape shape;
    const juce::String fuzzPath (models.writeJson ("fuzz.nam", testsupport::randomLstmModel (shape, 7)).string());
    // Each render builds a new processor with the same settings. Silence during model loading and
    // the clock reset to 0 make all three takes see identical input from identical states.
    const auto render = [&] (float route, bool wahOn)
    {
        auto processor = makeProcessor ({ { "ampa_fuzz_on", 1.0f }, { "ampa_fuzz_voice", 13.0f }, { "ampa_fuzz_mix", 1.0f },
                                          { "ampa_fuzz_level", 0.0f }, { "wahroute", route }, { "wahon", wahOn ? 1.0f : 0.0f } });
        // Loading takes a varying number of blocks: silence lets every state settle alike.
        silent = true;
        loadModel (*processor, processor->namA, identityPath);
        loadModel (*processor, processor->colorNamA, fuzzPath);
        play (*processor, 60);
        silent = false;
        clock = 0;
        return play (*processor, 30).left;
    };

    // Route 0 is "First" and route 2 is "After Color". Matching within 1e-5 shows the same order
    // of processing. The difference from the no-wah take shows the wah was actually active.
    const auto first = render (0.0f, true);
    const auto afterColor = render (2.0f, true);
    const auto noWah = render (2.0f, false);
    ASSERT_EQ (first.size(), afterColor.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_NEAR (afterColor[i], first[i], 1.0e-5f) << i;

    auto difference = 0.0f;
    for (size_t i = 0; i < first.size(); ++i)
        difference = std::max (difference, std::abs (afterColor[i] - noWah[i]));
    EXPECT_GT (difference, 1.0e-3f) << "the wah is heard";
}

TEST_F (EffectRouting, LoadNamShelvesLiftBassAndTreble)
{
    struct Case
    {
        double hz;
        float low, high;
    };
    const Case cases[] = { { 30.0, 3.3f, 4.2f }, { 14000.0, 3.3f, 4.2f }, { 900.0, 0.9f, 2.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        auto processor = makeProcessor ({ { "ampa_bass", 5.0f }, { "ampa_treble", 7.0f } });
        loadModel (*processor, processor->namA, identityPath);
        // A quiet pure sine isolates the shelf gain at one frequency. The expected peak is divided
        // by amplitude × cos(π/4), about 0.007, so the ratio is the gain relative to that level.
        // Both ends lie between 3.3 and 4.2, and 900 Hz stays between 0.9 and 2.0.
        amplitude = 0.01f;
        frequency = c.hz;
        overtone = 0.0;
        play (*processor, 30);
        const auto take = play (*processor, 16);
        const auto ratio = peak (take.left) / (amplitude * std::cos (0.25f * juce::MathConstants<float>::pi));
        EXPECT_GT (ratio, c.low);
        EXPECT_LT (ratio, c.high);
    }
}

TEST_F (EffectRouting, RunsEveryEffectAtAnUnknownSampleRate)
{
    auto processor = std::make_unique<ZanthoRigAudioProcessor>();
    for (auto* id : { "clampo_on", "wahon", "chorus_on", "brumo_on", "plyzo_on", "springon", "looper_on" })
        setPlainValue (*processor, id, 1.0f);
    setPlainValue (*processor, "namona", 0.0f);
    setPlainValue (*processor, "hush", 60.0f);
    setPlainValue (*processor, "amp_glow", 1.0f);
    setPlainValue (*processor, "looper_write", 1.0f);
    // The sample rate of 0 is passed straight to prepareToPlay. The test expects every effect and
    // the looper to still give finite output within 0.966 that is not silent.
    processor->prepareToPlay (0.0, blockSize);

    const auto take = play (*processor, 40);
    for (const auto* channel : { &take.left, &take.right })
        for (auto x : *channel)
            ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 0.966f) << x;
    EXPECT_GT (peak (take.left), 0.01f) << "the chain still plays";
}

TEST_F (EffectRouting, ShowsHowFarTheGatesShut)
{
    auto processor = makeProcessor ({ { "namona", 1.0f }, { "ampa_pregate", -20.0f } });
    loadModel (*processor, processor->namA, identityPath);
    using Gate = ZanthoRigAudioProcessor::GateDisplay;
    // Silence is below the -20 dB pre-gate threshold, so amp A's gate shuts. Amp B is off, so its
    // gate reports no reduction.
    silent = true;
    play (*processor, 40);
    EXPECT_GT (processor->getGateReduction (Gate::preA), 0.0f) << "silence under a -20 dB threshold shuts the gate";
    EXPECT_EQ (processor->getGateReduction (Gate::preB), 0.0f) << "amp B's gate is off";
}
