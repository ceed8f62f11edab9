/*
 * Checks the model loader end to end through a probe architecture, LoaderProbe, registered once
 * during static initialization. Its config's create() builds a ProbeModel that records its
 * weights, the prewarm flag in force at construction and how often process() ran, then resets it
 * inside the build. Files are written to a TemporaryFolder or passed straight to load_model_json.
 * Each case reads the probe back through asProbe and checks weights, sample rate, metadata, error
 * messages and when prewarming runs.
 */
#include "engine/model_loader.h"

#include "support/CerrCapture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using nam::json;

/** A model that remembers how it was built. Its config's create() resets it
    once, as architectures with inner models do during a build. */
class ProbeModel : public nam::DSP
{
public:
    ProbeModel (std::vector<float> w, double expectedSampleRate)
        : DSP (1, 1, expectedSampleRate), weights (std::move (w)), prewarmFlagAtConstruction (getPrewarmOnReset()) {}

    // With the reset in create() using blocks of 32, these 64 prewarm samples take two process
    // calls when prewarming is on.
    int getPrewarmSamples() override { return 64; }

    void process (float** input, float** output, int numFrames) override
    {
        ++processCalls;
        DSP::process (input, output, numFrames);
    }

    // Each level is returned only when its has-flag is set, so a metadata key the loader never saw
    // reads as nullopt.
    std::optional<float> inputLevel() const { return mHasInputLevel ? std::optional (mInputLevel) : std::nullopt; }
    std::optional<float> outputLevel() const { return mHasOutputLevel ? std::optional (mOutputLevel) : std::nullopt; }

    std::vector<float> weights;
    bool prewarmFlagAtConstruction;
    int processCalls = 0;
};

class ProbeConfig : public nam::ModelConfig
{
public:
    explicit ProbeConfig (double rate) : parserRate (rate) {}

    // Empty weights throw here, after the loader has passed them on, which is how the bad-file
    // cases reach an architecture's own error. The EXPECT_EQ checks that the rate given to the
    // parser matches the rate given to create().
    std::unique_ptr<nam::DSP> create (std::vector<float> weights, double expectedSampleRate) override
    {
        if (weights.empty())
            throw std::runtime_error ("LoaderProbe: needs at least one weight");
        EXPECT_EQ (parserRate, expectedSampleRate);
        auto model = std::make_unique<ProbeModel> (std::move (weights), expectedSampleRate);
        // This reset runs during the build, so it prewarms or not according to the loader's
        // prewarm argument.
        model->reset (48000.0, 32);
        return model;
    }

    double parserRate;
};

// Runs during static initialization; the registry rejects a second registration of a name, so this
// must happen exactly once per program.
const bool probeRegistered = [] {
    nam::ConfigParserRegistry::instance().registerParser (
        "LoaderProbe", [] (const json&, double rate) { return std::make_unique<ProbeConfig> (rate); });
    return true;
}();

json probeModelJson()
{
    return { { "version", "0.5.4" },
             { "architecture", "LoaderProbe" },
             { "config", json::object() },
             { "weights", { 0.25, -1.5, 3.0 } } };
}

// Throws rather than returning null, so a model of the wrong type fails the case at once.
ProbeModel& asProbe (const std::unique_ptr<nam::DSP>& model)
{
    auto* probe = dynamic_cast<ProbeModel*> (model.get());
    if (probe == nullptr)
        throw std::logic_error ("not a probe model");
    return *probe;
}

class ModelLoaderTest : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
};
} // namespace

TEST_F (ModelLoaderTest, LoadsAFileWithWeightsInOrderAndItsSampleRate)
{
    auto model = probeModelJson();
    // sample_rate becomes the expected rate and the unknown key is ignored; with no metadata there
    // is no loudness.
    model["sample_rate"] = 44100;
    model["unknown_key"] = "ignored";
    const auto loaded = nam::load_model_file (folder.writeJson ("amp.nam", model));

    auto& probe = asProbe (loaded);
    EXPECT_EQ (probe.weights, (std::vector<float> { 0.25f, -1.5f, 3.0f }));
    EXPECT_EQ (probe.getExpectedSampleRate(), 44100.0);
    EXPECT_FALSE (probe.hasLoudness());
}

