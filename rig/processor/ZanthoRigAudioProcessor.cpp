#include "rig/processor/ZanthoRigAudioProcessor.h"
#include "rig/processor/BusLayoutRule.h"
#include "rig/stages/ResourceTable.h"

namespace
{
constexpr int callbackIntervalMs = 16;
constexpr int reportedLatencySamples = 15;
constexpr int saveDelayMs = 400;

// Changes of these reach the global settings file through the save timer.
const char* const installationParameterIds[] = { "pedallow", "pedalhigh", "scope_on", "lvl_raw", "engine", "wah_override" };

bool isInstallationParameter (const juce::String& parameterID)
{
    return std::any_of (std::begin (installationParameterIds), std::end (installationParameterIds),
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

    pedalLow = parameters.getRawParameterValue ("pedallow");
    pedalHigh = parameters.getRawParameterValue ("pedalhigh");
    scopeOn = parameters.getRawParameterValue ("scope_on");
    rawLeveling = parameters.getRawParameterValue ("lvl_raw");
    engineSize = parameters.getRawParameterValue ("engine");
    wahOverride = parameters.getRawParameterValue ("wah_override");

    parameters.addParameterListener ("tuner_on", this);
    tunerEnabled = parameters.getRawParameterValue ("tuner_on")->load() > 0.5f;

    loadGlobalSettings();

    // Added only now, so reading the settings schedules no save.
    for (auto* id : installationParameterIds)
        parameters.addParameterListener (id, this);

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

    // The user's models are swapped in by the audio thread; the built-in
    // voices are installed by their loader directly.
    for (auto* stage : { &namA, &namB, &colorNamA, &colorNamB })
        stage->doubleBuffered = true;

    const auto voices = builtInVoiceModels (rigResourceTable());
    voiceA.setEmbeddedModels (voices);
    voiceB.setEmbeddedModels (voices);
}

ZanthoRigAudioProcessor::~ZanthoRigAudioProcessor()
{
    callbackTimer.stopTimer();

    parameters.removeParameterListener ("tuner_on", this);
    for (auto* id : installationParameterIds)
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
    for (auto* stage : { &namA, &namB, &colorNamA, &colorNamB, &voiceA, &voiceB })
        stage->prepare (sampleRate, maximumExpectedSamplesPerBlock);

    setLatencySamples (reportedLatencySamples);
}

void ZanthoRigAudioProcessor::releaseResources()
{
}

void ZanthoRigAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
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
    return new juce::GenericAudioProcessorEditor (*this);
}

bool ZanthoRigAudioProcessor::hasEditor() const
{
    return true;
}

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

void ZanthoRigAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void ZanthoRigAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml != nullptr && xml->hasTagName (parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

bool ZanthoRigAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return zantho::isMonoOrStereoMatchedLayout (layouts);
}

juce::String ZanthoRigAudioProcessor::getCurrentPresetName() const
{
    return currentPresetName;
}

void ZanthoRigAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "tuner_on")
        tunerEnabled = newValue > 0.5f;
    else if (isInstallationParameter (parameterID))
        globalsDirty = true;
    else
        return;

    triggerAsyncUpdate();
}

void ZanthoRigAudioProcessor::handleAsyncUpdate()
{
    if (globalsDirty.exchange (false))
        startTimer (saveDelayMs);
}

void ZanthoRigAudioProcessor::timerCallback()
{
    stopTimer();
    saveGlobalSettings();
}

void ZanthoRigAudioProcessor::onCallbackTimer()
{
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZanthoRigAudioProcessor();
}
