/*
 * Checks the processor's output sample by sample against what its signal path should produce. It
 * uses an identity model, a gain of 1, so the expected output is the input shaped only by latency,
 * fade, gains and pan. makeProcessor builds a prepared stereo or mono processor, loadModel pumps
 * silent blocks until an amp stage holds the model, and settle runs more silent blocks after
 * parameter changes. Tests cover the model fade-in, gain and pan laws, bypass, the output ceiling,
 * oversized blocks and MIDI controller capture. Two tests also count heap allocations inside
 * processBlock.
 */
#include "rig/processor/RigTestSupport.h"

#include "support/AllocationCounter.h"
#include "support/ArchitectureModels.h"
#include "support/TestFiles.h"

#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int fadeSamples = 288; // 6 ms at 48 kHz
// cos(0.5 × 1.5707964) is about 0.7071, the gain each side gets at centre; hard left gives 1 and
// 0.
const float centrePan = std::cos (0.5f * 1.5707964f);
// The air and glow stage delays everything by its oversampler's group delay.
constexpr int latency = GlowOversampler::latencySamples;

class SignalChain : public rigtest::RigFixture
{
protected:
    SignalChain()
    {
        // One model file per fixture; every processor the test builds loads it by path.
        modelPath = juce::String (models.writeJson ("identity.nam", testsupport::gainModel (1.0f)).string());
    }

    std::unique_ptr<ZanthoRigAudioProcessor> makeProcessor (int channels = 2)
    {
        auto processor = std::make_unique<ZanthoRigAudioProcessor>();
        if (channels == 1)
        {
            // The mono case replaces both buses, and the test fails if the processor rejects the
            // layout.
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (processor->setBusesLayout (mono));
        }
        setPlainValue (*processor, "lvl_raw", 1.0f); // the identity stays exact without loudness levelling
        // Sets the rate and block size the processor reports, then prepares it for blocks of 256.
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    /** Runs silent blocks until the model has been handed to the audio thread. */
    static void loadModel (ZanthoRigAudioProcessor& processor, NamStage& stage)
    {
        // At most 1000 rounds with 5 ms sleeps, about five seconds, before the assertion fails.
        for (int i = 0; i < 1000 && ! stage.hasModel(); ++i)
        {
            process (processor, silence (processor.getTotalNumOutputChannels(), blockSize));
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        ASSERT_TRUE (stage.hasModel()) << stage.getDisplayName();
    }

    static juce::AudioBuffer<float> silence (int channels, int samples)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        buffer.clear();
        return buffer;
    }

    static juce::AudioBuffer<float> sine (int channels, int samples, float amplitude)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, amplitude * std::sin (0.031f * (float) i));
        return buffer;
    }

    // Takes the buffer by value and returns the processed copy, so callers keep their input
    // intact.
    static juce::AudioBuffer<float> process (ZanthoRigAudioProcessor& processor, juce::AudioBuffer<float> buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    static void settle (ZanthoRigAudioProcessor& processor)
    {
        // Twenty silent blocks, 5120 samples, run between setting parameters and measuring.
        for (int i = 0; i < 20; ++i)
            process (processor, silence (processor.getTotalNumOutputChannels(), blockSize));
    }

    testsupport::TemporaryFolder models;
    juce::String modelPath;
};
} // namespace

TEST_F (SignalChain, PlaysALoadedModelThroughTheFadeAndThePanLaw)
{
    auto processor = makeProcessor();
    EXPECT_EQ (processor->getLatencySamples(), 15);
    processor->namA.setModelFile (modelPath);
    loadModel (*processor, processor->namA);

    // The block after the hand-over is the first one the amp is ready in: it fades in over 6 ms.
    juce::AudioBuffer<float> input = sine (2, 4 * blockSize, 0.5f);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    // Processes the 1024-sample input in four prepared-size blocks and stitches the output back
    // together.
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, blockSize);
        {
            juce::MidiBuffer midi;
            // AllocationCounter counts heap allocations while it is in scope. The check is skipped
            // where counting is not available.
            testsupport::AllocationCounter counter;
            processor->processBlock (block, midi);
            if (testsupport::AllocationCounter::isAvailable())
                EXPECT_EQ (counter.count(), 0u) << "a playing model allocates nothing";
        }
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, blockSize);
    }

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const auto source = i - latency;
        // The fade ramps over 288 samples, starting with the first delayed sample. Source 0 gets
        // 1/288 and source 143 gets 144/288 = 0.5. From source 287 on, the gain is 1.
        const auto fade = std::clamp ((float) (source + 1) / (float) fadeSamples, 0.0f, 1.0f);
        // Before the latency has passed the output is silent. After that, each sample is the input
        // from latency samples earlier, faded and scaled by centrePan.
        const auto expected = source < 0 ? 0.0f : input.getSample (0, source) * fade * centrePan;
        ASSERT_NEAR (output.getSample (0, i), expected, 1.0e-6f) << "sample " << i;
        ASSERT_NEAR (output.getSample (1, i), expected, 1.0e-6f) << "sample " << i;
    }
    // The peak is the 0.5 sine amplitude at centre pan, and the limiter gain stays at 1.
    EXPECT_NEAR (processor->outputPeak.load(), 0.5f * centrePan, 1.0e-3f);
    EXPECT_FLOAT_EQ (processor->limiterGain.load(), 1.0f);
}

