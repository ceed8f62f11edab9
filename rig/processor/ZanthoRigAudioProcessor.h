#pragma once

#include "rig/stages/NamStage.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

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

    juce::String getCurrentPresetName() const;

    /** An optional hook run after a MIDI learn changed the controller map. */
    std::function<void()> onMidiMapChanged;

    juce::AudioProcessorValueTreeState parameters;

    NamStage colorNamA, colorNamB;
    NamStage namA, namB;
    /** The built-in voices, from embedded models; never stored in the state. */
    NamStage voiceA, voiceB;

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;

    void setUpModelStages();
    void onCallbackTimer();
    void loadGlobalSettings();
    void setParameterFromAttribute (const juce::XmlElement& element, const juce::String& attributeName,
                                    const juce::String& parameterID);

    std::atomic<float>* pedalLow = nullptr;
    std::atomic<float>* pedalHigh = nullptr;
    std::atomic<float>* scopeOn = nullptr;
    std::atomic<float>* rawLeveling = nullptr;
    std::atomic<float>* engineSize = nullptr;
    std::atomic<float>* wahOverride = nullptr;

    std::atomic<bool> tunerEnabled { false };
    std::atomic<bool> globalsDirty { false };
    juce::String currentPresetName;

    CallbackTimer callbackTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanthoRigAudioProcessor)
};
