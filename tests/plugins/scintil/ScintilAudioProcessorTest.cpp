/*
 * Tests the chorus processor: parameter order, defaults and texts; the dry/wet mix and output
 * gain; the 20 ms smoothing of knob changes; the feedback ceiling; and tempo sync through a
 * FakePlayHead. It also covers voice-count fades, what release resets, the two-channel limit, the
 * fallback for a non-positive rate, and allocation-free block calls. The fixture prepares one
 * processor at 48 kHz with 480-sample blocks. tone makes a sine that continues across blocks, and
 * run passes buffers through processorprobe::processed. Several tests read the chorus internals
 * through getChorus to check LFO rates, voice gains and delay lines directly.
 */
#include "plugins/scintil/ScintilAudioProcessor.h"

#include "plugins/common/FakePlayHead.h"
#include "plugins/common/ProcessorProbe.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using processorprobe::bitEqual;

constexpr double rate = 48000.0;
constexpr int blockSize = 480;
constexpr float pi = 3.14159265358979f;

class ScintilProcessor : public ::testing::Test
{
protected:
    ScintilProcessor() { processor.prepareToPlay (rate, blockSize); }

    void set (const char* id, float plainValue) { processorprobe::setPlainValue (processor.parameters, id, plainValue); }

    // At 0.031 rad per sample this is about 237 Hz at 48 kHz, with channels 0.7 rad apart. start
    // keeps consecutive blocks continuous.
    static juce::AudioBuffer<float> tone (int channels, int start, int samples = blockSize)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.031f * (float) (start + i) + 0.7f * (float) ch));
        return buffer;
    }

    juce::AudioBuffer<float> run (ScintilAudioProcessor& target, const juce::AudioBuffer<float>& input)
    {
        return processorprobe::processed (target, input);
    }

    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input) { return run (processor, input); }

    /** The first LFO's increment: the rate the chorus runs at. */
    float firstLfoRateHz() const
    {
        const auto k = processor.getChorus().getChannel (0).lfos[0].k;
        // Solves for Hz as asin(k / 2) × rate / π. A k of 2·sin(π × 2 / 48000) gives back 2 Hz.
        return std::asin (k * 0.5f) * (float) rate / pi;
    }

    // b must have at least as many channels and samples as a.
    static float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return largest;
    }

    ScintilAudioProcessor processor;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (ScintilProcessor, ParametersInHostOrderWithTheirDefaultTexts)
{
    const processorprobe::Listed cases[] = {
        { "rate", "Rate", "0.35 Hz" },  { "sync", "Sync", "Off" },        { "division", "Division", "1/8" },
        { "depth", "Depth", "45 %" },   { "voices", "Voices", "4" },      { "spread", "Spread", "70 %" },
        { "tone", "Tone", "55 %" },     { "feedback", "Feedback", "15 %" }, { "mix", "Mix", "50 %" },
        { "output", "Output", "0.0 dB" },
    };
    processorprobe::expectParameters (processor, cases);

    auto* rateParameter = processor.parameters.getParameter ("rate");
    // With skew 0.35, normalised 0.5 maps to 0.02 + 7.98 × 0.5^(1/0.35) ≈ 0.02 + 7.98 × 0.138 ≈
    // 1.12 Hz.
    EXPECT_NEAR (rateParameter->convertFrom0to1 (0.5f), 0.02f + 7.98f * std::pow (0.5f, 1.0f / 0.35f), 1.0e-4f);
    // 2.345 Hz is shown with two decimals, as "2.35 Hz".
    EXPECT_EQ (rateParameter->getText (rateParameter->convertTo0to1 (2.345f), 4), "2.35 Hz");
    // The top of the normalised range is the last division, 1/16T.
    EXPECT_EQ (processor.parameters.getParameter ("division")->getText (1.0f, 10), "1/16T");
    EXPECT_EQ (processor.getName(), "Zantho Scintil");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST_F (ScintilProcessor, MixCrossfadesDryAndWetBeforeTheOutputGain)
{
    set ("mix", 0.0f);
    set ("output", -6.0f);
    // Preparing after the settings lets one 480-sample block give exact output. A change made
    // between blocks instead glides over 960 samples, as the next test shows.
    processor.prepareToPlay (rate, blockSize);
    run (tone (2, 0));

    const auto input = tone (2, blockSize);
    const auto output = run (input);
    const auto gain = juce::Decibels::decibelsToGain (processor.parameters.getRawParameterValue ("output")->load());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i) * gain) << ch << ", " << i;

    set ("mix", 100.0f);
    set ("output", 0.0f);
    // Re-preparing clears the delay lines so that only the impulse feeds the wet path.
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> impulse (2, blockSize);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto wet = run (impulse);
    EXPECT_LT (std::abs (wet.getSample (0, 0)), 1.0e-6f) << "no dry signal at 100 %";
    EXPECT_GT (wet.getMagnitude (0, 0, blockSize), 0.05f) << "the first voice arrives after 5 ms or more";
}

