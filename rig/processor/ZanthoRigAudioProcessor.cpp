/*
 * Builds the rig's processor and runs its message-thread housekeeping. The constructor sets up the
 * stages, caches raw parameter pointers and wires both amp paths. It loads the Default factory
 * preset when present, resets the MIDI map and reads the global settings, and only then registers
 * the settings listeners and starts the 16 ms callback timer. Parameter changes only set atomics
 * and trigger an asynchronous update. That update applies the tuner switch, starts a delayed save
 * and serves looper allocation requests, and the save timer writes the settings once.
 */
#include "rig/processor/ZanthoRigAudioProcessor.h"
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "rig/processor/BusLayoutRule.h"
#include "rig/stages/ResourceTable.h"

namespace
{
constexpr int callbackIntervalMs = 16;
// Several settings changes within 400 ms cost one write, because each change restarts the timer
// and its callback stops it before saving.
constexpr int saveDelayMs = 400;

// Changes of these reach the global settings file through the save timer.
const char* const globalSettingsParameterIds[] = { "pedallow", "pedalhigh", "scope_on", "lvl_raw", "engine", "wah_override" };

// An exact, case-sensitive match against the six ids above.
bool isGlobalSettingsParameter (const juce::String& parameterID)
{
    return std::any_of (std::begin (globalSettingsParameterIds), std::end (globalSettingsParameterIds),
                        [&] (const char* id) { return parameterID == id; });
}
} // namespace

ZanthoRigAudioProcessor::CallbackTimer::~CallbackTimer()
{
    callback = nullptr;
    stopTimer();
}

void ZanthoRigAudioProcessor::CallbackTimer::timerCallback()
{
    if (callback)
        callback();
}

ZanthoRigAudioProcessor::ZanthoRigAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createLayout())
{
    setUpModelStages();

    // The audio thread reads these cached atomics without any lookup by id.
    pedalLow = parameters.getRawParameterValue ("pedallow");
    pedalHigh = parameters.getRawParameterValue ("pedalhigh");
    scopeOn = parameters.getRawParameterValue ("scope_on");
    rawLeveling = parameters.getRawParameterValue ("lvl_raw");
    engineSize = parameters.getRawParameterValue ("engine");
    wahOverride = parameters.getRawParameterValue ("wah_override");
    mainIn = parameters.getRawParameterValue ("main_in");
    mainOut = parameters.getRawParameterValue ("main_out");
    tunerMute = parameters.getRawParameterValue ("tuner_mute");
    tunerOn = parameters.getRawParameterValue ("tuner_on");
    gateKeyFrequency = parameters.getRawParameterValue ("gate_keyhpf");
    morphDrive = parameters.getRawParameterValue ("morph_drive");
    morphCrossfade = parameters.getRawParameterValue ("morph_xcomp");
    presetPrevious = parameters.getRawParameterValue ("preset_prev");
    presetNext = parameters.getRawParameterValue ("preset_next");
    setUpAmpPaths();
    setUpEffectParameters();
    setUpAmpModules();

    morphA.scanEmbeddedVoices();
    morphB.scanEmbeddedVoices();
    colorVoiceA.scanEmbeddedVoices();
    colorVoiceB.scanEmbeddedVoices();

    tuner.setParameters ({ raw ("tuner_a4ref"), raw ("tuner_transpose"), raw ("tuner_response"),
                           raw ("tuner_instrument"), raw ("tuner_gate") });
    parameters.addParameterListener ("tuner_on", this);
    // The listener reports only later changes, so the starting state is read here once.
    tunerEnabled = tunerOn->load() > 0.5f;
    tuner.setEnabled (tunerEnabled);

    // The preset is applied before the global settings are read, so values from the settings file
    // are applied after it.
    if (const auto defaultIndex = getFactoryPresetNames().indexOf ("Default"); defaultIndex >= 0)
        loadFactoryPreset (defaultIndex);

    resetMidiMap();
    loadGlobalSettings();

    // Added only now, so reading the settings schedules no save.
    for (auto* id : globalSettingsParameterIds)
        parameters.addParameterListener (id, this);

    pruneFactoryOverrides();

    // The timer starts last, after loading and listener registration, and then calls
    // onCallbackTimer every 16 ms on the message thread.
    callbackTimer.callback = [this] { onCallbackTimer(); };
    callbackTimer.startTimer (callbackIntervalMs);
}

