/*
 * Runs the rig-render executable as a child process on WAV files and checks both its output and
 * its failures. The fixture writes 32-bit WAV sines into a temporary folder, reads any file back
 * through JUCE's basic formats, and writes the gain model from testsupport::gainModel (1.0f) as
 * identity.nam for --model. The first test checks mono and stereo files at three block sizes
 * against one fixed gain. The second expects exit code 1 for each bad command line.
 */
#include "support/ArchitectureModels.h"
#include "support/TestFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class RigRender : public ::testing::Test
{
protected:
    // Resolves a name inside the fixture's temporary folder.
    juce::File file (const char* name) const { return juce::File (juce::String (folder.path().string())).getChildFile (name); }

    juce::File writeSine (const char* name, int channels, int samples) const
    {
        juce::AudioBuffer<float> audio (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                audio.setSample (ch, i, (0.3f + 0.2f * (float) ch) * std::sin (0.013f * (float) i));
        const auto target = file (name);
        // A JUCE FileOutputStream opened on an existing file writes from its end, so the old file
        // is deleted first; the loop in the first test writes in.wav three times.
        target.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (target);
        juce::WavAudioFormat wav;
        // 32 bits asks the WAV writer for floating-point samples.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, (unsigned int) channels, 32, {}, 0));
        EXPECT_NE (writer, nullptr);
        // A writer that was created owns the stream, so the unique_ptr lets go of it; the writer
        // is destroyed on return, which finishes the file before anyone reads it.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, samples);
        return target;
    }

    static juce::AudioBuffer<float> read (const juce::File& source)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // A file that cannot be read yields an empty buffer, so the channel-count assertion fails
        // instead of the test crashing.
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    // Returns -1 when the process cannot start, which no test expects; otherwise waits up to 60
    // seconds and returns the exit code.
    static int run (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        juce::StringArray command { RIG_RENDER_PATH };
        command.addArray (arguments);
        if (! process.start (command, 0))
            return -1;
        process.waitForProcessToFinish (60000);
        return (int) process.getExitCode();
    }

    juce::String modelPath() const
    {
        // Writes identity.nam again on every call, overwriting the previous copy.
        return juce::String (folder.writeJson ("identity.nam", testsupport::gainModel (1.0f)).string());
    }

    testsupport::TemporaryFolder folder;
};
} // namespace

TEST_F (RigRender, PlaysAFileThroughAmpA)
{
    struct Case
    {
        int channels;
        int block;
    };
    // 3000 samples are 5 blocks of 512 plus 440 and 46 blocks of 64 plus 56, while 1000 divides
    // evenly, so short final blocks are covered.
    for (const auto& c : { Case { 1, 512 }, Case { 2, 64 }, Case { 2, 1000 } })
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, block " + juce::String (c.block));
        const auto input = writeSine ("in.wav", c.channels, 3000);
        const auto output = file ("out.wav");
        ASSERT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--model", modelPath(), "--block", juce::String (c.block) }), 0);

        const auto in = read (input);
        const auto out = read (output);
        ASSERT_EQ (out.getNumChannels(), c.channels);
        ASSERT_EQ (out.getNumSamples(), in.getNumSamples());
        // One amp at a fixed loudness gain: every output sample is the mono
        // input times the same factor, the same on both sides.
        auto monoInput = [&] (int i)
        { return c.channels == 2 ? (in.getSample (0, i) + in.getSample (1, i)) * 0.5f : in.getSample (0, i); };
        // 0.013 × 121 ≈ 1.573, close to π/2, so the divisor at this index is near the full
        // amplitude and far from zero.
        const auto peakIndex = 121; // near a peak of the sine
        const auto factor = out.getSample (0, peakIndex) / monoInput (peakIndex);
        // Guards against silent output, which would otherwise match with a factor of 0.
        EXPECT_GT (factor, 0.1f);
        for (int i = 0; i < in.getNumSamples(); ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_NEAR (out.getSample (ch, i), monoInput (i) * factor, 1.0e-4f) << i;
    }
}

TEST_F (RigRender, ReportsBadArgumentsAndFiles)
{
    const auto input = writeSine ("in.wav", 1, 100);
    const auto output = file ("out.wav").getFullPathName();
    const auto notAState = file ("state.bin");
    // Plain text stands in for a state file, and an XML document with an OTHER root stands in for
    // a preset.
    ASSERT_TRUE (notAState.replaceWithText ("hello"));
    const auto notAPreset = file ("p.grunto");
    ASSERT_TRUE (notAPreset.replaceWithText ("<OTHER/>"));

    const juce::StringArray cases[] = {
        {},
        { input.getFullPathName() },
        { file ("missing.wav").getFullPathName(), output },
        { input.getFullPathName(), output, "--block", "0" },
        { input.getFullPathName(), output, "--bogus", "1" },
        { input.getFullPathName(), output, "--model", file ("missing.nam").getFullPathName() },
        { input.getFullPathName(), output, "--state", notAState.getFullPathName() },
        { input.getFullPathName(), output, "--preset", notAPreset.getFullPathName() },
    };
    for (const auto& arguments : cases)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        // Exactly 1 is expected, so a crash or a failed start (-1) also fails the test.
        EXPECT_EQ (run (arguments), 1);
    }
}
