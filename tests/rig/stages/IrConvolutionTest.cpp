/*
 * Tests IrConvolution in two setups: a "spring" that measures its own normalisation gain and a
 * "cabinet" that leaves the gain at 1. They cover the gain measurement, mono and stereo
 * convolution, resampling, loading before prepare, clearing, state round trips and allocation-free
 * processing. The responses are short impulse trains written as float WAV files into a scratch
 * folder. Loading and crossfading run in the background, so answersWith feeds impulse blocks until
 * the output holds steady.
 */
#include "StageTestSupport.h"

#include "rig/stages/IrConvolution.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using stagetest::eventually;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

using Channels = std::vector<std::vector<float>>;

/** Writes a 32-bit float WAV file, so samples above 1 survive. */
juce::File writeWav (const juce::File& file, const Channels& channels, double fileRate)
{
    const int length = (int) channels.front().size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), length);
    for (int c = 0; c < (int) channels.size(); ++c)
        buffer.copyFrom (c, 0, channels[(size_t) c].data(), length);

    // juce::FileOutputStream appends to an existing file, so the old file is deleted first; tests
    // that rewrite the same name would otherwise keep the old samples.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), fileRate, (unsigned) channels.size(), 32, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, length);
    return file;
}

std::vector<float> impulseAt (int length, int position, float value)
{
    std::vector<float> x ((size_t) length, 0.0f);
    x[(size_t) position] = value;
    return x;
}

IrConvolution makeSpring() { return IrConvolution (true, false, false, true); }
IrConvolution makeCabinet() { return IrConvolution (false, true, true, false); }

/** One block with a unit impulse at its start on every channel. */
Channels impulseBlock (int channels)
{
    return Channels ((size_t) channels, impulseAt (block, 0, 1.0f));
}

// Takes the signal by value and returns the processed copy, so callers can compare it with their
// input.
Channels processBlock (IrConvolution& convolver, Channels signal)
{
    std::vector<float*> pointers;
    for (auto& channel : signal)
        pointers.push_back (channel.data());
    convolver.process (pointers.data(), (int) pointers.size(), (int) signal.front().size());
    return signal;
}

bool matches (const Channels& actual, const Channels& expected, float tolerance)
{
    for (size_t c = 0; c < expected.size(); ++c)
        for (size_t i = 0; i < expected[c].size(); ++i)
            if (std::abs (actual[c][i] - expected[c][i]) > tolerance)
                return false;
    return true;
}

/** Feeds impulse blocks until every block answers with the expected
    response, as the framework loads and crossfades in the background. */
bool answersWith (IrConvolution& convolver, const Channels& expected, float tolerance = 1.0e-4f)
{
    // Any mismatch resets the run, so a response that is still crossfading cannot pass on one
    // lucky block.
    int matchingInARow = 0;
    return eventually ([&] {
        matchingInARow = matches (processBlock (convolver, impulseBlock ((int) expected.size())), expected, tolerance)
                             ? matchingInARow + 1
                             : 0;
        return matchingInARow >= 20;
    });
}

class IrConvolutionTest : public ::testing::Test
{
protected:
    juce::File file (const juce::String& name) const { return scratch.folder.getChildFile (name); }
    stagetest::ScratchFolder scratch;
};
} // namespace

