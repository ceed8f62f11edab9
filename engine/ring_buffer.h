#pragma once

#include <Eigen/Dense>

namespace nam
{
/** A multi-channel history of past input columns. Each block is written at
    the write position, read back at delays up to the lookback, then
    advanced over; when a block would run past the end, the lookback columns
    are copied to the front first, so nothing is allocated after reset(). */
class RingBuffer
{
public:
    /** How many past columns must stay readable; set before reset(). */
    void setLookback (int lookback);

    /** Sizes the storage for blocks of up to maxBufferSize and clears it. */
    void reset (int channels, int maxBufferSize);

    /** Copies numFrames columns of input in at the write position; does not advance. */
    void write (const Eigen::Ref<const Eigen::MatrixXf>& input, int numFrames);

    /** numFrames columns starting delay columns before the write position. */
    Eigen::Block<const Eigen::MatrixXf, Eigen::Dynamic, Eigen::Dynamic, true> read (int numFrames, int delay) const;

    void advance (int numFrames) { writePosition += numFrames; }

private:
    Eigen::MatrixXf storage;
    int writePosition = 0;
    int lookback = 0;
    int maxBufferSize = 0;
};
} // namespace nam
