/*
 * Tests the wah processor without an editor: its eleven parameters with their ranges, texts and
 * identity; how calibration maps position onto the published pedal; the 20 ms pedal glide; and
 * that processed audio matches a standalone WahFilter set up from the same settings. It also
 * checks output gain timing, what prepare and release reset, mono layouts, state round trips
 * including extra properties, and that processBlock does not allocate. Audio comes from tone, a
 * sine that continues from block to block, and is run through processorprobe::processed. Settings
 * use plain values through set.
 */
#include "plugins/quackle/WahWahAudioProcessor.h"

#include "plugins/common/ProcessorProbe.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using processorprobe::bitEqual;

constexpr double rate = 48000.0;
constexpr int blockSize = 480;

// start offsets the sample index, so consecutive blocks continue one sine. At 0.07 rad per sample
// this is about 535 Hz at 48 kHz, and each channel is 0.5 rad further in phase.
juce::AudioBuffer<float> tone (int channels, int start, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, amplitude * std::sin (0.07f * (float) (start + i) + 0.5f * (float) ch));
    return buffer;
}

void set (WahWahAudioProcessor& processor, const char* id, float plainValue)
{
    processorprobe::setPlainValue (processor.parameters, id, plainValue);
}

juce::AudioBuffer<float> run (WahWahAudioProcessor& processor, const juce::AudioBuffer<float>& buffer)
{
    return processorprobe::processed (processor, buffer);
}

// Runs three blocks, 1440 samples, which is more than the 960-sample (20 ms) glide measured below.
// The pedal has therefore reached its target when it is read, and the audio output is discarded.
float settledPedal (WahWahAudioProcessor& processor)
{
    for (int block = 0; block < 3; ++block)
        run (processor, tone (2, block * blockSize));
    return processor.getPublishedPedal();
}

struct Setting
{
    const char* id;
    float value;
};

class WahProcessor : public ::testing::Test
{
protected:
    WahProcessor() { processor.prepareToPlay (rate, blockSize); }

    WahWahAudioProcessor processor;
};
} // namespace

TEST_F (WahProcessor, LayoutIdsRangesAndIdentity)
{
    struct Expected
    {
        const char* id;
        float minimum;
        float maximum;
        float defaultValue;
    };
    const Expected expected[] = {
        { "position", 0.0f, 1.0f, 0.5f },      { "mode", 0.0f, 3.0f, 2.0f },      { "output", -12.0f, 12.0f, 0.0f },
        { "pedallow", -0.25f, 1.25f, 0.0f },   { "pedalhigh", -0.25f, 1.25f, 1.0f }, { "invert", 0.0f, 1.0f, 0.0f },
        { "wahlow", 50.0f, 1500.0f, 300.0f },  { "wahhigh", 500.0f, 5000.0f, 2000.0f }, { "wahq", 0.25f, 4.0f, 1.0f },
        { "wahgrit", 0.0f, 1.0f, 0.0f },       { "wahtaper", 0.25f, 4.0f, 1.0f },
    };
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 11);
    // The processor's parameter order must match the table row for row. The loop bound of 11
    // matches both the table and the size assert.
    for (int i = 0; i < 11; ++i)
    {
        SCOPED_TRACE (expected[i].id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expected[i].id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected[i].minimum);
        EXPECT_FLOAT_EQ (range.end, expected[i].maximum);
        // The default is stored normalised, so it is converted back to plain units before it is
        // compared.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected[i].defaultValue);
    }
    auto* low = processor.parameters.getParameter ("wahlow");
    // With skew 0.5, normalised 0.5 maps to 50 + 1450 × 0.5^(1/0.5) = 50 + 1450 × 0.25 = 412.5 Hz.
    EXPECT_NEAR (low->convertFrom0to1 (0.5f), 50.0f + 1450.0f * 0.25f, 1.0f) << "skew 0.5";
    // A maximum length of 3 must still give the whole "300 Hz".
    EXPECT_EQ (low->getText (low->getValue(), 3), "300 Hz") << "the full text, whatever the host's length";
    // Position text always uses four decimals, whatever length is allowed.
    EXPECT_EQ (processor.parameters.getParameter ("position")->getText (0.37f, 20), "0.3700");

    EXPECT_EQ (processor.getName(), "Zantho Quackle");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST_F (WahProcessor, CalibrationMapsThePositionOntoThePedal)
{
    struct Case
    {
        const char* name;
        float position;
        float low;
        float high;
        bool invert;
        float expected;
    };
    // For example, inside the range (0.35 − 0.2) / (0.8 − 0.2) = 0.25, and reversed travel gives
    // (0.25 − 1) / (0 − 1) = 0.75. Outside the range the result clamps to 0 or 1.
    const Case cases[] = {
        { "plain travel", 0.3f, 0.0f, 1.0f, false, 0.3f },
        { "inverted", 0.3f, 0.0f, 1.0f, true, 0.7f },
        { "empty range sits at heel", 0.8f, 0.4f, 0.4f, false, 0.0f },
        { "empty range inverted sits at toe", 0.8f, 0.4f, 0.4f, true, 1.0f },
        { "reversed travel", 0.25f, 1.0f, 0.0f, false, 0.75f },
        { "below the range", 0.1f, 0.2f, 0.8f, false, 0.0f },
        { "above the range", 0.9f, 0.2f, 0.8f, false, 1.0f },
        { "inside the range", 0.35f, 0.2f, 0.8f, false, 0.25f },
    };
    // One processor serves every case. settledPedal's three blocks let the glide from the previous
    // case finish before the reading.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set (processor, "position", c.position);
        set (processor, "pedallow", c.low);
        set (processor, "pedalhigh", c.high);
        set (processor, "invert", c.invert ? 1.0f : 0.0f);
        EXPECT_NEAR (settledPedal (processor), c.expected, 1.0e-4f);
    }
}

