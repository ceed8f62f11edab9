/*
 * Subclasses nam::Buffer to drive its history writes and expose its input history, offset and
 * output buffers. The tests check the initial zeroed history, growth when a block needs more room,
 * the rewind that keeps the last receptive field, and that steady blocks after growth allocate
 * nothing.
 */
#include "engine/buffer.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
/** Exposes the history handling of nam::Buffer. */
class HistoryModel : public nam::Buffer
{
public:
    HistoryModel (int inputChannels, int receptiveField)
        : Buffer (inputChannels, 1, receptiveField, 48000.0) {}

    // Updating first writes the block at the current offset, and advancing afterwards moves the
    // offset past it, so the tests find the block where it was written.
    void write (float** input, int numFrames)
    {
        updateBuffers (input, numFrames);
        advanceBuffers (numFrames);
    }

    using Buffer::mInputBufferOffset;
    using Buffer::mInputBuffers;
    using Buffer::mOutputBuffers;
};

/** One channel holding start, start + 1, ... */
struct Ramp
{
    Ramp (int numFrames, float start) : samples ((size_t) numFrames)
    {
        std::iota (samples.begin(), samples.end(), start);
    }

    float** channels() { return pointer; }

    std::vector<float> samples;
    // Initialised after samples because members are initialised in declaration order, so it points
    // at the vector's storage.
    float* pointer[1] { samples.data() };
};

std::vector<float> slice (const std::vector<float>& v, int start, int length)
{
    return { v.begin() + start, v.begin() + start + length };
}
} // namespace

TEST (BufferTest, HistoryStartsAt32ReceptiveFieldsOfZeros)
{
    HistoryModel model (2, 10);
    ASSERT_EQ (model.mInputBuffers.size(), 2u);
    for (const auto& history : model.mInputBuffers)
        EXPECT_EQ (history, std::vector<float> (320, 0.0f));
    // Writing starts one receptive field in, leaving 10 zeros of history before the first block.
    EXPECT_EQ (model.mInputBufferOffset, 10);
    EXPECT_EQ (model.mOutputBuffers.size(), 1u);
}

TEST (BufferTest, GrowingTheHistoryZeroesItAndWritesTheBlockAtTheOffset)
{
    HistoryModel model (1, 10);
    Ramp small (4, 1.0f);
    // Four samples fit in the initial 320, so this write lands at offset 10 and moves the offset
    // to 14.
    model.write (small.channels(), 4);
    EXPECT_EQ (model.mInputBuffers[0].size(), 320u);
    EXPECT_EQ (slice (model.mInputBuffers[0], 10, 4), small.samples);

    Ramp block (64, 100.0f);
    model.write (block.channels(), 64);
    const auto& history = model.mInputBuffers[0];
    ASSERT_EQ (history.size(), 4096u); // 32 x 64 + 10 = 2058, next power of two
    // Growth discarded the earlier ramp: the first 14 samples are zero again, and the new block
    // still starts at the kept offset of 14.
    EXPECT_EQ (slice (history, 0, 14), std::vector<float> (14, 0.0f));
    EXPECT_EQ (slice (history, 14, 64), block.samples);
    EXPECT_EQ (model.mOutputBuffers[0], std::vector<float> (64, 0.0f));
}

TEST (BufferTest, RewindKeepsTheReceptiveFieldBeforeTheNewBlock)
{
    constexpr int receptiveField = 10, blockSize = 64;
    HistoryModel model (1, receptiveField);

    float next = 1.0f;
    // Starting at 10 and adding 64 each time, this writes 63 blocks and stops with the offset at
    // 4042, where the next block would run past 4096.
    while (model.mInputBufferOffset + blockSize <= 4096)
    {
        Ramp block (blockSize, next);
        model.write (block.channels(), blockSize);
        next += blockSize;
    }
    const auto expectedTail = slice (model.mInputBuffers[0], model.mInputBufferOffset - receptiveField, receptiveField);

    Ramp block (blockSize, next);
    model.write (block.channels(), blockSize);

    const auto& history = model.mInputBuffers[0];
    EXPECT_EQ (slice (history, 0, receptiveField), expectedTail);
    EXPECT_EQ (expectedTail.back(), next - 1.0f);
    EXPECT_EQ (slice (history, receptiveField, blockSize), block.samples);
    EXPECT_EQ (model.mInputBufferOffset, receptiveField + blockSize);
}

TEST (BufferTest, BlocksAfterGrowthAllocateNothingAcrossRewinds)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    HistoryModel model (2, 10);
    std::vector<float> left (64, 0.5f), right (64, -0.5f);
    float* channels[] = { left.data(), right.data() };
    // The first 64-sample write does the growth; the later 64- and 17-sample blocks fit without
    // it.
    model.write (channels, 64);

    const testsupport::AllocationCounter counter;
    for (int block = 0; block < 200; ++block)
        model.write (channels, block % 2 == 0 ? 64 : 17);
    EXPECT_EQ (counter.count(), 0u);
}
