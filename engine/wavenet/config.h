#pragma once

#include "engine/activations.h"
#include "engine/dsp.h"
#include "engine/model_config.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nam
{
namespace wavenet
{
enum class GatingMode
{
    none = 0,
    gated = 1,
    blended = 2
};

/** One feature-wise modulation stage: scales (and with shift, offsets) a
    signal by amounts computed from the condition. */
struct FiLMParams
{
    bool active = false;
    bool shift = false;
    int groups = 1;
};

struct Layer1x1Params
{
    bool active = true;
    int groups = 1;
};

struct Head1x1Params
{
    bool active = false;
    int out_channels = 0;
    int groups = 1;
};

/** The post-stack head: activation and convolution stages after the last array. */
struct HeadParams
{
    int in_channels = 0;
    int channels = 0;
    int out_channels = 0;
    std::vector<int> kernel_sizes;
    activations::ActivationConfig activation;
};

/** The parameters of one layer array; every per-layer vector has one entry per dilation. */
struct LayerArrayParams
{
    /** Throws std::invalid_argument when a per-layer vector is empty or of another length. */
    LayerArrayParams (int inputSize, int conditionSize, int headSize, int headDilation, int headKernelSize,
                      int channels, int bottleneck, std::vector<int> kernelSizes, std::vector<int> dilations,
                      std::vector<activations::ActivationConfig> activationConfigs,
                      std::vector<GatingMode> gatingModes, bool headBias, int groupsInput, int groupsInputMixin,
                      Layer1x1Params layer1x1Params, Head1x1Params head1x1Params,
                      std::vector<activations::ActivationConfig> secondaryActivationConfigs,
                      FiLMParams convPreFilm, FiLMParams convPostFilm, FiLMParams inputMixinPreFilm,
                      FiLMParams inputMixinPostFilm, FiLMParams activationPreFilm, FiLMParams activationPostFilm,
                      FiLMParams layer1x1PostFilm, FiLMParams head1x1PostFilm);

    /** Channels the array's head accumulator carries. */
    int getHeadInputChannels() const { return head1x1_params.active ? head1x1_params.out_channels : bottleneck; }

    int input_size;
    int condition_size;
    int head_size;
    int head_dilation;
    int head_kernel_size;
    int channels;
    int bottleneck;
    std::vector<int> kernel_sizes;
    std::vector<int> dilations;
    std::vector<activations::ActivationConfig> activation_configs;
    std::vector<GatingMode> gating_modes;
    bool head_bias;
    int groups_input;
    int groups_input_mixin;
    Layer1x1Params layer1x1_params;
    Head1x1Params head1x1_params;
    std::vector<activations::ActivationConfig> secondary_activation_configs;
    FiLMParams conv_pre_film;
    FiLMParams conv_post_film;
    FiLMParams input_mixin_pre_film;
    FiLMParams input_mixin_post_film;
    FiLMParams activation_pre_film;
    FiLMParams activation_post_film;
    FiLMParams layer1x1_post_film;
    FiLMParams head1x1_post_film;
};

/** A parsed WaveNet "config": builds one generic WaveNet from the weight list. */
class WaveNetConfig : public ModelConfig
{
public:
    /** Moves the head parameters and the condition model into the model, so it builds one model only. */
    std::unique_ptr<DSP> create (std::vector<float> weights, double expectedSampleRate) override;

    int in_channels = 1;
    std::vector<LayerArrayParams> layer_array_params;
    float head_scale = 1.0f;
    bool with_head = false;
    std::optional<HeadParams> head_params;
    std::unique_ptr<DSP> condition_dsp;
};

/** Throws std::runtime_error "Invalid gating_mode: ..." for anything but "none", "gated" or "blended". */
GatingMode parse_gating_mode (const std::string& mode);

/** One FiLM key of a layer-array object: absent or false is inactive. */
FiLMParams parse_film_params (const json& layerArray, const std::string& key);

/** Validates every key; the nested "condition_dsp" model is loaded here. */
WaveNetConfig parse_wavenet_config (const json& config, double expectedSampleRate);

/** The parser registered as "WaveNet". */
std::unique_ptr<ModelConfig> create_wavenet_config (const json& config, double expectedSampleRate);
} // namespace wavenet
} // namespace nam
