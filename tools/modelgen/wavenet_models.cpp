/*
 * Generates WaveNet model files from layer array shapes. The configs use the engine's own keys,
 * and the weight count comes from the engine's own parser, so the two cannot drift apart.
 * wavenet_model checks the count and wraps everything in model_json. random_wavenet_model also
 * loads its result through the engine, plays a sine into it, and sets the head scale so the output
 * peaks near a fixed level.
 */
#include "tools/modelgen/wavenet_models.h"

#include "engine/model_loader.h"
#include "engine/wavenet/config.h"
#include "engine/wavenet/wavenet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace modelgen
{
namespace
{
constexpr float randomWeightRange = 0.5f;
constexpr float targetPeak = 0.5f;

// The peak output of the model for a 220 Hz sine at half scale, one second at 48 kHz.
float sine_peak (const json& model)
{
    // The model is loaded with the engine's loader, so the level is measured on the same
    // processing path used when playing.
    auto dsp = nam::load_model_json (model);
    dsp->reset (48000.0, 512);
    std::vector<float> block (512), output (512);
    float peak = 0.0f;
    // 48000 is not a multiple of 512, so the loop runs 94 blocks, or 48128 samples.
    for (int start = 0; start < 48000; start += 512)
    {
        for (int t = 0; t < 512; ++t)
            block[(size_t) t] = 0.5f * std::sin (2.0f * 3.14159265f * 220.0f * (float) (start + t) / 48000.0f);
        float* in = block.data();
        float* out = output.data();
        dsp->process (&in, &out, 512);
        for (float v : output)
            peak = std::max (peak, std::abs (v));
    }
    return peak;
}
} // namespace

std::vector<WaveNetArrayShape> standard_wavenet_shape (int channels, int kernelSize, std::vector<int> dilations)
{
    // The second array has half the channels but at least one. For 8 channels, the first array is
    // 8 channels wide with a head of 4, and the second takes 8 in, works on 4 and ends in one
    // biased output.
    const int second = std::max (1, channels / 2);
    WaveNetArrayShape first;
    first.channels = channels;
    first.headSize = second;
    first.kernelSize = kernelSize;
    first.dilations = dilations;
    WaveNetArrayShape last = first;
    last.inputSize = channels;
    last.channels = second;
    last.headSize = 1;
    last.headBias = true;
    return { first, last };
}

json wavenet_config (const std::vector<WaveNetArrayShape>& arrays, float headScale)
{
    json layers = json::array();
    for (const auto& shape : arrays)
        layers.push_back ({ { "input_size", shape.inputSize },
                            { "condition_size", shape.conditionSize },
                            { "channels", shape.channels },
                            { "head_size", shape.headSize },
                            { "head_bias", shape.headBias },
                            { "kernel_size", shape.kernelSize },
                            { "dilations", shape.dilations },
                            { "activation", shape.activation },
                            { "gating_mode", shape.gatingMode } });
    return { { "layers", layers }, { "head_scale", headScale } };
}

size_t wavenet_weight_count (const json& config)
{
    // The weight count comes from the engine's parser and counter, so it matches what the loader
    // will expect from this config.
    const auto parsed = nam::wavenet::parse_wavenet_config (config, -1.0);
    return (size_t) nam::wavenet::expected_weight_count (parsed.layer_array_params, parsed.head_params);
}

json wavenet_model (const json& config, std::vector<float> weights, std::optional<double> sampleRate)
{
    const size_t needed = wavenet_weight_count (config);
    // A wrong number of weights throws before any JSON is built, and the message gives both
    // counts.
    if (weights.size() != needed)
        throw std::invalid_argument ("modelgen: the WaveNet needs " + std::to_string (needed) + " weights, "
                                     + std::to_string (weights.size()) + " given");
    return model_json ("WaveNet", config, std::move (weights), sampleRate);
}

json random_wavenet_model (const std::vector<WaveNetArrayShape>& arrays, unsigned seed,
                           std::optional<double> sampleRate)
{
    const json config = wavenet_config (arrays);
    auto weights = random_weights (wavenet_weight_count (config), seed, randomWeightRange);
    // Setting the head scale to 1 first makes the measured peak the unscaled output.
    weights.back() = 1.0f; // head scale
    json model = wavenet_model (config, weights, sampleRate);

    // The head scale multiplies the output, so it sets a usable level.
    const float peak = sine_peak (model);
    // A silent or non-finite output keeps a head scale of 1. Otherwise, a peak of 2.0 for example
    // gives a scale of 0.5 / 2.0 = 0.25.
    if (peak > 0.0f && std::isfinite (peak))
        model["weights"].back() = targetPeak / peak;
    return model;
}
} // namespace modelgen
