#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace modelgen
{
using json = nlohmann::json;

/** A complete model object as a ".nam" file holds it. */
json model_json (const std::string& architecture, json config, std::vector<float> weights,
                 std::optional<double> sampleRate = std::nullopt);

/** Writes the model as JSON; throws std::runtime_error when the file cannot be written. */
void write_model_file (const json& model, const std::filesystem::path& path);

/** count weights drawn uniformly from [-range, range], the same for the same seed. */
std::vector<float> random_weights (size_t count, unsigned seed, float range);
} // namespace modelgen
