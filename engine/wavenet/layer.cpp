/*
 * One residual WaveNet layer. A dilated convolution of the input plus a 1x1 mix of the condition
 * forms z, which a plain, gated or blended nonlinearity reduces to bottleneck activated rows.
 * Those rows feed the residual output through an optional 1x1 back to channels, and the head
 * through an optional head 1x1 or unchanged. Each optional FiLM stage modulates one intermediate
 * by the condition at its point in process. setMaxBufferSize must run before process.
 */
#include "engine/wavenet/layer.h"

#include <stdexcept>
#include <string>

namespace nam
{
namespace wavenet
{
namespace
{
// Gated and blended modes split the pre-activation rows into two halves, so the convolution and
// mixin produce twice bottleneck rows; mode none produces exactly bottleneck.
int gate_factor (GatingMode mode)
{
    return mode == GatingMode::none ? 1 : 2;
}

std::optional<FiLM> make_film (const FiLMParams& params, int conditionSize, int dim)
{
    if (! params.active)
        return std::nullopt;
    return FiLM (conditionSize, dim, params.shift, params.groups);
}

std::shared_ptr<activations::Activation> required_activation (const activations::ActivationConfig& config,
                                                              const char* role)
{
    auto activation = activations::get_activation (config);
    if (activation == nullptr)
        throw std::invalid_argument (std::string ("Layer: missing ") + role + " activation");
    return activation;
}

Conv1D make_conv (const LayerParams& p)
{
    // Example: channels 16, bottleneck 8, gated mode gives a 16→16 dilated convolution with bias.
    Conv1D conv;
    conv.setSize (p.channels, gate_factor (p.gating_mode) * p.bottleneck, p.kernel_size, true, p.dilation,
                  p.groups_input);
    return conv;
}

template <typename Part>
void set_part_weights (std::optional<Part>& part, weights_it& weights)
{
    if (part)
        part->setWeights (weights);
}

template <typename Part>
long part_weights (const std::optional<Part>& part)
{
    return part ? part->getNumWeights() : 0;
}

template <typename Part>
void size_part (std::optional<Part>& part, int maxBufferSize)
{
    if (part)
        part->setMaxBufferSize (maxBufferSize);
}
} // namespace

Layer::Layer (const LayerParams& p)
    : conv (make_conv (p)),
      inputMixin (p.condition_size, gate_factor (p.gating_mode) * p.bottleneck, false, p.groups_input_mixin),
      activation (required_activation (p.activation_config, "primary")),
      gatingMode (p.gating_mode),
      bottleneck (p.bottleneck),
      headChannels (p.head1x1_params.active ? p.head1x1_params.out_channels : p.bottleneck),
      headOutputIsZ (! p.head1x1_params.active && p.gating_mode == GatingMode::none)
{
    if (p.layer1x1_params.active)
        layer1x1.emplace (p.bottleneck, p.channels, true, p.layer1x1_params.groups);
    else
    {
        // With no 1x1 to map bottleneck rows back to channels, the two sizes must agree.
        if (p.bottleneck != p.channels)
            throw std::invalid_argument ("When layer1x1.active is false, bottleneck (" + std::to_string (p.bottleneck)
                                         + ") must equal channels (" + std::to_string (p.channels) + ")");
        if (p.layer1x1_post_film.active)
            throw std::invalid_argument ("layer1x1_post_film cannot be active when layer1x1 is not active");
    }

    if (p.head1x1_params.active)
        head1x1.emplace (p.bottleneck, p.head1x1_params.out_channels, true, p.head1x1_params.groups);
    else if (p.head1x1_post_film.active)
        throw std::invalid_argument ("Do not use post-head 1x1 FiLM if there is no head 1x1");

    // Only gated and blended modes need a secondary activation; mode none checks the bottleneck
    // itself, while for gated mode GatingActivation's constructor rejects fewer than one channel.
    if (gatingMode == GatingMode::gated)
        gatingActivation.emplace (activation, required_activation (p.secondary_activation_config, "secondary"),
                                  bottleneck);
    else if (gatingMode == GatingMode::blended)
        blendingActivation.emplace (activation, required_activation (p.secondary_activation_config, "secondary"),
                                    bottleneck);
    else if (bottleneck < 1)
        throw std::invalid_argument ("Layer: bottleneck (" + std::to_string (bottleneck) + ") must be positive");

    const int S = p.condition_size;
    const int zRows = gate_factor (gatingMode) * bottleneck;
    // Each FiLM's dim is the row count of what it modulates: channels for the convolution input,
    // zRows before the nonlinearity, bottleneck after it, and S for the condition.
    convPreFilm = make_film (p.conv_pre_film, S, p.channels);
    convPostFilm = make_film (p.conv_post_film, S, zRows);
    inputMixinPreFilm = make_film (p.input_mixin_pre_film, S, S);
    inputMixinPostFilm = make_film (p.input_mixin_post_film, S, zRows);
    activationPreFilm = make_film (p.activation_pre_film, S, zRows);
    activationPostFilm = make_film (p.activation_post_film, S, bottleneck);
    // Post-FiLMs of absent 1x1s stay empty; the checks above already threw if they were requested.
    if (layer1x1)
        layer1x1PostFilm = make_film (p.layer1x1_post_film, S, p.channels);
    if (head1x1)
        head1x1PostFilm = make_film (p.head1x1_post_film, S, headChannels);
}

void Layer::setWeights (weights_it& weights)
{
    conv.setWeights (weights);
    inputMixin.setWeights (weights);
    set_part_weights (layer1x1, weights);
    set_part_weights (head1x1, weights);
    // Weights are consumed from the iterator in this fixed order (conv, mixin, layer1x1, head1x1,
    // then the eight FiLMs), so the weight list must follow it; absent optional parts consume
    // none.
    for (auto* film : { &convPreFilm, &convPostFilm, &inputMixinPreFilm, &inputMixinPostFilm, &activationPreFilm,
                        &activationPostFilm, &layer1x1PostFilm, &head1x1PostFilm })
        set_part_weights (*film, weights);
}

long Layer::getNumWeights() const
{
    long count = conv.getNumWeights() + inputMixin.getNumWeights() + part_weights (layer1x1) + part_weights (head1x1);
    for (const auto* film : { &convPreFilm, &convPostFilm, &inputMixinPreFilm, &inputMixinPostFilm,
                              &activationPreFilm, &activationPostFilm, &layer1x1PostFilm, &head1x1PostFilm })
        count += part_weights (*film);
    return count;
}

void Layer::setMaxBufferSize (int maxBufferSize)
{
    conv.setMaxBufferSize (maxBufferSize);
    inputMixin.setMaxBufferSize (maxBufferSize);
    // Example: bottleneck 8 in gated mode gives z 16 rows, of which only the first 8 hold the
    // activated result after the nonlinearity.
    z.resize (gate_factor (gatingMode) * bottleneck, maxBufferSize);
    z.setZero();
    size_part (layer1x1, maxBufferSize);
    // output is the residual sum with the input, so it has the convolution's input row count.
    output.resize (conv.getInChannels(), maxBufferSize);
    output.setZero();
    headOutput.resize (headChannels, maxBufferSize);
    headOutput.setZero();
    size_part (head1x1, maxBufferSize);
    for (auto* film : { &convPreFilm, &convPostFilm, &inputMixinPreFilm, &inputMixinPostFilm, &activationPreFilm,
                        &activationPostFilm, &layer1x1PostFilm, &head1x1PostFilm })
        size_part (*film, maxBufferSize);
}

void Layer::process (const Eigen::Ref<const Eigen::MatrixXf>& input, const Eigen::Ref<const Eigen::MatrixXf>& condition,
                     int numFrames)
{
    if (convPreFilm)
    {
        // The pre-FiLM writes to its own buffer, leaving the caller's input unmodulated for the
        // residual sum at the end.
        convPreFilm->process (input, condition, numFrames);
        conv.process (convPreFilm->getOutput(), numFrames);
    }
    else
        conv.process (input, numFrames);
    if (convPostFilm)
        convPostFilm->processInPlace (conv.getOutput(), condition, numFrames);

    if (inputMixinPreFilm)
    {
        // The condition modulates itself here; FiLM reads it fully before writing its separate
        // output.
        inputMixinPreFilm->process (condition, condition, numFrames);
        inputMixin.process (inputMixinPreFilm->getOutput(), numFrames);
    }
    else
        inputMixin.process (condition, numFrames);
    if (inputMixinPostFilm)
        inputMixinPostFilm->processInPlace (inputMixin.getOutput(), condition, numFrames);

    // Both summands have gate_factor x bottleneck rows, matching z.
    z.leftCols (numFrames).noalias() = conv.getOutput().leftCols (numFrames) + inputMixin.getOutput().leftCols (numFrames);
    if (activationPreFilm)
        activationPreFilm->processInPlace (z, condition, numFrames);

    applyNonlinearity (numFrames);
    if (activationPostFilm)
        activationPostFilm->processInPlace (z.topRows (bottleneck), condition, numFrames);

    const auto activated = z.topLeftCorner (bottleneck, numFrames);
    if (layer1x1)
    {
        layer1x1->process (activated, numFrames);
        if (layer1x1PostFilm)
            layer1x1PostFilm->processInPlace (layer1x1->getOutput(), condition, numFrames);
    }

    // The head branch reads the same activated rows, independently of the layer1x1 branch.
    computeHeadOutput (condition, numFrames);

    // The residual adds layer1x1's result to the original input; without layer1x1 the activated
    // rows reach only the head, and output equals the input.
    if (layer1x1)
        output.leftCols (numFrames).noalias() = input.leftCols (numFrames) + layer1x1->getOutput().leftCols (numFrames);
    else
        output.leftCols (numFrames) = input.leftCols (numFrames);
}

void Layer::applyNonlinearity (int numFrames)
{
    switch (gatingMode)
    {
        case GatingMode::none:
            // Column-major storage makes the first numFrames columns one contiguous block, so the
            // raw pointer with rows x numFrames covers exactly them.
            activation->apply (z.data(), (int) z.rows(), numFrames);
            break;
        case GatingMode::gated:
            // The input and output views overlap in z; GatingActivation copies each column before
            // writing, which makes this allowed.
            gatingActivation->apply (z.leftCols (numFrames), z.topLeftCorner (bottleneck, numFrames));
            break;
        case GatingMode::blended:
            blendingActivation->apply (z.leftCols (numFrames), z.topLeftCorner (bottleneck, numFrames));
            break;
    }
}

void Layer::computeHeadOutput (const Eigen::Ref<const Eigen::MatrixXf>& condition, int numFrames)
{
    const auto activated = z.topLeftCorner (bottleneck, numFrames);
    if (head1x1)
    {
        head1x1->process (activated, numFrames);
        if (head1x1PostFilm)
            head1x1PostFilm->processInPlace (head1x1->getOutput(), condition, numFrames);
        headOutput.leftCols (numFrames) = head1x1->getOutput().leftCols (numFrames);
    }
    else if (! headOutputIsZ)
        headOutput.leftCols (numFrames) = activated;
}

Eigen::Block<const Eigen::MatrixXf> Layer::getHeadOutput (int numFrames) const
{
    // Example: bottleneck 8, mode none, no head 1x1 returns z's first 8 rows; a head 1x1 with 4
    // output channels returns headOutput's 4 rows.
    const Eigen::MatrixXf& source = headOutputIsZ ? z : headOutput;
    return source.topLeftCorner (headChannels, numFrames);
}
} // namespace wavenet
} // namespace nam
