/*
 * Backs the process-wide architecture registry with a function-local static map. registerParser
 * fills it, and parse looks a name up and forwards the config and sample rate to that
 * architecture's parser.
 */
#include "engine/model_config.h"

#include <stdexcept>

namespace nam
{
ConfigParserRegistry& ConfigParserRegistry::instance()
{
    static ConfigParserRegistry registry;
    return registry;
}

void ConfigParserRegistry::registerParser (const std::string& name, Parser parser)
{
    // A duplicate name throws instead of replacing the existing parser.
    if (isRegistered (name))
        throw std::runtime_error ("Config parser already registered for: " + name);
    parsers.emplace (name, std::move (parser));
}

std::unique_ptr<ModelConfig> ConfigParserRegistry::parse (const std::string& name, const json& config, double expectedSampleRate) const
{
    const auto found = parsers.find (name);
    // An unknown architecture fails here, before any weights are used.
    if (found == parsers.end())
        throw std::runtime_error ("No config parser registered for architecture: " + name);
    return found->second (config, expectedSampleRate);
}

bool ConfigParserRegistry::isRegistered (const std::string& name) const
{
    return parsers.count (name) != 0;
}
} // namespace nam
