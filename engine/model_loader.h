#pragma once

#include "engine/dsp.h"
#include "engine/model_config.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nam
{
/** The top level of a model file, as read before the build. */
struct ModelData
{
    std::string version;
    std::string architecture;
    json config;
    json metadata; // null when the file has none
    std::vector<float> weights;
    double expected_sample_rate = -1.0;
};

/** Reads, checks and builds the model of a ".nam" file. With a prewarm value,
    every model constructed during the build takes it as its prewarm-on-reset
    flag; the finished model gets the thread's default back. */
std::unique_ptr<DSP> load_model_file (const std::filesystem::path& path, std::optional<bool> prewarm = std::nullopt);

/** The same from an already parsed model object. */
std::unique_ptr<DSP> load_model_json (const json& model, std::optional<bool> prewarm = std::nullopt);

void read_model_data (const json& model, ModelData& out);
std::vector<float> read_weights (const json& model);
double read_sample_rate (const json& model);
std::optional<double> read_metadata_number (const ModelData& data, const std::string& key);
std::unique_ptr<DSP> build_model (ModelData& data);
} // namespace nam
