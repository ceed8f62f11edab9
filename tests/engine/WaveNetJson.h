#pragma once

// Small builders of WaveNet model JSON for the engine tests.

#include "engine/model_config.h"
#include "engine/wavenet/config.h"
#include "engine/wavenet/wavenet.h"

#include "support/ArchitectureModels.h"

#include <vector>

namespace wavenettest
{
using nam::json;

/** One layer array: 1 input and condition channel, legacy head, one layer of kernel 2. */
inline json layer_array (int inputSize = 1, int channels = 1, int headSize = 1)
{
    return json { { "input_size", inputSize }, { "condition_size", 1 },  { "channels", channels },
                  { "head_size", headSize },    { "head_bias", false },    { "kernel_size", 2 },
                  { "dilations", { 1 } },       { "activation", "ReLU" } };
}

inline json config_with (json array)
{
    return json { { "layers", json::array ({ std::move (array) }) }, { "head_scale", 1.0 } };
}

inline json model (json config, std::vector<float> weights, std::optional<double> sampleRate = std::nullopt)
{
    return testsupport::makeModelFile ("WaveNet", std::move (config), std::move (weights), sampleRate);
}

/** The number of weights the config needs. */
inline size_t weight_count (const json& config)
{
    const auto parsed = nam::wavenet::parse_wavenet_config (config, -1.0);
    return (size_t) nam::wavenet::expected_weight_count (parsed.layer_array_params, parsed.head_params);
}

inline std::vector<float> random_weights (size_t count, unsigned seed)
{
    return testsupport::randomWeights (count, seed, 0.3f);
}
} // namespace wavenettest
