#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** Convolves one or two channels with an impulse response read from an
    audio file, through the framework's zero-latency, non-uniformly
    partitioned convolution and its own background loader. It keeps the
    file's path (under its own lock) for the state tree and can work out a
    normalisation gain from the file, which its owner applies.

    The framework convolution only takes new responses from the thread that
    processes it, so loads and clears made while audio runs wait in a
    request slot that process() picks up with a single try of its lock.
    process() never allocates, waits or deletes a response. */
class IrConvolution
{
public:
    IrConvolution (bool stereo, bool trim, bool normalise, bool ownGain);

    /** Message thread, with no audio running: sizes the convolution for the
        rate (48000 when not positive), the block (at least 1) and 1 or 2
        channels, and loads a response chosen before. */
    void prepare (double sampleRate, int blockSize, int channels);

    /** Message thread: a path that names no existing file (empty, missing or
        a folder) clears the convolver instead. */
    void loadImpulseResponse (const juce::String& path);

    /** Message thread: forgets the response; the convolution drains its tail
        on silence so the next response starts clean. */
    void clearImpulseResponse();

    /** Audio thread: convolves the first channels in place while a response
        is set; otherwise the block passes unchanged. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Replaces the tree's child of this type with one holding "path". */
    void writeState (juce::ValueTree& tree, const juce::Identifier& childType) const;
    /** Loads the child's "path" when it names an existing file, else clears. */
    void readState (const juce::ValueTree& tree, const juce::Identifier& childType);

    /** The gain that brings the response's energy to 0.35 squared at the
        processing rate (only with ownGain; 1 otherwise). */
    float normalisationGain() const noexcept { return gain.load(); }

    juce::String getPath() const;
    bool hasResponse() const noexcept { return responseSet.load(); }

private:
    enum class Request
    {
        none,
        file,
        unitImpulse
    };

    void computeNormalisationGain (const juce::String& path);
    void loadIntoConvolution (const juce::File& file);
    void post (Request kind, const juce::File& file, juce::AudioBuffer<float> impulse);
    /** Caller holds the request lock. */
    void handOverRequest();
    void handOverWaitingRequest() noexcept;
    void convolve (float* const* channels, int numChannels, int numSamples) noexcept;
    void feedSilence (int numChannels, int numSamples) noexcept;

    juce::dsp::Convolution convolution;
    const bool stereo;
    const bool trim;
    const bool normalise;
    const bool ownGain;
    std::atomic<float> gain { 1.0f };

    mutable juce::CriticalSection pathLock;
    juce::String path;

    std::atomic<bool> responseSet { false };
    std::atomic<bool> prepared { false };
    double sampleRate = 48000.0;
    int blockSize = 0;
    int numChannelsPrepared = 0;
    juce::String loadedPath;
    juce::AudioBuffer<float> workBuffer;
    std::atomic<int> flushCountdown { 0 };
    int flushLength = 0;

    juce::SpinLock requestLock;
    std::atomic<bool> requestWaiting { false };
    Request request = Request::none;
    juce::File requestedFile;
    juce::AudioBuffer<float> requestedImpulse;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IrConvolution)
};
