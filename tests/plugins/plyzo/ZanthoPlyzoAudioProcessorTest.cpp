/*
 * Tests the Plyzo delay processor by running sample vectors through processBlock in 512-sample
 * stereo blocks at 48 kHz and measuring the left output. It covers the parameter list and texts,
 * the accepted bus layouts, echo times under tempo sync, and the repeat gain under feedback and
 * freeze. It also covers exact dry pass-through when off, stability at a low sample rate and no
 * allocation in a block. cleanSlap strips modulation, crushing, damping and feedback so that an
 * impulse gives clean, measurable echoes.
 */
#include "plugins/plyzo/ZanthoPlyzoAudioProcessor.h"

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
constexpr int blockSize = 512;

void set (ZanthoPlyzoAudioProcessor& processor, const char* id, float plainValue)
{
    processorprobe::setPlainValue (processor.parameters, id, plainValue);
}

/** Slap echoes with nothing added: no modulation, crusher, damping or feedback. */
void cleanSlap (ZanthoPlyzoAudioProcessor& processor)
{
    set (processor, "plyzo_layout", 0.0f);
    set (processor, "plyzo_mod", 0.0f);
    set (processor, "plyzo_character", 0.0f);
    set (processor, "plyzo_damp", 0.0f);
    // Low cut at 40 Hz and bandwidth at 16 kHz keep the repeat filters well away from the 500 Hz
    // test burst.
    set (processor, "plyzo_lowcut", 40.0f);
    set (processor, "plyzo_bandwidth", 16000.0f);
    set (processor, "plyzo_feedback", 0.0f);
    // The dry signal still passes at mix 1, which is why the tempo test skips sample 0 and the
    // stability test subtracts the input.
    set (processor, "plyzo_mix", 1.0f);
}

/** Runs the same input through both channels in blocks; returns the left output. */
std::vector<float> run (ZanthoPlyzoAudioProcessor& processor, const std::vector<float>& input)
{
    std::vector<float> out (input.size());
    // The buffer is sized once. setSize with avoidReallocating true shrinks it for a short last
    // block without new memory, and both channels get the same input.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + start, n);
        processor.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + (long) start);
    }
    return out;
}

std::vector<float> silence (float ms)
{
    // Truncates to whole samples: 50 ms is 2400 samples at 48 kHz.
    return std::vector<float> ((size_t) (ms * 0.001 * rate));
}

/** A Hann-windowed 10 ms burst of 500 Hz, then silence. */
std::vector<float> burstThenSilence (float ms, float amplitude)
{
    auto x = silence (ms);
    // 480 samples are 10 ms at 48 kHz, and the Hann window makes the burst start and end at zero.
    for (int i = 0; i < 480; ++i)
        x[(size_t) i] = amplitude * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / 480.0f))
                        * std::sin (juce::MathConstants<float>::twoPi * 500.0f * (float) i / (float) rate);
    return x;
}

float rmsIn (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return (float) std::sqrt (sum / (to - from));
}

int samplesOf (float ms)
{
    // Rounds to the nearest sample: 250 ms is 12000.
    return (int) std::lround (ms * 0.001 * rate);
}

class PlyzoProcessor : public ::testing::Test
{
protected:
    // Each fixture test gets a processor already prepared at 48 kHz with 512-sample blocks.
    PlyzoProcessor() { processor.prepareToPlay (rate, blockSize); }

    ZanthoPlyzoAudioProcessor processor;
};
} // namespace

TEST_F (PlyzoProcessor, LayoutNamesDefaultsAndTexts)
{
    const processorprobe::Listed cases[] = {
        { "plyzo_on", "On", "On" },
        { "plyzo_time", "Time", "350 ms" },
        { "plyzo_sync", "Sync", "Off" },
        { "plyzo_division", "Division", "1/8" },
        { "plyzo_feedback", "Feedback", "45 %" },
        { "plyzo_layout", "Layout", "Dotted" },
        { "plyzo_mod", "Modulation", "30 %" },
        { "plyzo_character", "Character", "40 %" },
        { "plyzo_mix", "Mix", "35 %" },
        { "plyzo_width", "Width", "80 %" },
        { "plyzo_freeze", "Freeze", "Off" },
        { "plyzo_modwave", "Mod Wave", "Triangle" },
        { "plyzo_fbdrive", "FB Drive", "0 %" },
        { "plyzo_lowcut", "Repeats LC", "80 Hz" },
        { "plyzo_bandwidth", "Bandwidth", "15500 Hz" },
        { "plyzo_damp", "Damping", "40 %" },
        { "plyzo_bits", "Bit Depth", "12" },
    };

    processorprobe::expectParameters (processor, cases);

    auto* time = processor.parameters.getParameter ("plyzo_time");
    EXPECT_NEAR (time->convertFrom0to1 (time->getValueForText ("777 ms")), 777.0f, 1.0e-3f);
    // A normalised 1 gives the last choice of each list: 1/16T and 8 bits.
    EXPECT_EQ (processor.parameters.getParameter ("plyzo_division")->getText (1.0f, 10), "1/16T");
    EXPECT_EQ (processor.parameters.getParameter ("plyzo_bits")->getText (1.0f, 10), "8");
    EXPECT_EQ (processor.getName(), "Zantho Plyzo");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 4.0);
    EXPECT_FALSE (processor.acceptsMidi());
}

