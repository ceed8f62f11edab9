#pragma once

#include "rig/processor/MidiInputRescan.h"
#include "rig/processor/OutputLimiter.h"
#include "rig/processor/PresetPedals.h"
#include "rig/stages/MorphNamStage.h"
#include "rig/stages/NamStage.h"
#include "rig/stages/modules/KeyedGate.h"
#include "rig/stages/modules/ScopeAnalyser.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

/** The amp rig: the one processor that the standalone shell and a VST3 host
    create, prepare, feed with blocks and destroy. It owns every stage by
    value, keeps the installation settings in the global settings file and
    carries work off the audio thread through its listener, asynchronous
    update and timers. */
class ZanthoRigAudioProcessor : public juce::AudioProcessor,
                                public juce::AudioProcessorValueTreeState::Listener,
                                private juce::AsyncUpdater,
                                private juce::Timer
{
public:
    /** A timer that calls one function; used for the 16 ms message-thread work. */
    class CallbackTimer : public juce::Timer
    {
    public:
        ~CallbackTimer() override;
        void timerCallback() override;

        std::function<void()> callback;
    };

    static constexpr int midiMapSize = 320;

    ZanthoRigAudioProcessor();
    ~ZanthoRigAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The 196 parameters in index order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** "global.settings" beside the presets folder; it need not exist. */
    static juce::File getGlobalSettingsFile();
    /** Writes the installation settings from their current values. */
    void saveGlobalSettings();

    /** The whole sound as one tree: parameters, "sv" and the stage children. */
    juce::ValueTree createStateTree();
    /** Applies a state tree (a preset when isPreset), migrating older versions;
        the installation parameters keep their values. */
    void applyState (const juce::ValueTree& tree, bool isPreset);

    juce::StringArray getFactoryPresetNames() const;
    /** "Zantho"/"Zantho Grunto"/"Presets" under the settings root; it need not exist. */
    static juce::File getPresetFolder();
    juce::StringArray getUserPresetNames() const;
    bool saveUserPreset (const juce::String& name);
    bool loadUserPreset (const juce::String& name);
    juce::File getFactoryOverrideFile (int index) const;
    void loadFactoryPreset (int index);
    /** Loads the previous (-1) or next (+1) entry of the factory and user presets. */
    void stepPreset (int direction);
    /** Deletes override files that belong to no factory preset. */
    void pruneFactoryOverrides();

    juce::String getCurrentPresetName() const;

    /** An optional hook run after a MIDI learn changed the controller map. */
    std::function<void()> onMidiMapChanged;

    juce::AudioProcessorValueTreeState parameters;

    NamStage colorNamA, colorNamB;
    NamStage namA, namB;
    /** The built-in voices, from embedded models; never stored in the state. */
    NamStage voiceA, voiceB;
    MorphNamStage morphA, morphB;
    ScopeAnalyser scopeA, scopeB;

    /** Published once per block for the editor. */
    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f }, limiterGain { 1.0f };

    /** Incremented after every state or preset load. */
    std::atomic<int> stateSerial { 0 };
    /** Up while a state or preset is being applied. */
    std::atomic<bool> stateLoading { false };
    /** Raised by loads; the next block restarts both amps from silence. */
    std::atomic<bool> ampFadeReset { false };
    /** Raised by loads; the looper takes its buttons as the new reference. */
    std::atomic<bool> looperResync { false };

    /** The MIDI map: controller number to parameter index and back, -1 for none. */
    std::array<std::atomic<int>, 128> ccToParameter;
    std::array<int, midiMapSize> parameterToCc;
    /** Controller values caught by the audio thread, normalised, per parameter index. */
    std::array<std::atomic<float>, midiMapSize> pendingMidiValues;
    std::array<std::atomic<bool>, midiMapSize> pendingMidiFlags;
    std::atomic<int> midiLearnTarget { -1 };
    std::atomic<int> midiLearnedCc { -1 };

    /** The position of the parameter with exactly this identifier, or -1. */
    int findParameterIndex (const juce::String& parameterID) const;
    /** Derives ccToParameter from parameterToCc; a later index wins a shared controller. */
    void rebuildCcMap();

    /** The standalone main window's place, kept in the global settings. */
    juce::Rectangle<int> windowBounds;
    /** The folders the editor's choosers last opened in. */
    juce::String lastIrFolder, lastSkinFolder, lastPresetFolder;

