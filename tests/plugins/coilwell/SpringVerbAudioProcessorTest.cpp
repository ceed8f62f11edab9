/*
 * Exercises SpringVerbAudioProcessor end to end: parameter names, defaults and texts; the spring
 * gate's open, hold and linear fade; the freeze length derived from the choice and the host tempo;
 * the equal-power dry/wet mix; engine switching; tail clearing; mono running; splitting of
 * oversized blocks; and allocation-free block calls. The fixture sets parameters by plain value,
 * prepares matching input and output buses at 48 kHz, and feeds deterministic sine buffers through
 * processorprobe::processed. Wet references come from a separately built SpringReverb configured
 * like the processor's defaults, so the mix test can predict each output sample.
 */
#include "plugins/coilwell/SpringVerbAudioProcessor.h"

#include "plugins/common/FakePlayHead.h"
#include "plugins/common/ProcessorProbe.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
using processorprobe::bitEqual;

constexpr double rate = 48000.0;
constexpr int blockSize = 480;
// 10^(-90/20) ≈ 3.162e-5 is the gain a closed gate settles at, instead of zero.
constexpr float gateFloor = 3.1622777e-5f; // -90 dB

class CoilwellProcessor : public ::testing::Test
{
protected:
    void set (const char* id, float plainValue) { set (processor, id, plainValue); }

    static void set (SpringVerbAudioProcessor& p, const char* id, float plainValue)
    {
        processorprobe::setPlainValue (p.parameters, id, plainValue);
    }

    void prepare (int channels = 2, int maximumBlock = blockSize)
    {
        // One channel selects mono and any other count selects stereo. The same set goes on the
        // input and the output, and the test stops if the processor refuses that layout.
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (rate, maximumBlock);
    }

    // Each channel carries a sine advancing 0.05 rad per sample, offset in phase by the channel
    // index so the channels differ. Passing start continues the phase, so tone(…, blockSize, …)
    // joins the first block seamlessly.
    static juce::AudioBuffer<float> tone (int channels, int samples, int start = 0, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, amplitude * std::sin (0.05f * (float) (start + i) + (float) ch));
        return buffer;
    }

    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input) { return processorprobe::processed (processor, input); }

    SpringVerbAudioProcessor processor;
    juce::MidiBuffer midi;
};

// The module as the processor runs it with the default settings, for wet references.
SpringReverb referenceReverb (bool fdn)
{
    // These settings must track the processor's parameter defaults, or the mix test's reference
    // drifts from what the processor runs. The 450 ms grab length matches the default "Grab (450
    // ms)".
    SpringReverb reverb;
    reverb.prepare (rate, blockSize, 2);
    reverb.setFdnEngine (fdn);
    reverb.setSpringParameters (0.6f, 0.5f, 0.0f, 0.6f);
    reverb.setFdnParameters (0.6f, 0.6f, 0.8f, 0.5f, 0.25f, false);
    reverb.setFreezeLength (450.0f, true);
    return reverb;
}

// Takes the buffer by value and processes the copy in place, so the caller's input stays dry. It
// calls the engine directly on two channels with no mixing, which yields the pure wet signal.
juce::AudioBuffer<float> wetOf (SpringReverb& reverb, juce::AudioBuffer<float> buffer)
{
    float* const* channels = buffer.getArrayOfWritePointers();
    if (reverb.usesFdnEngine())
        reverb.getFdn().process (channels, 2, buffer.getNumSamples());
    else
        reverb.processAllpassEngine (channels, 2, buffer.getNumSamples());
    return buffer;
}
} // namespace

