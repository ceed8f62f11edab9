/*
 * Wraps the framework convolution with a stored path, a request slot and a measured gain. While
 * prepared, new responses go through post() into a slot guarded by requestLock, and process()
 * hands it to the convolution when its single try of the lock succeeds, so the loader receives
 * responses on the audio thread. Before the first prepare() only the path is stored, and prepare()
 * loads it. Clearing installs a unit impulse and drains the old tail with a countdown of silent
 * blocks.
 */
#include "rig/stages/IrConvolution.h"

#include <cmath>

namespace
{
constexpr int headSize = 256;
constexpr double flushSeconds = 0.12;
// Only the first 30 seconds of the file are measured for the gain.
constexpr double gainMeasureSeconds = 30.0;
constexpr float targetLevel = 0.35f;
const juce::Identifier pathProperty { "path" };

/** Only absolute paths of existing files count: a relative one from a
    stored state would otherwise resolve against the working folder. */
bool namesExistingFile (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

juce::AudioBuffer<float> makeUnitImpulse()
{
    juce::AudioBuffer<float> impulse (1, 1);
    impulse.setSample (0, 0, 1.0f);
    return impulse;
}
} // namespace

IrConvolution::IrConvolution (bool stereoResponse, bool trimResponse, bool normaliseResponse, bool computeOwnGain)
    : convolution (juce::dsp::Convolution::NonUniform { headSize }),
      stereo (stereoResponse),
      trim (trimResponse),
      normalise (normaliseResponse),
      ownGain (computeOwnGain)
{
}

void IrConvolution::prepare (double newSampleRate, int newBlockSize, int channels)
{
    const double rate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    const int block = std::max (1, newBlockSize);
    const int numChannels = juce::jlimit (1, 2, channels);

    {
        // A request still waiting is applied now, on this thread, since no audio runs during
        // prepare().
        const juce::SpinLock::ScopedLockType lock (requestLock);
        handOverRequest();
    }

    // The convolution is re-prepared only when rate, block or channel count changes, so an
    // unchanged prepare() keeps the loaded response.
    const bool specChanged = ! prepared.load() || rate != sampleRate || block != blockSize
                             || numChannels != numChannelsPrepared;
    if (specChanged)
        convolution.prepare ({ rate, (juce::uint32) block, (juce::uint32) numChannels });

    sampleRate = rate;
    blockSize = block;
    numChannelsPrepared = numChannels;
    // The scratch buffer always has two channels and one prepared block, used only for feeding
    // silence.
    if (workBuffer.getNumSamples() != block)
        workBuffer.setSize (2, block);
    // Blocks of silence after a clear: at 48000 Hz with 512 samples, 0.12 s is 11.25 blocks,
    // rounded up to 12, plus 2, giving 14.
    flushLength = (int) std::ceil (flushSeconds * rate / block) + 2;
    prepared = true;

    const auto chosen = getPath();
    if (! namesExistingFile (chosen))
        return;

    // A path stored before the first prepare(), or changed since, is loaded directly; the same
    // file at a changed rate only needs its gain again, since the gain scales with the rate.
    if (chosen != loadedPath)
    {
        loadIntoConvolution (juce::File (chosen));
        loadedPath = chosen;
        computeNormalisationGain (chosen);
    }
    else if (specChanged)
    {
        computeNormalisationGain (chosen);
    }
}

void IrConvolution::loadImpulseResponse (const juce::String& newPath)
{
    if (! namesExistingFile (newPath))
    {
        clearImpulseResponse();
        return;
    }

    {
        const juce::ScopedLock lock (pathLock);
        path = newPath;
    }

    // Unprepared, only the path is kept and prepare() loads it later; recording it as loaded here
    // stops prepare() loading it twice.
    if (prepared.load())
    {
        post (Request::file, juce::File (newPath), {});
        loadedPath = newPath;
    }

    computeNormalisationGain (newPath);
    responseSet = true;
}

void IrConvolution::clearImpulseResponse()
{
    {
        const juce::ScopedLock lock (pathLock);
        path.clear();
    }
    gain = 1.0f;
    loadedPath.clear();

    if (prepared.load())
    {
        // A unit impulse replaces the old response so that feeding it silence drains the old tail;
        // the countdown sets how many blocks that takes.
        post (Request::unitImpulse, {}, makeUnitImpulse());
        flushCountdown = flushLength;
    }

    responseSet = false;
}

void IrConvolution::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! prepared.load() || numSamples < 1)
        return;

    // When the message thread holds the lock, the request waits for a later block.
    handOverWaitingRequest();

    if (responseSet.load())
    {
        // While the current response size is 0 the block passes dry.
        if (numChannels >= 1 && convolution.getCurrentIRSize() > 0)
            convolve (channels, numChannels, numSamples);
    }
    else if (flushCountdown.load() > 0)
    {
        feedSilence (numChannels, numSamples);
        flushCountdown.fetch_sub (1);
    }
}

void IrConvolution::convolve (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The framework's mixers are sized for the prepared block and channel count.
    const auto used = (size_t) std::min (numChannels, numChannelsPrepared);
    juce::dsp::AudioBlock<float> whole (channels, used, (size_t) numSamples);
    // Longer blocks are split into prepared-size parts: 1000 samples at a block of 512 run as 512
    // then 488.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        auto part = whole.getSubBlock ((size_t) start, (size_t) std::min (blockSize, numSamples - start));
        convolution.process (juce::dsp::ProcessContextReplacing<float> (part));
    }
}

