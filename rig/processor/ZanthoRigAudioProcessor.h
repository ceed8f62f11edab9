#pragma once

#include "rig/processor/ChainParameters.h"
#include "rig/processor/MidiInputRescan.h"
#include "rig/processor/OutputLimiter.h"
#include "rig/processor/PresetPedals.h"
#include "rig/stages/ColorTone.h"
#include "rig/stages/FuzzVoiceStage.h"
#include "rig/stages/IrConvolution.h"
#include "rig/stages/LowpassBiquad.h"
#include "rig/stages/MorphNamStage.h"
#include "rig/stages/NamStage.h"
#include "rig/stages/modules/AmpCharacter.h"
#include "rig/stages/modules/AmpShelfEq.h"
#include "rig/stages/modules/AmpToneStack.h"
#include "rig/stages/modules/ChaosPhaser.h"
#include "rig/stages/modules/DualDelay.h"
#include "rig/stages/modules/EnsembleChorus.h"
#include "rig/stages/modules/FrontEndCompressor.h"
#include "rig/stages/modules/GlowOversampler.h"
#include "rig/stages/modules/KeyedGate.h"
#include "rig/stages/modules/Looper.h"
#include "rig/stages/modules/ScopeAnalyser.h"
#include "rig/stages/modules/ShushReducer.h"
#include "rig/stages/modules/SpringReverb.h"
#include "rig/stages/modules/TunerStage.h"
#include "rig/stages/modules/WahFilter.h"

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

    TunerStage tuner;
    WahFilter wahMain;
    ChaosPhaser brumoMain;
    /** The spare is built and destroyed but never prepared or run. */
    FuzzVoiceStage colorVoiceSpare, colorVoiceA, colorVoiceB;
    NamStage colorNamA, colorNamB;
    FrontEndCompressor compressor;
    NamStage namA, namB;
    /** The built-in voices, from embedded models; never stored in the state. */
    NamStage voiceA, voiceB;
    AmpToneStack toneStackA, toneStackB;
    AmpShelfEq shelfEqA, shelfEqB;
    MorphNamStage morphA, morphB;
    AmpCharacter characterA, characterB;
    ShushReducer noiseReducer;
    GlowOversampler airGlow;
    SpringReverb springMain;
    /** The spring response brings its own level; the cabinets are levelled by the convolution. */
    IrConvolution springIr { true, false, false, true };
    IrConvolution cabA { false, true, true, false };
    IrConvolution cabB { false, true, true, false };
    SpringReverb springA, springB;
    DualDelay delayA, delayB;
    EnsembleChorus chorusA, chorusB;
    ChaosPhaser brumoA, brumoB;
    WahFilter wahA, wahB;
    DualDelay delayMain;
    EnsembleChorus chorusMain;
    ScopeAnalyser scopeA, scopeB;
    Looper looper;

    /** Published once per block for the editor. */
    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f }, limiterGain { 1.0f };
    /** The wah pedal as the shared wah last used it. */
    std::atomic<float> pedalPosition { 0.5f };
    /** The block took its tempo from the host. */
    std::atomic<bool> tempoFromHost { false };
    /** The tempo the looper's grid follows. */
    std::atomic<float> looperTempo { 120.0f };
    /** The main phaser's last sweep position, 0..1. */
    std::atomic<float> phaserSweep { 0.0f };

    /** The looper's status as the last block left it; each field is read whole. */
    struct PublishedLooperStatus
    {
        /** Copies the looper's own status; audio thread. */
        void store (const Looper::Status& status) noexcept;

        std::atomic<int> state { 0 }, pendingAction { 0 }, position { 0 }, length { 0 };
        std::atomic<bool> recording { false }, playing { false }, layerAudible { false }, layerUndoable { false },
            cleared { false };
    };
    PublishedLooperStatus looperStatus;
    /** The outcome of the latest looper button press (3 ... 10), taken by the
        editor with an exchange against 0. */
    std::atomic<int> looperEvent { 0 };

    /** The gates whose closing the editor shows. */
    enum class GateDisplay { colorA, colorB, preA, preB, spring };
    /** 0 while the gate passes the signal, 1 at 90 dB of attenuation. */
    float getGateReduction (GateDisplay gate) const noexcept;

    /** Raised by the editor's looper buttons (write, play, undo, clear): a
        click acts on its release too, however short. */
    std::array<std::atomic<bool>, 4> looperClicked {};
    /** The looper's buffers exist; the audio thread skips the looper until then. */
    std::atomic<bool> looperBufferReady { false };
    /** The audio thread asks the message thread to allocate the looper's buffers. */
    std::atomic<bool> looperAllocRequest { false };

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

    using Ramp = rigchain::Ramp;
    using Parameter = std::atomic<float>*;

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
        Parameter wahOn = nullptr, chorusOn = nullptr, phaserOn = nullptr, delayOn = nullptr, reverbOn = nullptr;
        Parameter preGate = nullptr, preGateHard = nullptr, colorGate = nullptr, colorGateHard = nullptr;
        Parameter colorLevel = nullptr, colorMix = nullptr;
        Parameter toneBass = nullptr, toneMid = nullptr, toneTreble = nullptr, electronicsOn = nullptr;
    };

    /** One amp's own modules, in front of and behind its engine. */
    struct AmpModules
    {
        WahFilter* wah = nullptr;
        EnsembleChorus* chorus = nullptr;
        ChaosPhaser* phaser = nullptr;
        KeyedGate* preGate = nullptr;
        KeyedGate* colorGate = nullptr;
        FuzzVoiceStage* colorVoice = nullptr;
        Biquad* colorLowpass = nullptr;
        ColorTone* colorTone = nullptr;
        AmpToneStack* toneStack = nullptr;
        AmpShelfEq* shelfEq = nullptr;
        AmpCharacter* character = nullptr;
        IrConvolution* cabinet = nullptr;
        DualDelay* delay = nullptr;
        SpringReverb* spring = nullptr;
        KeyedGate* springGate = nullptr;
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
        AmpModules module;

        Ramp level, pan, switchFade, gain;
        int committedVoice = -1, committedMic = 0, committedPreamp = 0, committedColorVoice = -1;

        bool on = false, ready = false;
        bool voiceChangePending = false, colorVoiceChangePending = false, swapPending = false;
        Engine engine = Engine::loaded;
        float* bus = nullptr;

        Ramp colorLevel, colorMix;
        std::vector<float> colorDry;
        int phaserVoicing = -1;
        /** This block: the amp's own effects take it off the main mix. */
        bool privateEffects = false;
        bool wahRuns = false, chorusRuns = false, phaserRuns = false;
        /** The previous block, for the fresh starts. */
        bool wahRan = false, chorusRan = false, phaserRan = false, privatePathRan = false;

        Ramp privateLevel, privatePan, privateReverbMix;
        juce::AudioBuffer<float> privatePath;
    };

    struct WahParameters
    {
        Parameter on, position, mode, output, invert, route, low, high, resonance, grit, taper;
    };

    struct PhaserParameters
    {
        Parameter on, voicing, rate, sync, division, depth, feedback, stages, width, chaos, mix, output, spread,
            feedbackDrive, stereo;
    };

    struct ChorusParameters
    {
        Parameter on, rate, depth, voices, spread, mix, tone, feedback, stereo;
    };

    struct DelayParameters
    {
        Parameter on, position, time, sync, division, feedback, layout, modulation, character, mix, width, freeze,
            modulationWave, feedbackDrive, lowCut, bandwidth, damping, bits;
    };

    struct SpringParameters
    {
        Parameter on, gate, engine, mix, decay, dispersion, drive, damping, width, density, modulation, freeze,
            freezeLength, predelay, lowCut, irLevel, sustain, sparkle, diffusion;
    };

    struct LooperParameters
    {
        Parameter on, level, feedback, mode, unit, stop, punch;
        std::array<Parameter, 4> buttons;
    };

    struct CompressorParameters
    {
        Parameter on, input, output, attack, release, ratio, mix;
    };

    struct ColorParameters
    {
        Parameter couple, tighten, warmth, give, bite;
    };

    struct CharacterParameters
    {
        Parameter iron, sag, presence, depth, air, glow, hush;
    };

    /** The per-amp switches that move an effect off the main bus. */
    struct EffectSwitches
    {
        bool anyAmpWah = false, anyAmpChorus = false, anyAmpPhaser = false, anyAmpDelay = false, anyAmpReverb = false;
    };

    /** What the host's play head said at the start of the block. */
    struct HostTransport
    {
        bool hasTempo = false, playing = false, hasPosition = false, hasBarStart = false;
        double bpm = 120.0, ppq = 0.0, barStart = 0.0;
        int numerator = 4, denominator = 4;
    };

    /** The shared phaser's smoothed controls and its sounding flag. */
    struct SharedPhaser
    {
        Ramp depth, feedback, width, chaos, mix, output;
        bool running = false;
        int voicing = -1;
    };

    struct SharedChorus
    {
        Ramp depth, spread, mix;
        bool running = false;
    };

    struct SharedSpring
    {
        juce::AudioBuffer<float> dry;
        std::array<std::vector<float>, 2> predelayLines;
        int writeIndex = 0;
        float smoothedPredelay = 0.0f;
        /** Two one-pole low cuts per channel: output and previous input. */
        std::array<std::array<float, 4>, 2> lowCut {};
        Ramp wetMix, irGain;
        bool ran = false;
    };

    struct LooperDrive
    {
        std::array<float, 4> lastButtons {};
        std::array<juce::int64, 4> pressTimes {};
        juce::int64 sampleCounter = 0;
        double internalClock = 0.0;
        float mix = 0.0f;
        bool enabled = false, synced = false, beatUnit = false;
        float level = 1.0f, feedback = 1.0f;
        std::vector<float> scratchLeft, scratchRight;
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
    void playAmps (float* const* channels, int numChannels, int numSamples) noexcept;
    bool isReady (const AmpPath& amp) const noexcept;
    void handOverModels (AmpPath& amp) noexcept;
    void setSwitchFadeTarget (AmpPath& amp) noexcept;
    void runEngine (AmpPath& amp, int numSamples) noexcept;
    void applyAmpGain (AmpPath& amp, int numSamples) noexcept;
    void applySwitchFade (AmpPath& amp, bool keepsBus, int numSamples) noexcept;
    void pushScopeLevels (int numSamples) noexcept;
    void mixAmps (float* const* channels, int numChannels, int numSamples) noexcept;
    void applyOutputGain (float* const* channels, int numChannels, int numSamples) noexcept;

    // The effect steps around the amps.
    Parameter raw (const char* parameterID) const;
    void setUpEffectParameters();
    void setUpAmpModules();
    void prepareEffects (double sampleRate, int blockSize);
    void prepareSharedModulation (double sampleRate);
    void preparePrivatePaths (double sampleRate, int blockSize);
    void prepareSharedSpring (double sampleRate, int blockSize);
    void releaseEffects();
    void readTransport() noexcept;
    void advanceTransport (int numSamples) noexcept;
    void runCompressor (float* const* channels, int numChannels, int numSamples) noexcept;
    void readEffectSwitches() noexcept;
    void updateChainTempo() noexcept;
    void updateFreezeLength() noexcept;
    void processEffectsBeforeAmps (float* const* channels, int numChannels, int numSamples) noexcept;
    void processWahAfterColor (int numSamples) noexcept;
    void restartOnPlacementChange() noexcept;
    int wahRoute() const noexcept;
    bool sharedWahRuns() const noexcept;
    float pedalTarget() const noexcept;
    void setUpWah (WahFilter& wah) noexcept;
    void processWah (float* const* channels, int numChannels, int numSamples) noexcept;
    void processChorus (float* const* channels, int numChannels, int numSamples) noexcept;
    void setUpChorus (EnsembleChorus& chorus, float depth, float spread) noexcept;
    float chorusFeedback (float depth) const noexcept;
    void processBrumo (float* const* channels, int numChannels, int numSamples) noexcept;
    void setUpPhaser (ChaosPhaser& phaser, int& lastVoicing, bool setVoicing) noexcept;
    float phaserControl (Parameter parameter, int flag, float rowDefault) const noexcept;
    void copyPhaserControls (ChaosPhaser& phaser, float depth, float feedback, float width, float chaos, float mix) noexcept;
    void processAmpModulation (AmpPath& amp, int numSamples) noexcept;
    void processAmpWah (AmpPath& amp, int numSamples) noexcept;
    void processAmpChorus (AmpPath& amp, int numSamples) noexcept;
    void processAmpPhaser (AmpPath& amp, int numSamples) noexcept;
    void processAmpColor (AmpPath& amp, int numSamples) noexcept;
    void runColorVoice (AmpPath& amp, int numSamples) noexcept;
    void setUpColorTone (AmpPath& amp) noexcept;
    void processAmpSections (AmpPath& amp, int numSamples) noexcept;
    void processAmpTone (AmpPath& amp, int numSamples) noexcept;
    void processPrivatePaths (float bothAmpsFactor, int numSamples) noexcept;
    void mixPrivatePath (AmpPath& amp, float bothAmpsFactor, bool preReverb, int numSamples) noexcept;
    void processAmpDelay (AmpPath& amp, int numSamples) noexcept;
    void processAmpReverb (AmpPath& amp, int numSamples) noexcept;
    void setUpDelay (DualDelay& delay, float mix) noexcept;
    void setUpSpring (SpringReverb& spring) noexcept;
    void rememberAmpEffects() noexcept;
    void forgetAmpEffects() noexcept;
    void processEffectsAfterAmps (float* const* channels, int numChannels, int numSamples) noexcept;
    void processPlyzo (float* const* channels, int numChannels, int numSamples) noexcept;
    void processSharedSpring (float* const* channels, int numChannels, int numSamples) noexcept;
    void runSpringEngine (float* const* channels, int numChannels, int numSamples, int engine) noexcept;
    void startSpringFresh() noexcept;
    void mixSpringWet (float* const* channels, int numChannels, int numSamples, int engine, bool run) noexcept;
    void addPrivateReturn (float* const* channels, int numChannels, int numSamples) noexcept;
    void processLooper (float* const* channels, int numChannels, int numSamples) noexcept;
    void prepareLooper (double sampleRate, int blockSize);
    std::array<bool, 4> looperButtonActions (bool holdBack) noexcept;
    void transferLooperParameters() noexcept;
    int looperActionSample (int numSamples) noexcept;
    void pressLooperButtons (const std::array<bool, 4>& actions) noexcept;
    void runLooper (float* const* channels, int numChannels, int numSamples, int actionSample) noexcept;
    void publishLooperStatus() noexcept;
    void allocateLooperWhenRequested();

    /** The spring gate of the shared reverb, the amps' spring gates, pre-gates and Color gates. */
    KeyedGate springGate, springGateA, springGateB, preGateA, preGateB, colorGateA, colorGateB;
    Biquad colorLowpassA, colorLowpassB;
    ColorTone colorToneA, colorToneB;

    WahParameters wahParameter {};
    PhaserParameters phaserParameter {};
    ChorusParameters chorusParameter {};
    DelayParameters delayParameter {};
    SpringParameters springParameter {};
    LooperParameters looperParameter {};
    CompressorParameters compressorParameter {};
    ColorParameters colorParameter {};
    CharacterParameters characterParameter {};
    Parameter bpmSync = nullptr, bpmManual = nullptr;

    HostTransport transport;
    EffectSwitches switches;
    double chainBpm = 120.0;
    float freezeLengthMs = 450.0f;
    bool freezeGrab = true;

    Ramp pedalRamp;
    float wahOutputGain = 1.0f;
    float wahOutputCoefficient = 1.0f;
    SharedPhaser sharedPhaser;
    SharedChorus sharedChorus;
    bool chorusBehindAmps = false, phaserBehindAmps = false;
    bool sharedDelayOn = false;
    int delayRunOut = 0;
    SharedSpring sharedSpring;
    juce::AudioBuffer<float> privateReturn, reverbDry;
    LooperDrive looperDrive;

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
