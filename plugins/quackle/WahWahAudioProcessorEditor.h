#pragma once

#include "plugins/common/ModeMemory.h"
#include "plugins/common/PluginLookAndFeel.h"
#include "plugins/quackle/WahWahAudioProcessor.h"
#include "ui/lookandfeel/Knob.h"

/** The wah's window: the header, the mode choice, a vertical pedal slider,
    the output knob, the calibration sliders with buttons that take the pedal's
    position, the inversion switch, the manual sweep range and, in the NERD
    view, the Q, grit and sweep knobs. A meter at the right edge follows the
    glided pedal. Each mode keeps its own calibration, inversion and output in
    the state tree, remembered when the mode changes while the window is open. */
class WahWahAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit WahWahAudioProcessorEditor (WahWahAudioProcessor& processor);
    ~WahWahAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;

    void setupLinear (Knob& knob, const juce::String& parameterId, const juce::String& caption);
    void updateNerdView();
    void toggleNerdView();
    void setLowFromPosition();
    void setHighFromPosition();
    void switchModeMemory (int newMode);
    void showFrequencyRange (bool enabled);

    zantho::PluginLookAndFeel lookAndFeel;
    WahWahAudioProcessor& processorRef;
    ModeMemory modeMemory;

    juce::ComboBox modeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modeAttachment;
    juce::Label modeLabel;

    Knob pedal;
    Knob outputKnob;
    Knob pedalLow;
    Knob pedalHigh;
    Knob lowFreq;
    Knob highFreq;

    juce::TextButton setLowButton { "Set Low" };
    juce::TextButton setHighButton { "Set High" };
    juce::ToggleButton invertButton { "Invert" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> invertAttachment;

    juce::TextButton viewButton;

    Knob qKnob;
    Knob gritKnob;
    Knob sweepKnob;

    bool nerdView = false;
    juce::Image pluginLogo;
    float pedalCopy = 0.5f;
    int lastMode = -1;
    juce::Rectangle<int> meterArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WahWahAudioProcessorEditor)
};
