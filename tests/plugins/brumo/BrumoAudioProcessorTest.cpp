/*
 * Tests for the Brumo processor and the ChaosPhaser it exposes through getPhaser. They cover the
 * parameter layout and texts, how voicing and stage choice set the stage counts, and tempo sync
 * turning a note division into the LFO rate. They also cover the 20 ms knob glides, output gain,
 * what an empty block updates, resets on prepare and release, mono layouts, saved state and an
 * allocation-free block call. The fixture prepares at 48 kHz with 480-sample blocks; run returns
 * the processed copy of an input buffer.
 */
#include "plugins/brumo/BrumoAudioProcessor.h"

#include "plugins/common/FakePlayHead.h"
#include "plugins/common/ProcessorProbe.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace
{
constexpr double rate = 48000.0;
// 480 samples at 48 kHz is 10 ms per block.
constexpr int blockSize = 480;

class BrumoProcessor : public ::testing::Test
{
protected:
    BrumoProcessor() { processor.prepareToPlay (rate, blockSize); }

    void set (const char* id, float plainValue) { processorprobe::setPlainValue (processor.parameters, id, plainValue); }

    // Half-scale sine advancing 0.07 rad per sample, shifted by one radian per channel so channels
    // differ. Passing start continues the wave across consecutive blocks.
    static juce::AudioBuffer<float> tone (int channels, int samples = blockSize, int start = 0)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.07f * (float) (start + i) + (float) ch));
        return buffer;
    }

    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input) { return processorprobe::processed (processor, input); }

    const ChaosPhaser& phaser() const { return processor.getPhaser(); }

    BrumoAudioProcessor processor;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (BrumoProcessor, LayoutNamesRangesAndTexts)
{
    const processorprobe::Listed cases[] = {
        { "voicing", "Voicing", "Mist" }, { "rate", "Rate", "0.50 Hz" }, { "sync", "Sync", "Off" },
        { "division", "Division", "1/8" }, { "depth", "Depth", "70 %" },  { "color", "Color", "0 %" },
        { "stages", "Stages", "Voiced" },  { "width", "Width", "0 %" },   { "brumo", "Brumo", "0 %" },
        { "mix", "Mix", "50 %" },          { "output", "Output", "0.0 dB" },
    };
    processorprobe::expectParameters (processor, cases);

    auto* rateParameter = processor.parameters.getParameter ("rate");
    const auto& range = rateParameter->getNormalisableRange();
    // A skew of 0.3 with no step interval gives the Rate knob a continuous, bottom-weighted range.
    EXPECT_FLOAT_EQ (range.skew, 0.3f);
    EXPECT_EQ (range.interval, 0.0f);
    // Typed text parses back to the same plain value.
    EXPECT_NEAR (range.convertFrom0to1 (rateParameter->getValueForText ("2.25 Hz")), 2.25f, 1.0e-4f);
    EXPECT_EQ (processor.parameters.getParameter ("color")->getNormalisableRange().end, 97.0f);
    // At the top of their ranges, Division reads 1/16T and Stages reads 12.
    EXPECT_EQ (processor.parameters.getParameter ("division")->getText (1.0f, 10), "1/16T");
    EXPECT_EQ (processor.parameters.getParameter ("stages")->getText (1.0f, 10), "12");

    EXPECT_EQ (processor.getName(), "Zantho Brumo");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST_F (BrumoProcessor, StageChoiceAppliesToEveryVoicing)
{
    struct Case
    {
        int voicing;
        int stageChoice;
        int expectedStages;
    };
    // Choice 0 ("Voiced") uses the voicing's own count: 4, 4, 8 and 6 for voicings 0 to 3. Choices
    // 1, 4, 5 and 6 give 2, 4 * 2 = 8, 10 and 12, whatever the voicing, while getVoicingStages
    // keeps the voicing's own count.
    const Case cases[] = {
        { 0, 0, 4 }, { 1, 0, 4 }, { 2, 0, 8 }, { 3, 0, 6 },
        { 0, 6, 12 }, { 2, 1, 2 }, { 3, 4, 8 }, { 1, 5, 10 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.voicing << " / " << c.stageChoice);
        set ("voicing", (float) c.voicing);
        set ("stages", (float) c.stageChoice);
        run (tone (2));
        EXPECT_EQ (phaser().getActiveStages(), c.expectedStages);
        EXPECT_EQ (phaser().getVoicingStages(), ChaosPhaser::voicings[c.voicing].stages);
    }
}

TEST_F (BrumoProcessor, TempoSyncTurnsTheDivisionIntoTheLfoRate)
{
    struct Case
    {
        const char* name;
        bool sync;
        std::optional<double> bpm;
        int division;
        float expectedRate; // Hz the LFO runs at
        bool syncedRate;
    };
    // Expected rates follow the host tempo. 1/4 at 120 bpm is one beat every 0.5 s, so 2 Hz; 1/1
    // at 60 bpm lasts 4 s, so 0.25 Hz; 1/16T at 200 bpm is a sixth of a 0.3 s beat, so 20 Hz. With
    // no tempo, a tempo of zero or below, or sync off, the 1.5 Hz Rate knob is used.
    const Case cases[] = {
        { "1/4 at 120", true, 120.0, 2, 2.0f, true },
        { "1/1 at 60", true, 60.0, 0, 0.25f, true },
        { "1/16T at 200, above the knob's range", true, 200.0, 9, 20.0f, true },
        { "no tempo from the host", true, std::nullopt, 2, 1.5f, false },
        { "tempo 0", true, 0.0, 2, 1.5f, false },
        { "negative tempo", true, -90.0, 2, 1.5f, false },
        { "switch off", false, 120.0, 2, 1.5f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrumoAudioProcessor p;
        FakePlayHead playHead;
        playHead.bpm = c.bpm;
        p.setPlayHead (&playHead);
        const std::pair<const char*, float> values[] = { { "rate", 1.5f }, { "sync", c.sync ? 1.0f : 0.0f },
                                                         { "division", (float) c.division } };
        // Set before prepareToPlay, so the prepared processor starts at these values instead of
        // gliding to them.
        for (const auto& [id, value] : values)
        {
            auto* parameter = p.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        p.prepareToPlay (rate, blockSize);

        auto buffer = tone (2, 960);
        p.processBlock (buffer, midi);
        // After 960 samples the phase is the wrapped cycle count: 2 Hz gives 0.04, and 20 Hz gives
        // 0.4.
        EXPECT_NEAR (p.getPhaser().getLfoPhase(), std::fmod (c.expectedRate * 960.0 / rate, 1.0), 1.0e-5);
        EXPECT_EQ (p.getPhaser().syncedRate > 0.0f, c.syncedRate);
        EXPECT_EQ (playHead.calls, c.sync ? 1 : 0) << "the play head is asked once per block, only when synced";
    }
}

TEST_F (BrumoProcessor, KnobsReachTheModuleWithinOneStepAndGlideOver20Ms)
{
    // Depth glides down from its 70 % default and Color up to its 97 % maximum.
    set ("depth", 0.0f);
    set ("color", 97.0f);
    auto first = tone (2, 64);
    processor.processBlock (first, midi);
    // The module is updated in 32-sample steps, so after 64 samples the second step has moved
    // depth 32/960 of the way from 0.7 toward 0.
    EXPECT_NEAR (phaser().depth, 0.7f - 0.7f * 32.0f / 960.0f, 1.0e-5f) << "second step sees 32 samples of ramp";
    EXPECT_GT (phaser().feedback, 0.0f);

    // Another 960 samples complete the 20 ms glides.
    run (tone (2, 960));
    EXPECT_EQ (phaser().depth, 0.0f);
    EXPECT_FLOAT_EQ (phaser().feedback, ChaosPhaser::maxFeedback) << "Color at its maximum gives 0.97";
    EXPECT_LT (phaser().feedback, 1.0f);
}

TEST_F (BrumoProcessor, OutputGainScalesAfterTheModule)
{
    BrumoAudioProcessor reference;
    reference.prepareToPlay (rate, blockSize);
    set ("output", -24.0f);
    // Preparing again snaps the -24 dB gain, so every sample in this block is already scaled by
    // the full amount.
    processor.prepareToPlay (rate, blockSize);

    auto expected = tone (2);
    reference.processBlock (expected, midi);
    const auto quiet = run (tone (2));
    // 10^(-24/20) is about 0.0631.
    const auto gain = std::pow (10.0f, -24.0f / 20.0f);
    EXPECT_NEAR (gain, 0.063f, 0.001f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (quiet.getSample (ch, i), gain * expected.getSample (ch, i), 1.0e-6f);
}

TEST_F (BrumoProcessor, EmptyBlockUpdatesSettingsAndRepublishesTheLfo)
{
    // 4800 samples (100 ms) move the LFO away from zero before the empty block.
    run (tone (2, 4800));
    const auto lfo = processor.getPublishedLfo();
    EXPECT_GT (lfo, 0.0f);
    EXPECT_EQ (lfo, phaser().getLfoDisplay());

    set ("voicing", 2.0f);
    set ("stages", 6.0f);
    set ("rate", 7.0f);
    juce::AudioBuffer<float> empty (2, 0);
    // A zero-sample block still applies voicing, stage and rate changes to the module, but leaves
    // the published LFO value unchanged.
    processor.processBlock (empty, midi);
    EXPECT_EQ (phaser().getVoicingStages(), 8);
    EXPECT_EQ (phaser().getActiveStages(), 12);
    EXPECT_FLOAT_EQ (phaser().rate, 7.0f);
    EXPECT_EQ (processor.getPublishedLfo(), lfo) << "no sample, no LFO motion";
}

TEST_F (BrumoProcessor, VoicingChangeKeepsTheMotionAndPrepareResetsIt)
{
    run (tone (2, 4800));
    const auto phaseBefore = phaser().getLfoPhase();
    set ("voicing", 3.0f);
    // The phase keeps running across the voicing change: 32 samples at the 0.5 Hz rate add 0.5 *
    // 32 / 48000.
    run (tone (2, 32));
    EXPECT_NEAR (phaser().getLfoPhase(), phaseBefore + 0.5f * 32.0f / (float) rate, 1.0e-6f) << "not reset";
    EXPECT_EQ (phaser().getLfoShape(), 1);

    set ("width", 40.0f);
    // Prepare resets the LFO phase and snaps smoothed values to the knobs, so width reads 0.4
    // after only 32 samples.
    processor.prepareToPlay (rate, blockSize);
    EXPECT_EQ (phaser().getLfoPhase(), 0.0f);
    run (tone (2, 32));
    EXPECT_FLOAT_EQ (phaser().width, 0.4f) << "prepare snaps the smoothers to the knobs";

    // Release resets the phase as well and puts the chaos value back to 0.31.
    processor.releaseResources();
    EXPECT_EQ (phaser().getLfoPhase(), 0.0f);
    EXPECT_EQ (phaser().getChaosValue(), 0.31f);
}

TEST_F (BrumoProcessor, MonoLayoutProcessesTheFirstChannelOnly)
{
    // The bus layout is changed while released, then prepared again for the new layout.
    processor.releaseResources();
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (rate, blockSize);
    // Full mix makes any processing of channel 0 visible in the output.
    set ("mix", 100.0f);

    const auto input = tone (2);
    const auto output = run (input);
    // Only channel 0 changes; channel 1 of the two-channel buffer comes back byte for byte the
    // same, though its coefficients are still computed.
    EXPECT_NE (std::memcmp (output.getReadPointer (0), input.getReadPointer (0), sizeof (float) * blockSize), 0);
    EXPECT_EQ (std::memcmp (output.getReadPointer (1), input.getReadPointer (1), sizeof (float) * blockSize), 0);
    EXPECT_GT (phaser().getCoefficient (1, 0), 0.0f) << "the second channel's sweep still runs";
}

TEST_F (BrumoProcessor, StateCarriesParametersAndVoicingMemory)
{
    set ("voicing", 2.0f);
    set ("rate", 3.3f);
    // The voicing memory lives as plain properties in the parameter state tree, so it travels with
    // the saved chunk.
    processor.parameters.state.setProperty ("v0_rate", 0.75, nullptr);
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    BrumoAudioProcessor restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (restored.parameters.getParameter ("voicing")->getCurrentValueAsText(), "Cathedral");
    EXPECT_NEAR (restored.parameters.getRawParameterValue ("rate")->load(), 3.3f, 1.0e-4f);
    EXPECT_EQ ((double) restored.parameters.state.getProperty ("v0_rate"), 0.75);
}

TEST_F (BrumoProcessor, BlockCallDoesNotAllocate)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    FakePlayHead playHead;
    playHead.bpm = 128.0;
    processor.setPlayHead (&playHead);
    // Sync with a tempo, 12 stages, full Brumo and voicing 3 make each block run the sync, tempo
    // and chaos paths during the counted calls.
    set ("sync", 1.0f);
    set ("stages", 6.0f);
    set ("brumo", 100.0f);
    set ("voicing", 3.0f);
    auto buffer = tone (2);
    testsupport::AllocationCounter counter;
    for (int block = 0; block < 16; ++block)
        processor.processBlock (buffer, midi);
    EXPECT_EQ (counter.count(), 0u);
    // The play head is local to this test, so the processor is detached from it before it is
    // destroyed.
    processor.setPlayHead (nullptr);
}
