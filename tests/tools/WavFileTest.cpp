/*
 * Round-trips mono audio through namtools::write_wav and read_wav and checks how reading treats
 * damaged files. scratch puts each file under HOME, or under the temporary directory, and cases
 * that reuse a name overwrite the previous file. The tests cover precision per sample format,
 * clipping and NaN handling in PCM output, refusal with std::runtime_error, and a partial read
 * when the data chunk is truncated.
 */
#include "tools/render/wav_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace
{
using namtools::MonoAudio;
using namtools::SampleFormat;

std::filesystem::path scratch (const char* name)
{
    const char* home = std::getenv ("HOME");
    return std::filesystem::path (home != nullptr ? home : std::filesystem::temp_directory_path().c_str()) / name;
}

TEST (WavFileTest, EveryFormatRoundTripsWithinItsResolution)
{
    struct Case
    {
        SampleFormat format;
        float tolerance;
    };
    // The tolerance is one PCM step: 1/32767 for 16 bits and 1/8388607 for 24 bits; float32 must
    // come back exactly.
    const Case cases[] = { { SampleFormat::pcm16, 1.0f / 32767 }, { SampleFormat::pcm24, 1.0f / 8388607 },
                           { SampleFormat::float32, 0.0f } };
    MonoAudio audio;
    audio.sampleRate = 44100.0;
    // With pcm24 the data is 1001 × 3 = 3003 bytes, an odd count.
    for (int i = 0; i < 1001; ++i) // odd length: the data chunk gets its pad byte
        audio.samples.push_back (0.9f * std::sin (0.01f * (float) i));

    for (const auto& c : cases)
    {
        // The format is traced as an int so that a failure names its case.
        SCOPED_TRACE ((int) c.format);
        audio.format = c.format;
        const auto path = scratch ("roundtrip.wav");
        namtools::write_wav (path, audio);
        const auto read = namtools::read_wav (path);
        EXPECT_EQ (read.format, c.format);
        EXPECT_EQ (read.sampleRate, 44100.0);
        ASSERT_EQ (read.samples.size(), audio.samples.size());
        for (size_t i = 0; i < read.samples.size(); ++i)
            ASSERT_NEAR (read.samples[i], audio.samples[i], c.tolerance) << i;
    }
}

TEST (WavFileTest, PcmOutputClipsAtFullScale)
{
    MonoAudio audio;
    audio.format = SampleFormat::pcm16;
    // 3 and -3 lie beyond full scale, and NaN has no PCM value.
    audio.samples = { 3.0f, -3.0f, NAN };
    const auto path = scratch ("clipped.wav");
    namtools::write_wav (path, audio);
    const auto read = namtools::read_wav (path);
    // The tolerance of 1e-4 allows the largest 16-bit code to read back slightly below 1.
    EXPECT_NEAR (read.samples[0], 1.0f, 1e-4f);
    EXPECT_NEAR (read.samples[1], -1.0f, 1e-4f);
    EXPECT_EQ (read.samples[2], 0.0f);
}

// The cases below patch bytes of a good 100-sample 16-bit file at fixed offsets of the standard
// 44-byte WAV header layout.
TEST (WavFileTest, DamagedOrUnsupportedFilesAreRefused)
{
    MonoAudio audio;
    audio.format = SampleFormat::pcm16;
    audio.samples.assign (100, 0.5f);
    const auto good = scratch ("good.wav");
    namtools::write_wav (good, audio);
    std::ifstream in (good, std::ios::binary);
    std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    struct Case
    {
        const char* what;
        std::string content;
    };
    std::string stereo = bytes;
    // Offset 22 is the low byte of the channel count.
    stereo[22] = 2;
    std::string eightBit = bytes;
    // Offset 34 is the low byte of bits per sample.
    eightBit[34] = 8;
    // The first 36 bytes end just after the 16-byte fmt chunk, so no data chunk follows; 24 bytes
    // cut the fmt chunk inside its fields.
    const Case cases[] = {
        { "empty", "" },
        { "not riff", "RIFX" + bytes.substr (4) },
        { "no data chunk", bytes.substr (0, 36) },
        { "stereo", stereo },
        { "8 bit", eightBit },
        { "format chunk cut short", bytes.substr (0, 24) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto path = scratch ("damaged.wav");
        std::ofstream (path, std::ios::binary) << c.content;
        EXPECT_THROW (namtools::read_wav (path), std::runtime_error);
    }

    // A data chunk that claims more than the file holds yields what is there.
    std::string truncated = bytes.substr (0, bytes.size() - 50);
    const auto path = scratch ("truncated.wav");
    std::ofstream (path, std::ios::binary) << truncated;
    // The data holds 100 × 2 = 200 bytes; dropping 50 leaves 150 bytes, which is 75 whole samples.
    EXPECT_EQ (namtools::read_wav (path).samples.size(), 75u);
}
} // namespace
