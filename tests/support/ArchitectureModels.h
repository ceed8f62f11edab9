#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/** Builders of model files (as JSON) for the LSTM, Linear, ConvNet and
    container architectures, with hand-set or seeded random weights. */
namespace testsupport
{
/** A complete model object; "sample_rate" only when a rate is given. */
nlohmann::json makeModelFile (const std::string& architecture,
                              nlohmann::json config,
                              std::vector<float> weights,
                              std::optional<double> sampleRate = std::nullopt);

/** count values drawn uniformly from [-scale, scale], the same for the same seed. */
std::vector<float> randomWeights (std::size_t count, std::uint32_t seed, float scale = 0.5f);

struct LstmShape
{
    int numLayers = 1;
    int inputSize = 1;
    int hiddenSize = 4;
    int outChannels = 1;
};

nlohmann::json lstmConfig (const LstmShape& shape);
std::size_t lstmWeightCount (const LstmShape& shape);
nlohmann::json lstmModel (const LstmShape& shape, std::vector<float> weights, std::optional<double> sampleRate = 48000.0);
nlohmann::json randomLstmModel (const LstmShape& shape, std::uint32_t seed, std::optional<double> sampleRate = 48000.0);

/** taps in order of delay; a bias weight follows them when one is given. */
nlohmann::json linearModel (const std::vector<float>& taps,
                            std::optional<float> bias,
                            const std::string& implementation = "auto",
                            std::optional<double> sampleRate = 48000.0);
/** Taps that decay like a room response, so long filters stay bounded. */
nlohmann::json randomLinearModel (int receptiveField, std::uint32_t seed, const std::string& implementation = "auto");

struct ConvNetShape
{
    int channels = 2;
    std::vector<int> dilations { 1, 2 };
    bool batchnorm = false;
    nlohmann::json activation = "Tanh";
    int groups = 1;
    int inChannels = 1;
    int outChannels = 1;
};

nlohmann::json convnetConfig (const ConvNetShape& shape);
std::size_t convnetWeightCount (const ConvNetShape& shape);
nlohmann::json convnetModel (const ConvNetShape& shape, std::vector<float> weights, std::optional<double> sampleRate = 48000.0);
nlohmann::json randomConvnetModel (const ConvNetShape& shape, std::uint32_t seed, std::optional<double> sampleRate = 48000.0);

/** A one-tap Linear model that multiplies its input by gain. */
nlohmann::json gainModel (float gain, std::optional<double> sampleRate = 48000.0);

/** A "SlimmableContainer" of (max value, model) pairs, in the order given. */
nlohmann::json containerModel (const std::vector<std::pair<double, nlohmann::json>>& submodels,
                               std::optional<double> sampleRate = 48000.0);
} // namespace testsupport
