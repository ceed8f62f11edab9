#pragma once

#include "plugins/common/PluginLookAndFeel.h"
#include "plugins/scintil/ScintilAudioProcessor.h"
#include "ui/lookandfeel/Knob.h"

#include <array>

/** The chorus/ensemble's window: the header, a strip whose voice ticks sweep
    with the first LFO, the Voices choice, Sync with its Division choice, and
    seven knobs. A 33 ms timer follows the LFO and the Sync switch. */
class ScintilAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit ScintilAudioProcessorEditor (ScintilAudioProcessor& processor);
    ~ScintilAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Where the voice strip is drawn; empty until laid out. */
    juce::Rectangle<int> getStripArea() const noexcept { return stripArea; }

private:
    enum KnobIndex { rateKnob, depthKnob, spreadKnob, toneKnob, feedbackKnob, mixKnob, outputKnob, numKnobs };

    void timerCallback() override;
    void setupKnob (KnobIndex index, const juce::String& parameterId, const juce::String& caption);
    void applySync (bool syncOn);

    zantho::PluginLookAndFeel lookAndFeel;
    ScintilAudioProcessor& processorRef;
    juce::ComboBox voicesBox;
    juce::ComboBox divisionBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> voicesAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> divisionAttachment;
    juce::Label voicesLabel;
    std::array<Knob, numKnobs> knobs;
    juce::ToggleButton syncButton { "Sync" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
    juce::Image pluginLogo;
    float lfoCopy = 0.0f;
    bool lastSync = false;
    bool syncApplied = false;
    juce::Rectangle<int> stripArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScintilAudioProcessorEditor)
};