TEST_F (WahProcessor, PedalGlidesOver20MsFromTheRawPosition)
{
    // Position 0.9 lies above the 0.2..0.8 range, so the calibrated target is 1.0.
    set (processor, "position", 0.9f);
    set (processor, "pedallow", 0.2f);
    set (processor, "pedalhigh", 0.8f);
    // Preparing after the settings makes the pedal start from the raw position 0.9.
    processor.prepareToPlay (rate, blockSize);

    // A zero-length block runs processBlock without advancing the glide.
    juce::AudioBuffer<float> empty (2, 0);
    run (processor, empty);
    EXPECT_NEAR (processor.getPublishedPedal(), 0.9f, 1.0e-6f) << "uncalibrated after prepare";

    run (processor, tone (2, 0));
    // The ramp is linear over 960 samples. After 480 it stands at 0.9 + 0.5 × (1.0 − 0.9) = 0.95.
    EXPECT_NEAR (processor.getPublishedPedal(), 0.95f, 1.0e-4f) << "half of the 960-sample ramp";
    run (processor, tone (2, blockSize));
    EXPECT_NEAR (processor.getPublishedPedal(), 1.0f, 1.0e-5f);
}

TEST_F (WahProcessor, SettingsReachTheWahModule)
{
    struct Case
    {
        const char* name;
        std::vector<Setting> settings;
        int voicing;
        float low;
        float high;
        float pedal;
    };
    // Expected module values: Manual's range is held to at least 20 Hz wide.
    const Case cases[] = {
        { "defaults: Seattle", {}, 2, 0, 0, 0.5f },
        { "Kingston louder", { { "mode", 0 }, { "output", 6.0f } }, 0, 0, 0, 0.5f },
        { "Chicago broad and gritty", { { "mode", 1 }, { "wahq", 3.0f }, { "wahgrit", 0.4f } }, 1, 0, 0, 0.5f },
        { "Seattle slow sweep", { { "wahtaper", 2.5f }, { "position", 0.7f } }, 2, 0, 0, 0.7f },
        { "Manual crossed range", { { "mode", 3 }, { "wahlow", 1500.0f }, { "wahhigh", 500.0f } }, 3, 1500, 1520, 0.5f },
        { "Manual inverted", { { "mode", 3 }, { "wahlow", 100.0f }, { "wahhigh", 4000.0f }, { "position", 0.8f },
                               { "invert", 1 }, { "output", -12.0f } }, 3, 100, 4000, 0.2f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor per case, with its settings applied before prepareToPlay.
        WahWahAudioProcessor wahProcessor;
        for (const auto& s : c.settings)
            set (wahProcessor, s.id, s.value);
        wahProcessor.prepareToPlay (rate, blockSize);

        // The reference filter gets the voicing and pedal from the case table and reads Q, grit
        // and taper back from the processor. It is then compared with the processor sample by
        // sample.
        WahFilter reference;
        reference.prepare (rate, 2);
        reference.setVoicing (c.voicing);
        if (c.voicing == WahFilter::manualVoicing)
            reference.setSweepRange (c.low, c.high);
        reference.setResonance (*wahProcessor.parameters.getRawParameterValue ("wahq"));
        reference.setGrit (*wahProcessor.parameters.getRawParameterValue ("wahgrit"));
        reference.setTaperMultiplier (*wahProcessor.parameters.getRawParameterValue ("wahtaper"));
        reference.updateCoefficients (c.pedal);
        // Converts dB to a linear gain; −12 dB gives 10^(−0.6) ≈ 0.251.
        const auto gain = std::pow (10.0f, *wahProcessor.parameters.getRawParameterValue ("output") / 20.0f);

        // The pedal glides from the raw position first; silence keeps the
        // filter at rest meanwhile.
        for (int block = 0; block < 3; ++block)
            run (wahProcessor, tone (2, 0, 0.0f));

        const auto input = tone (2, 0);
        const auto output = run (wahProcessor, input);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < blockSize; ++n)
                ASSERT_NEAR (output.getSample (ch, n), gain * reference.processSample (ch, input.getSample (ch, n)),
                             1.0e-5f)
                    << "channel " << ch << " sample " << n;
    }
}

