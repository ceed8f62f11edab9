#pragma once

#include "engine/ring_buffer.h"

#include <Eigen/Dense>

#include <vector>

namespace nam
{
/** Position in a model's flat weight list; each block consumes its weights and advances it. */
using weights_it = std::vector<float>::const_iterator;

/** Throws for negative counts, groups below 1 or counts that do not divide by groups. */
void check_channel_groups (int inChannels, int outChannels, int groups);

/** A dilated, optionally grouped 1-D convolution over time with its own input
    history. Tap 0 is the oldest input, the last tap the current one. When
    groups equals both channel counts every channel has its own kernel
    (depthwise form). Signals are channels x frames, one column per sample. */
class Conv1D
{
public:
    /** Throws std::runtime_error for channel counts not divisible by groups and
        std::invalid_argument for negative counts and kernel sizes, dilations or groups below 1. */
    void setSize (int inChannels, int outChannels, int kernelSize, bool bias, int dilation, int groups = 1);
    void setSizeAndWeights (int inChannels, int outChannels, int kernelSize, int dilation, bool bias, int groups,
                            weights_it& weights);

    /** Per group, output channel, input channel, tap; then the bias. Reads
        getNumWeights() values: the caller checks that they exist. */
    void setWeights (weights_it& weights);

    /** How many weights setWeights() consumes. */
    long getNumWeights() const;

    /** Sizes the output and the history for blocks of up to maxBufferSize and clears the history. */
    void setMaxBufferSize (int maxBufferSize);

    /** Convolves numFrames columns of input; the result is in the first numFrames columns of getOutput(). */
    void process (const Eigen::Ref<const Eigen::MatrixXf>& input, int numFrames);

    const Eigen::MatrixXf& getOutput() const { return output; }
    Eigen::MatrixXf& getOutput() { return output; }

    int getInChannels() const;
    int getOutChannels() const;
    int getKernelSize() const { return depthwise ? (int) depthwiseWeights.size() : (int) weights.size(); }
    int getDilation() const { return dilation; }
    bool isDepthwise() const { return depthwise; }

private:
    std::vector<Eigen::MatrixXf> weights;
    std::vector<Eigen::VectorXf> depthwiseWeights;
    bool depthwise = false;
    int channelCount = 0;
    Eigen::VectorXf bias;
    int dilation = 1;
    int groups = 1;
    RingBuffer ringBuffer;
    Eigen::MatrixXf output;
    int maxBufferSize = 0;
};
} // namespace nam