TEST_F (ScintilProcessor, AKnobChangeGlidesOverTwentyMilliseconds)
{
    run (tone (2, 0));
    set ("mix", 0.0f);

    // A 1440-sample input spans the whole 960-sample glide and 480 samples after it.
    const auto input = tone (2, blockSize, 3 * blockSize);
    const auto output = run (input);

    // The mix reaches the chorus every 32 samples: its last step before the
    // end of the 960-sample ramp still carries some wet signal.
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        // From sample 960 on, each channel must equal the dry input bit for bit.
        EXPECT_TRUE (bitEqual (output, input, ch, 960));
        // The glide reaches the chorus in 30 steps of 32 samples. The last step starts at 928 = 29
        // × 32, so 928 and 959 still carry some wet signal.
        for (const int i : { 0, 400, 928, 959 })
            EXPECT_NE (output.getSample (ch, i), input.getSample (ch, i)) << i;
    }
}

TEST_F (ScintilProcessor, FeedbackIsHeldAtNinetyPercent)
{
    ScintilAudioProcessor ninety;
    ScintilAudioProcessor eighty;
    set ("feedback", 100.0f);
    for (auto* other : { &ninety, &eighty })
        other->parameters.getParameter ("feedback")->setValueNotifyingHost (other == &ninety ? 0.9f : 0.8f);
    for (auto* p : { &processor, &ninety, &eighty })
        p->prepareToPlay (rate, blockSize);

    for (int block = 0; block < 8; ++block)
    {
        const auto input = tone (2, block * blockSize);
        const auto atFull = run (processor, input);
        const auto atNinety = run (ninety, input);
        const auto atEighty = run (eighty, input);
        // Full feedback must track the 0.9 processor within 1e-6 over all eight blocks. The 0.8
        // one must differ by the last block.
        ASSERT_LT (largestDifference (atFull, atNinety), 1.0e-6f) << block;
        if (block == 7)
            EXPECT_GT (largestDifference (atFull, atEighty), 1.0e-3f);
    }
}

TEST_F (ScintilProcessor, SyncTurnsTheDivisionIntoTheLfoRate)
{
    struct Case
    {
        const char* name;
        bool sync;
        std::optional<double> bpm;
        int division;
        float expectedHz;
        int expectedCalls;
    };
    // One LFO cycle per beat at quarter notes: 120 BPM is 2 beats a second, so 2 Hz, and a whole
    // note is 4 beats, so 0.5 Hz. 1/16T is a sixth of a beat, so 300 BPM gives 5 × 6 = 30 Hz. The
    // play head is expected to be queried once per block, and only while sync is on.
    const Case cases[] = {
        { "sync off ignores the host", false, 120.0, 2, 0.35f, 0 },
        { "quarter at 120", true, 120.0, 2, 2.0f, 1 },
        { "whole at 120", true, 120.0, 0, 0.5f, 1 },
        { "no tempo: the knob", true, {}, 2, 0.35f, 1 },
        { "tempo 0: the knob", true, 0.0, 2, 0.35f, 1 },
        { "negative tempo: the knob", true, -90.0, 2, 0.35f, 1 },
        { "unclamped above the knob", true, 300.0, 9, 30.0f, 1 },
    };

    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set ("sync", c.sync ? 1.0f : 0.0f);
        set ("division", (float) c.division);
        playHead.bpm = c.bpm;
        // Counts play-head calls per case from zero.
        playHead.calls = 0;
        run (tone (2, 0));
        // Tolerance is 0.1 % of the expected rate.
        EXPECT_NEAR (firstLfoRateHz(), c.expectedHz, c.expectedHz * 1.0e-3f);
        EXPECT_EQ (playHead.calls, c.expectedCalls);
    }

    // With no play head, sync falls back to the rate knob.
    processor.setPlayHead (nullptr);
    run (tone (2, 0));
    EXPECT_NEAR (firstLfoRateHz(), 0.35f, 1.0e-3f) << "no play head: the knob";
}

