/*
 * Manages the storage behind the RingBuffer history. It holds maxBufferSize + 2·lookback columns,
 * and writing starts at column lookback so delays up to lookback can be read from the first block
 * on. Example: lookback 4 and max 8 give 16 columns. With the position at 12, a block of 8 needs
 * column 20, so columns 8–11 are copied to 0–3 and writing resumes at 4.
 */
#include "engine/ring_buffer.h"

#include <stdexcept>

namespace nam
{
void RingBuffer::setLookback (int newLookback)
{
    if (newLookback < 0)
        throw std::invalid_argument ("RingBuffer: lookback must not be negative");
    lookback = newLookback;
}

void RingBuffer::reset (int channels, int newMaxBufferSize)
{
    maxBufferSize = newMaxBufferSize;
    const Eigen::Index columns = (Eigen::Index) maxBufferSize + 2 * (Eigen::Index) lookback;
    storage.resize (channels, columns); // reallocates only when the element count changes
    storage.setZero();
    writePosition = lookback;
}

void RingBuffer::write (const Eigen::Ref<const Eigen::MatrixXf>& input, int numFrames)
{
    if (writePosition + numFrames > storage.cols())
    {
        if (lookback > 0)
            storage.leftCols (lookback) = storage.middleCols (writePosition - lookback, lookback);
        writePosition = lookback;
    }
    storage.middleCols (writePosition, numFrames) = input.leftCols (numFrames);
}

Eigen::Block<const Eigen::MatrixXf, Eigen::Dynamic, Eigen::Dynamic, true> RingBuffer::read (int numFrames, int delay) const
{
    // delay must be between 0 and lookback to stay inside the storage.
    return storage.middleCols (writePosition - delay, numFrames);
}
} // namespace nam
