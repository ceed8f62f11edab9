/*
 * Builds and runs a convolutional model from a flat weight list. Each block is a two-tap dilated
 * Conv1D, followed by an optional folded batch norm and an activation, and a linear head follows
 * the last block. The constructor consumes the weights block by block and then the head, checking
 * before each read that enough values remain and throwing if any are left over. Per call,
 * process() copies the current frames from the Buffer base history into a matrix, feeds each
 * block's output to the next, applies the head and writes to the output pointers. The
 * namespace-scope registrar adds the "ConvNet" parser during static initialisation.
 */
#include "engine/convnet.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace nam
{
namespace convnet
{
namespace
{
// Keeps every history length of the model (32 blocks behind the receptive
// field, twice the dilation in each ring buffer) within int range.
constexpr int maxDilation = 1 << 24;

// Checks count x blockSize against what is left of the list without
// multiplying, so absurd sizes from a file cannot overflow the check.
void requireWeights (long count, long blockSize, weights_it position, weights_it end)
{
    // Example: 10 values left with blockSize 3 hold 3 whole blocks, so a count of 4 throws.
    if (count > (long) (end - position) / blockSize)
        throw std::runtime_error ("ConvNet: the weight list is shorter than the layout needs");
}

int checkedReceptiveField (const std::vector<int>& dilations)
{
    if (dilations.empty())
        throw std::runtime_error ("ConvNet: 'dilations' must not be empty");
    for (const int d : dilations)
        if (d < 1 || d > maxDilation)
            throw std::runtime_error ("ConvNet: dilation " + std::to_string (d) + " is out of range");
    // The largest dilation becomes the base's receptive field, e.g. {1, 2, 4, 8} gives 8.
    return *std::max_element (dilations.begin(), dilations.end());
}

void readVector (Eigen::VectorXf& destination, int count, weights_it& weights)
{
    // The caller must have checked that count values remain, because the copy does not test the
    // end.
    destination.resize (count);
    std::copy (weights, weights + count, destination.data());
    weights += count;
}

struct RegisterConvNet
{
    RegisterConvNet() { ConfigParserRegistry::instance().registerParser ("ConvNet", create_config); }
} registerConvNet;
} // namespace

BatchNorm::BatchNorm (int channels, weights_it& weights)
{
    Eigen::VectorXf runningMean, runningVariance, weight, bias;
    readVector (runningMean, channels, weights);
    readVector (runningVariance, channels, weights);
    readVector (weight, channels, weights);
    readVector (bias, channels, weights);
    const float epsilon = *weights++;

    // (x - mean) / sqrt(var + eps) * w + b folds into x * scale + loc. Example: mean 1, var 3, eps
    // 1, w 2, b 0 give scale 1 and loc -1.
    scale = weight.array() / (runningVariance.array() + epsilon).sqrt();
    loc = bias.array() - runningMean.array() * scale.array();
}

void BatchNorm::process (Eigen::MatrixXf& x, int startColumn, int endColumn) const
{
    auto columns = x.middleCols (startColumn, endColumn - startColumn);
    columns.array().colwise() *= scale.array();
    columns.colwise() += loc;
}

void ConvNetBlock::setWeights (int inChannels,
                               int channels,
                               int dilation,
                               bool withBatchnorm,
                               int groups,
                               std::shared_ptr<activations::Activation> blockActivation,
                               weights_it& weights,
                               weights_it end)
{
    // Two taps read x[t - dilation] and x[t]. The convolution gets a bias only without batch norm,
    // whose offset would absorb it.
    conv.setSize (inChannels, channels, 2, ! withBatchnorm, dilation, groups);
    requireWeights (conv.getNumWeights(), 1, weights, end);
    conv.setWeights (weights);

    batchnorm = withBatchnorm;
    if (batchnorm)
    {
        // This needs 4 * channels + 1 values: four per-channel vectors and epsilon.
        requireWeights (BatchNorm::getNumWeights (channels), 1, weights, end);
        batchNorm = BatchNorm (channels, weights);
    }
    activation = std::move (blockActivation);
}

void ConvNetBlock::setMaxBufferSize (int maxBufferSize)
{
    conv.setMaxBufferSize (maxBufferSize);
}

void ConvNetBlock::process (const Eigen::Ref<const Eigen::MatrixXf>& input, int numFrames)
{
    conv.process (input, numFrames);
    auto& output = conv.getOutput();
    if (batchnorm)
        batchNorm.process (output, 0, numFrames);
    // The matrix is column-major, so its first numFrames columns are rows * numFrames contiguous
    // floats starting at data().
    activation->apply (output.data(), output.rows() * (long) numFrames);
}

Head::Head (int channels, int outChannels, weights_it& weights)
    : weight (outChannels, channels)
{
    // The file stores the head row by row, unlike Eigen's column-major layout, hence the explicit
    // loop.
    for (int o = 0; o < outChannels; ++o)
        for (int c = 0; c < channels; ++c)
            weight (o, c) = *weights++;
    readVector (bias, outChannels, weights);
}

void Head::process (const Eigen::MatrixXf& input, Eigen::MatrixXf& output, int startColumn, int endColumn) const
{
    const int count = endColumn - startColumn;
    auto columns = output.middleCols (startColumn, count);
    columns.noalias() = weight * input.middleCols (startColumn, count);
    columns.colwise() += bias;
}

ConvNet::ConvNet (int inChannels,
                  int outChannels,
                  int channels,
                  const std::vector<int>& dilations,
                  bool batchnorm,
                  const activations::ActivationConfig& activation,
                  const std::vector<float>& weights,
                  double expectedSampleRate,
                  int groups)
    : Buffer (inChannels, outChannels, checkedReceptiveField (dilations), expectedSampleRate)
{
    auto position = weights.cbegin();
    blocks.resize (dilations.size());
    // Only the first block sees the model's input channels; every later block maps channels to
    // channels.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i].setWeights (i == 0 ? inChannels : channels,
                              channels,
                              dilations[i],
                              batchnorm,
                              groups,
                              activations::get_activation (activation),
                              position,
                              weights.cend());

    // The head reads outChannels rows of channels weights plus one bias each, checked as
    // outChannels groups of channels + 1.
    requireWeights (outChannels, (long) channels + 1, position, weights.cend());
    head = Head (channels, outChannels, position);

    if (position != weights.cend())
        throw std::runtime_error ("Didn't touch all the weights when initializing ConvNet");

    // The sum is clamped to int because dilations of up to 2^24 can add up past its range; {1, 2,
    // 4} gives 8.
    const long dilationSum = std::accumulate (dilations.begin(), dilations.end(), 0L);
    prewarmSamples = (int) std::min<long> (1 + dilationSum, std::numeric_limits<int>::max());
}

void ConvNet::setMaxBufferSize (int maxBufferSize)
{
    Buffer::setMaxBufferSize (maxBufferSize);

    // As long as updateBuffers() asks for at this block size, so that no
    // block grows (and zero-fills) the history on the audio thread.
    const int frames = std::max (maxBufferSize, 1);
    // A maxBufferSize of 0 still reserves for one frame; e.g. 512 frames with receptive field 8
    // keep 16392 samples of history.
    setReceptiveField (mReceptiveField, 32 * frames + mReceptiveField);
    for (auto& buffer : mOutputBuffers)
        buffer.reserve ((std::size_t) frames);

    for (auto& block : blocks)
        block.setMaxBufferSize (maxBufferSize);
    blockInput.setZero (mInputChannels, maxBufferSize);
    headOutput.setZero (mOutputChannels, maxBufferSize);
}

void ConvNet::process (float** input, float** output, int numFrames)
{
    updateBuffers (input, numFrames);

    for (int c = 0; c < mInputChannels; ++c)
    {
        // mInputBufferOffset marks the first frame of the current block in each channel's history.
        const float* current = mInputBuffers[(std::size_t) c].data() + mInputBufferOffset;
        blockInput.row (c).head (numFrames) = Eigen::Map<const Eigen::RowVectorXf> (current, numFrames);
    }

    blocks.front().process (blockInput, numFrames);
    for (std::size_t i = 1; i < blocks.size(); ++i)
        blocks[i].process (blocks[i - 1].getOutput(), numFrames);

    head.process (blocks.back().getOutput(), headOutput, 0, numFrames);
    for (int o = 0; o < mOutputChannels; ++o)
        for (int t = 0; t < numFrames; ++t)
            output[o][t] = headOutput (o, t);

    // Advancing last keeps the offset on this block until every channel has been read.
    advanceBuffers (numFrames);
}

ConvNetConfig::ConvNetConfig (int channelCount,
                              std::vector<int> blockDilations,
                              bool withBatchnorm,
                              activations::ActivationConfig activationConfig,
                              int groupCount,
                              int inputChannels,
                              int outputChannels)
    : channels (channelCount),
      dilations (std::move (blockDilations)),
      batchnorm (withBatchnorm),
      activation (std::move (activationConfig)),
      groups (groupCount),
      inChannels (inputChannels),
      outChannels (outputChannels)
{
}

std::unique_ptr<DSP> ConvNetConfig::create (std::vector<float> weights, double expectedSampleRate)
{
    return std::make_unique<ConvNet> (inChannels, outChannels, channels, dilations, batchnorm, activation, weights, expectedSampleRate, groups);
}

std::unique_ptr<ModelConfig> create_config (const json& config, double)
{
    return std::make_unique<ConvNetConfig> (config.at ("channels").get<int>(),
                                            config.at ("dilations").get<std::vector<int>>(),
                                            config.at ("batchnorm").get<bool>(),
                                            activations::parse_activation_config (config.at ("activation")),
                                            config.value ("groups", 1),
                                            config.value ("in_channels", 1),
                                            config.value ("out_channels", 1));
}
} // namespace convnet
} // namespace nam