TEST_F (CoilwellProcessor, LayoutNamesDefaultsAndTexts)
{
    const processorprobe::Listed cases[] = {
        { "mix", "Amount", "33 %" },       { "decay", "Decay", "60 %" },
        { "dispersion", "Dispersion", "50 %" }, { "drive", "Drive", "0 %" },
        { "engine", "Engine", "Allpass" }, { "springgate", "Gate", "Off" },
        { "fdn_damp", "Tone", "60 %" },    { "fdn_width", "Width", "80 %" },
        { "fdn_density", "Density", "50 %" }, { "fdn_mod", "Mod", "25 %" },
        { "fdn_freeze", "Freeze", "Off" }, { "fdn_frzlen", "Freeze Length", "Grab (450 ms)" },
    };
    processorprobe::expectParameters (processor, cases);

    auto* gate = processor.parameters.getParameter ("springgate");
    // The Off text ends between -79.5 dB and -79.4 dB: the first still reads Off, the second
    // already shows a level.
    EXPECT_EQ (gate->getText (gate->convertTo0to1 (-79.5f), 10), "Off");
    EXPECT_EQ (gate->getText (gate->convertTo0to1 (-79.4f), 10), "-79.4 dB");
    auto* lengths = processor.parameters.getParameter ("fdn_frzlen");
    // Normalised 1.0 is the last length choice, which reads as a fixed "2 s".
    EXPECT_EQ (lengths->getText (1.0f, 20), "2 s");
    EXPECT_NEAR (processor.parameters.getParameter ("mix")->getValueForText ("45 %"), 0.45f, 1.0e-6f);

    EXPECT_EQ (processor.getName(), "Zantho Coilwell");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 12.0);
    EXPECT_FALSE (processor.acceptsMidi());
}

TEST_F (CoilwellProcessor, GateOffLeavesTheDrySignalUntouched)
{
    set ("mix", 0.0f);
    // Both values count as off, so the dry output must equal the input bit for bit and the gate
    // gain must stay exactly 1.
    for (const float threshold : { -80.0f, -79.5f })
    {
        SCOPED_TRACE (threshold);
        set ("springgate", threshold);
        prepare();
        // At 0.001 (-60 dB) the signal would be gated if the gate were on, so a passing result
        // shows it is truly off.
        const auto input = tone (2, blockSize, 0, 0.001f);
        const auto output = run (input);
        EXPECT_TRUE (bitEqual (output, input, 0));
        EXPECT_TRUE (bitEqual (output, input, 1));
        EXPECT_EQ (processor.getGate().getGain(), 1.0f);
    }
}

TEST_F (CoilwellProcessor, GateOpensAboveTheThresholdHoldsAndFadesToTheFloor)
{
    set ("mix", 0.0f);
    set ("springgate", -40.0f);
    prepare();

    // Closed after preparation: a quiet signal (-60 dB) stays at the floor.
    const auto quiet = run (tone (2, blockSize, 0, 0.001f));
    // A freshly prepared gate starts closed, so even the first quiet block is held at the floor
    // gain.
    EXPECT_EQ (processor.getGate().getGain(), gateFloor);
    // The output peak is bounded by the input peak times the floor gain, with 1% of slack.
    EXPECT_LT (quiet.getMagnitude (0, 0, blockSize), 0.001f * gateFloor * 1.01f);

    // A loud signal opens it within 0.5 ms (24 samples) after the key sees it.
    const auto loud = run (tone (2, blockSize, blockSize, 0.5f));
    EXPECT_EQ (processor.getGate().getGain(), 1.0f);
    EXPECT_EQ (processor.getGate().getState(), SpringGate::open);
    // With mix at 0 and the gate fully open, the block's last sample is exactly the dry input.
    EXPECT_FLOAT_EQ (loud.getSample (0, blockSize - 1), tone (2, blockSize, blockSize, 0.5f).getSample (0, blockSize - 1));

    // Silence: the envelope falls (8 ms), the gate holds 12 ms, then fades
    // linearly at one to three times the base step, the faster the deeper
    // the level has fallen by then.
    std::vector<float> gains;
    // One-sample blocks make gains record the gate gain once per sample. The cap of 9600 samples
    // (200 ms at 48 kHz) stops a gate that never closes from looping forever.
    juce::AudioBuffer<float> silence (2, 1);
    while (gains.size() < 9600 && processor.getGate().getState() != SpringGate::closed)
    {
        silence.clear();
        processor.processBlock (silence, midi);
        gains.push_back (processor.getGate().getGain());
    }
    ASSERT_EQ (processor.getGate().getState(), SpringGate::closed);
    EXPECT_EQ (gains.back(), gateFloor);

    const auto fadeStart = (size_t) (std::find_if (gains.begin(), gains.end(), [] (float g) { return g < 1.0f; }) - gains.begin());
    // 576 samples is the 12 ms hold at 48 kHz. The fade must begin later than that plus a further
    // 240 samples.
    EXPECT_GT (fadeStart, 576u + 240u) << "hold plus the envelope's fall";
    // 1920 samples is 40 ms at 48 kHz, so a fade from 1 at the base step alone lasts 40 ms.
    const float baseStep = 1.0f / 1920.0f;
    const float step = gains[fadeStart] - gains[fadeStart + 1];
    EXPECT_GE (step, baseStep * 0.999f);
    EXPECT_LE (step, 3.0f * baseStep * 1.001f);
    EXPECT_NEAR (gains[fadeStart + 200], gains[fadeStart] - 200.0f * step, 1.0e-4f) << "a linear fade";
    // A constant step reaching the floor takes about (1 - floor) / step samples, for example about
    // 1920 at the base step; the result must match within 2 samples.
    EXPECT_NEAR ((float) (gains.size() - fadeStart), (1.0f - gateFloor) / step, 2.0f);
}

