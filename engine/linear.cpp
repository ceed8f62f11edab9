/*
 * Implements a single-kernel FIR model applied to each channel up to min(in, out), with any extra
 * outputs zeroed. The weights are receptiveField taps in delay order plus an optional bias. Short
 * responses take a direct dot product per sample against the Buffer base history. Long ones
 * convolve the first directTaps taps directly and split the rest into FFT partitions whose spectra
 * are computed in advance. Each completed input block is transformed, multiplied against the
 * partitions over a delay line of past spectra, inverse transformed and overlap-added into a
 * per-channel output ring that later samples read back.
 */
#include "engine/linear.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace nam
{
namespace linear
{
namespace
{
// Responses this short are cheaper to convolve directly than through the FFT.
constexpr int fftThreshold = 257;

std::string toLower (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

int checkedReceptiveField (int receptiveField, bool bias, const std::vector<float>& weights)
{
    // The list must hold exactly receptiveField taps plus one bias when set, e.g. 4 taps with bias
    // need 5 values.
    if (receptiveField < 1 || weights.size() != (std::size_t) receptiveField + (bias ? 1 : 0))
        throw std::runtime_error ("Params vector does not match expected size based on architecture parameters");
    return receptiveField;
}

// The history updateBuffers() asks for at blocks of maxFrames.
int historyLengthFor (int maxFrames, int receptiveField)
{
    // Example: 512 frames and receptive field 100 give 16484 samples.
    return 32 * std::max (maxFrames, 1) + receptiveField;
}

struct RegisterLinear
{
    RegisterLinear() { ConfigParserRegistry::instance().registerParser ("Linear", create_config); }
} registerLinear;
} // namespace

LinearImplementation parse_implementation (const std::string& name)
{
    const auto lower = toLower (name);
    if (lower == "auto")
        return LinearImplementation::Auto;
    if (lower == "direct" || lower == "legacy" || lower == "old")
        return LinearImplementation::Direct;
    if (lower == "fft" || lower == "partitioned_fft" || lower == "partitioned-fft")
        return LinearImplementation::Fft;
    throw std::runtime_error ("Unsupported Linear implementation: " + name);
}

FftPartitioning partition_for (int receptiveField)
{
    // Example: receptive field 3000 gives blockSize 512, directTaps 512, 2488 remaining and 5
    // partitions; receptive field 100 gives directTaps 100 and no partitions.
    const int blockSize = receptiveField <= 2048 ? 256 : (receptiveField <= 8192 ? 512 : 1024);
    const int directTaps = std::min (blockSize, receptiveField);
    const int remaining = receptiveField - directTaps;
    const int partitions = remaining > 0 ? (remaining + blockSize - 1) / blockSize : 0;
    return { blockSize, directTaps, partitions };
}

LinearConfig::LinearConfig (int receptiveFieldToUse, bool hasBias, int inputChannels, int outputChannels, LinearImplementation implementationToUse)
    : receptiveField (receptiveFieldToUse),
      bias (hasBias),
      inChannels (inputChannels),
      outChannels (outputChannels),
      implementation (implementationToUse)
{
}

std::unique_ptr<DSP> LinearConfig::create (std::vector<float> weights, double expectedSampleRate)
{
    return std::make_unique<Linear> (inChannels, outChannels, receptiveField, bias, weights, expectedSampleRate, implementation);
}

std::unique_ptr<ModelConfig> create_config (const json& config, double)
{
    return std::make_unique<LinearConfig> (config.at ("receptive_field").get<int>(),
                                           config.at ("bias").get<bool>(),
                                           config.value ("in_channels", 1),
                                           config.value ("out_channels", 1),
                                           parse_implementation (config.value ("implementation", std::string ("auto"))));
}
} // namespace linear

Linear::Linear (int inChannels,
                int outChannels,
                int receptiveField,
                bool hasBias,
                const std::vector<float>& weights,
                double expectedSampleRate,
                linear::LinearImplementation implementation)
    : Buffer (inChannels, outChannels, linear::checkedReceptiveField (receptiveField, hasBias, weights), expectedSampleRate),
      requestedImplementation (implementation)
{
    taps.assign (weights.begin(), weights.begin() + receptiveField);
    // tap i weights the input i samples back, so reversing the taps lines them up oldest first
    // with the history window used by dotWithRecentInput().
    kernel.assign (taps.rbegin(), taps.rend());
    bias = hasBias ? weights[(std::size_t) receptiveField] : 0.0f;

    // Auto switches to FFT from 257 taps upward; Fft forces it even for short responses.
    const bool fft = requestedImplementation == linear::LinearImplementation::Fft
                     || (requestedImplementation == linear::LinearImplementation::Auto && receptiveField >= linear::fftThreshold);
    chosenImplementation = fft ? linear::LinearImplementation::Fft : linear::LinearImplementation::Direct;

    if (usesFft())
        setupFft();
}

Linear::~Linear() = default;

void Linear::setMaxBufferSize (int maxBufferSize)
{
    Buffer::setMaxBufferSize (maxBufferSize);

    // Sized here so that no block up to the max buffer size grows (and
    // zero-fills) the history on the audio thread.
    setReceptiveField (mReceptiveField, linear::historyLengthFor (maxBufferSize, mReceptiveField));
    // Reserving now keeps later blocks from allocating these buffers.
    for (auto& buffer : mOutputBuffers)
        buffer.reserve ((std::size_t) std::max (maxBufferSize, 1));

    // Rebuilding clears the spectra, rings and sample counter along with the history that was just
    // reset.
    if (usesFft())
        setupFft();
    else
        fftState.reset();
}

void Linear::setupFft()
{
    auto state = std::make_unique<FftState>();
    state->partitioning = linear::partition_for (mReceptiveField);
    const auto [blockSize, directTaps, partitions] = state->partitioning;
    // A 2 * blockSize transform holds the full 2 * blockSize - 1 linear convolution of a block
    // with a partition without wrap-around.
    state->fftSize = 2 * blockSize;
    state->ringLength = 4 * blockSize;

    // The direct part uses the first directTaps taps reversed, the same layout as kernel.
    headKernel.assign (taps.rend() - directTaps, taps.rend());

    state->partitionSpectra.setZero (state->fftSize, partitions);
    std::vector<float> timeBuffer ((std::size_t) state->fftSize);
    for (int p = 0; p < partitions; ++p)
    {
        std::fill (timeBuffer.begin(), timeBuffer.end(), 0.0f);
        const int first = directTaps + p * blockSize;
        const int last = std::min (first + blockSize, mReceptiveField);
        // The last partition may be short and is zero-padded, e.g. with 3000 taps partition 4
        // holds taps 2560 to 2999.
        std::copy (taps.begin() + first, taps.begin() + last, timeBuffer.begin());
        state->fft.fwd (state->partitionSpectra.col (p).data(), timeBuffer.data(), state->fftSize);
    }

    state->channels.resize ((std::size_t) filteredChannels());
    for (auto& channel : state->channels)
    {
        channel.inputBlock.assign ((std::size_t) state->fftSize, 0.0f);
        channel.inputSpectra.setZero (state->fftSize, partitions);
        channel.outputRing.assign ((std::size_t) state->ringLength, 0.0f);
    }
    state->accumulator.setZero (state->fftSize);
    state->scratch.assign ((std::size_t) state->fftSize, 0.0f);

    // Builds the engine's plans and twiddles now, off the audio thread.
    if (partitions > 0)
    {
        state->fft.fwd (state->accumulator.data(), state->scratch.data(), state->fftSize);
        state->fft.inv (state->scratch.data(), state->accumulator.data(), state->fftSize);
    }

    fftState = std::move (state);
}

void Linear::process (float** input, float** output, int numFrames)
{
    updateBuffers (input, numFrames);
    if (usesFft())
        processFft (numFrames, output);
    else
        processDirect (numFrames, output);
    zeroUnfilteredOutputs (output, numFrames);
    advanceBuffers (numFrames);
}

int Linear::filteredChannels() const
{
    return std::min (mInputChannels, mOutputChannels);
}

float Linear::dotWithRecentInput (const std::vector<float>& reversedTaps, int channel, int frame) const
{
    const auto length = (Eigen::Index) reversedTaps.size();
    const float* newest = mInputBuffers[(std::size_t) channel].data() + mInputBufferOffset + frame;
    // The window holds the current sample and the length - 1 before it, so the history must reach
    // that far back.
    const Eigen::Map<const Eigen::VectorXf> recent (newest + 1 - length, length);
    const Eigen::Map<const Eigen::VectorXf> weights (reversedTaps.data(), length);
    return weights.dot (recent);
}

void Linear::processDirect (int numFrames, float** output)
{
    for (int c = 0; c < filteredChannels(); ++c)
        for (int t = 0; t < numFrames; ++t)
            output[c][t] = bias + dotWithRecentInput (kernel, c, t);
}

void Linear::processFft (int numFrames, float** output)
{
    auto& state = *fftState;
    const int blockSize = state.partitioning.blockSize;
    const bool hasPartitions = state.partitioning.partitions > 0;

    for (int c = 0; c < filteredChannels(); ++c)
    {
        auto& channel = state.channels[(std::size_t) c];
        const float* history = mInputBuffers[(std::size_t) c].data() + mInputBufferOffset;

        for (int t = 0; t < numFrames; ++t)
        {
            const auto sampleIndex = state.sampleCounter + t;
            // The slot holds the overlap-added FFT output for this absolute sample and is cleared
            // after use so it can be reused ringLength samples later.
            auto& tail = channel.outputRing[(std::size_t) (sampleIndex % state.ringLength)];
            output[c][t] = dotWithRecentInput (headKernel, c, t) + bias + tail;
            tail = 0.0f;

            if (hasPartitions)
            {
                // Input fills only the first blockSize entries; the second half stays zero as
                // padding.
                channel.inputBlock[(std::size_t) channel.fillCount++] = history[t];
                if (channel.fillCount == blockSize)
                    runBlockStep (channel, sampleIndex);
            }
        }
    }

    // Every channel walks the same sample indices, so the shared counter moves once after all
    // channels are done.
    state.sampleCounter += numFrames;
}

void Linear::runBlockStep (FftChannelState& channel, std::int64_t sampleIndex)
{
    auto& state = *fftState;
    const auto [blockSize, directTaps, partitions] = state.partitioning;
    const int fftSize = state.fftSize;

    state.fft.fwd (channel.inputSpectra.col (channel.historyIndex).data(), channel.inputBlock.data(), fftSize);

    state.accumulator.setZero();
    for (int i = 0; i < partitions; ++i)
    {
        // historyIndex holds the newest spectrum and slot i blocks back; e.g. 5 partitions,
        // historyIndex 1 and i 3 give slot 3.
        const int slot = (channel.historyIndex - i + partitions) % partitions;
        state.accumulator += channel.inputSpectra.col (slot).cwiseProduct (state.partitionSpectra.col (i));
    }

    state.fft.inv (state.scratch.data(), state.accumulator.data(), fftSize);

    // The partitions hold the taps from directTaps on, so the first value
    // belongs to the sample after this block's last one.
    const auto firstIndex = sampleIndex + directTaps - blockSize + 1;
    // Example: blockSize 256 with directTaps 256 completes a block at sample 255, so firstIndex is
    // 256 and samples 256 to 766 receive values.
    for (int i = 0; i < fftSize - 1; ++i)
        channel.outputRing[(std::size_t) ((firstIndex + i) % state.ringLength)] += state.scratch[(std::size_t) i];

    // Only the filled half needs clearing, because the padding half is never written.
    std::fill (channel.inputBlock.begin(), channel.inputBlock.begin() + blockSize, 0.0f);
    channel.fillCount = 0;
    // Moving the index on makes the next block overwrite the oldest spectrum.
    channel.historyIndex = (channel.historyIndex + 1) % partitions;
}

void Linear::zeroUnfilteredOutputs (float** output, int numFrames) const
{
    for (int c = filteredChannels(); c < mOutputChannels; ++c)
        std::fill (output[c], output[c] + numFrames, 0.0f);
}
} // namespace nam
