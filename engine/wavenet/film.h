#pragma once

#include "engine/conv1x1.h"

#include <Eigen/Dense>

namespace nam
{
namespace wavenet
{
/** Feature-wise linear modulation: scales a signal of dim channels, frame by
    frame, by a 1x1 convolution of the condition, and with shift adds a
    second one. */
class FiLM
{
public:
    FiLM (int conditionSize, int dim, bool shift, int groups);

    void setWeights (weights_it& weights) { conv.setWeights (weights); }
    long getNumWeights() const { return conv.getNumWeights(); }
    void setMaxBufferSize (int maxBufferSize);

    /** Writes the modulated signal into getOutput(). */
    void process (const Eigen::Ref<const Eigen::MatrixXf>& signal, const Eigen::Ref<const Eigen::MatrixXf>& condition,
                  int numFrames);

    /** The same, copied back over the signal. */
    void processInPlace (Eigen::Ref<Eigen::MatrixXf> signal, const Eigen::Ref<const Eigen::MatrixXf>& condition,
                         int numFrames);

    const Eigen::MatrixXf& getOutput() const { return output; }

private:
    Conv1x1 conv;
    Eigen::MatrixXf output;
    bool shift;
    int dim;
};
} // namespace wavenet
} // namespace nam
