/*
 * Exercises parse_wavenet_config and the constructors behind it. Each failing case edits a minimal
 * valid config or layer array, then expects one exception family and, for the standard exceptions,
 * an exact message. Further tests check how gating modes choose secondary activations, how the
 * head object and the legacy head keys fill LayerArrayParams, and how FiLM entries default. The
 * last test checks that a condition model loads only when its sample rate matches the outer
 * model's. expect_failure is the shared check, and the JSON builders come from WaveNetJson.h.
 */
#include "WaveNetJson.h"

#include "engine/model_loader.h"
#include "engine/wavenet/config.h"
#include "engine/wavenet/layer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace
{
using namespace wavenettest;
using nam::wavenet::GatingMode;
using nam::wavenet::parse_wavenet_config;

// Which exception family a failing case must throw; jsonError covers type and missing-key errors
// raised by the JSON library itself.
enum class Kind
{
    runtime,
    invalidArgument,
    jsonError
};

// Runs the action and checks that it throws the expected family. Messages are compared only for
// the standard exceptions, because the JSON library's texts are not pinned by these tests. If
// nothing is thrown, a non-fatal failure is recorded; any other exception type escapes and fails
// the test.
void expect_failure (const std::function<void()>& action, Kind kind, const std::string& message)
{
    try
    {
        action();
        ADD_FAILURE() << "no exception";
    }
    catch (const nlohmann::json::exception&)
    {
        EXPECT_EQ (kind, Kind::jsonError);
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_EQ (kind, Kind::invalidArgument);
        EXPECT_EQ (std::string (e.what()), message);
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (kind, Kind::runtime);
        EXPECT_EQ (std::string (e.what()), message);
    }
}

TEST (WaveNetConfigTest, InvalidConfigsFailWithTheirMessages)
{
    struct Case
    {
        const char* what;
        std::function<void (json& config, json& array)> change;
        Kind kind;
        std::string message;
    };
    // Per-array errors are prefixed with the array's index.
    const std::string a0 = "Layer array 0";
    // Errors about one array's content carry the index prefix; unknown activation and gating
    // names, the LayerArrayParams check and the post-stack head checks report without it. The
    // empty-dilations case is invalid_argument because it comes from the LayerArrayParams
    // constructor rather than the parser.
    const Case cases[] = {
        { "no arrays", [] (json& c, json&) { c["layers"] = json::array(); }, Kind::runtime,
          "WaveNet config requires at least one layer array" },
        { "layers not an array", [] (json& c, json&) { c["layers"] = 3; }, Kind::jsonError, "" },
        { "missing head_scale", [] (json& c, json&) { c.erase ("head_scale"); }, Kind::jsonError, "" },
        { "head not an object", [] (json&, json& a) { a["head"] = 5; }, Kind::runtime,
          a0 + ": 'head' must be a JSON object" },
        { "head kernel 0",
          [] (json&, json& a) { a["head"] = { { "out_channels", 1 }, { "kernel_size", 0 }, { "bias", true } }; },
          Kind::runtime, a0 + ": head.kernel_size must be >= 1" },
        { "no head form", [] (json&, json& a) { a.erase ("head_size"); }, Kind::runtime,
          a0 + ": expected 'head' object with out_channels, kernel_size, and bias, or legacy 'head_size' and "
               "'head_bias'" },
        { "head_bias not bool", [] (json&, json& a) { a["head_bias"] = 1; }, Kind::jsonError, "" },
        { "both kernel keys", [] (json&, json& a) { a["kernel_sizes"] = { 2 }; }, Kind::runtime,
          a0 + ": only one of kernel_size (int) or kernel_sizes (array) may be provided" },
        { "no kernel key", [] (json&, json& a) { a.erase ("kernel_size"); }, Kind::runtime,
          a0 + ": either kernel_size (int) or kernel_sizes (array) must be provided" },
        { "kernel_sizes not array",
          [] (json&, json& a) {
              // kernel_size must be dropped so this case reaches the type check instead of the
              // both-keys error.
              a.erase ("kernel_size");
              a["kernel_sizes"] = 2;
          },
          Kind::runtime, a0 + ": kernel_sizes must be an array" },
        { "kernel list length",
          [] (json&, json& a) {
              // Two kernel sizes against the single dilation give the length message, which quotes
              // both sizes.
              a.erase ("kernel_size");
              a["kernel_sizes"] = { 2, 3 };
          },
          Kind::runtime, a0 + ": kernel_sizes array size (2) must match dilations size (1)" },
        { "activation list length", [] (json&, json& a) { a["activation"] = { "Tanh", "ReLU" }; }, Kind::runtime,
          a0 + ": activation array size (2) must match dilations size (1)" },
        { "unknown activation", [] (json&, json& a) { a["activation"] = "Gelu"; }, Kind::runtime,
          "Unknown activation type: Gelu" },
        { "secondary too short",
          [] (json&, json& a) {
              // With three dilations and three gating modes, a two-entry secondary list is
              // reported as too short. The one-dilation case below, also with two entries, is
              // reported as a size mismatch instead.
              a["dilations"] = { 1, 2, 4 };
              a["gating_mode"] = { "gated", "none", "blended" };
              a["secondary_activation"] = { "SiLU", "Tanh" };
          },
          Kind::runtime, a0 + ": secondary_activation array size must be at least 3" },
        { "gating list length",
          [] (json&, json& a) {
              a["dilations"] = { 1, 2, 4 };
              a["gating_mode"] = { "gated", "gated" };
          },
          Kind::runtime, a0 + ": gating_mode array size (2) must match dilations size (3)" },
        { "secondary list length",
          [] (json&, json& a) {
              a["gating_mode"] = { "gated" };
              a["secondary_activation"] = { "SiLU", "Tanh" };
          },
          Kind::runtime, a0 + ": secondary_activation array size (2) must match dilations size (1)" },
        { "gating element not string", [] (json&, json& a) { a["gating_mode"] = { 1 }; }, Kind::jsonError, "" },
        { "unknown gating mode", [] (json&, json& a) { a["gating_mode"] = "Gated"; }, Kind::runtime,
          "Invalid gating_mode: Gated" },
        { "FiLM true", [] (json&, json& a) { a["conv_pre_film"] = true; }, Kind::jsonError, "" },
        { "FiLM null", [] (json&, json& a) { a["activation_post_film"] = nullptr; }, Kind::jsonError, "" },
        { "layer1x1 FiLM without layer1x1",
          [] (json&, json& a) {
              // The parser catches an active layer1x1 FiLM with layer1x1 off and adds an array
              // prefix; the Layer constructor has its own wording for the same rule.
              a["layer1x1"] = { { "active", false }, { "groups", 1 } };
              a["layer1x1_post_film"] = { { "active", true } };
          },
          Kind::runtime, a0 + ": layer1x1_post_film cannot be active when layer1x1.active is false" },
        { "layer1x1 without groups", [] (json&, json& a) { a["layer1x1"] = { { "active", true } }; },
          Kind::jsonError, "" },
        { "no dilations", [] (json&, json& a) { a["dilations"] = json::array(); }, Kind::invalidArgument,
          "LayerArrayParams: kernel_sizes must not be empty" },
        { "post-stack head in_channels",
          [] (json& c, json&) {
              // The post-stack head sits in the top-level config, and its in_channels must equal
              // the last array's head_size, which layer_array sets to 1.
              c["head"] = { { "in_channels", 2 },
                            { "channels", 4 },
                            { "out_channels", 1 },
                            { "kernel_sizes", { 1 } },
                            { "activation", "Tanh" } };
          },
          Kind::runtime, "WaveNet config: head.in_channels (2) must equal last layer's head_size (1)" },
        { "post-stack head kernels empty",
          [] (json& c, json&) {
              c["head"] = { { "channels", 4 }, { "out_channels", 1 }, { "kernel_sizes", json::array() },
                            { "activation", "Tanh" } };
          },
          Kind::runtime, "WaveNet config: head.kernel_sizes must be non-empty" },
        { "post-stack head without activation",
          [] (json& c, json&) { c["head"] = { { "channels", 4 }, { "out_channels", 1 }, { "kernel_sizes", { 1 } } }; },
          Kind::jsonError, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        json array = layer_array();
        json config = config_with (json());
        c.change (config, array);
        // Cases that replaced 'layers' with an empty array or a number keep that change; otherwise
        // the edited array is written back as the only array.
        if (config["layers"].is_array() && config["layers"].size() == 1)
            config["layers"][0] = array;
        expect_failure ([&] { parse_wavenet_config (config, -1.0); }, c.kind, c.message);
    }
}

TEST (WaveNetConfigTest, SecondLayerArrayErrorsNameTheirIndex)
{
    json config = config_with (layer_array());
    json second = layer_array();
    // The second array ends up with both kernel_size and kernel_sizes, so the error must name
    // index 1 while array 0 parses cleanly.
    second["kernel_sizes"] = { 1 };
    config["layers"].push_back (second);
    expect_failure ([&] { parse_wavenet_config (config, -1.0); }, Kind::runtime,
                    "Layer array 1: only one of kernel_size (int) or kernel_sizes (array) may be provided");
}

TEST (WaveNetConfigTest, GatingAndSecondaryActivationRules)
{
    using nam::activations::ActivationType;
    struct Case
    {
        const char* what;
        std::function<void (json&)> change;
        std::vector<GatingMode> modes;
        std::vector<std::optional<ActivationType>> secondaries;
    };
    // An empty optional stands for a layer with no secondary activation.
    const auto none = std::optional<ActivationType>();
    // Legacy 'gated': true forces a Sigmoid secondary and ignores secondary_activation, while
    // gating_mode uses it. Blended without a secondary defaults to Sigmoid. Layers whose mode is
    // none get no secondary type even when the list names one.
    const Case cases[] = {
        { "default", [] (json&) {}, { GatingMode::none }, { none } },
        { "legacy gated ignores secondary",
          [] (json& a) {
              a["gated"] = true;
              a["secondary_activation"] = "Tanh";
          },
          { GatingMode::gated }, { ActivationType::Sigmoid } },
        { "gating_mode string takes secondary",
          [] (json& a) {
              a["gating_mode"] = "gated";
              a["secondary_activation"] = "Tanh";
          },
          { GatingMode::gated }, { ActivationType::Tanh } },
        { "blended defaults to sigmoid", [] (json& a) { a["gating_mode"] = "blended"; }, { GatingMode::blended },
          { ActivationType::Sigmoid } },
        { "list with a none layer",
          [] (json& a) {
              a["dilations"] = { 1, 2, 4 };
              a["gating_mode"] = { "gated", "none", "blended" };
              a["secondary_activation"] = { "SiLU", "Tanh", "Sigmoid" };
          },
          { GatingMode::gated, GatingMode::none, GatingMode::blended },
          { ActivationType::SiLU, none, ActivationType::Sigmoid } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        json array = layer_array();
        c.change (array);
        const auto parsed = parse_wavenet_config (config_with (array), -1.0);
        const auto& params = parsed.layer_array_params.front();
        EXPECT_EQ (params.gating_modes, c.modes);
        // Lengths are asserted first, so the element loop below cannot index past either vector.
        ASSERT_EQ (params.secondary_activation_configs.size(), c.secondaries.size());
        for (size_t i = 0; i < c.secondaries.size(); ++i)
            EXPECT_EQ (params.secondary_activation_configs[i].type, c.secondaries[i]) << i;
    }
}

TEST (WaveNetConfigTest, HeadFormsAndFiLMDefaults)
{
    json legacy = layer_array();
    // A null head falls back to the legacy head_size and head_bias keys, with head kernel size and
    // dilation both 1.
    legacy["head"] = nullptr;
    const auto legacyParams = parse_wavenet_config (config_with (legacy), -1.0).layer_array_params.front();
    EXPECT_EQ (legacyParams.head_kernel_size, 1);
    EXPECT_EQ (legacyParams.head_dilation, 1);
    EXPECT_EQ (legacyParams.head_size, 1);

    json object = layer_array();
    object.erase ("head_size");
    object.erase ("head_bias");
    // The head object supplies head_size through out_channels, and head_dilation is read from
    // inside the object.
    object["head"] = { { "out_channels", 2 }, { "kernel_size", 3 }, { "bias", true }, { "head_dilation", 2 } };
    // FiLM defaults: an empty object is active with shift on, false is inactive, and an object
    // with shift false stays active without shift. true and null are rejected in the earlier test.
    object["conv_post_film"] = json::object();
    object["input_mixin_pre_film"] = false;
    object["activation_pre_film"] = { { "shift", false }, { "groups", 1 } };
    const auto parsed = parse_wavenet_config (config_with (object), -1.0);
    const auto& params = parsed.layer_array_params.front();
    EXPECT_EQ (params.head_size, 2);
    EXPECT_EQ (params.head_kernel_size, 3);
    EXPECT_EQ (params.head_dilation, 2);
    EXPECT_TRUE (params.head_bias);
    EXPECT_TRUE (params.conv_post_film.active && params.conv_post_film.shift);
    EXPECT_FALSE (params.input_mixin_pre_film.active);
    EXPECT_TRUE (params.activation_pre_film.active);
    EXPECT_FALSE (params.activation_pre_film.shift);
    EXPECT_EQ (params.head1x1_params.out_channels, 1); // defaults to the array's channels
    // layer1x1 is active when its key is absent.
    EXPECT_TRUE (params.layer1x1_params.active);

    json withHead = config_with (layer_array());
    // A null in_channels on the post-stack head takes the last array's head_size, which is 1 here.
    withHead["head"] = { { "in_channels", nullptr },
                         { "channels", 4 },
                         { "out_channels", 2 },
                         { "kernel_sizes", { 1 } },
                         { "activation", "Tanh" } };
    const auto headed = parse_wavenet_config (withHead, -1.0);
    ASSERT_TRUE (headed.with_head && headed.head_params.has_value());
    EXPECT_EQ (headed.head_params->in_channels, 1);
}

TEST (WaveNetConfigTest, LayerArrayParamsChecksVectorLengths)
{
    using nam::activations::ActivationConfig;
    using nam::wavenet::LayerArrayParams;
    const nam::wavenet::FiLMParams off;
    // Builds LayerArrayParams positionally with two dilations, varying only the head kernel size
    // and the lengths of the per-layer lists, so each call below breaks exactly one rule.
    auto make = [&] (int headKernel, std::vector<int> kernels, size_t activations, size_t modes, size_t secondaries) {
        return LayerArrayParams (1, 1, 1, 1, headKernel, 1, 1, std::move (kernels), { 1, 2 },
                                 std::vector<ActivationConfig> (activations), std::vector<GatingMode> (modes), false, 1,
                                 1, {}, {}, std::vector<ActivationConfig> (secondaries), off, off, off, off, off, off,
                                 off, off);
    };
    // Head kernel size is checked first. Each following call mismatches one list against the two
    // dilations, and an empty secondary list is rejected as well.
    expect_failure ([&] { make (0, { 2, 2 }, 2, 2, 2); }, Kind::invalidArgument,
                    "LayerArrayParams: head_kernel_size must be >= 1");
    expect_failure ([&] { make (1, { 2 }, 2, 2, 2); }, Kind::invalidArgument,
                    "LayerArrayParams: dilations size (2) must match kernel_sizes size (1)");
    expect_failure ([&] { make (1, { 2, 2 }, 3, 2, 2); }, Kind::invalidArgument,
                    "LayerArrayParams: dilations size (2) must match activation_configs size (3)");
    expect_failure ([&] { make (1, { 2, 2 }, 2, 1, 2); }, Kind::invalidArgument,
                    "LayerArrayParams: dilations size (2) must match gating_modes size (1)");
    expect_failure ([&] { make (1, { 2, 2 }, 2, 2, 0); }, Kind::invalidArgument,
                    "LayerArrayParams: dilations size (2) must match secondary_activation_configs size (0)");
}

TEST (WaveNetConfigTest, LayerConstructionRejectsInconsistentSettings)
{
    using nam::activations::ActivationConfig;
    using nam::activations::ActivationType;
    // Each case copies this base and breaks one rule; the first message shows its channels are 2.
    nam::wavenet::LayerParams base { 1, 2, 2, 2, 1, ActivationConfig (ActivationType::Tanh), GatingMode::none, 1, 1,
                                     {}, {}, ActivationConfig(), {}, {}, {}, {}, {}, {}, {}, {} };
    struct Case
    {
        const char* what;
        std::function<void (nam::wavenet::LayerParams&)> change;
        std::string message;
    };
    const Case cases[] = {
        { "bottleneck without layer1x1",
          [] (auto& p) {
              p.layer1x1_params.active = false;
              p.bottleneck = 1;
          },
          "When layer1x1.active is false, bottleneck (1) must equal channels (2)" },
        { "layer1x1 FiLM without layer1x1",
          [] (auto& p) {
              p.layer1x1_params.active = false;
              p.layer1x1_post_film.active = true;
          },
          "layer1x1_post_film cannot be active when layer1x1 is not active" },
        { "head FiLM without head 1x1", [] (auto& p) { p.head1x1_post_film.active = true; },
          "Do not use post-head 1x1 FiLM if there is no head 1x1" },
        { "gated with no bottleneck",
          [] (auto& p) {
              p.gating_mode = GatingMode::gated;
              p.secondary_activation_config = ActivationConfig (ActivationType::Sigmoid);
              // A zero bottleneck under gating is reported with GatingActivation's message, so
              // this case depends on that class's wording.
              p.bottleneck = 0;
          },
          "GatingActivation: number of input channels must be positive" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto params = base;
        c.change (params);
        // Constructing the Layer is the whole action; a case passes only on invalid_argument with
        // the exact message.
        expect_failure ([&] { nam::wavenet::Layer layer (params); }, Kind::invalidArgument, c.message);
    }
}

TEST (WaveNetConfigTest, ConditionModelLoadsThroughTheLoaderAndMustShareTheRate)
{
    const json inner = config_with (layer_array());
    const size_t innerCount = weight_count (inner);

    struct Case
    {
        std::optional<double> innerRate, outerRate;
        std::string message;
    };
    // No rate on either side, or equal rates, must load. A mismatch is a runtime_error, and a
    // missing inner rate is printed as -1 against the outer rate.
    const Case cases[] = {
        { std::nullopt, std::nullopt, "" },
        { 48000.0, 48000.0, "" },
        { 44100.0, 48000.0,
          "Condition DSP expected sample rate (44100) doesn't match WaveNet expected sample rate (48000!\n" },
        { std::nullopt, 44100.5,
          "Condition DSP expected sample rate (-1) doesn't match WaveNet expected sample rate (44100.5!\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        json config = config_with (layer_array());
        config["condition_dsp"] = model (inner, std::vector<float> (innerCount, 0.1f), c.innerRate);
        // The outer weight count comes from the config without condition_dsp, because the
        // condition model carries its own weights inside its embedded model file.
        const json file = model (config, std::vector<float> (weight_count (config_with (layer_array())), 0.1f),
                                 c.outerRate);
        // An empty message means the load must succeed.
        if (c.message.empty())
            EXPECT_NE (nam::load_model_json (file), nullptr);
        else
            expect_failure ([&] { nam::load_model_json (file); }, Kind::runtime, c.message);
    }
}
} // namespace
