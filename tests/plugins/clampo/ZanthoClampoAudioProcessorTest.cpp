/*
 * Tests for the Clampo processor. They check that the off switch passes audio bit-exact without
 * advancing any state, that mix at 0 gives the dry input, and that at most two channels are
 * processed. They also check the parameter layout and texts and that a block call does not
 * allocate. Tests feed consecutive blocks from tone, where start continues the sine so blocks join
 * without a jump.
 */
#include "plugins/clampo/ZanthoClampoAudioProcessor.h"

#include "plugins/common/ProcessorProbe.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using processorprobe::bitEqual;

constexpr double rate = 48000.0;
constexpr int blockSize = 480;

class ClampoProcessor : public ::testing::Test
{
protected:
    ClampoProcessor() { processor.prepareToPlay (rate, blockSize); }

    void set (const char* id, float plainValue) { processorprobe::setPlainValue (processor.parameters, id, plainValue); }

    // Sine advancing 0.05 rad per sample, shifted one radian per channel, always blockSize samples
    // long.
    static juce::AudioBuffer<float> tone (int channels, int start, float amplitude = 0.8f)
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, amplitude * std::sin (0.05f * (float) (start + i) + (float) ch));
        return buffer;
    }

    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input) { return processorprobe::processed (processor, input); }

    ZanthoClampoAudioProcessor processor;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (ClampoProcessor, OffPassesTheBlockBitExactAndFreezesTheStage)
{
    ZanthoClampoAudioProcessor reference;
    reference.prepareToPlay (rate, blockSize);
    // Both processors get the same input gain, so they match for as long as they see the same
    // blocks.
    for (auto* p : { &processor, &reference })
        p->parameters.getParameter ("clampo_input")->setValueNotifyingHost (0.75f);

    juce::MidiBuffer referenceMidi;
    auto first = tone (2, 0);
    reference.processBlock (first, referenceMidi);
    run (tone (2, 0));

    // While off, even a full-scale block comes back bit-exact on both channels.
    set ("clampo_on", 0.0f);
    const auto loud = tone (2, blockSize, 1.0f);
    const auto bypassed = run (loud);
    EXPECT_TRUE (bitEqual (bypassed, loud, 0));
    EXPECT_TRUE (bitEqual (bypassed, loud, 1));

    set ("clampo_on", 1.0f);
    auto resumed = tone (2, 2 * blockSize);
    reference.processBlock (resumed, referenceMidi);
    // The reference never saw the off block, yet channel 0 matches it bit for bit, so the off
    // block did not advance the compressor's state.
    EXPECT_TRUE (bitEqual (run (tone (2, 2 * blockSize)), resumed, 0)) << "as if the off block never came";
}

TEST_F (ClampoProcessor, MixAtZeroGivesTheDryInputAfterTheRamp)
{
    // +30 dB into ratio All drives heavy gain reduction, and mix 0 ramps toward the dry signal.
    set ("clampo_input", 30.0f);
    set ("clampo_ratio", 4.0f);
    set ("clampo_mix", 0.0f);
    run (tone (2, 0));
    // Two blocks let the mix ramp finish before the checked block.
    run (tone (2, blockSize));

    const auto input = tone (2, 2 * blockSize);
    const auto output = run (input);
    // The output is the exact dry input, while gain reduction above 0 dB shows the compressor
    // still ran.
    EXPECT_TRUE (bitEqual (output, input, 0));
    EXPECT_TRUE (bitEqual (output, input, 1));
    EXPECT_GT (processor.getGainReductionDb(), 0.0f);
}

TEST_F (ClampoProcessor, ProcessesAtMostTwoChannels)
{
    set ("clampo_input", 12.0f);
    const auto mono = tone (1, 0);
    EXPECT_FALSE (bitEqual (run (mono), mono, 0));

    const auto three = tone (3, 0);
    const auto out = run (three);
    EXPECT_FALSE (bitEqual (out, three, 0));
    EXPECT_FALSE (bitEqual (out, three, 1));
    // Mono is processed, and with three channels only the first two change.
    EXPECT_TRUE (bitEqual (out, three, 2));
}

TEST_F (ClampoProcessor, LayoutTextsAndTypedValues)
{
    const processorprobe::Listed cases[] = {
        { "clampo_on", "On", "On" },           { "clampo_input", "Input", "0.0 dB" },
        { "clampo_output", "Output", "0.0 dB" }, { "clampo_attack", "Attack", "20 %" },
        { "clampo_release", "Release", "40 %" }, { "clampo_ratio", "Ratio", "4:1" },
        { "clampo_mix", "Mix", "100 %" },
    };
    processorprobe::expectParameters (processor, cases);

    auto* input = processor.parameters.getParameter ("clampo_input");
    // -3.25 dB shows with one decimal as -3.2 dB.
    EXPECT_EQ (input->getText (input->convertTo0to1 (-3.25f), 2), "-3.2 dB");
    auto* attack = processor.parameters.getParameter ("clampo_attack");
    // Attack's plain range runs from 0 to 1 and is shown as a percentage, so "45 %" parses to
    // 0.45.
    EXPECT_NEAR (attack->convertFrom0to1 (attack->getValueForText ("45 %")), 0.45f, 1.0e-6f);
    EXPECT_EQ (processor.parameters.getParameter ("clampo_ratio")->getText (1.0f, 10), "All");
    EXPECT_EQ (processor.getName(), "Zantho Clampo");
    EXPECT_FALSE (processor.acceptsMidi());
}

TEST_F (ClampoProcessor, BlockCallDoesNotAllocate)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    auto buffer = tone (2, 0);
    // Ratio choice 4 (All) is counted here, over 16 blocks.
    set ("clampo_ratio", 4.0f);
    testsupport::AllocationCounter counter;
    for (int block = 0; block < 16; ++block)
        processor.processBlock (buffer, midi);
    EXPECT_EQ (counter.count(), 0u);
}