TEST_F (CoilwellProcessor, GateSwitchedOnInSilenceFallsLinearlyFromUnity)
{
    set ("mix", 0.0f);
    prepare();
    run (tone (2, blockSize, 0, 0.0f));
    // A gate that is switched off reports unity gain, which is where a newly enabled gate starts
    // its fade.
    EXPECT_EQ (processor.getGate().getGain(), 1.0f) << "off means open";

    set ("springgate", -79.4f);
    juce::AudioBuffer<float> silence (2, 100);
    silence.clear();
    processor.processBlock (silence, midi);
    // One 100-sample block at the base step gives 1 - 100/1920 ≈ 0.948.
    EXPECT_NEAR (processor.getGate().getGain(), 1.0f - 100.0f / 1920.0f, 1.0e-4f) << "base step 1 / (0.04 fs)";

    // Thirty more blocks add 3000 samples, more than the 1920 a full fade needs, so the gain must
    // end exactly at the floor rather than below it.
    for (int block = 0; block < 30; ++block)
    {
        silence.clear();
        processor.processBlock (silence, midi);
    }
    EXPECT_EQ (processor.getGate().getGain(), gateFloor);
}

TEST_F (CoilwellProcessor, FreezeLengthFollowsTheChoiceAndTheTempo)
{
    struct Case
    {
        int choice;
        std::optional<double> tempo;
        float ms;
        bool grab;
    };
    // Choice 0 and -1 both give the 450 ms grab at any tempo. Choice 1 at 120 BPM gives 500 ms and
    // at 30 BPM gives 2000 ms. Tempos of 10 and 1000 BPM yield 4000 and 100 ms, so the results are
    // held within that span. A missing, zero or negative tempo acts as 120 BPM. Choices 7 and 9
    // both give the fixed 2 s.
    const Case cases[] = {
        { 0, 60.0, 450.0f, true },     { 1, 120.0, 500.0f, false },   { 1, 30.0, 2000.0f, false },
        { 1, 10.0, 4000.0f, false },   { 1, 1000.0, 100.0f, false },  { 3, 120.0, 2000.0f, false },
        { 2, std::nullopt, 1000.0f, false }, { 1, 0.0, 500.0f, false }, { 1, -60.0, 500.0f, false },
        { 4, 30.0, 250.0f, false },    { 7, std::nullopt, 2000.0f, false }, { 9, std::nullopt, 2000.0f, false },
        { -1, 120.0, 450.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.choice << " at " << c.tempo.value_or (-999.0));
        const auto length = SpringVerbAudioProcessor::freezeLengthMs (c.choice, c.tempo);
        EXPECT_FLOAT_EQ (length.milliseconds, c.ms);
        EXPECT_EQ (length.grab, c.grab);
    }
}

