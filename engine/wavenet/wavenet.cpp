/*
 * Builds and runs a WaveNet model from layer-array and head shapes plus one flat weight list. The
 * constructor validates shapes and weight count before allocating anything, then builds the layer
 * arrays and optional head and loads the weights in order. Processing splits the caller's frames
 * into pieces no larger than the size set by setMaxBufferSize. For each piece it derives the
 * condition, runs the arrays as a chain, and scales the last head sum, either before the
 * post-stack head or directly into the output. setMaxBufferSize must run before process, or the
 * output is only zeroed.
 */
#include "engine/wavenet/wavenet.h"

#include <algorithm>
#include <climits>
#include <sstream>
#include <stdexcept>

namespace nam
{
namespace wavenet
{
namespace
{
// Streams every argument into one string, so error messages can mix text and numbers without
// manual conversions.
template <typename... Parts>
std::string text (const Parts&... parts)
{
    std::ostringstream stream;
    (stream << ... << parts);
    return stream.str();
}

// Counts a convolution's parameters without building it. A depthwise case (groups == in == out)
// has one weight per channel per tap; otherwise each output sees in/groups inputs. Example: in 16,
// out 8, groups 2, kernel 3, bias gives 8*8*3 + 8 = 200. Groups below 1 count as nothing.
double conv_weights (int in, int out, int kernelSize, bool bias, int groups)
{
    if (groups < 1)
        return 0.0;
    const bool depthwise = groups == in && in == out;
    const double perTap = depthwise ? (double) in : (double) out * (double) (in / groups);
    return perTap * kernelSize + (bias ? out : 0);
}

double film_weights (const FiLMParams& film, int conditionSize, int dim)
{
    // A FiLM is counted as a biased 1x1 conv from the condition, with twice dim outputs when shift
    // is set and nothing when inactive.
    return film.active ? conv_weights (conditionSize, film.shift ? 2 * dim : dim, 1, true, film.groups) : 0.0;
}

double layer_array_weights (const LayerArrayParams& p)
{
    // C is the residual width, B the bottleneck, S the condition width and H the head input width
    // used throughout the per-layer sum below.
    const int C = p.channels, B = p.bottleneck, S = p.condition_size, H = p.getHeadInputChannels();
    // The input rechannel conv is bias-free and ungrouped.
    double count = conv_weights (p.input_size, C, 1, false, 1);
    for (size_t i = 0; i < p.dilations.size(); ++i)
    {
        // Gated modes double the bottleneck conv outputs, e.g. B 8 gives 16 rows; GatingMode::none
        // keeps 8.
        const int GB = (p.gating_modes[i] == GatingMode::none ? 1 : 2) * B;
        count += conv_weights (C, GB, p.kernel_sizes[i], true, p.groups_input);
        // The input mixin maps the condition into the same GB rows, without bias.
        count += conv_weights (S, GB, 1, false, p.groups_input_mixin);
        if (p.layer1x1_params.active)
            count += conv_weights (B, C, 1, true, p.layer1x1_params.groups) + film_weights (p.layer1x1_post_film, S, C);
        if (p.head1x1_params.active)
            count += conv_weights (B, H, 1, true, p.head1x1_params.groups) + film_weights (p.head1x1_post_film, S, H);
        count += film_weights (p.conv_pre_film, S, C) + film_weights (p.conv_post_film, S, GB)
                 + film_weights (p.input_mixin_pre_film, S, S) + film_weights (p.input_mixin_post_film, S, GB)
                 + film_weights (p.activation_pre_film, S, GB) + film_weights (p.activation_post_film, S, B);
    }
    // Closes with the head rechannel from H to head_size, which takes its kernel and bias setting
    // from the params.
    return count + conv_weights (H, p.head_size, p.head_kernel_size, p.head_bias, 1);
}

double head_weights (const HeadParams& head)
{
    double count = 0.0;
    // Stages chain in_channels, then channels for inner stages, then out_channels; one stage maps
    // in_channels straight to out_channels, and no kernel sizes count zero.
    const size_t stages = head.kernel_sizes.size();
    for (size_t s = 0; s < stages; ++s)
        count += conv_weights (s == 0 ? head.in_channels : head.channels,
                               s + 1 == stages ? head.out_channels : head.channels, head.kernel_sizes[s], true, 1);
    return count;
}

int output_channels (const std::vector<LayerArrayParams>& arrays, bool withHead, const std::optional<HeadParams>& head)
{
    // Runs inside the constructor's initializer list, so an empty array list throws before the
    // base is built and before later code calls params.back().
    if (arrays.empty())
        throw std::runtime_error ("WaveNet requires at least one layer array");
    // With a post-stack head the output width is its out_channels; otherwise it is the last
    // array's head_size.
    return withHead && head.has_value() ? head->out_channels : arrays.back().head_size;
}

void check_head (bool withHead, const std::optional<HeadParams>& head, int lastHeadSize)
{
    // Enforces that a head configuration is present exactly when withHead is set, and that its
    // input matches what the last array produces.
    if (withHead && ! head.has_value())
        throw std::runtime_error ("WaveNet: with_head is true but head configuration is missing");
    if (withHead && head->in_channels != lastHeadSize)
        throw std::runtime_error (text ("WaveNet head in_channels (", head->in_channels,
                                        ") must match last layer array head_size (", lastHeadSize, ")"));
    if (! withHead && head.has_value())
        throw std::runtime_error ("WaveNet: head configuration provided but with_head is false");
}

// Each array must read exactly the channels its source provides; otherwise
// the blocks would be read past their rows.
void check_array_chain (const std::vector<LayerArrayParams>& arrays, int inChannels, const DSP* conditionDsp)
{
    for (size_t i = 0; i < arrays.size(); ++i)
    {
        const auto& array = arrays[i];
        // With a condition DSP every array's condition_size must equal that DSP's outputs; without
        // one, the raw input serves as the condition.
        if (conditionDsp != nullptr && array.condition_size != conditionDsp->getOutputChannels())
            throw std::runtime_error (text ("condition_size of layer ", i, " (", array.condition_size,
                                            ") doesn't match output channels of condition DSP (",
                                            conditionDsp->getOutputChannels(), "!\n"));
        if (conditionDsp == nullptr && array.condition_size != inChannels)
            throw std::runtime_error (text ("condition_size of layer ", i, " (", array.condition_size,
                                            ") doesn't match input channels of WaveNet (", inChannels, ")"));
        if (i == 0)
        {
            // The first array reads the model input directly; later arrays instead read the
            // previous array's outputs, checked below.
            if (array.input_size != inChannels)
                throw std::runtime_error (text ("input_size of layer 0 (", array.input_size,
                                                ") doesn't match input channels of WaveNet (", inChannels, ")"));
            continue;
        }
        const auto& previous = arrays[i - 1];
        if (array.channels != previous.head_size)
            throw std::runtime_error (text ("channels of layer ", i, " (", array.channels,
                                            ") doesn't match head_size of preceding layer (", previous.head_size,
                                            "!\n"));
        if (array.input_size != previous.channels)
            throw std::runtime_error (text ("input_size of layer ", i, " (", array.input_size,
                                            ") doesn't match channels of preceding layer (", previous.channels, ")"));
        if (array.getHeadInputChannels() != previous.head_size)
            throw std::runtime_error (text ("head input channels of layer ", i, " (", array.getHeadInputChannels(),
                                            ") don't match head_size of preceding layer (", previous.head_size, ")"));
    }
}

std::string short_list_message (size_t provided)
{
    return text ("Weight mismatch: provided ", provided, " weights, but the model expects more.");
}
} // namespace

double expected_weight_count (const std::vector<LayerArrayParams>& layerArrays, const std::optional<HeadParams>& head)
{
    // Starts at one for the single head scale weight, which setWeights reads last. Sums in double
    // so huge shapes cannot wrap around.
    double count = 1.0; // the head scale
    for (const auto& array : layerArrays)
        count += layer_array_weights (array);
    if (head.has_value())
        count += head_weights (*head);
    return count;
}

WaveNet::WaveNet (int inChannels, const std::vector<LayerArrayParams>& params, float scale, bool withHead,
                  std::optional<HeadParams> headParams, std::vector<float> weights, std::unique_ptr<DSP> condition,
                  double expectedSampleRate)
    : DSP (inChannels, output_channels (params, withHead, headParams), expectedSampleRate),
      conditionDsp (std::move (condition)),
      headScale (scale)
{
    // The condition DSP is fed the model input, so its input width must match inChannels.
    if (conditionDsp != nullptr && conditionDsp->getInputChannels() != inChannels)
        throw std::runtime_error (text ("input channels of WaveNet (", inChannels,
                                        ") don't match input channels of condition DSP (",
                                        conditionDsp->getInputChannels(), "!\n"));
    check_head (withHead, headParams, params.back().head_size);
    check_array_chain (params, inChannels, conditionDsp.get());

    // A short list is refused before any matrix is sized, so a hostile file
    // cannot make the build allocate beyond what its weights justify.
    if (expected_weight_count (params, headParams) > (double) weights.size())
        throw std::runtime_error (short_list_message (weights.size()));

    // The head is built before the arrays; setWeights still reads all arrays first, then the head.
    if (withHead)
        head = std::make_unique<Head> (*headParams);
    layerArrays.reserve (params.size());
    for (const auto& array : params)
        layerArrays.emplace_back (array);

    // Loading must follow building, because the count check and the cursor walk both use the built
    // objects.
    setWeights (weights);
    // Computed after weights load, because it reads receptive fields from the built arrays and
    // head.
    prewarmSamples = computePrewarmSamples();
}

long WaveNet::countBuiltWeights() const
{
    // Starts at one for the head scale, matching the final weight that setWeights reads.
    long count = 1;
    for (const auto& array : layerArrays)
        count += array.getNumWeights();
    if (head != nullptr)
        count += head->getNumWeights();
    return count;
}

void WaveNet::setWeights (const std::vector<float>& weights)
{
    const long needed = countBuiltWeights();
    // A list of any other length than the built count is refused, in either direction, before any
    // weight is written.
    if ((long) weights.size() < needed)
        throw std::runtime_error (short_list_message (weights.size()));
    if ((long) weights.size() > needed)
        throw std::runtime_error (
            text ("Weight mismatch: assigned ", needed, " weights, but ", weights.size(), " were provided."));

    // One cursor walks the list in order: every layer array, then the head, and the weight left at
    // the cursor becomes the head scale.
    weights_it cursor = weights.begin();
    for (auto& array : layerArrays)
        array.setWeights (cursor);
    if (head != nullptr)
        head->setWeights (cursor);
    headScale = *cursor;
}

int WaveNet::computePrewarmSamples() const
{
    // Starts from the condition DSP's own prewarm, or 1 without one, then adds each array's and
    // the head's receptive field. The sum is kept in long long so the INT_MAX check can catch
    // overflow.
    long long samples = conditionDsp != nullptr ? conditionDsp->getPrewarmSamples() : 1;
    for (const auto& array : layerArrays)
        samples += array.getReceptiveField();
    if (head != nullptr)
        samples += head->getReceptiveField();
    if (samples > INT_MAX)
        throw std::runtime_error ("WaveNet: receptive field is too long");
    return (int) samples;
}

void WaveNet::setPrewarmOnReset (bool shouldPrewarm)
{
    DSP::setPrewarmOnReset (shouldPrewarm);
    if (conditionDsp != nullptr)
        conditionDsp->setPrewarmOnReset (shouldPrewarm);
}

void WaveNet::setMaxBufferSize (int maxBufferSize)
{
    DSP::setMaxBufferSize (maxBufferSize);
    // Chunk pointer arrays are sized here so process can fill them without allocating.
    chunkInputPointers.resize ((size_t) mInputChannels);
    chunkOutputPointers.resize ((size_t) mOutputChannels);
    input.resize (mInputChannels, maxBufferSize);
    input.setZero();
    if (conditionDsp != nullptr)
    {
        conditionDsp->setMaxBufferSize (maxBufferSize);
        const int conditionChannels = conditionDsp->getOutputChannels();
        condition.resize (conditionChannels, maxBufferSize);
        conditionInputBuffers.resize ((size_t) mInputChannels);
        conditionOutputBuffers.resize ((size_t) conditionChannels);
        // The pointer lists are rebuilt after each resize, since resizing a buffer may move its
        // data.
        conditionInputPointers.clear();
        conditionOutputPointers.clear();
        for (auto& buffer : conditionInputBuffers)
        {
            buffer.resize ((size_t) maxBufferSize, 0.0f);
            conditionInputPointers.push_back (buffer.data());
        }
        for (auto& buffer : conditionOutputBuffers)
        {
            buffer.resize ((size_t) maxBufferSize, 0.0f);
            conditionOutputPointers.push_back (buffer.data());
        }
    }
    else
    {
        // Without a condition DSP the condition has getConditionChannels rows, and
        // computeCondition copies the input into it.
        condition.resize (getConditionChannels(), maxBufferSize);
    }
    condition.setZero();
    for (auto& array : layerArrays)
        array.setMaxBufferSize (maxBufferSize);
    if (head != nullptr)
    {
        head->setMaxBufferSize (maxBufferSize);
        // headInput takes the row count of the last array's head output, which is what
        // processBlock copies into it.
        headInput.resize (layerArrays.back().getHeadOutput().rows(), maxBufferSize);
        headInput.setZero();
    }
}

void WaveNet::setInput (float** inputs, int numFrames)
{
    // Copies only the first numFrames of each channel; process keeps numFrames at or below the
    // buffer size set earlier.
    for (int c = 0; c < mInputChannels; ++c)
        input.row (c).head (numFrames) = Eigen::Map<const Eigen::RowVectorXf> (inputs[c], numFrames);
}

void WaveNet::computeCondition (int numFrames)
{
    if (conditionDsp == nullptr)
    {
        condition.leftCols (numFrames) = input.leftCols (numFrames);
        return;
    }
    // The condition DSP works on plain float buffers, so input rows are copied out, processed, and
    // the results are copied back into the condition matrix.
    for (int c = 0; c < mInputChannels; ++c)
        Eigen::Map<Eigen::RowVectorXf> (conditionInputBuffers[(size_t) c].data(), numFrames) =
            input.row (c).head (numFrames);
    conditionDsp->process (conditionInputPointers.data(), conditionOutputPointers.data(), numFrames);
    for (Eigen::Index c = 0; c < condition.rows(); ++c)
        condition.row (c).head (numFrames) =
            Eigen::Map<const Eigen::RowVectorXf> (conditionOutputBuffers[(size_t) c].data(), numFrames);
}

void WaveNet::process (float** inputs, float** outputs, int numFrames)
{
    // Until setMaxBufferSize runs with a positive size, the output is silenced; negative frame
    // counts write nothing.
    if (mMaxBufferSize < 1)
    {
        for (int c = 0; c < mOutputChannels; ++c)
            std::fill (outputs[c], outputs[c] + std::max (numFrames, 0), 0.0f);
        return;
    }
    // A caller that passes more than it announced gets it in announced-size
    // pieces rather than writes past the buffers.
    for (int done = 0; done < numFrames; done += mMaxBufferSize)
    {
        for (int c = 0; c < mInputChannels; ++c)
            chunkInputPointers[(size_t) c] = inputs[c] + done;
        for (int c = 0; c < mOutputChannels; ++c)
            chunkOutputPointers[(size_t) c] = outputs[c] + done;
        processBlock (chunkInputPointers.data(), chunkOutputPointers.data(),
                      std::min (mMaxBufferSize, numFrames - done));
    }
}

void WaveNet::processBlock (float** inputs, float** outputs, int numFrames)
{
    setInput (inputs, numFrames);
    computeCondition (numFrames);

    // The first array reads the model input; each later one takes the previous array's layer
    // outputs and head sum.
    layerArrays.front().process (input, condition, numFrames);
    for (size_t i = 1; i < layerArrays.size(); ++i)
        layerArrays[i].processNext (layerArrays[i - 1].getLayerOutputs(), condition,
                                    layerArrays[i - 1].getHeadOutput(), numFrames);

    const Eigen::MatrixXf& lastHead = layerArrays.back().getHeadOutput();
    const Eigen::MatrixXf* result = &lastHead;
    float scale = headScale;
    // With a head, the head scale is applied to the head's input and the output scale becomes 1;
    // without a head, the scale goes on the output instead.
    if (head != nullptr)
    {
        // Only the top headInput.rows() rows of the last head sum are copied in, matching the size
        // chosen in setMaxBufferSize.
        headInput.leftCols (numFrames) = headScale * lastHead.topLeftCorner (headInput.rows(), numFrames);
        head->process (headInput, numFrames);
        result = &head->getOutput();
        scale = 1.0f;
    }
    for (int c = 0; c < mOutputChannels; ++c)
        Eigen::Map<Eigen::RowVectorXf> (outputs[c], numFrames) = scale * result->row (c).head (numFrames);
}
} // namespace wavenet
} // namespace nam
