#pragma once

#include <filesystem>
#include <vector>

namespace namtools
{
enum class SampleFormat
{
    pcm16,
    pcm24,
    float32
};

/** Mono audio as floats, with the rate and the format it was stored in. */
struct MonoAudio
{
    std::vector<float> samples;
    double sampleRate = 48000.0;
    SampleFormat format = SampleFormat::float32;
};

/** Reads a mono WAV file (PCM 16 or 24 bit, or 32-bit float); throws
    std::runtime_error with the reason for anything else or a damaged file. */
MonoAudio read_wav (const std::filesystem::path& path);

/** Writes a mono WAV file; PCM formats clip to full scale. */
void write_wav (const std::filesystem::path& path, const MonoAudio& audio);

/** Headerless native float32 samples. */
std::vector<float> read_raw_float (const std::filesystem::path& path);
void write_raw_float (const std::filesystem::path& path, const std::vector<float>& samples);
} // namespace namtools