TEST_F (IrConvolutionTest, NormalisationGainFollowsTheLoudestChannelAtTheProcessingRate)
{
    struct Case
    {
        const char* name;
        Channels channels;
        double fileRate;
        float expected;
    };
    auto lateImpulse = impulseAt (8000 * 31, 0, 1.0f);
    // Index 244000 is 30.5 seconds at 8 kHz.
    lateImpulse[8000 * 30 + 4000] = 10.0f; // past the 30 seconds that count
    // The expected gains fit 0.35 / sqrt(E × 48000 / fileRate), held between 0.001 and 4, where E
    // is the larger energy of the first two channels. A 96 kHz file gives E × 0.5. An impulse of
    // 0.01 would give 35 and is held at 4. Two thousand samples of 10 give about 0.00078 and are
    // held at 0.001. The 8 kHz impulse gives E × 6.
    const Case cases[] = {
        { "unit energy", { impulseAt (16, 0, 1.0f) }, 48000.0, 0.35f },
        { "louder of two channels", { impulseAt (16, 0, 0.5f), impulseAt (16, 3, 1.0f) }, 48000.0, 0.35f },
        { "96 kHz file", { impulseAt (16, 0, 1.0f) }, 96000.0, 0.35f / std::sqrt (0.5f) },
        { "silent file", { std::vector<float> (64, 0.0f) }, 48000.0, 1.0f },
        { "quiet file", { impulseAt (16, 0, 0.01f) }, 48000.0, 4.0f },
        { "loud file", { std::vector<float> (2000, 10.0f) }, 48000.0, 0.001f },
        { "third channel ignored", { impulseAt (16, 0, 0.5f), impulseAt (16, 0, 0.0f), impulseAt (16, 0, 100.0f) }, 48000.0, 0.7f },
        { "first 30 seconds only", { lateImpulse }, 8000.0, 0.35f / std::sqrt (6.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto spring = makeSpring();
        spring.prepare (rate, block, 2);
        spring.loadImpulseResponse (writeWav (file ("gain.wav"), c.channels, c.fileRate).getFullPathName());
        EXPECT_NEAR (spring.normalisationGain(), c.expected, c.expected * 1.0e-4f);

        auto cabinet = makeCabinet();
        cabinet.prepare (rate, block, 1);
        cabinet.loadImpulseResponse (file ("gain.wav").getFullPathName());
        EXPECT_EQ (cabinet.normalisationGain(), 1.0f) << "cabinets rely on the framework's normalisation";
    }
}

TEST_F (IrConvolutionTest, UnreadableFileKeepsUnityGain)
{
    const auto text = file ("not-audio.wav");
    text.replaceWithText ("no samples here");
    auto spring = makeSpring();
    spring.prepare (rate, block, 2);
    spring.loadImpulseResponse (text.getFullPathName());
    EXPECT_EQ (spring.normalisationGain(), 1.0f);
}

TEST_F (IrConvolutionTest, ConvolvesWithMonoAndStereoResponses)
{
    const auto stereoFile = writeWav (file ("stereo.wav"), { impulseAt (8, 3, 0.5f), impulseAt (8, 5, -0.25f) }, rate);
    const auto monoFile = writeWav (file ("mono.wav"), { impulseAt (8, 2, 0.75f) }, rate);

    auto spring = makeSpring();
    spring.prepare (rate, block, 2);
    spring.loadImpulseResponse (stereoFile.getFullPathName());
    // Each stereo channel keeps its own response: a delay of 3 with gain 0.5, and a delay of 5
    // with gain -0.25.
    EXPECT_TRUE (answersWith (spring, { impulseAt (block, 3, 0.5f), impulseAt (block, 5, -0.25f) }));

    spring.loadImpulseResponse (monoFile.getFullPathName());
    EXPECT_TRUE (answersWith (spring, { impulseAt (block, 2, 0.75f), impulseAt (block, 2, 0.75f) }))
        << "a mono response plays on both channels";

    auto cabinet = makeCabinet();
    cabinet.prepare (rate, block, 1);
    cabinet.loadImpulseResponse (stereoFile.getFullPathName());
    EXPECT_TRUE (answersWith (cabinet, { impulseAt (block, 0, 0.125f) }))
        << "the cabinet takes the first channel, trims its leading silence and normalises it";
}

TEST_F (IrConvolutionTest, ResamplesAResponseOfAnotherRate)
{
    auto spring = makeSpring();
    spring.prepare (rate, block, 1);
    spring.loadImpulseResponse (writeWav (file ("slow.wav"), { impulseAt (512, 16, 1.0f) }, 96000.0).getFullPathName());

    ASSERT_TRUE (eventually ([&] {
        const auto out = processBlock (spring, impulseBlock (1)).front();
        const auto peak = std::max_element (out.begin(), out.end());
        // The peak may land one sample either side of 8, and must stay above 0.4.
        return std::abs (std::distance (out.begin(), peak) - 8) <= 1 && *peak > 0.4f;
    })) << "sample 16 at 96 kHz is sample 8 at 48 kHz";
}

TEST_F (IrConvolutionTest, LoadBeforePrepareStoresPathAndGainForThePreparation)
{
    const auto response = writeWav (file ("early.wav"), { impulseAt (8, 1, 1.0f) }, 96000.0);
    auto spring = makeSpring();
    spring.loadImpulseResponse (response.getFullPathName());
    EXPECT_EQ (spring.getPath(), response.getFullPathName());
    EXPECT_TRUE (spring.hasResponse());
    // Before prepare, the gain is measured for 48 kHz, so the 96 kHz file counts half its energy;
    // preparing at 96 kHz then brings it to 0.35.
    EXPECT_NEAR (spring.normalisationGain(), 0.35f / std::sqrt (0.5f), 1.0e-5f) << "measured for 48 kHz until prepared";

    spring.prepare (96000.0, block, 1);
    EXPECT_NEAR (spring.normalisationGain(), 0.35f, 1.0e-5f);
    EXPECT_TRUE (answersWith (spring, { impulseAt (block, 1, 1.0f) }));
}

TEST_F (IrConvolutionTest, PreparingAgainReloadsNothingButANewRateRemeasuresTheGain)
{
    const auto response = file ("changing.wav");
    writeWav (response, { impulseAt (8, 0, 1.0f) }, rate);
    auto spring = makeSpring();
    spring.prepare (rate, block, 1);
    spring.loadImpulseResponse (response.getFullPathName());
    ASSERT_TRUE (answersWith (spring, { impulseAt (block, 0, 1.0f) }));

    writeWav (response, { impulseAt (8, 0, 0.5f) }, rate);
    // The file now holds 0.5, but the same rate reloads nothing, so the gain still reflects the
    // original 1.0.
    spring.prepare (rate, block, 1);
    EXPECT_FLOAT_EQ (spring.normalisationGain(), 0.35f);
    EXPECT_TRUE (answersWith (spring, { impulseAt (block, 0, 1.0f) })) << "still the response as first loaded";

    spring.prepare (96000.0, block, 1);
    // A new rate reads the file again: energy 0.25, scaled by 96/48, is 0.5, and 0.35 / sqrt(0.5)
    // equals 0.35 / (0.5 × sqrt 2).
    EXPECT_NEAR (spring.normalisationGain(), 0.35f / (0.5f * std::sqrt (2.0f)), 1.0e-5f);
}

TEST_F (IrConvolutionTest, PathsNamingNoFileClearTheConvolver)
{
    const auto response = writeWav (file ("ok.wav"), { impulseAt (8, 2, 0.5f) }, rate);
    // An empty path, a missing file, a folder and a bare file name each clear the convolver.
    const juce::String paths[] = { "", file ("missing.wav").getFullPathName(), scratch.folder.getFullPathName(), "ok.wav" };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path);
        auto spring = makeSpring();
        spring.prepare (rate, block, 1);
        spring.loadImpulseResponse (response.getFullPathName());
        ASSERT_TRUE (answersWith (spring, { impulseAt (block, 2, 0.5f) }));

        spring.loadImpulseResponse (path);
        EXPECT_FALSE (spring.hasResponse());
        EXPECT_TRUE (spring.getPath().isEmpty());
        EXPECT_EQ (spring.normalisationGain(), 1.0f);
        const auto dry = impulseBlock (1);
        // A cleared convolver returns its input exactly, compared sample for sample.
        EXPECT_EQ (processBlock (spring, dry), dry);
    }
}