TEST_F (WahProcessor, OutputGainJumpsAtTheNextBlock)
{
    // Both processors run the same first block, so their filter states match before the gain
    // changes.
    WahWahAudioProcessor louder;
    louder.prepareToPlay (rate, blockSize);
    run (processor, tone (2, 0));
    run (louder, tone (2, 0));

    set (louder, "output", 6.0f);
    const auto plain = run (processor, tone (2, blockSize));
    const auto lifted = run (louder, tone (2, blockSize));
    const auto gain = std::pow (10.0f, 6.0f / 20.0f);
    // Every sample of the next block must be exactly 10^(6/20) ≈ 1.995 times the other
    // processor's, so the gain is not smoothed across the block.
    for (int n = 0; n < blockSize; ++n)
        ASSERT_NEAR (lifted.getSample (0, n), gain * plain.getSample (0, n), 1.0e-6f) << "sample " << n;
}

TEST_F (WahProcessor, PrepareStartsAfreshAndReleaseClearsTheRinging)
{
    // A full-scale block leaves the filter ringing before the rate change.
    run (processor, tone (2, 0, 1.0f));
    processor.prepareToPlay (96000.0, blockSize);
    WahWahAudioProcessor fresh;
    fresh.prepareToPlay (96000.0, blockSize);
    const auto again = run (processor, tone (2, 0));
    // After the re-prepare at 96 kHz, output must match a never-used processor bit for bit.
    EXPECT_TRUE (bitEqual (again, run (fresh, tone (2, 0)), 0)) << "voicing redesigned for the new rate, states cleared";

    run (processor, tone (2, blockSize, 1.0f));
    // Release alone is expected to clear the filter state. The next block runs without another
    // prepare, and silence in must give exact zeros out.
    processor.releaseResources();
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    const auto after = run (processor, silence);
    EXPECT_EQ (after.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (WahProcessor, MonoLayoutRunsTheFirstChannelOnly)
{
    WahWahAudioProcessor mono;
    const auto monoSet = juce::AudioChannelSet::mono();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (monoSet);
    layout.outputBuses.add (monoSet);
    ASSERT_TRUE (mono.setBusesLayout (layout));
    mono.prepareToPlay (rate, blockSize);

    const auto stereoOut = run (processor, tone (2, 0));
    const auto monoOut = run (mono, tone (1, 0));
    // The mono processor's only channel must equal the stereo processor's channel 0 exactly, for
    // the same input.
    EXPECT_TRUE (bitEqual (monoOut, stereoOut, 0));
    // The stereo processor does filter channel 1, which must differ from the input.
    EXPECT_FALSE (bitEqual (stereoOut, tone (2, 0), 1));
}

TEST_F (WahProcessor, EditorPropertiesTravelWithTheState)
{
    set (processor, "mode", 3.0f);
    set (processor, "wahlow", 777.0f);
    // Extra state properties with no parameter attached, such as ui_nerd and m2_plow, must survive
    // the round trip as well.
    processor.parameters.state.setProperty ("ui_nerd", true, nullptr);
    processor.parameters.state.setProperty ("m2_plow", 0.125, nullptr);
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    WahWahAudioProcessor restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (restored.parameters.getParameter ("mode")->getCurrentValueAsText(), "Manual");
    EXPECT_FLOAT_EQ (*restored.parameters.getRawParameterValue ("wahlow"), 777.0f);
    EXPECT_TRUE ((bool) restored.parameters.state.getProperty ("ui_nerd"));
    EXPECT_DOUBLE_EQ ((double) restored.parameters.state.getProperty ("m2_plow"), 0.125);
}

TEST_F (WahProcessor, BlockCallDoesNotAllocateAcrossModeChanges)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    // Writes go straight into the raw atomics with no host notification, changing mode and
    // position inside the counted loop.
    auto* mode = processor.parameters.getRawParameterValue ("mode");
    auto* position = processor.parameters.getRawParameterValue ("position");
    auto buffer = tone (2, 0);
    juce::MidiBuffer midi;
    // Reserves room before counting starts, so addEvent and clear can reuse that storage.
    midi.ensureSize (64);
    testsupport::AllocationCounter counter;
    for (int block = 0; block < 16; ++block)
    {
        mode->store ((float) (block % 4));
        position->store ((float) block / 16.0f);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, block), 0);
        processor.processBlock (buffer, midi);
        midi.clear();
    }
    EXPECT_EQ (counter.count(), 0u);
}
