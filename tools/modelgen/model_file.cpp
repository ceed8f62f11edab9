/*
 * Builds and writes ".nam" model files. model_json puts the architecture, config, weights and
 * optional sample rate into one JSON object, write_model_file saves it, and random_weights makes
 * reproducible uniform weights.
 */
#include "tools/modelgen/model_file.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace modelgen
{
json model_json (const std::string& architecture, json config, std::vector<float> weights,
                 std::optional<double> sampleRate)
{
    // The version is fixed, and metadata is always an empty object.
    json model { { "version", "0.5.4" },
                 { "architecture", architecture },
                 { "config", std::move (config) },
                 { "weights", std::move (weights) },
                 { "metadata", json::object() } };
    // The key is written only when a rate is given.
    if (sampleRate.has_value())
        model["sample_rate"] = *sampleRate;
    return model;
}

void write_model_file (const json& model, const std::filesystem::path& path)
{
    std::ofstream file (path);
    file << model.dump();
    // Closing flushes the data, so a failed open or a failed final write both show up in the check
    // below.
    file.close();
    if (! file)
        throw std::runtime_error ("Could not write model file " + path.string());
}

std::vector<float> random_weights (size_t count, unsigned seed, float range)
{
    // A seeded mt19937 makes the same sequence for the same seed. A count of zero gives an empty
    // vector.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-range, range);
    std::vector<float> weights (count);
    for (auto& weight : weights)
        weight = distribution (generator);
    return weights;
}
} // namespace modelgen
