#pragma once

#include "rig/stages/MorphBank.h"
#include "rig/stages/ResourceTable.h"

#include "engine/dsp.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <memory>

/** Plays an amp voice made of banks of captured models, one capture per knob
    setting, morphing between neighbouring captures as the knobs move. The
    knob positions become weights over the selected bank; the "MorphNAM-loader"
    thread keeps the captures those weights need (and those the movement will
    need next) in ten slots; the audio thread mixes the loaded models by
    smoothed weights behind an input drive that follows the gain knob.

    The audio thread only tries the slot lock, except in selectBank() and
    setModelSize() when the bank or the size actually changes; it never
    allocates or deletes a model. With no captures the stage never becomes
    ready and its processing leaves the signal dry. */
class MorphNamStage : private juce::Thread
{
public:
    static constexpr int slotCount = 10;
    static constexpr int bankCount = 5;
    static constexpr int compositeBank = 3;
    static constexpr int micGridBank = 4;

    MorphNamStage();
    ~MorphNamStage() override;

    /** Message thread, once, before any audio: builds every bank from the table. */
    void scanEmbeddedVoices (const ResourceTable& table = rigResourceTable());

    /** Sizes the mixing buffers, starts the loader and, for a new rate or a
        larger block, frees every slot for a reload. */
    void prepare (double sampleRate, int blockSize);

    /** Audio thread: a different bank frees every slot (takes the slot lock in full). */
    void selectBank (int number);
    /** Audio thread: a different size frees every slot (takes the slot lock in full). */
    void setModelSize (double size);

    /** Audio thread, every block of a morph voice: knob positions 0..1. */
    void setTargets (float gainPosition, float treblePosition, float bassPosition, float characterPosition, int blockLength);

    /** Audio thread: mixes the slots into one mono block in place. */
    void process (float* samples, int count);

    bool isReady() const noexcept { return readyFlag.load(); }

    /** Appends an empty child of the stage's tag; nothing reads it back. */
    void writeState (juce::ValueTree& tree) const;

    /** The number of a "pr N" capture name, -1 when the name is not one. */
    static int parsePresetNumber (const juce::String& name);

    const MorphBank& getBank (int number) const { return banks[(size_t) number]; }

    /** Values the editor shows; written by the audio thread. */
    struct MorphDisplay
    {
        std::atomic<float> gainValue { 6.0f };
        std::atomic<float> trebleValue { 5.0f };
        std::atomic<float> bassValue { 3.0f };
        std::atomic<int> retained { 0 };
        std::atomic<bool> outsideHull { false };
        std::atomic<int> lowerSection { 3 };
        std::atomic<int> upperSection { 3 };
        std::atomic<float> sectionBlend { 0.0f };
    };
    const MorphDisplay& getDisplay() const noexcept { return display; }

    /** Selection written by the processor every block. */
    std::atomic<int> mic { 1 };
    std::atomic<int> preamp { 0 };
    std::atomic<int> neighbourBudget { 4 };
    std::atomic<float> morphDrive { 1.5f };
    std::atomic<float> crossfadeCompensation { 0.38f };
    std::atomic<bool> normalise { true };
    /** One-shot: the next setTargets() jumps the knob positions to their targets. */
    std::atomic<bool> snapRequest { false };
    juce::String stateTag { "MORPH_B" };

private:
    struct MorphSlot
    {
        std::unique_ptr<nam::DSP> model;
        std::atomic<int> capture { -1 };
        float weight = 0.0f;
        juce::HeapBlock<float> output;
        std::atomic<bool> ready { false };
        std::atomic<bool> idle { false };
        std::atomic<bool> wanted { false };
        int warmUpCount = 0;
        int idleCount = 0;
        float fade = 0.0f;
        bool active = false;
        float level = 1.0f;
    };

    struct SingleVoice
    {
        const char* data = nullptr;
        int size = 0;
        bool present = false;
    };

    struct MorphSection
    {
        int kind = 0; // 0 grid bank, 1 one-dimensional bank, 2 single voice
        int source = 0;
        int firstPoint = 0;
        int pointCount = 0;
    };

