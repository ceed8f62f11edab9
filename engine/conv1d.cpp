/*
 * Runs a dilated, optionally grouped 1-D convolution whose weights are kept per tap, either as
 * full out x in matrices or, in depthwise form, as one per-channel vector per tap. setSize()
 * checks the shape and allocates zeroed weights, and setWeights() then fills them from the flat
 * list. setMaxBufferSize() must run after setSize() and before process(), because it sizes the
 * ring-buffer history and the output from the weight shapes. process() writes the block into the
 * history, adds one product per tap read at that tap's delay, adds the bias and then advances the
 * history.
 */
#include "engine/conv1d.h"

#include <stdexcept>
#include <string>

namespace nam
{
namespace
{
// About 22 s at 48 kHz: far beyond any trained receptive field, and it keeps
// a hostile file from sizing a history of gigabytes.
constexpr long long maxLookback = 1 << 20;
} // namespace

// Zero channel counts pass, e.g. in 0, out 0, groups 1, since 0 divides by any positive group
// count.
void check_channel_groups (int inChannels, int outChannels, int groups)
{
    if (inChannels < 0 || outChannels < 0)
        throw std::invalid_argument ("Convolution channel counts must not be negative (in " + std::to_string (inChannels)
                                     + ", out " + std::to_string (outChannels) + ")");
    if (groups < 1)
        throw std::invalid_argument ("numGroups (" + std::to_string (groups) + ") must be positive");
    if (inChannels % groups != 0)
        throw std::runtime_error ("in_channels (" + std::to_string (inChannels) + ") must be divisible by numGroups ("
                                  + std::to_string (groups) + ")");
    if (outChannels % groups != 0)
        throw std::runtime_error ("out_channels (" + std::to_string (outChannels) + ") must be divisible by numGroups ("
                                  + std::to_string (groups) + ")");
}

void Conv1D::setSize (int inChannels, int outChannels, int kernelSize, bool withBias, int newDilation, int newGroups)
{
    check_channel_groups (inChannels, outChannels, newGroups);
    if (kernelSize < 1)
        throw std::invalid_argument ("Conv1D: kernel size (" + std::to_string (kernelSize) + ") must be at least 1");
    if (newDilation < 1)
        throw std::invalid_argument ("Conv1D: dilation (" + std::to_string (newDilation) + ") must be at least 1");

    // The product is formed in long long so a large kernel and dilation cannot overflow int before
    // the comparison; kernel 3 with dilation 2^19 reaches exactly 2^20 and is accepted.
    if ((long long) (kernelSize - 1) * newDilation > maxLookback)
        throw std::invalid_argument ("Conv1D: kernel size (" + std::to_string (kernelSize) + ") and dilation ("
                                     + std::to_string (newDilation) + ") reach further back than "
                                     + std::to_string (maxLookback) + " samples");

    dilation = newDilation;
    groups = newGroups;
    // A grouped matrix with one input and one output per group would be diagonal, so this form
    // keeps only that diagonal, one weight per channel per tap.
    depthwise = groups == inChannels && inChannels == outChannels;
    weights.clear();
    depthwiseWeights.clear();
    if (depthwise)
    {
        channelCount = inChannels;
        depthwiseWeights.assign ((size_t) kernelSize, Eigen::VectorXf::Zero (inChannels));
    }
    else
    {
        // channelCount is read only in depthwise form; otherwise the channel counts come from the
        // matrix shape.
        channelCount = 0;
        weights.assign ((size_t) kernelSize, Eigen::MatrixXf::Zero (outChannels, inChannels));
    }
    if (withBias)
        bias = Eigen::VectorXf::Zero (outChannels);
    else
        bias.resize (0);
}

void Conv1D::setSizeAndWeights (int inChannels, int outChannels, int kernelSize, int newDilation, bool withBias,
                                int newGroups, weights_it& it)
{
    setSize (inChannels, outChannels, kernelSize, withBias, newDilation, newGroups);
    setWeights (it);
}

void Conv1D::setWeights (weights_it& it)
{
    const int kernelSize = getKernelSize();
    if (depthwise)
    {
        for (int c = 0; c < channelCount; ++c)
            for (int k = 0; k < kernelSize; ++k)
                depthwiseWeights[(size_t) k](c) = *(it++);
    }
    else
    {
        const int groupOut = getOutChannels() / groups;
        const int groupIn = getInChannels() / groups;
        for (int g = 0; g < groups; ++g)
            for (int i = 0; i < groupOut; ++i)
                for (int j = 0; j < groupIn; ++j)
                    for (int k = 0; k < kernelSize; ++k)
                        weights[(size_t) k](g * groupOut + i, g * groupIn + j) = *(it++);
    }
    for (Eigen::Index i = 0; i < bias.size(); ++i)
        bias(i) = *(it++);
}

long Conv1D::getNumWeights() const
{
    const long taps = getKernelSize();
    // Each output channel sees only its group's inputs. Example: out 6, in 4, groups 2, kernel 3
    // with bias gives 6 * 2 * 3 + 6 = 42.
    const long perTap = depthwise ? channelCount : (long) getOutChannels() * (getInChannels() / groups);
    return perTap * taps + (long) bias.size();
}

void Conv1D::setMaxBufferSize (int newMaxBufferSize)
{
    maxBufferSize = newMaxBufferSize;
    const int kernelSize = getKernelSize();
    // The oldest tap reads (kernelSize - 1) * dilation samples behind the current one, e.g. kernel
    // 2 and dilation 8 need 8 samples of history.
    ringBuffer.setLookback (kernelSize < 1 ? 0 : (kernelSize - 1) * dilation);
    // getInChannels() comes from the weights, so setSize() must have run first or the history gets
    // zero channels.
    ringBuffer.reset (getInChannels(), maxBufferSize);
    output.resize (getOutChannels(), maxBufferSize);
    output.setZero();
}

void Conv1D::process (const Eigen::Ref<const Eigen::MatrixXf>& input, int numFrames)
{
    ringBuffer.write (input, numFrames);
    auto out = output.leftCols (numFrames);
    out.setZero();
    const int kernelSize = getKernelSize();
    for (int k = 0; k < kernelSize; ++k)
    {
        // Tap k reads at delay (kernelSize - 1 - k) * dilation, e.g. kernel 3 and dilation 4 read
        // at delays 8, 4 and 0.
        const auto view = ringBuffer.read (numFrames, (kernelSize - 1 - k) * dilation);
        if (depthwise)
            out.array() += view.array().colwise() * depthwiseWeights[(size_t) k].array();
        else
            out.noalias() += weights[(size_t) k] * view;
    }
    if (bias.size() > 0)
        out.colwise() += bias;
    // Advancing only after every tap has read keeps all taps reading against the same write
    // position.
    ringBuffer.advance (numFrames);
}

int Conv1D::getInChannels() const
{
    if (depthwise)
        return channelCount;
    // Before setSize() there are no weights and both counts report 0.
    return weights.empty() ? 0 : (int) weights.front().cols();
}

int Conv1D::getOutChannels() const
{
    if (depthwise)
        return channelCount;
    return weights.empty() ? 0 : (int) weights.front().rows();
}
} // namespace nam