TEST_F (IrConvolutionTest, ClearDrainsTheOldTailBeforeTheNextResponse)
{
    // A long noisy tail: without the flush it would still ring in the
    // framework's engine when the next response crossfades in.
    std::mt19937 generator (3);
    std::normal_distribution<float> gauss (0.0f, 0.1f);
    std::vector<float> tail (48000);
    for (size_t i = 0; i < tail.size(); ++i)
        tail[i] = gauss (generator) * std::exp (-(float) i / 20000.0f);

    auto spring = makeSpring();
    spring.prepare (rate, block, 1);
    spring.loadImpulseResponse (writeWav (file ("tail.wav"), { tail }, rate).getFullPathName());
    // Waits until the tail is audible, then runs 100 more blocks so the engine fills with it.
    ASSERT_TRUE (eventually ([&] { return std::abs (processBlock (spring, impulseBlock (1))[0][5]) > 1.0e-3f; }));
    for (int b = 0; b < 100; ++b)
        processBlock (spring, impulseBlock (1));

    const auto pacedSilence = [&] (int blocks) {
        float loudest = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            const auto out = processBlock (spring, { std::vector<float> (block, 0.0f) });
            for (float sample : out[0])
                loudest = std::max (loudest, std::abs (sample));
            // 64 samples at 48 kHz last about 1.333 ms, so background work gets real time between
            // blocks.
            std::this_thread::sleep_for (std::chrono::microseconds (1333)); // one block of real time
        }
        return loudest;
    };

    spring.clearImpulseResponse();
    EXPECT_EQ (pacedSilence (120), 0.0f) << "a cleared convolver passes its input";

    spring.loadImpulseResponse (writeWav (file ("unit.wav"), { impulseAt (4, 0, 1.0f) }, rate).getFullPathName());
    // After the new response has loaded, zero input must give near-silence: none of the old tail
    // may ring out.
    EXPECT_LT (pacedSilence (300), 1.0e-6f) << "no trace of the old tail";
    EXPECT_TRUE (answersWith (spring, { impulseAt (block, 0, 1.0f) }));
}