    /** A linear ramp followed by a slew limiter. */
    struct SlewedRamp
    {
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp;
        float limited = 0.0f;
        float largestStep = 0.0f;

        void advance (int samples) noexcept;
        void snap (float value) noexcept;
        bool settled() const noexcept { return ! ramp.isSmoothing() && limited == ramp.getTargetValue(); }
    };

    enum Axis { gainAxis, trebleAxis, bassAxis, characterAxis, axisCount };
    using Positions = std::array<float, axisCount>;

    void run() override;

    enum class NameForm { g, v };
    void scanGridBank (const std::vector<EmbeddedModel>& captures, MorphBank& bank, NameForm form, const char* prefix, bool rangesFromData);
    void scanPresetBank (const std::vector<EmbeddedModel>& captures);
    void scanMicGridBank (const std::vector<EmbeddedModel>& captures);
    void buildBanks();
    const MorphBank& sectionSource (int source) const;

    void resetSlotsLocked() noexcept;
    /** Takes the slot lock in full and marks every slot free; models stay until the loader replaces them. */
    void freeEverySlot() noexcept;
    void updateSlewLimits() noexcept;

    void neighboursAt (const Positions& p, int budget, NeighbourList& out, bool forLookAhead) noexcept;
    void sectionNeighbours (const Positions& p, int budget, NeighbourList& out) noexcept;
    void sectionAnswer (int section, const Positions& p, int requested, NeighbourList& out) noexcept;
    void micGridNeighbours (float character, float gain, int maxCount, NeighbourList& out) noexcept;
    void addLookAhead (const Positions& p, int budget, NeighbourList& loadList, int room) noexcept;
    void lookAheadPositions (const Positions& p, int budget, NeighbourList& loadList, int room) noexcept;
    void publishLoadList (const NeighbourList& loadList, bool unchanged) noexcept;
    void updateDisplay (const Positions& p, int retained) noexcept;
    bool isSlotReady (int capture) const noexcept;
    float targetWeightOf (int capture) const noexcept;

    void fadePath (float* samples, int count) noexcept;
    void loadPass();
    /** Installs under the slot lock unless the slot was taken or every slot
        was reset since the pass began; false leaves the model to the caller. */
    bool installCapture (int slotIndex, int notedCapture, int capture, float levelGain, std::unique_ptr<nam::DSP> model, int generation);
    void evictUnlisted (const std::array<int, slotCount>& list, int listCount);

    std::array<MorphSlot, slotCount> slots;
    juce::SpinLock slotLock;

    std::array<MorphBank, bankCount> banks;
    MorphBank p6Bank, mxBank;
    std::array<SingleVoice, 5> singleVoices;
    std::array<MorphSection, 8> sections;
    std::array<int, 3 * 2 * 5 * 2> micGridTable {};

    std::array<NeighbourList, 2> targetSets;
    int activeTargetSet = 0;

    juce::CriticalSection listLock;
    std::array<int, slotCount> loadList {};
    int loadListCount = 0;
    std::array<int, slotCount> lastPublished {};
    int lastPublishedCount = 0;
    bool hasPublished = false;

    std::atomic<bool> reloadFlag { false };
    juce::WaitableEvent wakeUp;
    std::atomic<bool> readyFlag { false };
    std::atomic<int> slotGeneration { 0 };

    std::array<SlewedRamp, axisCount> axes;
    Positions rawTargets { 0.5f, 0.0f, 0.5f, 3.0f / 7.0f };
    std::atomic<int> warmUpLength { 6400 };
    int keepRunning = 0;
    float driveDb = 0.0f;
    float outputTrim = 1.0f;
    float normaliseFactor = 1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain { 1.0f }, outputGain { 1.0f };
    float wetMix = 0.0f;
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> blockSize { 4096 };
    double loadedRate = -1.0;
    int mixingCapacity = 0;
    int smallestModelBlock = 0;
    juce::HeapBlock<float> drivenInput, weightedSum, squaredSum;
    float weightCoefficient = 0.0f, wetCoefficient = 0.0f, fadeCoefficient = 0.0f;

    std::atomic<int> bankNumber { compositeBank };
    std::atomic<double> modelSize { 0.0 };

    MorphDisplay display;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorphNamStage)
};