TEST_F (ModelLoaderTest, LoadsAFileWithANonAsciiName)
{
    const auto path = folder.writeJson (u8"Röhre Überdrive – 測試.nam", probeModelJson());
    EXPECT_EQ (asProbe (nam::load_model_file (path)).weights.size(), 3u);
}

TEST_F (ModelLoaderTest, BadFilesFailWithClearErrors)
{
    enum class Kind { runtimeError, parseError, typeError };
    struct Case
    {
        const char* name;
        std::string content;
        Kind kind;
        std::string message; // checked for runtime errors
    };

    // Both helpers start from a valid file and change one key, so each case fails for one reason
    // only.
    auto without = [] (const char* key) { auto m = probeModelJson(); m.erase (key); return m.dump(); };
    auto with = [] (const char* key, json value) { auto m = probeModelJson(); m[key] = std::move (value); return m.dump(); };
    const auto complete = probeModelJson().dump();

    // The version is checked before weights and architecture, so an unsupported version is
    // reported even when both are also missing, and a top-level array fails as missing the
    // version.
    const Case cases[] = {
        { "truncated", complete.substr (0, complete.size() / 2), Kind::parseError, "" },
        { "empty", "", Kind::parseError, "" },
        { "no weights", without ("weights"), Kind::runtimeError, "Corrupted model file is missing weights." },
        { "no version", without ("version"), Kind::runtimeError, "Model file is missing required key: version" },
        { "no architecture", without ("architecture"), Kind::runtimeError, "Model file is missing required key: architecture" },
        { "no config", without ("config"), Kind::runtimeError, "Model file is missing required key: config" },
        { "not an object", "[1, 2, 3]", Kind::runtimeError, "Model file is missing required key: version" },
        { "unsupported version before weights", [] { auto m = probeModelJson(); m["version"] = "0.8.0"; m.erase ("weights"); m.erase ("architecture"); return m.dump(); }(),
          Kind::runtimeError, "Model config is an unsupported version 0.8.0." },
        { "unknown architecture", with ("architecture", "Transformer"), Kind::runtimeError, "No config parser registered for architecture: Transformer" },
        { "empty weights reach the architecture", with ("weights", json::array()), Kind::runtimeError, "LoaderProbe: needs at least one weight" },
        { "version is a number", with ("version", 0.5), Kind::typeError, "" },
        { "architecture is a number", with ("architecture", 3), Kind::typeError, "" },
        { "weights is a string", with ("weights", "1, 2"), Kind::typeError, "" },
        { "weight is a string", with ("weights", { 1.0, "two" }), Kind::typeError, "" },
        { "sample rate is a string", with ("sample_rate", "48k"), Kind::typeError, "" },
        { "loudness is a string", with ("metadata", { { "loudness", "loud" } }), Kind::typeError, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = folder.writeText ("bad.nam", c.content);
        // The JSON library's parse and type errors are caught before std::runtime_error so each
        // kind is told apart; only runtime errors have their text compared.
        try
        {
            nam::load_model_file (path);
            ADD_FAILURE() << "expected an exception";
        }
        catch (const json::parse_error&)
        {
            EXPECT_EQ (c.kind, Kind::parseError);
        }
        catch (const json::type_error&)
        {
            EXPECT_EQ (c.kind, Kind::typeError);
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (c.kind, Kind::runtimeError);
            EXPECT_EQ (e.what(), c.message);
        }
    }
}

TEST_F (ModelLoaderTest, MissingFileIsReported)
{
    try
    {
        nam::load_model_file (folder.path() / "nowhere.nam");
        FAIL() << "expected an exception";
    }
    catch (const std::runtime_error& e)
    {
        // The expected message ends in a newline.
        EXPECT_STREQ (e.what(), "Config file doesn't exist!\n");
    }
}

TEST_F (ModelLoaderTest, MetadataSetsLoudnessAndLevelsOnlyWhenGiven)
{
    struct Case
    {
        const char* name;
        std::optional<json> metadata;
        std::optional<double> loudness;
        std::optional<float> inputLevel, outputLevel;
    };
    // Null, empty or non-object metadata and a null loudness all leave loudness and both levels
    // unset; each level is set only when its own key is present.
    const Case cases[] = {
        { "no metadata", std::nullopt, std::nullopt, std::nullopt, std::nullopt },
        { "null metadata", json(), std::nullopt, std::nullopt, std::nullopt },
        { "empty metadata", json::object(), std::nullopt, std::nullopt, std::nullopt },
        { "metadata not an object", json ("notes"), std::nullopt, std::nullopt, std::nullopt },
        { "null loudness", json { { "loudness", nullptr } }, std::nullopt, std::nullopt, std::nullopt },
        { "loudness", json { { "loudness", -18.5 } }, -18.5, std::nullopt, std::nullopt },
        { "all three", json { { "loudness", -20 }, { "input_level_dbu", 12.5 }, { "output_level_dbu", -3 } }, -20.0, 12.5f, -3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto file = probeModelJson();
        if (c.metadata)
            file["metadata"] = *c.metadata;
        const auto model = nam::load_model_json (file);
        auto& probe = asProbe (model);

        EXPECT_EQ (probe.hasLoudness(), c.loudness.has_value());
        if (c.loudness)
            EXPECT_DOUBLE_EQ (probe.getLoudness(), *c.loudness);
        EXPECT_EQ (probe.inputLevel(), c.inputLevel);
        EXPECT_EQ (probe.outputLevel(), c.outputLevel);
    }
}

TEST_F (ModelLoaderTest, ReadModelDataFillsEveryField)
{
    auto file = probeModelJson();
    file["config"] = { { "size", 4 } };
    nam::ModelData data;
    nam::read_model_data (file, data);

    EXPECT_EQ (data.version, "0.5.4");
    EXPECT_EQ (data.architecture, "LoaderProbe");
    EXPECT_EQ (data.config, (json { { "size", 4 } }));
    EXPECT_TRUE (data.metadata.is_null());
    EXPECT_EQ (data.weights, (std::vector<float> { 0.25f, -1.5f, 3.0f }));
    // Without a sample_rate key the rate is -1.0, and absent metadata stays JSON null.
    EXPECT_EQ (data.expected_sample_rate, -1.0);
}

TEST_F (ModelLoaderTest, PrewarmValueAppliesDuringTheBuildOnly)
{
    const auto path = folder.writeJson ("amp.nam", probeModelJson());

    // With prewarm false the reset in create() runs no process calls, yet the loaded model reports
    // prewarm-on-reset true afterwards: the argument governs only the build.
    const auto withoutPrewarm = nam::load_model_file (path, false);
    auto& quiet = asProbe (withoutPrewarm);
    EXPECT_FALSE (quiet.prewarmFlagAtConstruction);
    EXPECT_EQ (quiet.processCalls, 0);
    EXPECT_TRUE (quiet.getPrewarmOnReset());

    const auto withDefault = nam::load_model_file (path);
    EXPECT_TRUE (asProbe (withDefault).prewarmFlagAtConstruction);
    EXPECT_EQ (asProbe (withDefault).processCalls, 2); // 64 samples in blocks of 32

    {
        // Under a scope setting the default to false, a load with true still prewarms during the
        // build, but the finished model takes the surrounding false; after the scope ends a new
        // DSP defaults to true again.
        const nam::PrewarmDefaultScope outer (false);
        const auto underScope = nam::load_model_json (probeModelJson(), true);
        EXPECT_TRUE (asProbe (underScope).prewarmFlagAtConstruction);
        EXPECT_FALSE (underScope->getPrewarmOnReset());
    }
    EXPECT_TRUE (nam::DSP (1, 1, -1.0).getPrewarmOnReset());
}

TEST_F (ModelLoaderTest, FailedBuildRestoresThePrewarmDefault)
{
    auto file = probeModelJson();
    file["weights"] = json::array();
    // The empty weight list throws from create(); the default must still be back to true after the
    // exception.
    EXPECT_THROW (nam::load_model_json (file, false), std::runtime_error);
    EXPECT_TRUE (nam::DSP (1, 1, -1.0).getPrewarmOnReset());
}

TEST_F (ModelLoaderTest, PartiallySupportedVersionLoadsWithTheNoticeOncePerCheck)
{
    auto file = probeModelJson();
    file["version"] = "0.7.1";
    const testsupport::CerrCapture errors;
    const auto model = nam::load_model_file (folder.writeJson ("new.nam", file));
    EXPECT_NE (model, nullptr);

    const std::string notice = "Model config is a partially-supported version 0.7.1. Continuing with partial support.\n";
    // Version 0.7.1 loads, and the partial-support notice reaches cerr twice, once for each
    // version check the load makes.
    EXPECT_EQ (errors.text(), notice + notice);
}
