/*
 * Runs a pointwise grouped convolution with no history. The constructor checks the counts and
 * allocates zeroed weights in full-matrix or depthwise-vector form, and setWeights() fills them
 * from the flat list. setMaxBufferSize() sizes the output, and process() overwrites its first
 * numFrames columns on each call.
 */
#include "engine/conv1x1.h"

namespace nam
{
Conv1x1::Conv1x1 (int inCh, int outCh, bool withBias, int numGroups)
    : groups (numGroups), doBias (withBias), inChannels (inCh), outChannels (outCh)
{
    check_channel_groups (inChannels, outChannels, groups);
    // As in Conv1D, groups equal to both counts means each channel is only scaled by its own
    // weight.
    depthwise = groups == inChannels && inChannels == outChannels;
    if (depthwise)
    {
        channelCount = inChannels;
        depthwiseWeight = Eigen::VectorXf::Zero (channelCount);
    }
    else
    {
        weight = Eigen::MatrixXf::Zero (outChannels, inChannels);
    }
    if (doBias)
        bias = Eigen::VectorXf::Zero (outChannels);
}

void Conv1x1::setWeights (weights_it& it)
{
    if (depthwise)
    {
        for (int c = 0; c < channelCount; ++c)
            depthwiseWeight(c) = *(it++);
    }
    else
    {
        const int groupOut = outChannels / groups;
        const int groupIn = inChannels / groups;
        for (int g = 0; g < groups; ++g)
            for (int i = 0; i < groupOut; ++i)
                for (int j = 0; j < groupIn; ++j)
                    weight (g * groupOut + i, g * groupIn + j) = *(it++);
    }
    for (Eigen::Index i = 0; i < bias.size(); ++i)
        bias(i) = *(it++);
}

long Conv1x1::getNumWeights() const
{
    // Example: in 4, out 4, groups 2 with bias reads 4 * 2 + 4 = 12 weights.
    const long perFrame = depthwise ? channelCount : (long) outChannels * (inChannels / groups);
    return perFrame + (long) bias.size();
}

void Conv1x1::setMaxBufferSize (int maxBufferSize)
{
    output.resize (outChannels, maxBufferSize);
    output.setZero();
}

void Conv1x1::process (const Eigen::Ref<const Eigen::MatrixXf>& input, int numFrames)
{
    auto out = output.leftCols (numFrames);
    if (depthwise)
        out.array() = input.leftCols (numFrames).array().colwise() * depthwiseWeight.array();
    else
        out.noalias() = weight * input.leftCols (numFrames);
    if (doBias)
        out.colwise() += bias;
}
} // namespace nam
