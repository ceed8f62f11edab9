#pragma once

#include "rig/stages/EmbeddedModel.h"
#include "rig/stages/ModelLoudness.h"

#include "engine/dsp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

/** Hosts one neural amp model in the rig. Models are loaded from a ".nam"
    file or from memory on the stage's own "NAM-loader" thread, prepared,
    given a normalisation gain and handed to the audio thread, which never
    waits, allocates or deletes a model: every lock it takes is a single try,
    and replaced models go back to the loader to be freed.

    A double-buffered stage parks each new model as pending until the audio
    thread swaps it in with handOverPendingModel(); a single-buffered stage
    has the loader install it directly under the active-slot lock. */
class NamStage : private juce::Thread
{
public:
    NamStage();
    ~NamStage() override;

    /** Opens the native chooser for a ".nam" file; the argument is unused. */
    void chooseFileAsync (juce::Component* parent);

    /** Message thread: asks the loader to load this file. */
    void setModelFile (const juce::String& path);

    /** Message thread: asks the loader to unload the model. */
    void clearModel();

    /** Message thread, before the stage is prepared: the models it may load from memory. */
    void setEmbeddedModels (std::vector<EmbeddedModel> models);

    /** Audio thread, lock-free: asks for an embedded model when the index changes. */
    void selectEmbeddedModel (int index);

    /** Sizes the scratch blocks, starts the loader and rebuilds the model
        when the rate changes or the block grows beyond what it was built for. */
    void prepare (double sampleRate, int blockSize);

    /** Audio thread, before the stage runs: moves a pending model in, or
        retires the active one after a clear. Tries each lock once. */
    void handOverPendingModel();

    /** True while a pending model or a clear waits for handOverPendingModel(). */
    bool isHandOverWaiting() const noexcept;

    /** Audio thread: runs the model in place on one mono block. The block
        stays dry when the lock is busy, no model is active or it is larger
        than the model was prepared for. */
    void process (float* samples, int numSamples);

    juce::String getDisplayName() const;
    juce::String getModelPath() const;
    bool isLoading() const noexcept { return loading.load(); }
    bool hasModel() const noexcept { return hasModelFlag.load(); }
    double getModelSampleRate() const noexcept { return activeModelRate.load(); }
    int getLoadedEmbeddedIndex() const noexcept { return loadedEmbeddedIndex.load(); }

    void writeState (juce::ValueTree& tree) const;
    void readState (const juce::ValueTree& tree);

    /** Apply the normalisation gain; when false the output glides to unity. */
    std::atomic<bool> normalise { true };
    /** Slimmable size 0..1, applied when the next model is built. */
    std::atomic<double> modelSize { 0.0 };
    /** Set by the owner before the first load. */
    bool doubleBuffered = false;
    juce::String stateTag { "NAM" };

private:
    void run() override;
    void startLoaderIfNeeded();
    void deleteRetiredModel();
    void unloadModel();
    void loadModelFile (const juce::String& file);
    void loadEmbeddedModel (int index);
    /** False when the loader was asked to stop before the model was published. */
    bool finishModelLoad (std::unique_ptr<nam::DSP> model, double rate, int blockSize, const juce::String& name);
    float normalisationGain (nam::DSP& model, double rate, int blockSize, const juce::String& name);
    void publish (std::unique_ptr<nam::DSP> model, float gain, double rate, int blockSize);
    void setErrorText (const juce::String& text);
    void retireActiveModel();
    void installPendingModel();
    /** Caller holds the active lock; returns the model it replaces. */
    std::unique_ptr<nam::DSP> swapActiveModel (std::unique_ptr<nam::DSP> next, float gain, int blockLimit);

    juce::SpinLock activeLock;
    std::unique_ptr<nam::DSP> activeModel;
    float targetGain = 1.0f;
    float smoothedGain = 1.0f;
    int activeBlockLimit = 0;

    std::atomic<bool> hasModelFlag { false };
    std::atomic<bool> loading { false };
    std::atomic<double> activeModelRate { -1.0 };
    std::atomic<double> loadedRate { -1.0 };
    std::atomic<int> loadedBlockSize { 0 };
    std::atomic<bool> fileRequest { false };
    juce::WaitableEvent wakeUp;

    std::atomic<bool> clearRequest { false };
    std::atomic<bool> clearPending { false };
    std::atomic<bool> pendingReady { false };
    std::atomic<bool> retireRequest { false };

    juce::SpinLock swapLock;
    std::unique_ptr<nam::DSP> pendingModel;
    std::unique_ptr<nam::DSP> retiredModel;
    float pendingGain = 1.0f;
    int pendingBlockLimit = 0;
    double pendingModelRate = -1.0;

    std::vector<EmbeddedModel> embeddedModels;
    std::atomic<int> selectedEmbeddedIndex { -1 };
    std::atomic<int> loadedEmbeddedIndex { -1 };
    std::atomic<bool> embeddedRequest { false };
    std::atomic<bool> embeddedMode { false };

    juce::CriticalSection pathLock;
    juce::String path;
    juce::String loadPath;
    juce::String errorText;

    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> blockSize { 4096 };
    juce::HeapBlock<float> inputScratch, outputScratch;
    int scratchSize = 0;

    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NamStage)
};
