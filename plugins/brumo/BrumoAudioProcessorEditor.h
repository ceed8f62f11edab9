#pragma once

#include "plugins/brumo/BrumoAudioProcessor.h"
#include "plugins/common/ModeMemory.h"
#include "plugins/common/PluginLookAndFeel.h"
#include "ui/lookandfeel/Knob.h"

/** The phaser's window: the header, a strip that shows where each allpass
    stage sits in the sweep and moves with the LFO, the voicing and stage
    choices, seven knobs and the sync switch with its division.

    Each voicing keeps its own memory of six knobs in the parameter state
    tree: changing the voicing stores the knobs under the one left and
    recalls the new one's, or its factory values when it has none. */
class BrumoAudioProcessorEditor : public juce::AudioProcessorEditor,
                                  private juce::Timer
{
public:
    explicit BrumoAudioProcessorEditor (BrumoAudioProcessor& processor);
    ~BrumoAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** One tick of the 33 ms timer: voicing memory, sync-dependent controls, the strip. */
    void timerCallback() override;

private:
    void setupKnob (Knob& knob, const juce::String& parameterId, const juce::String& caption);
    float plainValue (const juce::String& parameterId) const;
    void switchVoicingMemory (int voicing);
    void applyFactoryValues (int voicing);
    void applySync (bool sync);
    void drawStageStrip (juce::Graphics& g) const;

    zantho::PluginLookAndFeel lookAndFeel;
    BrumoAudioProcessor& processorRef;
    ModeMemory voicingMemory;
    juce::Image pluginLogo;
    juce::ComboBox voicingBox;
    juce::ComboBox stagesBox;
    juce::ComboBox divisionBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> voicingAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> stagesAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> divisionAttachment;
    juce::Label voicingLabel;
    juce::Label stagesLabel;
    Knob rateKnob;
    Knob depthKnob;
    Knob colorKnob;
    Knob mixKnob;
    Knob widthKnob;
    Knob brumoKnob;
    Knob outputKnob;
    juce::ToggleButton syncButton { "Sync" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
    float lfoCopy = 0.0f;
    int lastVoicing = -1;
    bool lastSync = false;
    bool syncApplied = false;
    juce::Rectangle<int> stripArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrumoAudioProcessorEditor)
};
