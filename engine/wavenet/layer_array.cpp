/*
 * Builds and runs a stack of WaveNet layers over one block of frames. The constructor makes one
 * layer per dilation entry. setWeights reads the rechannel, then each layer, then the head
 * rechannel from one shared iterator, and getNumWeights counts the same parts. setMaxBufferSize
 * must run before process or processNext, since it sizes the two buffers that run writes into. run
 * passes the input through the rechannel and each layer in turn, adds every layer's head output
 * into headInputs, and feeds that sum to the head rechannel.
 */
#include "engine/wavenet/layer_array.h"

namespace nam
{
namespace wavenet
{
namespace
{
// Fields indexed by i are per layer, so kernel_sizes, activation_configs, gating_modes and
// secondary_activation_configs need at least as many entries as dilations; every other field is
// shared by all layers.
LayerParams layer_params (const LayerArrayParams& p, size_t i)
{
    return { p.condition_size,
             p.channels,
             p.bottleneck,
             p.kernel_sizes[i],
             p.dilations[i],
             p.activation_configs[i],
             p.gating_modes[i],
             p.groups_input,
             p.groups_input_mixin,
             p.layer1x1_params,
             p.head1x1_params,
             p.secondary_activation_configs[i],
             p.conv_pre_film,
             p.conv_post_film,
             p.input_mixin_pre_film,
             p.input_mixin_post_film,
             p.activation_pre_film,
             p.activation_post_film,
             p.layer1x1_post_film,
             p.head1x1_post_film };
}
} // namespace

LayerArray::LayerArray (const LayerArrayParams& p)
    : rechannel (p.input_size, p.channels, false, 1), headInputChannels (p.getHeadInputChannels())
{
    layers.reserve (p.dilations.size());
    for (size_t i = 0; i < p.dilations.size(); ++i)
        layers.emplace_back (layer_params (p, i));
    headRechannel.setSize (headInputChannels, p.head_size, p.head_kernel_size, p.head_bias, p.head_dilation, 1);
}

void LayerArray::setWeights (weights_it& weights)
{
    rechannel.setWeights (weights);
    for (auto& layer : layers)
        layer.setWeights (weights);
    // The iterator moves forward through each part in turn, so this order is the layout the weight
    // vector must follow.
    headRechannel.setWeights (weights);
}

long LayerArray::getNumWeights() const
{
    long count = rechannel.getNumWeights() + headRechannel.getNumWeights();
    for (const auto& layer : layers)
        count += layer.getNumWeights();
    return count;
}

void LayerArray::setMaxBufferSize (int maxBufferSize)
{
    rechannel.setMaxBufferSize (maxBufferSize);
    headRechannel.setMaxBufferSize (maxBufferSize);
    for (auto& layer : layers)
        layer.setMaxBufferSize (maxBufferSize);
    layerOutputs.resize (rechannel.getOutChannels(), maxBufferSize);
    layerOutputs.setZero();
    headInputs.resize (headInputChannels, maxBufferSize);
    headInputs.setZero();
}

void LayerArray::process (const Eigen::Ref<const Eigen::MatrixXf>& input,
                          const Eigen::Ref<const Eigen::MatrixXf>& condition, int numFrames)
{
    // run only adds into headInputs, so the first array clears it here; otherwise the previous
    // block's sum would carry over.
    headInputs.setZero();
    run (input, condition, numFrames);
}

void LayerArray::processNext (const Eigen::Ref<const Eigen::MatrixXf>& previousLayerOutputs,
                              const Eigen::Ref<const Eigen::MatrixXf>& condition,
                              const Eigen::Ref<const Eigen::MatrixXf>& previousHeadOutput, int numFrames)
{
    // Only the first headInputChannels rows are copied, so the previous head output needs at least
    // that many rows and numFrames columns.
    headInputs.leftCols (numFrames) = previousHeadOutput.topLeftCorner (headInputChannels, numFrames);
    run (previousLayerOutputs, condition, numFrames);
}

void LayerArray::run (const Eigen::Ref<const Eigen::MatrixXf>& input, const Eigen::Ref<const Eigen::MatrixXf>& condition,
                      int numFrames)
{
    rechannel.process (input, numFrames);
    for (size_t l = 0; l < layers.size(); ++l)
    {
        // Layer 0 reads the rechannelled input; each later layer reads the residual output of the
        // layer before it.
        layers[l].process (l == 0 ? rechannel.getOutput() : layers[l - 1].getOutput(), condition, numFrames);
        headInputs.leftCols (numFrames) += layers[l].getHeadOutput (numFrames);
    }
    // With no layers, the rechannelled input becomes the array's output unchanged.
    const Eigen::MatrixXf& lastOutput = layers.empty() ? rechannel.getOutput() : layers.back().getOutput();
    layerOutputs.leftCols (numFrames) = lastOutput.leftCols (numFrames);
    headRechannel.process (headInputs, numFrames);
}

int LayerArray::getReceptiveField() const
{
    // Each dilated convolution reaches (kernel_size - 1) * dilation samples back; for example,
    // kernel 3 at dilation 4 adds 8. The head adds its own reach to the sum.
    int samples = (headRechannel.getKernelSize() - 1) * headRechannel.getDilation();
    for (const auto& layer : layers)
        samples += (layer.getKernelSize() - 1) * layer.getDilation();
    return samples;
}
} // namespace wavenet
} // namespace nam