TEST_F (CoilwellProcessor, FreezeLengthReachesTheFdnFromTheHostTempo)
{
    FakePlayHead slow (30.0);
    processor.setPlayHead (&slow);
    set ("fdn_frzlen", 1.0f); // 1/4 Note
    prepare();
    run (tone (2, blockSize));
    // 2 s at 48 kHz is 96000 samples. A tempo-derived length runs with level matching off.
    EXPECT_EQ (processor.getReverb().getFdn().getFreezeLength(), 96000) << "2 s at 30 BPM";
    EXPECT_FALSE (processor.getReverb().getFdn().getMatchLevel());

    FakePlayHead none (std::nullopt);
    processor.setPlayHead (&none);
    run (tone (2, blockSize));
    // Without a host tempo the fallback of 120 BPM gives 500 ms, which is 24000 samples.
    EXPECT_EQ (processor.getReverb().getFdn().getFreezeLength(), 24000) << "500 ms at the fallback 120 BPM";

    set ("fdn_frzlen", 0.0f);
    run (tone (2, blockSize));
    // The grab length of 450 ms is 21600 samples, and it is the case here where level matching is
    // on.
    EXPECT_EQ (processor.getReverb().getFdn().getFreezeLength(), 21600);
    EXPECT_TRUE (processor.getReverb().getFdn().getMatchLevel());
    // The play heads are locals of this test, so the processor must not keep pointing at them once
    // the test body ends.
    processor.setPlayHead (nullptr);
}

TEST_F (CoilwellProcessor, MixIsEqualPowerBetweenDryAndEitherEngine)
{
    struct Case
    {
        float mix;
        float engine;
    };
    const Case cases[] = { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 0.5f, 0.0f }, { 0.5f, 1.0f }, { 1.0f, 1.0f }, { 0.2f, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mix " << c.mix << " engine " << c.engine);
        // A fresh processor per case starts with an empty reverb, just like the freshly built
        // reference.
        SpringVerbAudioProcessor fresh;
        set (fresh, "mix", c.mix);
        set (fresh, "engine", c.engine);
        fresh.prepareToPlay (rate, blockSize);
        auto reference = referenceReverb (c.engine > 0.5f);

        // Dry gain is cos(mix · π/2) and wet gain is sin(mix · π/2), so their squares sum to 1; at
        // mix 0.5 both gains are about 0.707.
        const float angle = c.mix * juce::MathConstants<float>::halfPi;
        double wetEnergy = 0.0;
        for (int block = 0; block < 20; ++block)
        {
            const auto input = tone (2, blockSize, block * blockSize);
            const auto wet = wetOf (reference, input);
            auto output = input;
            fresh.processBlock (output, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float expected = std::cos (angle) * input.getSample (ch, i) + std::sin (angle) * wet.getSample (ch, i);
                    // Agreement within 1e-5 over 20 blocks shows the processor's wet path is the
                    // reference engine sample for sample.
                    ASSERT_NEAR (output.getSample (ch, i), expected, 1.0e-5f) << "block " << block << " sample " << i;
                    wetEnergy += (double) wet.getSample (ch, i) * wet.getSample (ch, i);
                }
        }
        // Requiring real wet energy stops a silent engine from passing the comparison trivially.
        EXPECT_GT (wetEnergy, 1.0) << "the engine is heard";
    }
}

