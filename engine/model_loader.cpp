/*
 * Turns a model file or an already parsed JSON object into a DSP. read_model_data checks the
 * version and copies the top-level keys into ModelData. build_model then asks the registry for the
 * architecture's config, creates the model from the weights and applies any loudness or level
 * metadata. Both loaders share this path through buildWithPrewarm, which optionally runs the build
 * inside a PrewarmDefaultScope.
 */
#include "engine/model_loader.h"

#include "engine/version.h"

#include <fstream>
#include <stdexcept>
#include <utility>

namespace nam
{
namespace
{
// The file's required keys are looked up through this, so a missing one ends
// the load with a clear message instead of reading past the object.
const json& requiredKey (const json& model, const char* key)
{
    if (! model.is_object() || ! model.contains (key))
        throw std::runtime_error (std::string ("Model file is missing required key: ") + key);
    return model.at (key);
}

std::unique_ptr<DSP> buildWithPrewarm (ModelData& data, std::optional<bool> prewarm)
{
    if (! prewarm.has_value())
        return build_model (data);

    // The build runs while the scope holds the requested value; afterwards the finished model's
    // own flag is set to the default the scope saved.
    const PrewarmDefaultScope scope (*prewarm);
    auto model = build_model (data);
    model->setPrewarmOnReset (scope.getPreviousDefault());
    return model;
}
} // namespace

std::unique_ptr<DSP> load_model_file (const std::filesystem::path& path, std::optional<bool> prewarm)
{
    if (! std::filesystem::exists (path))
        throw std::runtime_error ("Config file doesn't exist!\n");

    std::ifstream stream (path);
    // nlohmann's parse throws on malformed JSON, so no partial model is built.
    const json model = json::parse (stream);

    ModelData data;
    read_model_data (model, data);
    return buildWithPrewarm (data, prewarm);
}

std::unique_ptr<DSP> load_model_json (const json& model, std::optional<bool> prewarm)
{
    ModelData data;
    read_model_data (model, data);
    return buildWithPrewarm (data, prewarm);
}

void read_model_data (const json& model, ModelData& out)
{
    // The version is checked before the weights are converted, so an unsupported file fails early.
    const auto version = requiredKey (model, "version").get<std::string>();
    verify_config_version (version);
    json config = requiredKey (model, "config");
    auto weights = read_weights (model);

    out.version = version;
    out.architecture = requiredKey (model, "architecture").get<std::string>();
    out.config = std::move (config);
    // Metadata is null when the key is absent; read_metadata_number then finds nothing.
    out.metadata = model.contains ("metadata") ? model.at ("metadata") : json();
    out.weights = std::move (weights);
    out.expected_sample_rate = read_sample_rate (model);
}

std::vector<float> read_weights (const json& model)
{
    if (! model.is_object() || ! model.contains ("weights"))
        throw std::runtime_error ("Corrupted model file is missing weights.");

    const auto& list = model.at ("weights");
    // Throws the same json type_error, code 302, that nlohmann raises for a wrong type; a
    // non-number element throws from get<float>.
    if (! list.is_array())
        throw json::type_error::create (302, "type must be array, but is " + std::string (list.type_name()), &list);

    std::vector<float> weights;
    weights.reserve (list.size());
    for (const auto& value : list)
        weights.push_back (value.get<float>());
    return weights;
}

double read_sample_rate (const json& model)
{
    if (model.is_object() && model.contains ("sample_rate"))
        return model.at ("sample_rate").get<double>();
    return -1.0;
}

std::optional<double> read_metadata_number (const ModelData& data, const std::string& key)
{
    if (! data.metadata.is_object())
        return std::nullopt;

    const auto found = data.metadata.find (key);
    // A null value counts as absent; a present value that is not a number throws from get.
    if (found == data.metadata.end() || found->is_null())
        return std::nullopt;
    return found->get<double>();
}

std::unique_ptr<DSP> build_model (ModelData& data)
{
    // Checked again because build_model is public and may receive ModelData that did not come from
    // read_model_data.
    verify_config_version (data.version);

    const auto loudness = read_metadata_number (data, "loudness");
    const auto inputLevel = read_metadata_number (data, "input_level_dbu");
    const auto outputLevel = read_metadata_number (data, "output_level_dbu");

    auto config = ConfigParserRegistry::instance().parse (data.architecture, data.config, data.expected_sample_rate);
    // The weights are moved, so data.weights is left empty afterwards.
    auto model = config->create (std::move (data.weights), data.expected_sample_rate);

    // Applied only for keys present in the metadata, after the model exists.
    if (loudness)
        model->setLoudness (*loudness);
    if (inputLevel)
        model->setInputLevel (*inputLevel);
    if (outputLevel)
        model->setOutputLevel (*outputLevel);
    return model;
}
} // namespace nam