TEST_F (SignalChain, AppliesGainLevelAndPanLaws)
{
    struct Case
    {
        const char* name;
        int channels;
        std::vector<std::pair<const char*, float>> settings;
        bool ampB;
        float left, right;
    };
    // With both amps on, amp A at centre adds bothAmps × centrePan to each side, and amp B hard
    // right adds bothAmps × 1 to the right only.
    const float bothAmps = 0.70710677f;
    // Gains follow 10^(dB/20). Amp gain 10 is +12 dB, or 3.9810717. namvola and main_out at -6 dB
    // each sum to -12 dB, or 0.25118864. main_in at +6 dB gives 1.9952623. With a mono output,
    // hard left gives 0.70710677.
    const std::vector<Case> cases {
        { "centre", 2, {}, false, centrePan, centrePan },
        { "hard left", 2, { { "nampana", -1.0f } }, false, 1.0f, 0.0f },
        { "hard left, mono out", 1, { { "nampana", -1.0f } }, false, 0.70710677f, 0.0f },
        { "amp gain 10 is +12 dB", 2, { { "ampa_gain", 10.0f } }, false, 3.9810717f * centrePan, 3.9810717f * centrePan },
        { "level and output gain", 2, { { "namvola", -6.0f }, { "main_out", -6.0f } }, false, 0.25118864f * centrePan, 0.25118864f * centrePan },
        { "input gain", 2, { { "main_in", 6.0f } }, false, 1.9952623f * centrePan, 1.9952623f * centrePan },
        { "both amps, B hard right", 2, { { "namonb", 1.0f } }, true, bothAmps * centrePan, bothAmps * (centrePan + 1.0f) },
        { "tuner mute", 2, { { "tuner_mute", 1.0f } }, false, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor (c.channels);
        processor->namA.setModelFile (modelPath);
        loadModel (*processor, processor->namA);
        if (c.ampB)
        {
            processor->namB.setModelFile (modelPath);
            loadModel (*processor, processor->namB);
        }
        for (const auto& [id, value] : c.settings)
            setPlainValue (*processor, id, value);
        settle (*processor);

        const auto out = process (*processor, sine (c.channels, blockSize, 0.1f));
        const auto in = sine (1, blockSize, 0.1f);
        // Every 17th sample after the latency is compared with the delayed input times that side's
        // expected gain.
        for (int i = latency; i < blockSize; i += 17)
        {
            EXPECT_NEAR (out.getSample (0, i), in.getSample (0, i - latency) * c.left, 1.0e-5f) << i;
            if (c.channels == 2)
                EXPECT_NEAR (out.getSample (1, i), in.getSample (0, i - latency) * c.right, 1.0e-5f) << i;
        }
    }
}

TEST_F (SignalChain, BothAmpsOffPassTheMonoSum)
{
    auto processor = makeProcessor();
    setPlainValue (*processor, "namona", 0.0f);
    juce::AudioBuffer<float> input (2, blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        input.setSample (0, i, 0.4f * std::sin (0.02f * (float) i));
        input.setSample (1, i, 0.2f);
    }
    const auto out = process (*processor, input);
    for (int i = 0; i < blockSize; ++i)
    {
        const auto source = i - latency;
        // Bypassed, each output channel is the average of the two input channels, delayed by
        // latency. Sample i is (0.4·sin + 0.2) / 2 taken from latency samples earlier.
        const auto sum = source < 0 ? 0.0f : (input.getSample (0, source) + input.getSample (1, source)) * 0.5f;
        ASSERT_FLOAT_EQ (out.getSample (0, i), sum) << i;
        ASSERT_FLOAT_EQ (out.getSample (1, i), sum) << i;
    }
}

TEST_F (SignalChain, NeverLetsASampleBeyondTheCeiling)
{
    struct Case
    {
        const char* name;
        float value;
        bool ampOn;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The cases feed loud, infinite, NaN and near-float-max samples both through the amp and
    // bypassed.
    const Case cases[] = {
        { "loud through the amp", 8.0f, true }, { "loud bypassed", 8.0f, false }, { "infinite", inf, true },
        { "infinite bypassed", -inf, false },   { "not a number", nan, true },     { "huge", 3.0e38f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor();
        processor->namA.setModelFile (modelPath);
        loadModel (*processor, processor->namA);
        setPlainValue (*processor, "namona", c.ampOn ? 1.0f : 0.0f);
        // main_out at +12 dB pushes the output further above the ceiling.
        setPlainValue (*processor, "main_out", 12.0f);
        settle (*processor);

        for (int block = 0; block < 8; ++block)
        {
            auto buffer = sine (2, blockSize, 1.0f);
            // Every third sample is replaced on a channel chosen by its parity: sample 0 on the
            // left, 3 on the right, 6 on the left.
            for (int i = 0; i < blockSize; i += 3)
                buffer.setSample (i % 2, i, c.value);
            const auto out = process (*processor, buffer);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_LE (std::abs (out.getSample (ch, i)), 0.966f) << ch << ":" << i;
        }

        // A non-finite sample may silence the rest of its block, but the next
        // clean blocks play (and are limited) again.
        for (int block = 0; block < 3; ++block)
            process (*processor, sine (2, blockSize, 1.0f));
        // After the bad input, clean full-scale blocks at +12 dB must still reach the limiter and
        // produce output.
        EXPECT_LT (processor->limiterGain.load(), 1.0f);
        EXPECT_GT (processor->outputPeak.load(), 0.1f);
    }
}

TEST_F (SignalChain, ProcessesAnOversizedBlockInPreparedSlices)
{
    // Both processors are bypassed at +12 dB. sliced gets eight 256-sample blocks, the size it was
    // prepared for, while whole gets all 2048 samples in one call. whole must split them itself,
    // giving identical samples without allocating.
    auto sliced = makeProcessor();
    auto whole = makeProcessor();
    for (auto* processor : { sliced.get(), whole.get() })
    {
        setPlainValue (*processor, "namona", 0.0f);
        setPlainValue (*processor, "main_out", 12.0f);
    }

    const auto input = sine (2, 8 * blockSize, 0.9f);
    const auto expected = [&]
    {
        juce::AudioBuffer<float> result (2, input.getNumSamples());
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, start, blockSize);
            block = process (*sliced, block);
            for (int ch = 0; ch < 2; ++ch)
                result.copyFrom (ch, start, block, ch, 0, blockSize);
        }
        return result;
    }();

    auto buffer = input;
    juce::MidiBuffer midi;
    {
        testsupport::AllocationCounter counter;
        whole->processBlock (buffer, midi);
        if (testsupport::AllocationCounter::isAvailable())
            EXPECT_EQ (counter.count(), 0u);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_FLOAT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i)) << ch << ":" << i;
    // The single large call still holds the output ceiling.
    EXPECT_LE (buffer.getMagnitude (0, input.getNumSamples()), 0.966f);
}