void IrConvolution::feedSilence (int numChannels, int numSamples) noexcept
{
    // At least one channel, at most the prepared count, and no longer than the scratch buffer.
    const auto used = (size_t) juce::jlimit (1, numChannelsPrepared, numChannels);
    const auto length = (size_t) std::min (workBuffer.getNumSamples(), numSamples);
    auto silence = juce::dsp::AudioBlock<float> (workBuffer).getSubsetChannelBlock (0, used).getSubBlock (0, length);
    silence.clear();
    convolution.process (juce::dsp::ProcessContextReplacing<float> (silence));
}

void IrConvolution::handOverWaitingRequest() noexcept
{
    if (! requestWaiting.load (std::memory_order_acquire))
        return;

    // A single try, so the audio thread never waits on the control side's lock.
    const juce::SpinLock::ScopedTryLockType lock (requestLock);
    if (lock.isLocked())
        handOverRequest();
}

void IrConvolution::handOverRequest()
{
    // Copying the file shares its path text and moving the impulse moves its
    // storage: nothing is allocated or freed here; the framework's loader
    // frees both once it has built the engine.
    if (request == Request::file)
        convolution.loadImpulseResponse (requestedFile,
                                         stereo ? juce::dsp::Convolution::Stereo::yes : juce::dsp::Convolution::Stereo::no,
                                         trim ? juce::dsp::Convolution::Trim::yes : juce::dsp::Convolution::Trim::no,
                                         0,
                                         normalise ? juce::dsp::Convolution::Normalise::yes : juce::dsp::Convolution::Normalise::no);
    else if (request == Request::unitImpulse)
        convolution.loadImpulseResponse (std::move (requestedImpulse), sampleRate,
                                         stereo ? juce::dsp::Convolution::Stereo::yes : juce::dsp::Convolution::Stereo::no,
                                         juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    request = Request::none;
    requestWaiting.store (false, std::memory_order_release);
}

void IrConvolution::post (Request kind, const juce::File& file, juce::AudioBuffer<float> impulse)
{
    // The replaced request's file and buffer are released here, on the control side.
    const juce::SpinLock::ScopedLockType lock (requestLock);
    request = kind;
    requestedFile = file;
    requestedImpulse = std::move (impulse);
    requestWaiting.store (true, std::memory_order_release);
}

void IrConvolution::loadIntoConvolution (const juce::File& file)
{
    // Used from prepare() with no audio running: the request is posted and handed over at once
    // under the lock.
    post (Request::file, file, {});
    const juce::SpinLock::ScopedLockType lock (requestLock);
    handOverRequest();
}

void IrConvolution::computeNormalisationGain (const juce::String& file)
{
    if (! ownGain)
        return;

    // Reset first, so every early return leaves unity gain.
    gain = 1.0f;
    if (! namesExistingFile (file))
        return;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (file)));
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 1)
        return;

    const auto length = std::min ((juce::int64) std::llround (reader->sampleRate * gainMeasureSeconds), reader->lengthInSamples);
    if (length < 1)
        return;

    const int channels = std::min ((int) reader->numChannels, 2);
    juce::AudioBuffer<float> samples (channels, (int) length);
    reader->read (&samples, 0, (int) length, 0, true, channels > 1);

    double energy = 0.0;
    // The energy is the larger of the channels' sums of squares, not their total.
    for (int c = 0; c < channels; ++c)
    {
        double sum = 0.0;
        for (int i = 0; i < (int) length; ++i)
            sum += (double) samples.getSample (c, i) * samples.getSample (c, i);
        energy = std::max (energy, sum);
    }

    // The sum of squares grows with the processing rate over the file's rate; a 44100 Hz file
    // played at 48000 Hz has its level multiplied by about 1.043.
    const double rateScale = reader->sampleRate > 0.0 ? std::sqrt (sampleRate / reader->sampleRate) : 1.0;
    const auto level = (float) (std::sqrt (energy) * rateScale);
    // An energy of 0.49 at equal rates gives a level of 0.7 and a gain of 0.35 / 0.7 = 0.5; the
    // result is held to 0.001..4, and a near-silent file gets 1.
    gain = juce::jlimit (0.001f, 4.0f, level > 1.0e-6f ? targetLevel / level : 1.0f);
}

juce::String IrConvolution::getPath() const
{
    const juce::ScopedLock lock (pathLock);
    return path;
}

void IrConvolution::writeState (juce::ValueTree& tree, const juce::Identifier& childType) const
{
    const auto current = getPath();
    // Only the first child of this type is removed before the new one is appended.
    tree.removeChild (tree.getChildWithName (childType), nullptr);
    juce::ValueTree child (childType);
    child.setProperty (pathProperty, current, nullptr);
    tree.appendChild (child, nullptr);
}

void IrConvolution::readState (const juce::ValueTree& tree, const juce::Identifier& childType)
{
    const auto stored = tree.getChildWithName (childType).getProperty (pathProperty).toString();
    // The stored text is passed on as the file's full path name.
    if (namesExistingFile (stored))
        loadImpulseResponse (juce::File (stored).getFullPathName());
    else
        clearImpulseResponse();
}
