#pragma once

#include "rig/stages/EmbeddedModel.h"
#include "rig/stages/ResourceTable.h"

#include "engine/dsp.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

/** Plays one amp's Color voice: a small fuzz model chosen from the "fuzz_"
    models among the embedded resources. Preparation builds the selected voice
    at once and leaves the others to the low-priority "FuzzVoiceBuild" thread,
    which builds each empty slot once and ends.

    The audio thread reads each voice through a published pointer without any
    lock: a pointer is set only once its model is reset and ready, a built
    slot is never rebuilt, and models are freed only by prepare(), release()
    and the destructor, after the builder has stopped and while no block
    runs. With no voices the stage stays unprepared and leaves blocks dry. */
class FuzzVoiceStage : private juce::Thread
{
public:
    /** A voice found by the scan; the bytes belong to the resource table. */
    using Voice = EmbeddedModel;

    FuzzVoiceStage();
    ~FuzzVoiceStage() override;

    /** Message thread, before any preparation: collects the ".nam" resources
        named "fuzz_...", sorted by name. */
    void scanEmbeddedVoices (const ResourceTable& table = rigResourceTable());

    /** Builds the selected voice on the calling thread and starts the builder
        for the rest; unchanged settings keep everything. No block may run. */
    void prepare (double sampleRate, int blockSize);

    /** Stops the builder and frees every model; prepare() again to rebuild. No block may run. */
    void release();

    /** Audio thread: runs the selected voice in place on one mono block, or
        leaves it unchanged when that voice is not built, the index is out of
        range or the block is longer than prepared. */
    void process (float* block, int numSamples);

    const std::vector<Voice>& getVoices() const noexcept { return voices; }
    bool isPrepared() const noexcept { return prepared.load(); }

    /** Apply each voice's normalisation gain; the applied weight glides per block. */
    std::atomic<bool> normalise { true };
    /** Index into the voices; not clamped on the audio thread. */
    std::atomic<int> selectedVoice { 0 };
    /** Slimmable size 0..1 applied when a voice is built. */
    std::atomic<double> modelSize { 0.0 };

private:
    void run() override;
    /** Builds an empty slot and publishes it; a voice that fails to build stays empty. */
    void buildVoice (int index, double rate, int size);
    std::unique_ptr<nam::DSP> makeModel (const Voice& voice, double rate, int size) const;
    void stopBuilder();
    void freeModels();
    static float voiceGain (const Voice& voice);

    std::vector<Voice> voices;
    std::vector<std::unique_ptr<nam::DSP>> models;
    std::vector<std::atomic<nam::DSP*>> published;
    std::vector<float> gains;
    float normaliseBlend = 1.0f;
    std::vector<int> voiceMaxBlock;
    std::vector<float> inBuffer, outBuffer;
    int blockSize = 0;
    double sampleRate = 0.0;
    int preparedBlockSize = 0;
    std::atomic<bool> prepared { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzVoiceStage)
};