TEST_F (SignalChain, CapturesControllersForTheMessageThread)
{
    auto processor = makeProcessor();
    // CC 7 maps to parameter slot 14 and CC 8 to slot 400. The count below expects only CC 7 to
    // set a flag, so neither CC 8 nor the note-on does.
    processor->ccToParameter[7] = 14;
    processor->ccToParameter[8] = 400;

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 8, 64), 1);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 2);
    auto buffer = silence (2, blockSize);
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (processor->pendingMidiFlags[14].load());
    // The pending value is the controller value scaled: 127 × 0.007874016.
    EXPECT_FLOAT_EQ (processor->pendingMidiValues[14].load(), 127.0f * 0.007874016f);
    EXPECT_EQ (std::count_if (processor->pendingMidiFlags.begin(), processor->pendingMidiFlags.end(),
                              [] (const auto& flag) { return flag.load(); }),
               1);

    processor->pendingMidiFlags[14] = false;
    // With a learn target set, controllers are recorded as the learned number instead of applied.
    // Of CC 7 and CC 21 in one block, the later one is kept, and slot 14 stays unflagged.
    processor->midiLearnTarget = 3;
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 10), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 10), 5);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->midiLearnedCc.load(), 21) << "the last controller of the block is learned";
    EXPECT_FALSE (processor->pendingMidiFlags[14].load()) << "no value is applied while learning";
}
