/*
 * Implements a stack of LSTM layers stepped one sample at a time, followed by a linear head that
 * maps the last layer's hidden state to the output channels. The constructor walks a single
 * iterator through the flat weight list. Each layer takes its gate matrix, biases, initial hidden
 * state and initial cell state, and then the head takes its matrix and biases. requireWeights runs
 * before each of these reads, so a short list throws instead of reading past its end. A static
 * registrar adds the "LSTM" parser to the registry before main.
 */
#include "engine/lstm.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace nam
{
namespace lstm
{
namespace
{
float sigmoid (float v)
{
    // For a large negative v, exp overflows to infinity and the result becomes 0 rather than NaN.
    return 1.0f / (std::exp (-v) + 1.0f);
}

// Checks count x blockSize against what is left of the list without
// multiplying, so absurd sizes from a file cannot overflow the check.
void requireWeights (long count, long blockSize, long remaining)
{
    // blockSize must be positive. Example: count 3, blockSize 10, remaining 29 gives 29 / 10 = 2,
    // which is less than 3, so it throws.
    if (count > remaining / blockSize)
        throw std::runtime_error ("LSTM: the weight list is shorter than the layout needs");
}

// Fills the matrix row by row, whatever Eigen's storage order is. It does no bounds check, so the
// caller must have checked the count.
void readRowMajor (Eigen::MatrixXf& matrix, std::vector<float>::const_iterator& weights)
{
    for (Eigen::Index r = 0; r < matrix.rows(); ++r)
        for (Eigen::Index k = 0; k < matrix.cols(); ++k)
            matrix (r, k) = *weights++;
}

void readVector (float* destination, int count, std::vector<float>::const_iterator& weights)
{
    std::copy (weights, weights + count, destination);
    weights += count;
}

struct RegisterLSTM
{
    // Runs during static initialization; a second "LSTM" registration would throw.
    RegisterLSTM() { ConfigParserRegistry::instance().registerParser ("LSTM", create_config); }
} registerLSTM;
} // namespace

LSTMCell::LSTMCell (int inputSizeToUse, int hiddenSizeToUse, std::vector<float>::const_iterator& weights)
    : inputSize (inputSizeToUse),
      hiddenSize (hiddenSizeToUse),
      w (4 * hiddenSizeToUse, inputSizeToUse + hiddenSizeToUse),
      b (4 * hiddenSizeToUse),
      xh (Eigen::VectorXf::Zero (inputSizeToUse + hiddenSizeToUse)),
      z (4 * hiddenSizeToUse),
      c (hiddenSizeToUse)
{
    // Consumes H(4(I + H) + 6) values in all, the count checked at 224. Example: I = 1, H = 2
    // gives 24 + 8 + 2 + 2 = 36 = 2 × 18.
    readRowMajor (w, weights);
    readVector (b.data(), 4 * hiddenSize, weights);
    // The initial hidden state goes into the tail of xh, which is where getHiddenState reads it
    // and where the recurrent half of the next product comes from.
    readVector (xh.data() + inputSize, hiddenSize, weights);
    readVector (c.data(), hiddenSize, weights);
}

void LSTMCell::process (const float* input)
{
    // xh is laid out as [this input, previous hidden], so one product with w covers both the input
    // and the recurrent weights.
    std::copy (input, input + inputSize, xh.data());
    z.noalias() = w * xh;
    z += b;

    const int h = hiddenSize;
    // Rows of z in blocks of h are input, forget, cell candidate and output, so c = f·c +
    // i·tanh(g).
    for (int j = 0; j < h; ++j)
        c[j] = sigmoid (z[h + j]) * c[j] + sigmoid (z[j]) * std::tanh (z[2 * h + j]);
    // Overwrites the previous hidden state only after z has been computed from it.
    for (int j = 0; j < h; ++j)
        xh[inputSize + j] = sigmoid (z[3 * h + j]) * std::tanh (c[j]);
}

LSTM::LSTM (int inChannels,
            int outChannels,
            int numLayers,
            int inputSize,
            int hiddenSize,
            const std::vector<float>& weights,
            double expectedSampleRate)
    : DSP (inChannels, outChannels, expectedSampleRate)
{
    if (numLayers < 1 || inputSize < 1 || hiddenSize < 1)
        throw std::runtime_error ("LSTM: num_layers, input_size and hidden_size must be positive");
    // When there are fewer channels than inputSize, the extra entries of inputVector stay at the
    // zero set at 234.
    if (inChannels > inputSize)
        throw std::runtime_error ("LSTM: in_channels (" + std::to_string (inChannels) + ") exceed input_size ("
                                  + std::to_string (inputSize) + ")");

    auto position = weights.cbegin();
    // Recomputed at each call, because position advances as layers consume weights.
    const auto remaining = [&] { return (long) (weights.cend() - position); };

    layers.reserve ((std::size_t) numLayers);
    for (int l = 0; l < numLayers; ++l)
    {
        const long layerInput = l == 0 ? inputSize : hiddenSize;
        requireWeights (hiddenSize, 4 * (layerInput + hiddenSize) + 6, remaining());
        // position is passed by reference, so each cell leaves it just past its own weights.
        layers.emplace_back ((int) layerInput, hiddenSize, position);
    }

    // The head needs outChannels × (H + 1) values: the row-major matrix, then one bias per output.
    requireWeights (outChannels, (long) hiddenSize + 1, remaining());
    headWeight.resize (outChannels, hiddenSize);
    readRowMajor (headWeight, position);
    headBias.resize (outChannels);
    readVector (headBias.data(), outChannels, position);

    inputVector.setZero (inputSize);
    outputVector.setZero (outChannels);
}

void LSTM::process (float** input, float** output, int numFrames)
{
    for (int t = 0; t < numFrames; ++t)
        processSample (input, output, t);
}

void LSTM::processSample (float** input, float** output, int frame)
{
    for (int ch = 0; ch < mInputChannels; ++ch)
        inputVector[ch] = input[ch][frame];

    layers.front().process (inputVector.data());
    for (std::size_t l = 1; l < layers.size(); ++l)
        layers[l].process (layers[l - 1].getHiddenState());

    // Views the last layer's hidden state in place; its length is headWeight.cols(), which is
    // hiddenSize.
    const Eigen::Map<const Eigen::VectorXf> lastHidden (layers.back().getHiddenState(), headWeight.cols());
    outputVector.noalias() = headWeight * lastHidden;
    outputVector += headBias;

    for (int ch = 0; ch < mOutputChannels; ++ch)
        output[ch][frame] = outputVector[ch];
}

int LSTM::getPrewarmSamples()
{
    // Clamped before the conversion: the rate comes from the file.
    return (int) std::clamp (mExpectedSampleRate * 0.5, 1.0, (double) std::numeric_limits<int>::max());
}

LSTMConfig::LSTMConfig (int layerCount, int firstInputSize, int stateSize, int inputChannels, int outputChannels)
    : numLayers (layerCount),
      inputSize (firstInputSize),
      hiddenSize (stateSize),
      inChannels (inputChannels),
      outChannels (outputChannels)
{
}

std::unique_ptr<DSP> LSTMConfig::create (std::vector<float> weights, double expectedSampleRate)
{
    return std::make_unique<LSTM> (inChannels, outChannels, numLayers, inputSize, hiddenSize, weights, expectedSampleRate);
}

std::unique_ptr<ModelConfig> create_config (const json& config, double)
{
    // The sample rate is not used. num_layers, input_size and hidden_size are required, and
    // json::at throws when one is missing; the channel counts default to 1.
    return std::make_unique<LSTMConfig> (config.at ("num_layers").get<int>(),
                                         config.at ("input_size").get<int>(),
                                         config.at ("hidden_size").get<int>(),
                                         config.value ("in_channels", 1),
                                         config.value ("out_channels", 1));
}
} // namespace lstm
} // namespace nam