void ZanthoRigAudioProcessor::setUpModelStages()
{
    const std::pair<NamStage*, const char*> tags[] = { { &namA, "NAM_A" }, { &namB, "NAM_B" },
                                                       { &colorNamA, "COLOR_NAM_A" }, { &colorNamB, "COLOR_NAM_B" },
                                                       { &voiceA, "VOICE_A" }, { &voiceB, "VOICE_B" } };
    for (const auto& [stage, tag] : tags)
        stage->stateTag = tag;
    morphA.stateTag = "MORPH_A";
    morphB.stateTag = "MORPH_B";

    // The user's models are swapped in by the audio thread; the built-in
    // voices are installed by their loader directly.
    for (auto* stage : { &namA, &namB, &colorNamA, &colorNamB })
        stage->doubleBuffered = true;

    // Both built-in voice stages get the same list of embedded models.
    const auto voices = builtInVoiceModels (rigResourceTable());
    voiceA.setEmbeddedModels (voices);
    voiceB.setEmbeddedModels (voices);
}

void ZanthoRigAudioProcessor::setUpAmpPaths()
{
    // Builds one amp's pointer set from its prefix and letter. For amp A these are "ampa_gain",
    // "ampa_voice" and so on, while the switch, level and pan come from the letter, as in "namona"
    // and "namvola".
    const auto pointersFor = [this] (const juce::String& amp, const juce::String& letter)
    {
        const auto raw = [this] (const juce::String& id) { return parameters.getRawParameterValue (id); };
        AmpParameters p;
        p.on = raw ("namon" + letter);
        p.voice = raw (amp + "voice");
        p.mic = raw (amp + "_rh_mic");
        p.preamp = raw (amp + "_rh_preamp");
        p.colorOn = raw (amp + "_fuzz_on");
        p.colorVoice = raw (amp + "_fuzz_voice");
        p.gain = raw (amp + "_gain");
        p.treble = raw (amp + "_treble");
        p.bass = raw (amp + "_bass");
        p.character = raw (amp + "_character");
        p.quality = raw (amp + "_quality");
        p.level = raw ("namvol" + letter);
        p.pan = raw ("nampan" + letter);
        return p;
    };

    const std::tuple<NamStage*, NamStage*, NamStage*, MorphNamStage*, ScopeAnalyser*, const char*, const char*> stages[] = {
        { &namA, &voiceA, &colorNamA, &morphA, &scopeA, "ampa", "a" },
        { &namB, &voiceB, &colorNamB, &morphB, &scopeB, "ampb", "b" }
    };
    // amps holds two paths and the table two rows, so row 0 wires amp A and row 1 amp B.
    for (size_t i = 0; i < amps.size(); ++i)
    {
        auto& amp = amps[i];
        const auto& [model, voice, colorModel, morph, scope, prefix, letter] = stages[i];
        amp.model = model;
        amp.voice = voice;
        amp.colorModel = colorModel;
        amp.morph = morph;
        amp.scope = scope;
        amp.parameter = pointersFor (prefix, letter);
    }
}

void ZanthoRigAudioProcessor::resetMidiMap()
{
    // Leaves every controller and parameter unmapped and every pending value cleared, before
    // loadGlobalSettings can bring a stored map.
    for (auto& entry : ccToParameter)
        entry = -1;
    parameterToCc.fill (-1);
    for (auto& value : pendingMidiValues)
        value = 0.0f;
    for (auto& flag : pendingMidiFlags)
        flag = false;
}

ZanthoRigAudioProcessor::~ZanthoRigAudioProcessor()
{
    // The callback timer and the listeners go first, so nothing can schedule more work. The
    // pending update and the save timer are then cancelled, and the settings are written once
    // directly.
    callbackTimer.stopTimer();

    parameters.removeParameterListener ("tuner_on", this);
    for (auto* id : globalSettingsParameterIds)
        parameters.removeParameterListener (id, this);

    cancelPendingUpdate();
    stopTimer();

    globalsDirty = false;
    saveGlobalSettings();
}