private:
    enum class Engine { morph, builtIn, loaded };

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    struct AmpParameters
    {
        std::atomic<float>* on = nullptr;
        std::atomic<float>* voice = nullptr;
        std::atomic<float>* mic = nullptr;
        std::atomic<float>* preamp = nullptr;
        std::atomic<float>* colorOn = nullptr;
        std::atomic<float>* colorVoice = nullptr;
        std::atomic<float>* gain = nullptr;
        std::atomic<float>* treble = nullptr;
        std::atomic<float>* bass = nullptr;
        std::atomic<float>* character = nullptr;
        std::atomic<float>* quality = nullptr;
        std::atomic<float>* level = nullptr;
        std::atomic<float>* pan = nullptr;
    };

    /** One amp's stages, controls and the per-block decisions of the chain. */
    struct AmpPath
    {
        NamStage* model = nullptr;
        NamStage* voice = nullptr;
        NamStage* colorModel = nullptr;
        MorphNamStage* morph = nullptr;
        ScopeAnalyser* scope = nullptr;
        AmpParameters parameter;

        Ramp level, pan, switchFade, gain;
        int committedVoice = -1, committedMic = 0, committedPreamp = 0, committedColorVoice = -1;

        bool on = false, ready = false;
        bool voiceChangePending = false, colorVoiceChangePending = false, swapPending = false;
        Engine engine = Engine::loaded;
        float* bus = nullptr;
    };

    /** Peaks and smallest limiter gain over the slices of one host block. */
    struct BlockMeters
    {
        float inputPeak = 0.0f, outputPeak = 0.0f, limiterGain = 1.0f;
    };

    void handleAsyncUpdate() override;
    void timerCallback() override;

    void setUpModelStages();
    void setUpAmpPaths();
    void resetMidiMap();
    void onCallbackTimer();
    void commitMidiLearn();
    void applyPendingMidiValues();
    void rescanMidiInputs();
    void loadGlobalSettings();
    void writeGlobalAttributes (juce::XmlElement& root);
    void writeMidiMap (juce::XmlElement& root);
    void readFolders (const juce::XmlElement& root);
    void readMidiMap (const juce::XmlElement& root);
    void setParameterFromAttribute (const juce::XmlElement& element, const juce::String& attributeName,
                                    const juce::String& parameterID);
    void applyFactoryValues (int index);
    void finishLoad();

    void prepareChain (double sampleRate, int blockSize);
    void captureMidi (const juce::MidiBuffer& midi) noexcept;
    void processSlice (float* const* channels, int numChannels, int numSamples, BlockMeters& meters) noexcept;
    float applyInputGain (float* const* channels, int numChannels, int numSamples) noexcept;
    void updateGateKeyFrequency() noexcept;
    void startScopeWhenSwitchedOn() noexcept;
    void commitVoices (AmpPath& amp) noexcept;
    void configureEngines (int numSamples) noexcept;
    void configureMorph (AmpPath& amp, int numSamples) noexcept;
    static Engine engineFor (int voice) noexcept;
    void sumToMono (float* const* channels, int numChannels, int numSamples) noexcept;
    void setNormalisation() noexcept;
    void bypassAmps (float* const* channels, int numChannels, int numSamples) noexcept;
    bool isReady (const AmpPath& amp) const noexcept;
    void handOverModels (AmpPath& amp) noexcept;
    void setSwitchFadeTarget (AmpPath& amp) noexcept;
    void runEngine (AmpPath& amp, int numSamples) noexcept;
    void applyAmpGain (AmpPath& amp, int numSamples) noexcept;
    void applySwitchFade (AmpPath& amp, bool keepsBus, int numSamples) noexcept;
    void pushScopeLevels (int numSamples) noexcept;
    void mixAmps (float* const* channels, int numChannels, int numSamples) noexcept;
    void applyOutputGain (float* const* channels, int numChannels, int numSamples) noexcept;

    std::array<KeyedGate, 7> keyedGates;

    std::vector<float> monoBus, ampBBus;
    std::array<AmpPath, 2> amps;
    Ramp inputGain, outputGain, tunerMuteGain;
    OutputLimiter limiter;
    int preparedChannels = 0;
    int preparedBlockSize = 0;
    double preparedSampleRate = 48000.0;
    bool scopeWasOn = false;

    std::atomic<float>* pedalLow = nullptr;
    std::atomic<float>* pedalHigh = nullptr;
    std::atomic<float>* scopeOn = nullptr;
    std::atomic<float>* rawLeveling = nullptr;
    std::atomic<float>* engineSize = nullptr;
    std::atomic<float>* wahOverride = nullptr;
    std::atomic<float>* mainIn = nullptr;
    std::atomic<float>* mainOut = nullptr;
    std::atomic<float>* tunerMute = nullptr;
    std::atomic<float>* tunerOn = nullptr;
    std::atomic<float>* gateKeyFrequency = nullptr;
    std::atomic<float>* morphDrive = nullptr;
    std::atomic<float>* morphCrossfade = nullptr;
    std::atomic<float>* presetPrevious = nullptr;
    std::atomic<float>* presetNext = nullptr;

    std::atomic<bool> tunerEnabled { false };
    std::atomic<bool> globalsDirty { false };
    juce::String currentPresetName;

    PresetPedals presetPedals;
    MidiInputRescan midiInputRescan;
    CallbackTimer callbackTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanthoRigAudioProcessor)
};
