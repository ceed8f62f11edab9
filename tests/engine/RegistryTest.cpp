/*
 * Checks ConfigParserRegistry through RecordingConfig, a parser result that only keeps the config
 * and rate it received, registered as RegistryProbe by a static object before any case runs. The
 * cases cover passing arguments through, rejecting unknown and duplicate names, and the
 * registration of each product architecture.
 */
#include "engine/model_config.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using nam::json;

class RecordingConfig : public nam::ModelConfig
{
public:
    RecordingConfig (json c, double rate) : config (std::move (c)), expectedSampleRate (rate) {}

    // Ignores the weights and returns a plain one-in, one-out DSP.
    std::unique_ptr<nam::DSP> create (std::vector<float>, double rate) override
    {
        return std::make_unique<nam::DSP> (1, 1, rate);
    }

    json config;
    double expectedSampleRate;
};

std::unique_ptr<nam::ModelConfig> parseRecording (const json& config, double rate)
{
    return std::make_unique<RecordingConfig> (config, rate);
}

struct RegisterRegistryProbe
{
    RegisterRegistryProbe() { nam::ConfigParserRegistry::instance().registerParser ("RegistryProbe", parseRecording); }
};
const RegisterRegistryProbe registerRegistryProbe;

// Returns the runtime_error message, or "no exception" when the action returns normally; other
// exception types propagate.
template <typename Action>
std::string runtimeErrorOf (Action action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no exception";
}
} // namespace

TEST (RegistryTest, ParseHandsConfigAndRateToTheRegisteredParser)
{
    const json config = { { "layers", 3 } };
    const auto parsed = nam::ConfigParserRegistry::instance().parse ("RegistryProbe", config, 44100.0);
    auto* recording = dynamic_cast<RecordingConfig*> (parsed.get());
    ASSERT_NE (recording, nullptr);
    EXPECT_EQ (recording->config, config);
    EXPECT_EQ (recording->expectedSampleRate, 44100.0);
}

TEST (RegistryTest, UnknownAndDuplicateNamesAreRejected)
{
    auto& registry = nam::ConfigParserRegistry::instance();
    EXPECT_EQ (runtimeErrorOf ([&] { registry.parse ("Transformer", json::object(), 48000.0); }),
               "No config parser registered for architecture: Transformer");
    // RegistryProbe is already registered, so a second registration must fail; the failed parse
    // above must not have added Transformer.
    EXPECT_EQ (runtimeErrorOf ([&] { registry.registerParser ("RegistryProbe", parseRecording); }),
               "Config parser already registered for: RegistryProbe");
    EXPECT_FALSE (registry.isRegistered ("Transformer"));
}

TEST (RegistryTest, EveryProductArchitectureIsRegistered)
{
    for (const char* name : { "WaveNet", "LSTM", "Linear", "ConvNet", "SlimmableContainer" })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (nam::ConfigParserRegistry::instance().isRegistered (name));
    }
}