const juce::String ZanthoRigAudioProcessor::getName() const
{
    return "Pellix";
}

void ZanthoRigAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Every stage gets the host's rate and largest block before the chain, effects and looper are
    // prepared.
    tuner.prepare (sampleRate);
    colorVoiceA.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    colorVoiceB.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    for (auto* stage : { &namA, &namB, &colorNamA, &colorNamB, &voiceA, &voiceB })
        stage->prepare (sampleRate, maximumExpectedSamplesPerBlock);
    morphA.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    morphB.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    prepareChain (sampleRate, maximumExpectedSamplesPerBlock);
    prepareEffects (sampleRate, maximumExpectedSamplesPerBlock);
    prepareLooper (sampleRate, maximumExpectedSamplesPerBlock);

    // The air and glow stage delays every path by its oversampler's group delay.
    setLatencySamples (GlowOversampler::latencySamples);
}

void ZanthoRigAudioProcessor::releaseResources()
{
    // Only the tuner and the effects release here; the model stages are not touched.
    tuner.release();
    releaseEffects();
}

double ZanthoRigAudioProcessor::getTailLengthSeconds() const
{
    return 12.0;
}

bool ZanthoRigAudioProcessor::acceptsMidi() const
{
    return true;
}

bool ZanthoRigAudioProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* ZanthoRigAudioProcessor::createEditor()
{
    return new ZanthoRigAudioProcessorEditor (*this);
}

bool ZanthoRigAudioProcessor::hasEditor() const
{
    return true;
}

// A single unnamed program; presets go through the processor's own preset methods instead.
int ZanthoRigAudioProcessor::getNumPrograms()
{
    return 1;
}

int ZanthoRigAudioProcessor::getCurrentProgram()
{
    return 0;
}

void ZanthoRigAudioProcessor::setCurrentProgram (int)
{
}

const juce::String ZanthoRigAudioProcessor::getProgramName (int)
{
    return {};
}

void ZanthoRigAudioProcessor::changeProgramName (int, const juce::String&)
{
}

bool ZanthoRigAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return zantho::isMonoOrStereoMatchedLayout (layouts);
}

float ZanthoRigAudioProcessor::getGateReduction (GateDisplay gate) const noexcept
{
    // Each display reads one gate; the final 0 covers a value outside the enum.
    switch (gate)
    {
        case GateDisplay::colorA: return colorGateA.getReduction();
        case GateDisplay::colorB: return colorGateB.getReduction();
        case GateDisplay::preA: return preGateA.getReduction();
        case GateDisplay::preB: return preGateB.getReduction();
        case GateDisplay::spring: return springGate.getReduction();
    }
    return 0.0f;
}

juce::String ZanthoRigAudioProcessor::getCurrentPresetName() const
{
    return currentPresetName;
}

void ZanthoRigAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // May run on whichever thread changed the parameter, so it only stores atomics and schedules
    // message-thread work. Other ids return without triggering an update.
    if (parameterID == "tuner_on")
        tunerEnabled = newValue > 0.5f;
    else if (isGlobalSettingsParameter (parameterID))
        globalsDirty = true;
    else
        return;

    triggerAsyncUpdate();
}

void ZanthoRigAudioProcessor::handleAsyncUpdate()
{
    tuner.setEnabled (tunerEnabled);
    // The exchange clears the flag, so a change arriving meanwhile raises it again and triggers
    // another update.
    if (globalsDirty.exchange (false))
        startTimer (saveDelayMs);
    allocateLooperWhenRequested();
}

void ZanthoRigAudioProcessor::timerCallback()
{
    // One-shot: stopped before saving, so each burst of changes writes once.
    stopTimer();
    saveGlobalSettings();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The plugin wrapper calls this for each instance and takes ownership of it.
    return new ZanthoRigAudioProcessor();
}
