/*
 * Turns the WaveNet part of a model JSON into a ModelConfig and registers that parser under the
 * name WaveNet during static initialisation. create_wavenet_config tries the slimmable parser
 * first, then the fixed A2 fast path, and otherwise builds a WaveNetConfig from
 * parse_wavenet_config. That parser loads an optional condition DSP and parses each layer array;
 * helpers broadcast scalar settings to one per layer and check list lengths against dilations. It
 * then parses an optional post-stack head, and LayerArrayParams repeats the length checks on
 * construction.
 */
#include "engine/wavenet/config.h"

#include "engine/model_loader.h"
#include "engine/wavenet/a2_fast.h"
#include "engine/wavenet/slimmable_wavenet.h"
#include "engine/wavenet/wavenet.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace nam
{
namespace wavenet
{
namespace
{
using activations::ActivationConfig;
using activations::ActivationType;

std::string array_error (size_t index, const std::string& text)
{
    return "Layer array " + std::to_string (index) + text;
}

std::string dilations_mismatch (size_t dilations, const char* what, size_t length)
{
    return "LayerArrayParams: dilations size (" + std::to_string (dilations) + ") must match " + what + " size ("
           + std::to_string (length) + ")";
}

struct ArrayHead
{
    int size = 0;
    int dilation = 1;
    int kernelSize = 1;
    bool bias = false;
};

// Accepts a head object with required out_channels, kernel_size and bias and an optional
// head_dilation, or the legacy head_size plus head_bias, which keep dilation 1 and kernel size 1.
// A null head falls through to the legacy form.
ArrayHead parse_array_head (const json& array, size_t index)
{
    ArrayHead head;
    if (array.contains ("head") && ! array["head"].is_null())
    {
        const json& object = array["head"];
        if (! object.is_object())
            throw std::runtime_error (array_error (index, ": 'head' must be a JSON object"));
        head.size = object.at ("out_channels").get<int>();
        head.dilation = object.value ("head_dilation", 1);
        head.kernelSize = object.at ("kernel_size").get<int>();
        head.bias = object.at ("bias").get<bool>();
        if (head.kernelSize < 1)
            throw std::runtime_error (array_error (index, ": head.kernel_size must be >= 1"));
        return head;
    }
    if (! array.contains ("head_size"))
        throw std::runtime_error (array_error (index, ": expected 'head' object with out_channels, kernel_size, and "
                                                      "bias, or legacy 'head_size' and 'head_bias'"));
    head.size = array["head_size"].get<int>();
    head.bias = array.at ("head_bias").get<bool>();
    return head;
}

// Exactly one of kernel_size and kernel_sizes may appear. A single size is repeated for every
// layer, e.g. 3 with four dilations gives {3, 3, 3, 3}; a list needs one entry per dilation.
std::vector<int> parse_kernel_sizes (const json& array, size_t index, size_t layers)
{
    const bool single = array.contains ("kernel_size");
    const bool list = array.contains ("kernel_sizes");
    if (single && list)
        throw std::runtime_error (array_error (index, ": only one of kernel_size (int) or kernel_sizes (array) may be "
                                                      "provided"));
    if (single)
        return std::vector<int> (layers, array["kernel_size"].get<int>());
    if (! list)
        throw std::runtime_error (array_error (index, ": either kernel_size (int) or kernel_sizes (array) must be "
                                                      "provided"));
    const json& sizes = array["kernel_sizes"];
    if (! sizes.is_array())
        throw std::runtime_error (array_error (index, ": kernel_sizes must be an array"));
    std::vector<int> result;
    for (const auto& size : sizes)
        result.push_back (size.get<int>());
    if (result.size() != layers)
        throw std::runtime_error (array_error (index, ": kernel_sizes array size (" + std::to_string (result.size())
                                                          + ") must match dilations size (" + std::to_string (layers)
                                                          + ")"));
    return result;
}

// A single activation spec is parsed once and copied to every layer; an array needs one entry per
// layer.
std::vector<ActivationConfig> parse_activations (const json& array, size_t index, size_t layers)
{
    const json& spec = array.at ("activation");
    if (! spec.is_array())
        return std::vector<ActivationConfig> (layers, activations::parse_activation_config (spec));

    std::vector<ActivationConfig> result;
    for (const auto& element : spec)
        result.push_back (activations::parse_activation_config (element));
    if (result.size() != layers)
        throw std::runtime_error (array_error (index, ": activation array size (" + std::to_string (result.size())
                                                          + ") must match dilations size (" + std::to_string (layers)
                                                          + ")"));
    return result;
}

struct Gating
{
    std::vector<GatingMode> modes;
    std::vector<ActivationConfig> secondaries;
};

// A none layer gets a default secondary config. For any other mode the secondary is Sigmoid when
// the key is absent, the entry at the same position when the key is an array, and otherwise the
// one shared spec.
Gating parse_gating_list (const json& array, size_t index, size_t layers)
{
    Gating gating;
    const bool hasSecondary = array.contains ("secondary_activation");
    const json secondary = hasSecondary ? array["secondary_activation"] : json();
    for (const auto& element : array["gating_mode"])
    {
        const GatingMode mode = parse_gating_mode (element.get<std::string>());
        gating.modes.push_back (mode);
        const size_t position = gating.modes.size() - 1;
        if (mode == GatingMode::none)
            gating.secondaries.emplace_back();
        else if (! hasSecondary)
            gating.secondaries.emplace_back (ActivationType::Sigmoid);
        else if (secondary.is_array())
        {
            // Checked when each gated entry is reached, so the index read next is in range; the
            // exact length is checked after the loop.
            if (secondary.size() < gating.modes.size())
                throw std::runtime_error (array_error (index, ": secondary_activation array size must be at least "
                                                                  + std::to_string (gating.modes.size())));
            gating.secondaries.push_back (activations::parse_activation_config (secondary[position]));
        }
        else
            gating.secondaries.push_back (activations::parse_activation_config (secondary));
    }
    if (gating.modes.size() != layers)
        throw std::runtime_error (array_error (index, ": gating_mode array size (" + std::to_string (gating.modes.size())
                                                          + ") must match dilations size (" + std::to_string (layers)
                                                          + ")"));
    // Runs even when every mode is none and the secondary array was never read.
    if (hasSecondary && secondary.is_array() && secondary.size() != layers)
        throw std::runtime_error (array_error (index, ": secondary_activation array size ("
                                                          + std::to_string (secondary.size())
                                                          + ") must match dilations size (" + std::to_string (layers)
                                                          + ")"));
    return gating;
}

// A scalar gating_mode applies to every layer, with a secondary config only when gating is on.
// Without gating_mode, a legacy gated true means gated with Sigmoid, and anything else means no
// gating.
Gating parse_gating (const json& array, size_t index, size_t layers)
{
    if (array.contains ("gating_mode"))
    {
        if (array["gating_mode"].is_array())
            return parse_gating_list (array, index, layers);
        const GatingMode mode = parse_gating_mode (array["gating_mode"].get<std::string>());
        ActivationConfig secondary;
        if (mode != GatingMode::none)
            secondary = array.contains ("secondary_activation")
                            ? activations::parse_activation_config (array["secondary_activation"])
                            : ActivationConfig (ActivationType::Sigmoid);
        return { std::vector<GatingMode> (layers, mode), std::vector<ActivationConfig> (layers, secondary) };
    }
    if (array.contains ("gated") && array["gated"].get<bool>())
        return { std::vector<GatingMode> (layers, GatingMode::gated),
                 std::vector<ActivationConfig> (layers, ActivationConfig (ActivationType::Sigmoid)) };
    return { std::vector<GatingMode> (layers, GatingMode::none), std::vector<ActivationConfig> (layers) };
}

// The length of dilations sets the layer count that every per-layer list must match.
LayerArrayParams parse_layer_array (const json& array, size_t index)
{
    const int groupsInput = array.value ("groups_input", 1);
    const int groupsInputMixin = array.value ("groups_input_mixin", 1);
    const int channels = array.at ("channels").get<int>();
    // Bottleneck defaults to the channel count.
    const int bottleneck = array.value ("bottleneck", channels);

    // A layer1x1 object, when present, must carry both active and groups; otherwise the
    // Layer1x1Params defaults stay.
    Layer1x1Params layer1x1;
    if (array.contains ("layer1x1"))
    {
        layer1x1.active = array["layer1x1"].at ("active").get<bool>();
        layer1x1.groups = array["layer1x1"].at ("groups").get<int>();
    }

    const int inputSize = array.at ("input_size").get<int>();
    const int conditionSize = array.at ("condition_size").get<int>();
    const ArrayHead head = parse_array_head (array, index);

    const size_t layers = array.at ("dilations").size();
    std::vector<int> kernelSizes = parse_kernel_sizes (array, index, layers);
    std::vector<ActivationConfig> activationConfigs = parse_activations (array, index, layers);
    Gating gating = parse_gating (array, index, layers);

    // Defaults are inactive, output width equal to channels and one group; a head1x1 object, when
    // present, must give all three keys.
    Head1x1Params head1x1 { false, channels, 1 };
    if (array.contains ("head1x1"))
    {
        head1x1.active = array["head1x1"].at ("active").get<bool>();
        head1x1.out_channels = array["head1x1"].at ("out_channels").get<int>();
        head1x1.groups = array["head1x1"].at ("groups").get<int>();
    }

    const FiLMParams convPre = parse_film_params (array, "conv_pre_film");
    const FiLMParams convPost = parse_film_params (array, "conv_post_film");
    const FiLMParams mixinPre = parse_film_params (array, "input_mixin_pre_film");
    const FiLMParams mixinPost = parse_film_params (array, "input_mixin_post_film");
    const FiLMParams activationPre = parse_film_params (array, "activation_pre_film");
    const FiLMParams activationPost = parse_film_params (array, "activation_post_film");
    const FiLMParams layer1x1Post = parse_film_params (array, "layer1x1_post_film");
    const FiLMParams head1x1Post = parse_film_params (array, "head1x1_post_film");
    // The only check that relates one FiLM setting to another key.
    if (layer1x1Post.active && ! layer1x1.active)
        throw std::runtime_error (array_error (index, ": layer1x1_post_film cannot be active when layer1x1.active is "
                                                      "false"));

    return LayerArrayParams (inputSize, conditionSize, head.size, head.dilation, head.kernelSize, channels,
                             bottleneck, std::move (kernelSizes), array["dilations"].get<std::vector<int>>(),
                             std::move (activationConfigs), std::move (gating.modes), head.bias, groupsInput,
                             groupsInputMixin, layer1x1, head1x1, std::move (gating.secondaries), convPre, convPost,
                             mixinPre, mixinPost, activationPre, activationPost, layer1x1Post, head1x1Post);
}

// Loads a whole nested model through load_model_json, and absent or null means none. Its expected
// rate must equal the WaveNet's exactly; the negated comparison also throws when either rate is
// NaN.
std::unique_ptr<DSP> load_condition_dsp (const json& config, double expectedSampleRate)
{
    if (! config.contains ("condition_dsp") || config["condition_dsp"].is_null())
        return {};

    auto conditionDsp = load_model_json (config["condition_dsp"]);
    const double conditionRate = conditionDsp->getExpectedSampleRate();
    if (! (conditionRate == expectedSampleRate))
    {
        std::ostringstream message;
        message << "Condition DSP expected sample rate (" << conditionRate
                << ") doesn't match WaveNet expected sample rate (" << expectedSampleRate << "!\n";
        throw std::runtime_error (message.str());
    }
    return conditionDsp;
}

// in_channels is optional, but when given it must equal the last layer array's head_size, which is
// used either way. channels, out_channels, a non-empty kernel_sizes and activation are required.
HeadParams parse_post_stack_head (const json& head, int lastHeadSize)
{
    HeadParams params;
    params.in_channels = lastHeadSize;
    if (head.contains ("in_channels") && ! head["in_channels"].is_null())
    {
        const int given = head["in_channels"].get<int>();
        if (given != lastHeadSize)
            throw std::runtime_error ("WaveNet config: head.in_channels (" + std::to_string (given)
                                      + ") must equal last layer's head_size (" + std::to_string (lastHeadSize) + ")");
    }
    params.channels = head.at ("channels").get<int>();
    params.out_channels = head.at ("out_channels").get<int>();
    params.kernel_sizes = head.at ("kernel_sizes").get<std::vector<int>>();
    params.activation = activations::parse_activation_config (head.at ("activation"));
    if (params.kernel_sizes.empty())
        throw std::runtime_error ("WaveNet config: head.kernel_sizes must be non-empty");
    return params;
}
} // namespace

LayerArrayParams::LayerArrayParams (int inputSize, int conditionSize, int headSize, int headDilation,
                                    int headKernelSize, int numChannels, int numBottleneck,
                                    std::vector<int> kernelSizes, std::vector<int> layerDilations,
                                    std::vector<activations::ActivationConfig> activationConfigs,
                                    std::vector<GatingMode> gatingModes, bool headBias, int groupsInput,
                                    int groupsInputMixin, Layer1x1Params layer1x1, Head1x1Params head1x1,
                                    std::vector<activations::ActivationConfig> secondaryActivationConfigs,
                                    FiLMParams convPreFilm, FiLMParams convPostFilm, FiLMParams inputMixinPreFilm,
                                    FiLMParams inputMixinPostFilm, FiLMParams activationPreFilm,
                                    FiLMParams activationPostFilm, FiLMParams layer1x1PostFilm,
                                    FiLMParams head1x1PostFilm)
    : input_size (inputSize),
      condition_size (conditionSize),
      head_size (headSize),
      head_dilation (headDilation),
      head_kernel_size (headKernelSize),
      channels (numChannels),
      bottleneck (numBottleneck),
      kernel_sizes (std::move (kernelSizes)),
      dilations (std::move (layerDilations)),
      activation_configs (std::move (activationConfigs)),
      gating_modes (std::move (gatingModes)),
      head_bias (headBias),
      groups_input (groupsInput),
      groups_input_mixin (groupsInputMixin),
      layer1x1_params (layer1x1),
      head1x1_params (head1x1),
      secondary_activation_configs (std::move (secondaryActivationConfigs)),
      conv_pre_film (convPreFilm),
      conv_post_film (convPostFilm),
      input_mixin_pre_film (inputMixinPreFilm),
      input_mixin_post_film (inputMixinPostFilm),
      activation_pre_film (activationPreFilm),
      activation_post_film (activationPostFilm),
      layer1x1_post_film (layer1x1PostFilm),
      head1x1_post_film (head1x1PostFilm)
{
    // These checks hold for params built directly as well as through the parser. A non-empty
    // kernel_sizes that matches dilations also rules out an empty dilations list.
    if (head_kernel_size < 1)
        throw std::invalid_argument ("LayerArrayParams: head_kernel_size must be >= 1");
    if (kernel_sizes.empty())
        throw std::invalid_argument ("LayerArrayParams: kernel_sizes must not be empty");
    const size_t layers = dilations.size();
    if (kernel_sizes.size() != layers)
        throw std::invalid_argument (dilations_mismatch (layers, "kernel_sizes", kernel_sizes.size()));
    if (activation_configs.size() != layers)
        throw std::invalid_argument (dilations_mismatch (layers, "activation_configs", activation_configs.size()));
    if (gating_modes.size() != layers)
        throw std::invalid_argument (dilations_mismatch (layers, "gating_modes", gating_modes.size()));
    if (secondary_activation_configs.size() != layers)
        throw std::invalid_argument (
            dilations_mismatch (layers, "secondary_activation_configs", secondary_activation_configs.size()));
}

// head_params, weights and the condition DSP are handed to the model with std::move.
std::unique_ptr<DSP> WaveNetConfig::create (std::vector<float> weights, double expectedSampleRate)
{
    return std::make_unique<WaveNet> (in_channels, layer_array_params, head_scale, with_head, std::move (head_params),
                                      std::move (weights), std::move (condition_dsp), expectedSampleRate);
}

// Only the exact lower-case names are accepted; anything else throws.
GatingMode parse_gating_mode (const std::string& mode)
{
    if (mode == "none")
        return GatingMode::none;
    if (mode == "gated")
        return GatingMode::gated;
    if (mode == "blended")
        return GatingMode::blended;
    throw std::runtime_error ("Invalid gating_mode: " + mode);
}

// Absent or literal false gives default FiLMParams. An object defaults active and shift to true
// and groups to 1, so an empty object is an active FiLM.
FiLMParams parse_film_params (const json& layerArray, const std::string& key)
{
    if (! layerArray.contains (key) || layerArray[key] == json (false))
        return {};
    const json& film = layerArray[key];
    return { film.value ("active", true), film.value ("shift", true), film.value ("groups", 1) };
}

WaveNetConfig parse_wavenet_config (const json& config, double expectedSampleRate)
{
    WaveNetConfig result;
    // The condition DSP is loaded before the layers, so its errors surface first.
    result.condition_dsp = load_condition_dsp (config, expectedSampleRate);

    // layers must be a JSON array, or get_ref throws; an empty array is refused only after the
    // loop.
    const auto& layers = config.at ("layers").get_ref<const json::array_t&>();
    for (size_t index = 0; index < layers.size(); ++index)
        result.layer_array_params.push_back (parse_layer_array (layers[index], index));

    result.with_head = config.contains ("head") && ! config["head"].is_null();
    result.head_scale = config.at ("head_scale").get<float>();
    result.in_channels = config.value ("in_channels", 1);

    if (result.layer_array_params.empty())
        throw std::runtime_error ("WaveNet config requires at least one layer array");
    // The post-stack head's input width comes from the last layer array.
    if (result.with_head)
        result.head_params = parse_post_stack_head (config["head"], result.layer_array_params.back().head_size);
    return result;
}

// Slimmable configs are claimed first, then the fixed A2 layout, and the generic parser takes the
// rest. matches_a2_shape fills a2Channels, but create_a2_fast_config checks the shape again.
std::unique_ptr<ModelConfig> create_wavenet_config (const json& config, double expectedSampleRate)
{
    if (slimmable_wavenet::is_slimmable_config (config))
        return slimmable_wavenet::create_slimmable_config (config, expectedSampleRate);
    int a2Channels = 0;
    if (a2_fast::matches_a2_shape (config, a2Channels))
        return a2_fast::create_a2_fast_config (config, expectedSampleRate);
    return std::make_unique<WaveNetConfig> (parse_wavenet_config (config, expectedSampleRate));
}

namespace
{
struct WaveNetRegistrar
{
    WaveNetRegistrar() { ConfigParserRegistry::instance().registerParser ("WaveNet", create_wavenet_config); }
};

// Constructing this file-scope object during static initialisation adds the WaveNet parser to the
// registry.
const WaveNetRegistrar registrar;
} // namespace
} // namespace wavenet
} // namespace nam
