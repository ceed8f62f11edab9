#pragma once

#include "engine/conv1d.h"
#include "engine/conv1x1.h"
#include "engine/wavenet/config.h"
#include "engine/wavenet/layer.h"

#include <Eigen/Dense>

#include <vector>

namespace nam
{
namespace wavenet
{
/** A stack of layers with a shared condition: the input is rechannelled onto
    the residual path, every layer adds its head output to the array's head
    accumulator, and a head rechannel convolution turns the sum into the
    array's head output. */
class LayerArray
{
public:
    explicit LayerArray (const LayerArrayParams& params);

    /** Rechannel 1x1, each layer, then the head rechannel. */
    void setWeights (weights_it& weights);
    long getNumWeights() const;

    void setMaxBufferSize (int maxBufferSize);

    /** The first array: the head sum starts from zero. */
    void process (const Eigen::Ref<const Eigen::MatrixXf>& input, const Eigen::Ref<const Eigen::MatrixXf>& condition,
                  int numFrames);

    /** A following array: the head sum starts from the previous array's head output. */
    void processNext (const Eigen::Ref<const Eigen::MatrixXf>& previousLayerOutputs,
                      const Eigen::Ref<const Eigen::MatrixXf>& condition,
                      const Eigen::Ref<const Eigen::MatrixXf>& previousHeadOutput, int numFrames);

    /** The last layer's residual output, channels x frames. */
    const Eigen::MatrixXf& getLayerOutputs() const { return layerOutputs; }

    /** The head output, head_size x frames. */
    const Eigen::MatrixXf& getHeadOutput() const { return headRechannel.getOutput(); }

    /** Samples of history the array reads: the dilated reach of its layers and its head. */
    int getReceptiveField() const;

private:
    void run (const Eigen::Ref<const Eigen::MatrixXf>& input, const Eigen::Ref<const Eigen::MatrixXf>& condition,
              int numFrames);

    Conv1x1 rechannel;
    std::vector<Layer> layers;
    Eigen::MatrixXf layerOutputs;
    Eigen::MatrixXf headInputs;
    Conv1D headRechannel;
    int headInputChannels;
};
} // namespace wavenet
} // namespace nam
