// nam-render: runs a mono WAV (PCM 16/24-bit or 32-bit float) or raw float32
// file through a model file and writes the result as WAV or raw float32.
//
//   nam-render MODEL INPUT OUTPUT [--block N] [--format pcm16|pcm24|float] [--rate HZ]
//
// Files ending in .raw or .f32 are headerless float32; --rate gives their
// sample rate (48000 by default). The output format defaults to the input's.

#include "engine/model_loader.h"
#include "tools/render/wav_file.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
const char* usage = "usage: nam-render MODEL INPUT OUTPUT [--block N] [--format pcm16|pcm24|float] [--rate HZ]\n";

// The extension match is exact and case-sensitive, so a file ending in ".RAW" is read as WAV.
bool is_raw (const std::filesystem::path& path)
{
    const auto extension = path.extension().string();
    return extension == ".raw" || extension == ".f32";
}

namtools::SampleFormat parse_format (const std::string& name)
{
    if (name == "pcm16")
        return namtools::SampleFormat::pcm16;
    if (name == "pcm24")
        return namtools::SampleFormat::pcm24;
    if (name == "float")
        return namtools::SampleFormat::float32;
    throw std::invalid_argument ("unknown format " + name);
}

// Feeds the model one block at a time through buffers sized once to blockSize. Only the first
// input channel carries the signal, and other input channels stay zero. Only the first output
// channel is kept. The result has the same length as the input.
std::vector<float> render (nam::DSP& model, const std::vector<float>& input, int blockSize)
{
    std::vector<std::vector<float>> inputs ((size_t) model.getInputChannels(), std::vector<float> ((size_t) blockSize));
    std::vector<std::vector<float>> outputs ((size_t) model.getOutputChannels(), std::vector<float> ((size_t) blockSize));
    std::vector<float*> inputPointers, outputPointers;
    for (auto& channel : inputs)
        inputPointers.push_back (channel.data());
    for (auto& channel : outputs)
        outputPointers.push_back (channel.data());

    std::vector<float> result;
    result.reserve (input.size());
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        // The last block may be short: 1000 samples with blocks of 512 run as 512 and then 488
        // frames.
        const int frames = (int) std::min ((size_t) blockSize, input.size() - start);
        std::copy_n (input.begin() + (long) start, frames, inputs.front().begin());
        model.process (inputPointers.data(), outputPointers.data(), frames);
        result.insert (result.end(), outputs.front().begin(), outputs.front().begin() + frames);
    }
    return result;
}

void run (int argc, char** argv)
{
    std::map<std::string, std::string> options;
    // Options start after the three positional paths and follow the same --key value rule as the
    // other tools.
    for (int i = 4; i < argc; i += 2)
    {
        const std::string key = argv[i];
        if (key.rfind ("--", 0) != 0 || i + 1 >= argc)
            throw std::invalid_argument ("bad option " + key);
        options[key.substr (2)] = argv[i + 1];
    }
    const std::filesystem::path modelPath = argv[1], inputPath = argv[2], outputPath = argv[3];
    // stoi throws on a non-numeric --block, and the check below rejects zero or negative sizes.
    const int blockSize = options.count ("block") ? std::stoi (options["block"]) : 512;
    if (blockSize < 1)
        throw std::invalid_argument ("block size must be at least 1");

    namtools::MonoAudio audio;
    if (is_raw (inputPath))
    {
        audio.samples = namtools::read_raw_float (inputPath);
        // --rate only applies to raw input; a WAV file takes its rate from its header.
        audio.sampleRate = options.count ("rate") ? std::stod (options["rate"]) : 48000.0;
    }
    else
        audio = namtools::read_wav (inputPath);

    auto model = nam::load_model_file (modelPath);
    // The model is reset with the largest block it will be given, because render never passes more
    // than blockSize frames.
    model->reset (audio.sampleRate, blockSize);
    audio.samples = render (*model, audio.samples, blockSize);

    // Without --format the input's format is kept; raw input leaves MonoAudio's default of
    // float32.
    if (options.count ("format"))
        audio.format = parse_format (options["format"]);
    // Raw output stores only the samples, so the format and rate are dropped.
    if (is_raw (outputPath))
        namtools::write_raw_float (outputPath, audio.samples);
    else
        namtools::write_wav (outputPath, audio);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << usage;
        return 2;
    }
    try
    {
        run (argc, argv);
    }
    catch (const std::exception& e)
    {
        std::cerr << "nam-render: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
