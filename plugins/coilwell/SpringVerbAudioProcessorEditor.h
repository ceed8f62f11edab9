#pragma once

#include "plugins/coilwell/SpringVerbAudioProcessor.h"
#include "plugins/common/PluginLookAndFeel.h"
#include "ui/lookandfeel/Knob.h"

/** The spring reverb's window: the header, the engine selector and a grid of
    knobs whose second and third rows follow the engine: Dispersion and Boing
    for the Allpass engine; Tone, Width, Density, Mod, Freeze and the freeze
    length for the FDN. */
class SpringVerbAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit SpringVerbAudioProcessorEditor (SpringVerbAudioProcessor& processor);
    ~SpringVerbAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void setupKnob (Knob& knob, const juce::String& caption, const juce::String& parameterId);
    bool showsFdnControls() const;
    void updateEngineControls();
    void engineChanged();

    zantho::PluginLookAndFeel lookAndFeel;
    SpringVerbAudioProcessor& processorRef;
    juce::Image pluginLogo;
    Knob mixKnob;
    Knob decayKnob;
    Knob dispersionKnob;
    Knob driveKnob;
    juce::ComboBox engineBox;
    juce::Label engineLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> engineAttachment;
    Knob gateKnob;
    Knob toneKnob;
    Knob widthKnob;
    Knob densityKnob;
    Knob modKnob;
    juce::ToggleButton freezeButton { "Freeze" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> freezeAttachment;
    juce::ComboBox freezeLengthBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> freezeLengthAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpringVerbAudioProcessorEditor)
};
