/*
 * Implements the base model: the channel-count check, metadata setters, reset() and a pass-through
 * process(). reset() stores the host rate, resizes through the virtual setMaxBufferSize() and
 * prewarms when the flag is set. The prewarm flag comes from a thread-local default copied when
 * each model is constructed. PrewarmDefaultScope replaces that default and restores the previous
 * one on destruction, so scopes nest.
 */
#include "engine/dsp.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace nam
{
namespace
{
thread_local bool prewarmDefault = true;

constexpr int defaultPrewarmBufferSize = 4096;
} // namespace

DSP::DSP (int inputChannels, int outputChannels, double expectedSampleRate)
    : mExpectedSampleRate (expectedSampleRate),
      mPrewarmOnReset (prewarmDefault),
      mInputChannels (inputChannels),
      mOutputChannels (outputChannels)
{
    if (inputChannels < 1 || outputChannels < 1)
        throw std::runtime_error ("Channel counts must be positive");
}

void DSP::prewarm()
{
    // Prewarming before any reset still gets sized matrices, because a buffer size of 4096 is set
    // first.
    if (mMaxBufferSize == 0)
        setMaxBufferSize (defaultPrewarmBufferSize);

    const int samples = getPrewarmSamples();
    if (samples == 0)
        return;

    // Whole blocks run until the count is reached, so 8 prewarm samples with a 4096 block run one
    // full block of 4096.
    const int block = std::max (mMaxBufferSize, 1);
    std::vector<std::vector<float>> inputs ((size_t) mInputChannels, std::vector<float> ((size_t) block, 0.0f));
    std::vector<std::vector<float>> outputs ((size_t) mOutputChannels, std::vector<float> ((size_t) block, 0.0f));
    std::vector<float*> inputPointers, outputPointers;
    for (auto& channel : inputs)
        inputPointers.push_back (channel.data());
    for (auto& channel : outputs)
        outputPointers.push_back (channel.data());

    for (int done = 0; done < samples; done += block)
        process (inputPointers.data(), outputPointers.data(), block);
}

void DSP::process (float** input, float** output, int numFrames)
{
    const int copied = std::min (mInputChannels, mOutputChannels);
    for (int c = 0; c < copied; ++c)
        if (output[c] != input[c])
            std::copy (input[c], input[c] + numFrames, output[c]);
    for (int c = copied; c < mOutputChannels; ++c)
        std::fill (output[c], output[c] + numFrames, 0.0f);
}

void DSP::reset (double sampleRate, int maxBufferSize)
{
    mExternalSampleRate = sampleRate;
    mHaveExternalSampleRate = true;
    setMaxBufferSize (maxBufferSize);
    if (mPrewarmOnReset)
        prewarm();
}

void DSP::setPrewarmOnReset (bool shouldPrewarm)
{
    mPrewarmOnReset = shouldPrewarm;
}

void DSP::setMaxBufferSize (int maxBufferSize)
{
    mMaxBufferSize = maxBufferSize;
}

void DSP::setLoudness (double loudness)
{
    mLoudness = loudness;
    mHasLoudness = true;
}

double DSP::getLoudness() const
{
    if (! mHasLoudness)
        throw std::runtime_error ("Asked for loudness of a model that doesn't know how loud it is!");
    return mLoudness;
}

void DSP::setInputLevel (double inputLevelDbu)
{
    mInputLevel = (float) inputLevelDbu;
    mHasInputLevel = true;
}

void DSP::setOutputLevel (double outputLevelDbu)
{
    mOutputLevel = (float) outputLevelDbu;
    mHasOutputLevel = true;
}

PrewarmDefaultScope::PrewarmDefaultScope (bool newDefault)
    : previousDefault (prewarmDefault)
{
    prewarmDefault = newDefault;
}

PrewarmDefaultScope::~PrewarmDefaultScope()
{
    prewarmDefault = previousDefault;
}
} // namespace nam
