#pragma once

#include "tools/modelgen/model_file.h"

#include <optional>
#include <string>
#include <vector>

namespace modelgen
{
/** The shape of one WaveNet layer array, in the legacy head form. */
struct WaveNetArrayShape
{
    int inputSize = 1;
    int conditionSize = 1;
    int channels = 8;
    int headSize = 1;
    int kernelSize = 3;
    std::vector<int> dilations { 1, 2, 4, 8 };
    std::string activation = "Tanh";
    std::string gatingMode = "none";
    bool headBias = false;
};

/** Two chained arrays: the first from the input to channels, the second from
    there to half as many, ending in one output channel. */
std::vector<WaveNetArrayShape> standard_wavenet_shape (int channels, int kernelSize, std::vector<int> dilations);

json wavenet_config (const std::vector<WaveNetArrayShape>& arrays, float headScale = 1.0f);

/** How many weights the config needs, the head scale included. */
size_t wavenet_weight_count (const json& config);

/** A WaveNet model with the given weights (checked against the shape). */
json wavenet_model (const json& config, std::vector<float> weights, std::optional<double> sampleRate = std::nullopt);

/** A WaveNet model of the given shape with seeded random weights; its head
    scale brings a half-scale 220 Hz sine out at a peak of 0.5. */
json random_wavenet_model (const std::vector<WaveNetArrayShape>& arrays, unsigned seed,
                           std::optional<double> sampleRate = std::nullopt);
} // namespace modelgen
