/*
 * Post-stack head built as a chain of stages, each an activation followed by a dilation-1
 * convolution with bias. The first stage takes in_channels, the last yields out_channels, and any
 * stage between uses channels. process feeds each stage the previous stage's output. Weight
 * loading, weight counts, buffer sizing and receptive field all loop over the stages in that same
 * order.
 */
#include "engine/wavenet/head.h"

#include <stdexcept>

namespace nam
{
namespace wavenet
{
Head::Head (const HeadParams& params) : in_channels (params.in_channels), out_channels (params.out_channels)
{
    if (params.kernel_sizes.empty())
        throw std::runtime_error ("WaveNet Head: kernel_sizes must be non-empty");
    const size_t stages = params.kernel_sizes.size();
    for (size_t s = 0; s < stages; ++s)
    {
        if (params.kernel_sizes[s] < 1)
            throw std::runtime_error ("WaveNet Head: kernel_sizes entries must be >= 1");
        // The activation is looked up from the one shared config for every stage, so all stages
        // use the same kind.
        auto activation = activations::get_activation (params.activation);
        if (activation == nullptr)
            throw std::runtime_error ("WaveNet Head: unsupported activation for post-stack head");
        activations.push_back (std::move (activation));

        // With three stages, in_channels 16, channels 8 and out_channels 1, the convolutions map
        // 16→8, 8→8 and 8→1; a single stage maps in_channels→out_channels directly.
        const int inputs = s == 0 ? params.in_channels : params.channels;
        const int outputs = s + 1 == stages ? params.out_channels : params.channels;
        convs.emplace_back();
        convs.back().setSize (inputs, outputs, params.kernel_sizes[s], true, 1, 1);
    }
}

void Head::setWeights (weights_it& weights)
{
    for (auto& conv : convs)
        conv.setWeights (weights);
}

long Head::getNumWeights() const
{
    long count = 0;
    for (const auto& conv : convs)
        count += conv.getNumWeights();
    return count;
}

void Head::setMaxBufferSize (int maxBufferSize)
{
    for (auto& conv : convs)
        conv.setMaxBufferSize (maxBufferSize);
}

void Head::process (Eigen::MatrixXf& input, int numFrames)
{
    for (size_t s = 0; s < convs.size(); ++s)
    {
        Eigen::MatrixXf& stageInput = s == 0 ? input : convs[s - 1].getOutput();
        // The activation rewrites the stage input in place, so for stage 0 the caller's own matrix
        // is changed before the convolution reads it.
        activations[s]->apply (stageInput.data(), convs[s].getInChannels(), numFrames);
        convs[s].process (stageInput, numFrames);
    }
}

int Head::getReceptiveField() const
{
    int samples = 0;
    for (const auto& conv : convs)
        samples += conv.getKernelSize() - 1;
    return samples;
}
} // namespace wavenet
} // namespace nam
