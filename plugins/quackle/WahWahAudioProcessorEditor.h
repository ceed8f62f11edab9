#pragma once

#include "plugins/common/PluginLookAndFeel.h"
#include "plugins/quackle/WahWahAudioProcessor.h"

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
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    void timerCallback() override;

    void setupKnob (juce::Slider& slider, std::unique_ptr<SliderAttachment>& attachment, juce::Label& caption,
                    const juce::String& parameterId, const juce::String& captionText);
    void setupRotary (juce::Slider& slider, std::unique_ptr<SliderAttachment>& attachment, juce::Label& caption,
                      const juce::String& parameterId, const juce::String& captionText, int textBoxWidth,
                      int textBoxHeight);
    void updateNerdView();
    void toggleNerdView();
    void setLowFromPosition();
    void setHighFromPosition();
    void switchModeMemory (int newMode);
    void rememberParam (const juce::String& prefix, const juce::String& parameterId, const juce::String& suffix);
    void recallParam (const juce::String& prefix, const juce::String& parameterId, const juce::String& suffix);
    void showFrequencyRange (bool enabled);

    zantho::PluginLookAndFeel lookAndFeel;
    WahWahAudioProcessor& processorRef;

    juce::ComboBox modeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modeAttachment;
    juce::Label modeLabel;

    juce::Slider pedalSlider;
    juce::Slider outputKnob;
    juce::Slider pedalLowSlider;
    juce::Slider pedalHighSlider;
    juce::Slider lowFreqSlider;
    juce::Slider highFreqSlider;
    std::unique_ptr<SliderAttachment> pedalAttachment;
    std::unique_ptr<SliderAttachment> outputAttachment;
    std::unique_ptr<SliderAttachment> pedalLowAttachment;
    std::unique_ptr<SliderAttachment> pedalHighAttachment;
    std::unique_ptr<SliderAttachment> lowFreqAttachment;
    std::unique_ptr<SliderAttachment> highFreqAttachment;
    juce::Label pedalLabel;
    juce::Label outputLabel;
    juce::Label pedalLowLabel;
    juce::Label pedalHighLabel;
    juce::Label lowFreqLabel;
    juce::Label highFreqLabel;

    juce::TextButton setLowButton { "Set Low" };
    juce::TextButton setHighButton { "Set High" };
    juce::ToggleButton invertButton { "Invert" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> invertAttachment;

    juce::TextButton viewButton;

    juce::Slider qKnob;
    juce::Slider gritKnob;
    juce::Slider sweepKnob;
    juce::Label qLabel;
    juce::Label gritLabel;
    juce::Label sweepLabel;
    std::unique_ptr<SliderAttachment> qAttachment;
    std::unique_ptr<SliderAttachment> gritAttachment;
    std::unique_ptr<SliderAttachment> sweepAttachment;

    bool nerdView = false;
    juce::Image pluginLogo;
    float pedalCopy = 0.5f;
    int lastMode = -1;
    juce::Rectangle<int> meterArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WahWahAudioProcessorEditor)
};
