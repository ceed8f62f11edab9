/*
 * Declares the delay's editor, which holds every control, attachment and caption as members, in an
 * order chosen so that their destruction order is correct. The constructor wires the controls to
 * the processor's parameters, and a timer is not used because nothing on screen changes except
 * through the controls themselves.
 */
#pragma once

#include "plugins/common/PluginLookAndFeel.h"
#include "plugins/plyzo/ZanthoPlyzoAudioProcessor.h"
#include "ui/lookandfeel/Knob.h"

/** The delay's window: the header, a row of switches and the layout and
    division boxes, three rows of knobs and the mod wave and bit depth boxes.
    Every control is bound to its parameter and always enabled. */
class ZanthoPlyzoAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZanthoPlyzoAudioProcessorEditor (ZanthoPlyzoAudioProcessor& processor);
    ~ZanthoPlyzoAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    void setupToggle (juce::ToggleButton& button);
    void setupCombo (juce::ComboBox& box, std::unique_ptr<ComboBoxAttachment>& attachment, juce::Label& label,
                     const juce::StringArray& items, const juce::String& parameterId, const juce::String& caption);
    void setupKnob (Knob& knob, const juce::String& caption, const juce::String& parameterId);

    /* Declared first, so it is destroyed last and outlives every control that draws with it. */
    zantho::PluginLookAndFeel lookAndFeel;
    /* Source of the parameter state for every attachment. The editor must not outlive the
       processor. */
    ZanthoPlyzoAudioProcessor& processorRef;
    juce::Image pluginLogo;
    juce::ToggleButton onButton { "On" };
    juce::ToggleButton syncButton { "Sync" };
    juce::ToggleButton freezeButton { "Freeze" };
    /* Declared after the buttons, so each attachment is destroyed before the button it is bound
       to. */
    std::unique_ptr<ButtonAttachment> onAttachment;
    std::unique_ptr<ButtonAttachment> syncAttachment;
    std::unique_ptr<ButtonAttachment> freezeAttachment;
    juce::ComboBox layoutBox;
    juce::ComboBox divisionBox;
    juce::ComboBox modWaveBox;
    juce::ComboBox bitsBox;
    /* Declared after the boxes for the same reason as the button attachments: members are
       destroyed in reverse order, so each attachment goes before its box. */
    std::unique_ptr<ComboBoxAttachment> layoutAttachment;
    std::unique_ptr<ComboBoxAttachment> divisionAttachment;
    std::unique_ptr<ComboBoxAttachment> modWaveAttachment;
    std::unique_ptr<ComboBoxAttachment> bitsAttachment;
    juce::Label layoutLabel;
    juce::Label divisionLabel;
    juce::Label modWaveLabel;
    juce::Label bitsLabel;
    Knob timeKnob;
    Knob feedbackKnob;
    Knob modKnob;
    Knob characterKnob;
    Knob mixKnob;
    Knob widthKnob;
    Knob feedbackDriveKnob;
    Knob lowCutKnob;
    Knob bandwidthKnob;
    Knob dampingKnob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanthoPlyzoAudioProcessorEditor)
};
