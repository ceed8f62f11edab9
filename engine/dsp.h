#pragma once

namespace nam
{
/** A model: turns blocks of float samples on a fixed number of input
    channels into blocks on a fixed number of output channels, carries the
    metadata of the file it came from and can warm itself up on silence
    after a reset.

    Call reset() before the first process(). A model is used by one thread
    at a time. */
class DSP
{
public:
    DSP (int inputChannels, int outputChannels, double expectedSampleRate);
    virtual ~DSP() = default;

    /** Runs getPrewarmSamples() of silence through process(), in full blocks
        of the max buffer size (4096 when none was set yet). */
    virtual void prewarm();

    /** input and output are arrays of channel pointers of numFrames samples
        each; they may be the same buffers. numFrames never exceeds the max
        buffer size. The base form copies matching channels and zeroes the
        rest of the outputs. */
    virtual void process (float** input, float** output, int numFrames);

    /** How many samples of silence prewarm() runs. */
    virtual int getPrewarmSamples() { return 0; }

    /** Stores the rate, sizes the buffers through setMaxBufferSize() and,
        when prewarm on reset is set, prewarms. */
    virtual void reset (double sampleRate, int maxBufferSize);

    /** Models that own inner models forward the flag to them. */
    virtual void setPrewarmOnReset (bool shouldPrewarm);

    /** Models override this to size their matrices and call the base form. */
    virtual void setMaxBufferSize (int maxBufferSize);

    bool getPrewarmOnReset() const { return mPrewarmOnReset; }
    int getMaxBufferSize() const { return mMaxBufferSize; }
    double getExpectedSampleRate() const { return mExpectedSampleRate; }
    int getInputChannels() const { return mInputChannels; }
    int getOutputChannels() const { return mOutputChannels; }

    void setLoudness (double loudness);
    bool hasLoudness() const { return mHasLoudness; }
    /** Throws when the model doesn't know its loudness: test hasLoudness() first. */
    double getLoudness() const;

    void setInputLevel (double inputLevelDbu);
    void setOutputLevel (double outputLevelDbu);

protected:
    bool mHasLoudness = false;
    double mLoudness = 0.0;
    double mExpectedSampleRate;
    bool mHaveExternalSampleRate = false;
    double mExternalSampleRate = -1.0;
    int mMaxBufferSize = 0;
    bool mPrewarmOnReset;
    int mInputChannels;
    int mOutputChannels;
    bool mHasInputLevel = false;
    float mInputLevel = 0.0f;
    bool mHasOutputLevel = false;
    float mOutputLevel = 0.0f;
};

/** Sets the calling thread's prewarm default (copied into every model
    constructed on that thread) for its lifetime, then restores the previous
    one. The default starts out true on every thread. */
class PrewarmDefaultScope
{
public:
    explicit PrewarmDefaultScope (bool prewarmDefault);
    ~PrewarmDefaultScope();

    PrewarmDefaultScope (const PrewarmDefaultScope&) = delete;
    PrewarmDefaultScope& operator= (const PrewarmDefaultScope&) = delete;

    /** The default that was in force when the scope opened. */
    bool getPreviousDefault() const { return previousDefault; }

private:
    bool previousDefault;
};
} // namespace nam
