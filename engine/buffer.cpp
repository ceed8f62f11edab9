/*
 * Keeps a per-channel input history that lets a model read past samples. The offset marks where
 * the next block is written. updateBuffers grows the history if needed, rewinds it when the block
 * would overrun, copies the block in and clears the outputs. advanceBuffers then moves the offset
 * past the block.
 */
#include "engine/buffer.h"

#include <algorithm>

namespace nam
{
namespace
{
constexpr int historyBlocks = 32;

size_t nextPowerOfTwoAtLeast (size_t minimum)
{
    // Starts at 2, so a minimum of 0 or 1 still gives 2; a minimum of 2100 gives 4096.
    size_t length = 2;
    while (length < minimum)
        length *= 2;
    return length;
}
} // namespace

Buffer::Buffer (int inputChannels, int outputChannels, int receptiveField, double expectedSampleRate)
    : DSP (inputChannels, outputChannels, expectedSampleRate)
{
    setReceptiveField (receptiveField, historyBlocks * receptiveField);
}

void Buffer::setReceptiveField (int receptiveField, int inputBufferSize)
{
    mReceptiveField = receptiveField;
    mInputBuffers.assign ((size_t) mInputChannels, std::vector<float> ((size_t) inputBufferSize, 0.0f));
    mOutputBuffers.resize ((size_t) mOutputChannels);
    mInputBufferOffset = receptiveField;
}

void Buffer::updateBuffers (float** input, int numFrames)
{
    // For example, 64-frame blocks with a receptive field of 100 need 32*64 + 100 = 2148 samples,
    // rounded up to 4096.
    const size_t minimum = (size_t) historyBlocks * (size_t) numFrames + (size_t) mReceptiveField;
    for (auto& history : mInputBuffers)
        if (history.size() < minimum)
            history.assign (nextPowerOfTwoAtLeast (minimum), 0.0f);

    if (mInputBuffers[0].size() < (size_t) (mInputBufferOffset + numFrames))
        rewindBuffers();

    for (size_t c = 0; c < mInputBuffers.size(); ++c)
        std::copy (input[c], input[c] + numFrames, mInputBuffers[c].begin() + mInputBufferOffset);

    for (auto& output : mOutputBuffers)
        output.assign ((size_t) numFrames, 0.0f);
}

void Buffer::rewindBuffers()
{
    // Copies the last receptiveField samples before the offset to the front, so the next block
    // still sees its past without the whole history moving.
    for (auto& history : mInputBuffers)
        std::copy (history.begin() + (mInputBufferOffset - mReceptiveField),
                   history.begin() + mInputBufferOffset,
                   history.begin());
    mInputBufferOffset = mReceptiveField;
}

void Buffer::advanceBuffers (int numFrames)
{
    mInputBufferOffset += numFrames;
}
} // namespace nam
