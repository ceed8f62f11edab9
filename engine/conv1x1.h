#pragma once

#include "engine/conv1d.h"

#include <Eigen/Dense>

namespace nam
{
/** A grouped 1x1 convolution: one matrix product per frame, no history.
    When groups equals both channel counts each channel is scaled on its own. */
class Conv1x1
{
public:
    /** Throws like Conv1D::setSize(). */
    Conv1x1 (int inChannels, int outChannels, bool bias, int groups = 1);

    /** Per group, output channel, input channel; then the bias. Reads getNumWeights() values. */
    void setWeights (weights_it& weights);
    long getNumWeights() const;

    void setMaxBufferSize (int maxBufferSize);

    /** The result is in the first numFrames columns of getOutput(). */
    void process (const Eigen::Ref<const Eigen::MatrixXf>& input, int numFrames);

    const Eigen::MatrixXf& getOutput() const { return output; }
    Eigen::MatrixXf& getOutput() { return output; }

    int getOutChannels() const { return outChannels; }

private:
    Eigen::MatrixXf weight;
    Eigen::VectorXf depthwiseWeight;
    bool depthwise = false;
    int channelCount = 0;
    Eigen::VectorXf bias;
    int groups = 1;
    Eigen::MatrixXf output;
    bool doBias = false;
    int inChannels = 0;
    int outChannels = 0;
};
} // namespace nam