TEST_F (ScintilProcessor, FewerVoicesFadeOutAtTheVoiceStep)
{
    // Voice index 4 means 6 voices. Four blocks (1920 samples) exceed the 1440-sample fade, so the
    // sixth voice is fully in.
    set ("voices", 4.0f);
    for (int block = 0; block < 4; ++block)
        run (tone (2, 0));
    EXPECT_EQ (processor.getActiveVoiceCount(), 6);
    EXPECT_EQ (processor.getChorus().getChannel (0).gains[5], 1.0f);

    set ("voices", 0.0f);
    run (tone (2, 0));
    // Voice index 0 means 2 voices. After one block, voices 2..5 have faded by 480 of 1440
    // samples, to 1 − 480/1440 ≈ 0.667. Channel 1 is checked to show that both channels fade.
    EXPECT_EQ (processor.getActiveVoiceCount(), 2);
    const auto& gains = processor.getChorus().getChannel (1).gains;
    EXPECT_EQ (gains[1], 1.0f);
    for (int i = 2; i < 6; ++i)
        EXPECT_NEAR (gains[(size_t) i], 1.0f - 480.0f / 1440.0f, 1.0e-4f) << i;
}

TEST_F (ScintilProcessor, ReleaseRestartsTheVoicesAndKeepsTheLines)
{
    set ("rate", 1.0f);
    run (tone (2, 0));
    // After 480 samples at 1 Hz the first LFO stands at sin(2π × 0.01) ≈ 0.0628, published as
    // (0.0628 + 1) / 2 ≈ 0.531.
    EXPECT_NEAR (processor.publishedLfo.load(), (std::sin (2.0f * pi * 480.0f / 48000.0f) + 1.0f) * 0.5f, 1.0e-3f)
        << "the first LFO's sine, moved into 0..1";

    processor.releaseResources();
    const auto& channel = processor.getChorus().getChannel (0);
    EXPECT_EQ (channel.gains[0], 0.0f);
    EXPECT_EQ (channel.lfos[0].s, 0.0f);
    // Release keeps each line's 2116-sample allocation but zeroes its contents, along with the
    // voice gains and LFO state.
    EXPECT_EQ (channel.buffer.size(), 2116u);
    EXPECT_EQ (channel.buffer[100], 0.0f);

    // Runs without a new prepare. Voices fade back in by 480/1440 ≈ 0.333 in one block.
    const auto output = run (tone (2, 0));
    EXPECT_NEAR (channel.gains[0], 480.0f / 1440.0f, 1.0e-4f) << "the voices fade in again";
    EXPECT_GT (output.getMagnitude (0, 0, blockSize), 0.1f);
}

TEST_F (ScintilProcessor, ProcessesAtMostTwoChannels)
{
    const auto three = tone (3, 0);
    const auto out = run (three);
    // Channels 0 and 1 are processed, while a third channel passes through untouched.
    EXPECT_FALSE (bitEqual (out, three, 0));
    EXPECT_FALSE (bitEqual (out, three, 1));
    EXPECT_TRUE (bitEqual (out, three, 2));

    // Mono runs channel 0 alone: with no spread the stereo pair's left
    // channel of the same input is the same signal.
    ScintilAudioProcessor mono;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (mono.setBusesLayout (layout));
    for (auto* p : { &processor, &mono })
    {
        // Normalised 0 spread, set before prepare, so the stereo left channel no longer depends on
        // its partner's phase offset.
        p->parameters.getParameter ("spread")->setValueNotifyingHost (0.0f);
        p->prepareToPlay (rate, blockSize);
    }
    auto pair = tone (2, 0);
    // Copies channel 0 into channel 1, so both sides carry the same signal as the mono input.
    pair.copyFrom (1, 0, pair, 0, 0, blockSize);
    const auto stereoOut = run (processor, pair);
    const auto monoOut = run (mono, tone (1, 0));
    for (int i = 0; i < blockSize; ++i)
        ASSERT_NEAR (monoOut.getSample (0, i), stereoOut.getSample (0, i), 1.0e-6f) << i;
}

TEST_F (ScintilProcessor, ANonPositiveHostRateRunsAtFortyEightKilohertzWithoutRamps)
{
    processor.prepareToPlay (0.0, blockSize);
    // A host rate of 0 falls back to 48 kHz inside the chorus.
    EXPECT_EQ (processor.getChorus().getSampleRate(), 48000.0f);

    run (tone (2, 0));
    set ("mix", 0.0f);
    const auto input = tone (2, blockSize);
    const auto output = run (input);
    // With the fallback there is no smoothing, so the mix change from 50 % to 0 takes effect on
    // the very next block.
    EXPECT_TRUE (bitEqual (output, input, 0)) << "the mix jumps at once";
}

TEST_F (ScintilProcessor, BlockCallDoesNotAllocate)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    FakePlayHead playHead;
    // Sync with a tempo and six voices exercises the play-head query and the largest voice count
    // inside the counted loop.
    playHead.bpm = 128.0;
    processor.setPlayHead (&playHead);
    set ("sync", 1.0f);
    set ("voices", 4.0f);
    auto buffer = tone (2, 0);
    testsupport::AllocationCounter counter;
    for (int block = 0; block < 16; ++block)
        processor.processBlock (buffer, midi);
    EXPECT_EQ (counter.count(), 0u);
}
