#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** A button and the attachment that binds it to its parameter; the attachment
    is declared last, so it lets go before the button goes. */
template <typename Button>
struct AttachedButton
{
    explicit AttachedButton (const juce::String& text) : button (text) {}

    Button button;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

/** A slider with its caption and its attachment. */
struct LabelledSlider
{
    juce::Slider slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

/** A combo box with its caption and its attachment. */
struct LabelledCombo
{
    juce::ComboBox combo;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
};
