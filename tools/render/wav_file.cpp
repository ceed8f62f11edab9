/*
 * Converts between mono WAV or headerless float32 files and vectors of float samples. read_wav
 * loads the whole file, walks the RIFF chunks after the 12-byte header, turns the fmt chunk into a
 * Format and then a SampleFormat, and decodes the first data chunk. write_wav builds the whole
 * file in memory from the same little-endian helpers and writes it in one call. PCM uses the same
 * full-scale divisor in both directions, and every failure is reported as std::runtime_error.
 */
#include "tools/render/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace namtools
{
namespace
{
// WAVE format tags: integer PCM, IEEE float, and the extensible form whose real tag sits at the
// start of its sub-format GUID.
constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatFloat = 3;
constexpr uint16_t formatExtensible = 0xFFFE;

std::vector<uint8_t> read_file (const std::filesystem::path& path)
{
    std::ifstream file (path, std::ios::binary);
    if (! file)
        throw std::runtime_error ("Cannot open " + path.string());
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

// Assembles count bytes from the highest byte down, so bytes {0x34, 0x12} with count 2 give
// 0x1234; count must not exceed 4.
uint32_t read_le (const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// Emits the lowest byte first, the inverse of read_le.
void put_le (std::vector<uint8_t>& out, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back ((uint8_t) (value >> (8 * i)));
}

void put_tag (std::vector<uint8_t>& out, const char* tag)
{
    out.insert (out.end(), tag, tag + 4);
}

struct Format
{
    uint16_t code = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
};

// Takes the tag, channel count, rate and bit depth from offsets 0, 2, 4 and 14 of the chunk body;
// the byte rate and block align in between are not read.
Format parse_format (const uint8_t* chunk, uint32_t size)
{
    if (size < 16)
        throw std::runtime_error ("WAV format chunk is too short");
    Format format { (uint16_t) read_le (chunk, 2), (uint16_t) read_le (chunk + 2, 2), read_le (chunk + 4, 4),
                    (uint16_t) read_le (chunk + 14, 2) };
    if (format.code == formatExtensible)
    {
        if (size < 26)
            throw std::runtime_error ("WAV extensible format chunk is too short");
        format.code = (uint16_t) read_le (chunk + 24, 2); // first two bytes of the sub-format GUID
    }
    return format;
}

// Accepts only one channel combined with 16- or 24-bit PCM or 32-bit float; every other
// combination throws with its code and bit depth.
SampleFormat sample_format (const Format& format)
{
    if (format.channels != 1)
        throw std::runtime_error ("Only mono WAV files are supported (this one has "
                                  + std::to_string (format.channels) + " channels)");
    if (format.code == formatPcm && format.bits == 16)
        return SampleFormat::pcm16;
    if (format.code == formatPcm && format.bits == 24)
        return SampleFormat::pcm24;
    if (format.code == formatFloat && format.bits == 32)
        return SampleFormat::float32;
    throw std::runtime_error ("Unsupported WAV sample format (code " + std::to_string (format.code) + ", "
                              + std::to_string (format.bits) + " bits)");
}

float decode (const uint8_t* bytes, SampleFormat format)
{
    switch (format)
    {
        // The int16_t cast restores the sign, so -32768 maps to -1.0 and 32767 to just under 1.0.
        case SampleFormat::pcm16: return (float) (int16_t) read_le (bytes, 2) / 32768.0f;
        case SampleFormat::pcm24:
        {
            // Shifting left by 8 puts bit 23 in the sign position and the right shift carries it
            // back down, so FF FF FF becomes -1.
            int32_t value = (int32_t) (read_le (bytes, 3) << 8) >> 8;
            return (float) value / 8388608.0f;
        }
        case SampleFormat::float32:
        {
            const uint32_t bits = read_le (bytes, 4);
            float value;
            std::memcpy (&value, &bits, sizeof value);
            return value;
        }
    }
    // Reached only for a value outside the three enumerators.
    return 0.0f;
}

int bytes_per_sample (SampleFormat format)
{
    return format == SampleFormat::pcm16 ? 2 : format == SampleFormat::pcm24 ? 3 : 4;
}

void encode (std::vector<uint8_t>& out, float sample, SampleFormat format)
{
    if (format == SampleFormat::float32)
    {
        uint32_t bits;
        std::memcpy (&bits, &sample, sizeof bits);
        put_le (out, bits, 4);
        return;
    }
    // The same scale as decoding, so a file read and written again keeps its values.
    const long fullScale = format == SampleFormat::pcm16 ? 32768 : 8388608;
    // NaN and infinities become silence, and finite values are clamped to [-1, 1].
    const float clipped = std::isfinite (sample) ? std::clamp (sample, -1.0f, 1.0f) : 0.0f;
    // Positive full scale has no code, so +1.0 times 32768 clamps to 32767, while -1.0 gives
    // -32768.
    const long value = std::clamp (std::lround ((double) clipped * (double) fullScale), -fullScale, fullScale - 1);
    // Going through int32_t keeps two's-complement bits, and put_le writes only the low 2 or 3
    // bytes, so -1 becomes FF FF in pcm16.
    put_le (out, (uint32_t) (int32_t) value, bytes_per_sample (format));
}
} // namespace

MonoAudio read_wav (const std::filesystem::path& path)
{
    const auto bytes = read_file (path);
    // Only the RIFF and WAVE tags are checked; the RIFF size field is ignored.
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error (path.string() + " is not a WAV file");

    std::optional<Format> format;
    size_t position = 12;
    while (position + 8 <= bytes.size())
    {
        const uint8_t* header = bytes.data() + position;
        const uint32_t size = read_le (header + 4, 4);
        const size_t available = bytes.size() - position - 8;
        // A declared size larger than the bytes left is cut to what is present, so a truncated
        // data chunk still decodes its complete samples.
        const uint32_t usable = (uint32_t) std::min<size_t> (size, available);
        // A later fmt chunk replaces an earlier one.
        if (std::memcmp (header, "fmt ", 4) == 0)
            format = parse_format (header + 8, usable);
        else if (std::memcmp (header, "data", 4) == 0)
        {
            if (! format.has_value())
                throw std::runtime_error ("WAV data comes before its format");
            MonoAudio audio;
            audio.format = sample_format (*format);
            audio.sampleRate = format->rate;
            const int width = bytes_per_sample (audio.format);
            // A partial sample at the end of the chunk is dropped.
            for (size_t offset = 0; offset + (size_t) width <= usable; offset += (size_t) width)
                audio.samples.push_back (decode (header + 8 + offset, audio.format));
            // Decoding stops at the first data chunk, and any chunks after it are ignored.
            return audio;
        }
        // Chunks are padded to even length, so a 3-byte chunk advances 8 + 3 + 1 = 12. The
        // declared size is used here, so an oversized chunk ends the loop.
        position += 8 + (size_t) size + (size & 1u);
    }
    throw std::runtime_error (path.string() + " has no audio data");
}

void write_wav (const std::filesystem::path& path, const MonoAudio& audio)
{
    const int width = bytes_per_sample (audio.format);
    const bool isFloat = audio.format == SampleFormat::float32;
    const uint32_t dataSize = (uint32_t) (audio.samples.size() * (size_t) width);
    // Float output writes an 18-byte fmt body with a zero extension size plus a 12-byte fact
    // chunk; PCM output writes 16 bytes and no fact chunk.
    const uint32_t formatSize = isFloat ? 18 : 16;
    const uint32_t factSize = isFloat ? 12 : 0;

    std::vector<uint8_t> out;
    put_tag (out, "RIFF");
    // Counts everything after the first 8 bytes. For 100 pcm16 samples that is 4 + 24 + 0 + 8 +
    // 200 + 0 = 236.
    put_le (out, 4 + (8 + formatSize) + factSize + 8 + dataSize + (dataSize & 1u), 4);
    put_tag (out, "WAVE");
    put_tag (out, "fmt ");
    put_le (out, formatSize, 4);
    put_le (out, isFloat ? formatFloat : formatPcm, 2);
    put_le (out, 1, 2);
    // The rate is rounded to whole hertz. With one channel, the block align equals the sample
    // width and the byte rate is the rate times the width.
    const auto rate = (uint32_t) std::lround (audio.sampleRate);
    put_le (out, rate, 4);
    put_le (out, rate * (uint32_t) width, 4);
    put_le (out, (uint32_t) width, 2);
    put_le (out, (uint32_t) width * 8, 2);
    if (isFloat)
    {
        put_le (out, 0, 2);
        put_tag (out, "fact");
        put_le (out, 4, 4);
        // The fact chunk holds the number of samples.
        put_le (out, (uint32_t) audio.samples.size(), 4);
    }
    put_tag (out, "data");
    put_le (out, dataSize, 4);
    for (float sample : audio.samples)
        encode (out, sample, audio.format);
    // Only pcm24 with an odd sample count gives an odd data size, which needs the pad byte counted
    // in the RIFF size above.
    if (dataSize & 1u)
        out.push_back (0);

    std::ofstream file (path, std::ios::binary);
    file.write (reinterpret_cast<const char*> (out.data()), (std::streamsize) out.size());
    file.close();
    // Checking after close catches both write errors and flush errors.
    if (! file)
        throw std::runtime_error ("Cannot write " + path.string());
}

std::vector<float> read_raw_float (const std::filesystem::path& path)
{
    const auto bytes = read_file (path);
    // Trailing bytes that do not fill a whole float are dropped, and samples are read in native
    // byte order.
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
    return samples;
}

void write_raw_float (const std::filesystem::path& path, const std::vector<float>& samples)
{
    std::ofstream file (path, std::ios::binary);
    // Writes native-order floats with no header; the sample rate is not stored.
    file.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    file.close();
    if (! file)
        throw std::runtime_error ("Cannot write " + path.string());
}
} // namespace namtools
