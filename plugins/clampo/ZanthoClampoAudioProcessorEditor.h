/*
 * Declares the compressor window. Each attachment is declared after its control and the
 * look-and-feel before every control, so on destruction each attachment goes before its control
 * and the look-and-feel goes last.
 */
#pragma once

#include "plugins/clampo/ZanthoClampoAudioProcessor.h"
#include "plugins/common/PluginLookAndFeel.h"
#include "ui/lookandfeel/Knob.h"

/** The compressor's window: the header, the on switch and ratio selector, and
    five knobs in two rows, each bound to its parameter. */
class ZanthoClampoAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZanthoClampoAudioProcessorEditor (ZanthoClampoAudioProcessor& processor);
    ~ZanthoClampoAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void setupKnob (Knob& knob, const juce::String& caption, const juce::String& parameterId);

    zantho::PluginLookAndFeel lookAndFeel;
    /* The editor reaches the processor's parameters through this reference in setupKnob(), so the
       processor must outlive the editor. */
    ZanthoClampoAudioProcessor& processorRef;
    juce::Image pluginLogo;
    juce::ToggleButton onButton { "On" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onAttachment;
    juce::ComboBox ratioBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> ratioAttachment;
    juce::Label ratioLabel;
    Knob inputKnob;
    Knob outputKnob;
    Knob attackKnob;
    Knob releaseKnob;
    Knob mixKnob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanthoClampoAudioProcessorEditor)
};