TEST_F (CoilwellProcessor, EnginesSoundDifferentAndSwitchAtTheNextBlock)
{
    prepare();
    set ("mix", 1.0f);
    prepare();
    const auto input = tone (2, blockSize);
    const auto allpass = run (input);
    EXPECT_FALSE (processor.getReverb().usesFdnEngine());
    // The engine change takes effect on the next processed block, with no new prepare call.
    set ("engine", 1.0f);
    const auto fdn = run (input);
    EXPECT_TRUE (processor.getReverb().usesFdnEngine());
    EXPECT_FALSE (bitEqual (allpass, fdn, 0));
    EXPECT_FALSE (bitEqual (fdn, input, 0)) << "wet only at full mix";
}

TEST_F (CoilwellProcessor, ReleaseClearsTheTail)
{
    set ("mix", 1.0f);
    set ("decay", 1.0f);
    for (const float engine : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (engine);
        set ("engine", engine);
        prepare();
        run (tone (2, blockSize));
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        // With decay at its maximum, a block of silence after the tone still carries audible tail.
        EXPECT_GT (run (silence).getMagnitude (0, 0, blockSize), 1.0e-3f) << "still ringing";
        processor.releaseResources();
        silence.clear();
        // releaseResources must clear the engine's stored signal, so the next silent block comes
        // out below 1e-9.
        EXPECT_LT (run (silence).getMagnitude (0, 0, blockSize), 1.0e-9f);
    }
}

TEST_F (CoilwellProcessor, MonoLayoutRunsOneChannel)
{
    set ("mix", 0.5f);
    prepare (1);
    // A mono layout must size both the dry copy and the reverb for exactly one channel.
    EXPECT_EQ (processor.getDryBufferChannels(), 1);
    EXPECT_EQ (processor.getReverb().getNumChannels(), 1);
    const auto input = tone (1, blockSize);
    const auto output = run (input);
    EXPECT_FALSE (bitEqual (output, input, 0));
    EXPECT_TRUE (std::isfinite (output.getMagnitude (0, 0, blockSize)));
}

TEST_F (CoilwellProcessor, ALongerBlockThanAnnouncedRunsInPieces)
{
    set ("mix", 0.7f);
    set ("springgate", -50.0f);
    prepare (2, blockSize);
    SpringVerbAudioProcessor reference;
    set (reference, "mix", 0.7f);
    set (reference, "springgate", -50.0f);
    reference.prepareToPlay (rate, blockSize);

    // 3 · 480 + 17 = 1457 samples: more than the announced maximum block, ending with a 17-sample
    // remainder.
    const auto input = tone (2, 3 * blockSize + 17);
    const auto whole = run (input);
    // The reference is fed 480-sample pieces. Matching output within 1e-6 shows the processor
    // splits the long block into pieces of at most the prepared size, with the gate and reverb
    // carrying their state across pieces.
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const int count = std::min (blockSize, input.getNumSamples() - start);
        juce::AudioBuffer<float> piece (2, count);
        for (int ch = 0; ch < 2; ++ch)
            piece.copyFrom (ch, 0, input, ch, start, count);
        reference.processBlock (piece, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < count; ++i)
                ASSERT_NEAR (whole.getSample (ch, start + i), piece.getSample (ch, i), 1.0e-6f) << start + i;
    }
}

TEST_F (CoilwellProcessor, BlockCallDoesNotAllocate)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    // At 97 BPM the tempo-synced length of choice 3 must be derived from the host on every block.
    FakePlayHead tempo (97.0);
    processor.setPlayHead (&tempo);
    set ("springgate", -50.0f);
    set ("fdn_frzlen", 3.0f);
    prepare();
    auto buffer = tone (2, blockSize);
    testsupport::AllocationCounter counter;
    // The engine switch at block 4 and the freeze at block 8 both happen inside the counted
    // region, so neither may allocate.
    for (int block = 0; block < 16; ++block)
    {
        if (block == 4)
            set ("engine", 1.0f);
        if (block == 8)
            set ("fdn_freeze", 1.0f);
        processor.processBlock (buffer, midi);
    }
    EXPECT_EQ (counter.count(), 0u);
    processor.setPlayHead (nullptr);
}
