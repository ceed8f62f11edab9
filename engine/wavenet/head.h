#pragma once

#include "engine/activations.h"
#include "engine/conv1d.h"
#include "engine/wavenet/config.h"

#include <Eigen/Dense>

#include <memory>
#include <vector>

namespace nam
{
namespace wavenet
{
/** The post-stack head: stages of an activation followed by a convolution,
    from in_channels through channels to out_channels. */
class Head
{
public:
    /** Throws std::runtime_error for empty or non-positive kernel sizes and a missing activation. */
    explicit Head (const HeadParams& params);

    void setWeights (weights_it& weights);
    long getNumWeights() const;
    void setMaxBufferSize (int maxBufferSize);

    /** Runs the stages on input (in_channels rows), whose first numFrames columns the first activation rewrites. */
    void process (Eigen::MatrixXf& input, int numFrames);

    /** out_channels x frames. */
    const Eigen::MatrixXf& getOutput() const { return convs.back().getOutput(); }

    /** Samples of history the stages read. */
    int getReceptiveField() const;

private:
    std::vector<Conv1D> convs;
    std::vector<std::shared_ptr<activations::Activation>> activations;
    int in_channels;
    int out_channels;
};
} // namespace wavenet
} // namespace nam
