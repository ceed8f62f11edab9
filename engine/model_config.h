#pragma once

#include "engine/dsp.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace nam
{
using json = nlohmann::json;

/** An architecture's parsed "config": builds the model from the flat weight list. */
class ModelConfig
{
public:
    virtual ~ModelConfig() = default;
    virtual std::unique_ptr<DSP> create (std::vector<float> weights, double expectedSampleRate) = 0;
};

/** Process-wide map from architecture name to config parser. Architectures
    register from static registrar objects; the registry is created on first
    use, so the order of static construction does not matter. Filled before
    main and only read afterwards. */
class ConfigParserRegistry
{
public:
    /** Takes the "config" value and the file's expected sample rate (-1.0 when none). */
    using Parser = std::function<std::unique_ptr<ModelConfig> (const json& config, double expectedSampleRate)>;

    static ConfigParserRegistry& instance();

    /** Throws when the name is already registered. */
    void registerParser (const std::string& name, Parser parser);

    /** Throws when no parser is registered under the name. */
    std::unique_ptr<ModelConfig> parse (const std::string& name, const json& config, double expectedSampleRate) const;

    bool isRegistered (const std::string& name) const;

private:
    ConfigParserRegistry() = default;

    std::unordered_map<std::string, Parser> parsers;
};
} // namespace nam
