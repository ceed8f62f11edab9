#pragma once

#include "engine/conv1d.h"
#include "engine/conv1x1.h"
#include "engine/wavenet/blending_activation.h"
#include "engine/wavenet/config.h"
#include "engine/wavenet/film.h"
#include "engine/wavenet/gating_activation.h"

#include <Eigen/Dense>

#include <memory>
#include <optional>

namespace nam
{
namespace wavenet
{
/** The settings of one layer, taken from its layer array. */
struct LayerParams
{
    int condition_size;
    int channels;
    int bottleneck;
    int kernel_size;
    int dilation;
    activations::ActivationConfig activation_config;
    GatingMode gating_mode;
    int groups_input;
    int groups_input_mixin;
    Layer1x1Params layer1x1_params;
    Head1x1Params head1x1_params;
    activations::ActivationConfig secondary_activation_config;
    FiLMParams conv_pre_film;
    FiLMParams conv_post_film;
    FiLMParams input_mixin_pre_film;
    FiLMParams input_mixin_post_film;
    FiLMParams activation_pre_film;
    FiLMParams activation_post_film;
    FiLMParams layer1x1_post_film;
    FiLMParams head1x1_post_film;
};

/** One WaveNet layer: a dilated convolution of the input plus a 1x1 mix of
    the condition, a plain, gated or blended nonlinearity, an optional layer
    1x1 back onto the residual path, an optional head 1x1, and up to eight
    FiLM stages driven by the condition. */
class Layer
{
public:
    /** Throws std::invalid_argument on inconsistent settings. */
    explicit Layer (const LayerParams& params);

    /** Weights in the order conv, input mixin, layer 1x1, head 1x1, FiLMs. */
    void setWeights (weights_it& weights);

    /** How many weights setWeights() consumes. */
    long getNumWeights() const;

    void setMaxBufferSize (int maxBufferSize);

    /** input has channels rows, condition condition_size rows. */
    void process (const Eigen::Ref<const Eigen::MatrixXf>& input, const Eigen::Ref<const Eigen::MatrixXf>& condition,
                  int numFrames);

    /** The residual output, the next layer's input. */
    const Eigen::MatrixXf& getOutput() const { return output; }

    /** This layer's contribution to the head sum, head channels x numFrames. */
    Eigen::Block<const Eigen::MatrixXf> getHeadOutput (int numFrames) const;

    int getKernelSize() const { return conv.getKernelSize(); }
    int getDilation() const { return conv.getDilation(); }

private:
    void applyNonlinearity (int numFrames);
    void computeHeadOutput (const Eigen::Ref<const Eigen::MatrixXf>& condition, int numFrames);

    Conv1D conv;
    Conv1x1 inputMixin;
    std::optional<Conv1x1> layer1x1;
    std::optional<Conv1x1> head1x1;
    Eigen::MatrixXf z;
    Eigen::MatrixXf output;
    Eigen::MatrixXf headOutput;
    std::shared_ptr<activations::Activation> activation;
    GatingMode gatingMode;
    int bottleneck;
    int headChannels;
    bool headOutputIsZ;
    std::optional<GatingActivation> gatingActivation;
    std::optional<BlendingActivation> blendingActivation;
    std::optional<FiLM> convPreFilm;
    std::optional<FiLM> convPostFilm;
    std::optional<FiLM> inputMixinPreFilm;
    std::optional<FiLM> inputMixinPostFilm;
    std::optional<FiLM> activationPreFilm;
    std::optional<FiLM> activationPostFilm;
    std::optional<FiLM> layer1x1PostFilm;
    std::optional<FiLM> head1x1PostFilm;
};
} // namespace wavenet
} // namespace nam
