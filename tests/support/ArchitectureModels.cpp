/*
 * Builds model objects as JSON for loader tests. Each shape struct feeds a config builder and a
 * weight counter, and the random builders produce exactly that many weights, in the order the
 * counter assumes, from a seed so runs repeat. makeModelFile wraps the architecture, config and
 * flat weight list, and adds the sample rate only when one is given. Containers nest such objects
 * and carry no weights of their own.
 */
#include "support/ArchitectureModels.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace testsupport
{
namespace
{
using nlohmann::json;

void append (std::vector<float>& weights, const std::vector<float>& more)
{
    weights.insert (weights.end(), more.begin(), more.end());
}

std::size_t convWeightCount (const ConvNetShape& shape, int inChannels)
{
    // There are two kernel taps per output channel for each input channel in its group. Example: 2
    // channels, 1 input and 1 group give 2 times 2 times 1 = 4 taps. Without batchnorm, 2 biases
    // bring that to 6.
    const auto taps = (std::size_t) (2 * shape.channels * (inChannels / shape.groups));
    return taps + (shape.batchnorm ? 0 : (std::size_t) shape.channels);
}

std::size_t batchnormWeightCount (const ConvNetShape& shape)
{
    // Four per-channel vectors plus one shared epsilon, matching the layout randomBatchnorm
    // writes.
    return shape.batchnorm ? (std::size_t) (4 * shape.channels + 1) : 0;
}

// Running means, variances (kept positive), weights, biases, then epsilon.
std::vector<float> randomBatchnorm (int channels, std::mt19937& generator)
{
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> weights;
    for (int part = 0; part < 4; ++part)
        for (int c = 0; c < channels; ++c)
            weights.push_back (part == 1 ? 1.0f + std::abs (uniform (generator)) : uniform (generator));
    weights.push_back (1.0e-5f);
    return weights;
}
} // namespace

json makeModelFile (const std::string& architecture, json config, std::vector<float> weights, std::optional<double> sampleRate)
{
    json model = { { "version", "0.5.4" },
                   { "architecture", architecture },
                   { "config", std::move (config) },
                   { "weights", std::move (weights) } };
    if (sampleRate)
        model["sample_rate"] = *sampleRate;
    return model;
}

std::vector<float> randomWeights (std::size_t count, std::uint32_t seed, float scale)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-scale, scale);
    std::vector<float> weights (count);
    for (auto& w : weights)
        w = uniform (generator);
    return weights;
}

json lstmConfig (const LstmShape& shape)
{
    return { { "num_layers", shape.numLayers },
             { "input_size", shape.inputSize },
             { "hidden_size", shape.hiddenSize },
             { "in_channels", shape.inputSize },
             { "out_channels", shape.outChannels } };
}

std::size_t lstmWeightCount (const LstmShape& shape)
{
    const auto h = (std::size_t) shape.hiddenSize;
    std::size_t count = 0;
    for (int l = 0; l < shape.numLayers; ++l)
    {
        const auto inputs = l == 0 ? (std::size_t) shape.inputSize : h;
        // Each layer has four gate blocks of h rows spanning its inputs plus the hidden state, 4h
        // biases, then 2h more values. For the default shape (1 input, h = 4): 16 times 5 + 16 + 8
        // = 104.
        count += 4 * h * (inputs + h) + 4 * h + 2 * h;
    }
    // The head adds h weights and one bias per output channel, so the default shape totals 104 + 5
    // = 109.
    return count + (std::size_t) shape.outChannels * (h + 1);
}

json lstmModel (const LstmShape& shape, std::vector<float> weights, std::optional<double> sampleRate)
{
    return makeModelFile ("LSTM", lstmConfig (shape), std::move (weights), sampleRate);
}

json randomLstmModel (const LstmShape& shape, std::uint32_t seed, std::optional<double> sampleRate)
{
    return lstmModel (shape, randomWeights (lstmWeightCount (shape), seed), sampleRate);
}

json linearModel (const std::vector<float>& taps, std::optional<float> bias, const std::string& implementation, std::optional<double> sampleRate)
{
    auto weights = taps;
    if (bias)
        weights.push_back (*bias);
    const json config = { { "receptive_field", (int) taps.size() }, { "bias", bias.has_value() }, { "implementation", implementation } };
    return makeModelFile ("Linear", config, std::move (weights), sampleRate);
}

json randomLinearModel (int receptiveField, std::uint32_t seed, const std::string& implementation)
{
    auto taps = randomWeights ((std::size_t) receptiveField, seed, 1.0f);
    // The taps get an envelope of e^(-m / (N/4)) and a scale of 1/sqrt(N). For N = 16 every tap is
    // scaled by 0.25, and tap 4 by a further e^-1. The decay length never drops below one sample.
    const double decaySamples = std::max (1.0, receptiveField / 4.0);
    const double norm = 1.0 / std::sqrt ((double) receptiveField);
    for (std::size_t m = 0; m < taps.size(); ++m)
        taps[m] *= (float) (norm * std::exp (-(double) m / decaySamples));
    // A fixed bias of 0.01 is appended after the taps.
    return linearModel (taps, 0.01f, implementation);
}

json convnetConfig (const ConvNetShape& shape)
{
    return { { "channels", shape.channels },
             { "dilations", shape.dilations },
             { "batchnorm", shape.batchnorm },
             { "activation", shape.activation },
             { "groups", shape.groups },
             { "in_channels", shape.inChannels },
             { "out_channels", shape.outChannels } };
}

std::size_t convnetWeightCount (const ConvNetShape& shape)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < shape.dilations.size(); ++i)
        count += convWeightCount (shape, i == 0 ? shape.inChannels : shape.channels) + batchnormWeightCount (shape);
    return count + (std::size_t) (shape.outChannels * (shape.channels + 1));
}

json convnetModel (const ConvNetShape& shape, std::vector<float> weights, std::optional<double> sampleRate)
{
    return makeModelFile ("ConvNet", convnetConfig (shape), std::move (weights), sampleRate);
}

json randomConvnetModel (const ConvNetShape& shape, std::uint32_t seed, std::optional<double> sampleRate)
{
    // One generator seeds each weight block and feeds randomBatchnorm directly, so the draws come
    // in the same order on every run. The layout of each layer's conv weights, then its optional
    // batchnorm, then the head, must match convnetWeightCount.
    std::mt19937 generator (seed);
    std::vector<float> weights;
    for (std::size_t i = 0; i < shape.dilations.size(); ++i)
    {
        const auto count = convWeightCount (shape, i == 0 ? shape.inChannels : shape.channels);
        append (weights, randomWeights (count, generator()));
        if (shape.batchnorm)
            append (weights, randomBatchnorm (shape.channels, generator));
    }
    append (weights, randomWeights ((std::size_t) (shape.outChannels * (shape.channels + 1)), generator()));
    return convnetModel (shape, std::move (weights), sampleRate);
}

json gainModel (float gain, std::optional<double> sampleRate)
{
    // A single tap with no bias, using the "direct" implementation.
    return linearModel ({ gain }, std::nullopt, "direct", sampleRate);
}

json containerModel (const std::vector<std::pair<double, json>>& submodels, std::optional<double> sampleRate)
{
    json entries = json::array();
    for (const auto& [maxValue, model] : submodels)
        entries.push_back ({ { "max_value", maxValue }, { "model", model } });
    // Entries keep the order given, and the container's own weight list is empty.
    return makeModelFile ("SlimmableContainer", { { "submodels", std::move (entries) } }, {}, sampleRate);
}
} // namespace testsupport
