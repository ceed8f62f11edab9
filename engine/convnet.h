#pragma once

#include "engine/activations.h"
#include "engine/buffer.h"
#include "engine/conv1d.h"
#include "engine/model_config.h"

#include <Eigen/Dense>

#include <memory>
#include <vector>

namespace nam
{
namespace convnet
{
/** A batch normalisation folded into one scale and offset per channel. */
class BatchNorm
{
public:
    BatchNorm() = default;

    /** Reads running means, running variances, weights and biases (channels
        each), then epsilon. */
    BatchNorm (int channels, weights_it& weights);

    static long getNumWeights (int channels) { return 4L * channels + 1; }

    /** x * scale + loc per channel over columns [startColumn, endColumn). */
    void process (Eigen::MatrixXf& x, int startColumn, int endColumn) const;

private:
    Eigen::VectorXf scale;
    Eigen::VectorXf loc;
};

/** A dilated two-tap convolution, an optional batch norm and an activation.
    The block works in place on its convolution's output. */
class ConvNetBlock
{
public:
    /** Throws when the list ends before the block's weights do. */
    void setWeights (int inChannels,
                     int channels,
                     int dilation,
                     bool batchnorm,
                     int groups,
                     std::shared_ptr<activations::Activation> activation,
                     weights_it& weights,
                     weights_it end);

    void setMaxBufferSize (int maxBufferSize);
    void process (const Eigen::Ref<const Eigen::MatrixXf>& input, int numFrames);

    /** The block's result is in the first numFrames columns. */
    const Eigen::MatrixXf& getOutput() const { return conv.getOutput(); }

private:
    Conv1D conv;
    bool batchnorm = false;
    BatchNorm batchNorm;
    std::shared_ptr<activations::Activation> activation;
};

/** Maps the last block's channels to the output channels. */
class Head
{
public:
    Head() = default;

    /** Reads outChannels x channels weights row by row, then outChannels biases. */
    Head (int channels, int outChannels, weights_it& weights);

    /** output columns [startColumn, endColumn) = weight x input columns + bias. */
    void process (const Eigen::MatrixXf& input, Eigen::MatrixXf& output, int startColumn, int endColumn) const;

private:
    Eigen::MatrixXf weight;
    Eigen::VectorXf bias;
};

/** A stack of dilated two-tap convolution blocks and a linear head. */
class ConvNet : public Buffer
{
public:
    /** Throws when the weight list does not match the layout exactly. */
    ConvNet (int inChannels,
             int outChannels,
             int channels,
             const std::vector<int>& dilations,
             bool batchnorm,
             const activations::ActivationConfig& activation,
             const std::vector<float>& weights,
             double expectedSampleRate,
             int groups = 1);

    void process (float** input, float** output, int numFrames) override;

    /** 1 + the sum of the dilations: enough silence to fill every block's history. */
    int getPrewarmSamples() override { return prewarmSamples; }

    /** Sizes every block and the input history for blocks of maxBufferSize
        and clears their histories. */
    void setMaxBufferSize (int maxBufferSize) override;

private:
    std::vector<ConvNetBlock> blocks;
    Eigen::MatrixXf blockInput;
    Head head;
    Eigen::MatrixXf headOutput;
    int prewarmSamples = 0;
};

class ConvNetConfig : public ModelConfig
{
public:
    ConvNetConfig (int channels,
                   std::vector<int> dilations,
                   bool batchnorm,
                   activations::ActivationConfig activation,
                   int groups,
                   int inChannels,
                   int outChannels);

    std::unique_ptr<DSP> create (std::vector<float> weights, double expectedSampleRate) override;

private:
    int channels;
    std::vector<int> dilations;
    bool batchnorm;
    activations::ActivationConfig activation;
    int groups;
    int inChannels;
    int outChannels;
};

std::unique_ptr<ModelConfig> create_config (const json& config, double expectedSampleRate);
} // namespace convnet
} // namespace nam