TEST_F (PlyzoProcessor, AcceptsOnlyMatchedStereo)
{
    const auto layout = [] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    // Only stereo in to stereo out is accepted; mono, mixed and a disabled input are refused.
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (stereo, stereo)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (mono, mono)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (mono, stereo)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (juce::AudioChannelSet::disabled(), stereo)));
}

TEST (PlyzoProcessorTempo, EchoTimeFollowsTheHostTempoWhileSynced)
{
    struct Case
    {
        const char* name;
        bool sync;
        bool hasPlayHead;
        std::optional<double> bpm;
        int division;
        float timeMs;
        float expectedMs;
    };
    // Expected times are the division's beats at the tempo: 1/8 at 120 is 0.5 beat or 250 ms, and
    // the dotted quarter is 1.5 beats or 750 ms. 1/1 at 40 would be 6000 ms but is expected at
    // 1500. With no head, no tempo or a negative one, 120 bpm gives 500, 1000 and 375 ms for
    // indices 2, 1 and 6.
    const Case cases[] = {
        { "1/8 at 120", true, true, 120.0, 5, 350.0f, 250.0f },
        { "1/4. at 120", true, true, 120.0, 3, 350.0f, 750.0f },
        { "1/1 at 40 held at 1500 ms", true, true, 40.0, 0, 350.0f, 1500.0f },
        { "no play head counts as 120", true, false, std::nullopt, 2, 350.0f, 500.0f },
        { "no tempo counts as 120", true, true, std::nullopt, 1, 350.0f, 1000.0f },
        { "a negative tempo counts as 120", true, true, -10.0, 6, 350.0f, 375.0f },
        { "sync off keeps the time knob", false, true, 90.0, 5, 333.0f, 333.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZanthoPlyzoAudioProcessor processor;
        FakePlayHead head;
        head.bpm = c.bpm;
        // Each case builds a fresh processor and attaches its play head, or none, before preparing
        // it.
        processor.setPlayHead (c.hasPlayHead ? &head : nullptr);
        processor.prepareToPlay (rate, blockSize);
        cleanSlap (processor);
        set (processor, "plyzo_sync", c.sync ? 1.0f : 0.0f);
        set (processor, "plyzo_division", (float) c.division);
        set (processor, "plyzo_time", c.timeMs);
        run (processor, silence (50.0f)); // the line glides to its time

        auto input = silence (1600.0f);
        input[0] = 0.5f;
        const auto out = run (processor, input);
        // The search starts at 1 because sample 0 holds the dry impulse; the first sample above
        // 1e-3 marks the echo.
        int firstEcho = 1;
        while (firstEcho < (int) out.size() && std::abs (out[(size_t) firstEcho]) < 1.0e-3f)
            ++firstEcho;
        EXPECT_EQ (firstEcho, samplesOf (c.expectedMs));
    }
}

TEST_F (PlyzoProcessor, FeedbackKnobAndFreezeSetTheRepeatGain)
{
    struct Case
    {
        const char* name;
        float feedback;
        bool freeze;
        float drive;
        float ratio;
    };
    // 500 Hz loses 0.4 % per pass in the repeat filters.
    const Case cases[] = {
        { "half", 0.5f, false, 0.0f, 0.475f * 0.996f },
        { "full knob is 0.95", 1.0f, false, 0.0f, 0.95f * 0.996f },
        { "frozen at 0.9995 whatever the knob", 0.0f, true, 0.0f, 0.9995f * 0.996f },
        { "freeze ignores the drive", 1.0f, true, 1.0f, 0.9995f * 0.996f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZanthoPlyzoAudioProcessor fresh;
        fresh.prepareToPlay (rate, blockSize);
        cleanSlap (fresh);
        set (fresh, "plyzo_time", 100.0f);
        run (fresh, silence (50.0f));

        // In freeze cases feedback is 0.3 while the burst enters. Freeze, the case's feedback and
        // the drive are set after 150 ms, so only freeze can set the later repeat gain.
        set (fresh, "plyzo_feedback", c.freeze ? 0.3f : c.feedback);
        auto out = run (fresh, burstThenSilence (150.0f, 0.05f));
        if (c.freeze)
        {
            set (fresh, "plyzo_freeze", 1.0f);
            set (fresh, "plyzo_feedback", c.feedback);
            set (fresh, "plyzo_fbdrive", c.drive);
        }
        const auto later = run (fresh, silence (300.0f));
        out.insert (out.end(), later.begin(), later.end());

        // With 100 ms time, echo k starts at k times 4800 samples and is measured over the burst's
        // 480 samples. Echoes 3 and 4 fall after any freeze was switched on.
        const auto echo = [&] (int k) { return rmsIn (out, k * 4800, k * 4800 + 480); };
        // Each ratio is the repeat gain times the 0.996 filter loss; knob 0.5 giving 0.475 means
        // the knob is scaled by 0.95.
        EXPECT_NEAR (echo (4) / echo (3), c.ratio, 0.01f);
    }
}

TEST_F (PlyzoProcessor, OffFadesTheEchoesAndPassesTheDryExactly)
{
    set (processor, "plyzo_mix", 1.0f);
    set (processor, "plyzo_time", 60.0f);
    juce::Random random (3);
    std::vector<float> noise ((size_t) samplesOf (200.0f));
    for (auto& x : noise)
        x = random.nextFloat() - 0.5f;
    // 200 ms of noise fills the 60 ms lines before the effect is switched off.
    run (processor, noise);

    set (processor, "plyzo_on", 0.0f);
    // 21 ms of silence lets the off fade finish before the next run must equal the input bit for
    // bit.
    run (processor, silence (21.0f));
    const auto out = run (processor, noise);
    EXPECT_EQ (std::memcmp (out.data(), noise.data(), sizeof (float) * noise.size()), 0);

    set (processor, "plyzo_on", 1.0f);
    const auto back = run (processor, silence (30.0f));
    // With 60 ms time, output 20 to 30 ms after switching on is noise that entered 40 to 30 ms
    // before, while off, so it shows the lines kept recording.
    EXPECT_GT (rmsIn (back, samplesOf (20.0f), samplesOf (30.0f)), 0.01f)
        << "the lines kept the input while off, and fade in again";
}

TEST (PlyzoProcessorRate, StaysStableAtLowSampleRates)
{
    ZanthoPlyzoAudioProcessor processor;
    processor.prepareToPlay (22050.0, blockSize);
    set (processor, "plyzo_bandwidth", 16000.0f);
    set (processor, "plyzo_damp", 0.0f);
    set (processor, "plyzo_feedback", 1.0f);
    set (processor, "plyzo_fbdrive", 1.0f);
    set (processor, "plyzo_mix", 1.0f);

    juce::Random random (5);
    std::vector<float> noise (22050);
    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;
    const auto out = run (processor, noise);
    float largestWet = 0.0f;
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out[i])) << i;
        largestWet = std::max (largestWet, std::abs (out[i] - noise[i]));
    }
    // The wet part is the output less the input, and it must stay finite and below 6 in magnitude.
    EXPECT_LT (largestWet, 6.0f) << "bandwidth and damping stay below 0.45 fs";
}

TEST_F (PlyzoProcessor, BlockCallDoesNotAllocate)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    FakePlayHead head;
    head.bpm = 133.0;
    processor.setPlayHead (&head);
    set (processor, "plyzo_sync", 1.0f);
    // Sync with a play head, the second mod wave and the 8-bit setting make each block run those
    // paths.
    set (processor, "plyzo_modwave", 1.0f);
    set (processor, "plyzo_bits", 3.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    for (int block = 0; block < 16; ++block)
    {
        // Freeze turns on every fourth block, so switching it in and out is covered too.
        set (processor, "plyzo_freeze", block % 4 == 0 ? 1.0f : 0.0f);
        // The counter is made after the parameter change, so only processBlock's allocations are
        // counted.
        testsupport::AllocationCounter counter;
        processor.processBlock (buffer, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}