TEST_F (IrConvolutionTest, StateChildRoundTrip)
{
    const auto response = writeWav (file ("cab.wav"), { impulseAt (8, 0, 1.0f) }, rate);
    const juce::Identifier type { "CAB_A" };
    juce::ValueTree tree { "PARAMETERS" };

    auto source = makeCabinet();
    source.writeState (tree, type);
    // Even with no response, writeState writes a child, holding an empty path.
    EXPECT_EQ (tree.getChildWithName (type).getProperty ("path").toString(), "");

    source.loadImpulseResponse (response.getFullPathName());
    source.writeState (tree, type);
    ASSERT_EQ (tree.getNumChildren(), 1) << "the child is replaced, not added";
    EXPECT_EQ (tree.getChildWithName (type).getProperty ("path").toString(), response.getFullPathName());

    auto restored = makeCabinet();
    restored.prepare (rate, block, 1);
    restored.readState (tree, type);
    EXPECT_TRUE (restored.hasResponse());
    EXPECT_EQ (restored.getPath(), response.getFullPathName());
    // The restored cabinet gives 0.125, the same trimmed and normalised result as loading the file
    // directly.
    EXPECT_TRUE (answersWith (restored, { impulseAt (block, 0, 0.125f) }));

    struct Case
    {
        const char* name;
        juce::ValueTree tree;
    };
    juce::ValueTree missingFile { "PARAMETERS" };
    missingFile.appendChild (juce::ValueTree (type, { { "path", file ("gone.wav").getFullPathName() } }), nullptr);
    juce::ValueTree emptyPath { "PARAMETERS" };
    source.clearImpulseResponse();
    source.writeState (emptyPath, type);
    const Case clearing[] = { { "missing file", missingFile }, { "empty path", emptyPath }, { "no child", juce::ValueTree { "PARAMETERS" } } };

    for (const auto& c : clearing)
    {
        SCOPED_TRACE (c.name);
        restored.loadImpulseResponse (response.getFullPathName());
        restored.readState (c.tree, type);
        EXPECT_FALSE (restored.hasResponse());
        // In every clearing case, readState also drops the path loaded just before.
        EXPECT_TRUE (restored.getPath().isEmpty()) << "the stored path is forgotten";
    }
}

TEST_F (IrConvolutionTest, ProcessAllocatesNothingThroughLoadsSwapsAndClears)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    // A 44.1 kHz response has to be resampled, so the load path includes resampling work.
    const auto first = writeWav (file ("first.wav"), { impulseAt (4000, 10, 0.5f), impulseAt (4000, 3999, 0.5f) }, 44100.0);
    const auto second = writeWav (file ("second.wav"), { impulseAt (300, 0, 1.0f) }, rate);

    auto spring = makeSpring();
    spring.prepare (rate, 256, 2);
    std::vector<float> left (700, 0.1f), right (700, -0.1f);
    float* channels[] { left.data(), right.data() };

    std::size_t allocations = 0;
    const auto play = [&] (int blocks) {
        testsupport::AllocationCounter counter;
        for (int b = 0; b < blocks; ++b)
        {
            spring.process (channels, 2, 256);
            spring.process (channels, 2, 700); // longer than prepared: run in parts
            // The pauses let the background loads and crossfades happen between counted blocks.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        allocations += counter.count();
    };

    play (10);
    spring.loadImpulseResponse (first.getFullPathName());
    play (100);
    spring.loadImpulseResponse (second.getFullPathName());
    play (100);
    spring.clearImpulseResponse();
    play (100);
    EXPECT_EQ (allocations, 0u);
}
