#pragma once

#include "engine/dsp.h"
#include "engine/model_config.h"

#include <Eigen/Dense>

#include <memory>
#include <vector>

namespace nam
{
namespace lstm
{
/** One long short-term memory layer, stepped one sample at a time. Gate rows
    are ordered input, forget, cell candidate, output. */
class LSTMCell
{
public:
    /** Consumes 4H x (I + H) weights row by row, 4H biases, the initial
        hidden state and the initial cell state (H each). */
    LSTMCell (int inputSize, int hiddenSize, std::vector<float>::const_iterator& weights);

    /** Advances the state by one sample of inputSize values. */
    void process (const float* input);

    /** The hidden state after the last step. */
    const float* getHiddenState() const { return xh.data() + inputSize; }

private:
    int inputSize;
    int hiddenSize;
    Eigen::MatrixXf w;
    Eigen::VectorXf b;
    Eigen::VectorXf xh;
    Eigen::VectorXf z;
    Eigen::VectorXf c;
};

/** A stack of LSTM layers followed by a linear head. The states start at the
    file's values and are settled by half a second of silence on reset. */
class LSTM : public DSP
{
public:
    /** Throws when the weight list is shorter than the layout needs or the
        input channels do not fit the first layer's input size. */
    LSTM (int inChannels,
          int outChannels,
          int numLayers,
          int inputSize,
          int hiddenSize,
          const std::vector<float>& weights,
          double expectedSampleRate);

    void process (float** input, float** output, int numFrames) override;

    /** Half a second at the expected sample rate, at least one sample. */
    int getPrewarmSamples() override;

private:
    void processSample (float** input, float** output, int frame);

    Eigen::MatrixXf headWeight;
    Eigen::VectorXf headBias;
    std::vector<LSTMCell> layers;
    Eigen::VectorXf inputVector;
    Eigen::VectorXf outputVector;
};

class LSTMConfig : public ModelConfig
{
public:
    LSTMConfig (int numLayers, int inputSize, int hiddenSize, int inChannels, int outChannels);

    std::unique_ptr<DSP> create (std::vector<float> weights, double expectedSampleRate) override;

private:
    int numLayers;
    int inputSize;
    int hiddenSize;
    int inChannels;
    int outChannels;
};

std::unique_ptr<ModelConfig> create_config (const json& config, double expectedSampleRate);
} // namespace lstm
} // namespace nam
