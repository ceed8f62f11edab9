#pragma once

#include "engine/dsp.h"

#include <vector>

namespace nam
{
/** A model that keeps, per input channel, a history of past input long
    enough for its receptive field. Subclasses call updateBuffers() at the
    start of process() and advanceBuffers() at its end. */
class Buffer : public DSP
{
public:
    /** Starts with a history of 32 x receptiveField samples per input channel. */
    Buffer (int inputChannels, int outputChannels, int receptiveField, double expectedSampleRate);
    ~Buffer() override = default;

protected:
    /** Resets the histories to inputBufferSize zeros and the offset to the receptive field. */
    void setReceptiveField (int receptiveField, int inputBufferSize);

    /** Grows the histories when needed (zeroing them), rewinds when the block
        would not fit, copies the block in at the offset and zeroes the output
        buffers at numFrames samples. */
    virtual void updateBuffers (float** input, int numFrames);

    /** Moves the receptive-field samples before the offset to the start of the history. */
    virtual void rewindBuffers();

    void advanceBuffers (int numFrames);

    int mReceptiveField = 0;
    int mInputBufferOffset = 0;
    std::vector<std::vector<float>> mInputBuffers;
    std::vector<std::vector<float>> mOutputBuffers;
};
} // namespace nam
