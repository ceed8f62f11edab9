#pragma once

#include "rig/editor/EditorControls.h"
#include "rig/editor/LooperChipColours.h"
#include "rig/editor/MidiTextButton.h"
#include "rig/editor/MidiToggle.h"
#include "rig/editor/StrobeView.h"
#include "rig/processor/ZanthoRigAudioProcessor.h"
#include "ui/lookandfeel/Knob.h"
#include "ui/lookandfeel/SkinManager.h"
#include "ui/lookandfeel/SkinnedLookAndFeel.h"

#include <map>
#include <memory>
#include <vector>

/** The rig's window. Every control sits on one content component laid out on
    a fixed design canvas of 1340 by 1386 units, which is scaled as a whole to
    the window width; the window keeps the canvas's aspect ratio. Wears the
    skin the process-wide skin manager holds. Message thread only. */
class ZanthoRigAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      private juce::ChangeListener
{
public:
    /** A round lamp that shows how far a noise gate is open; clicks pass through it. */
    class GateLed : public juce::Component
    {
    public:
        GateLed();
        ~GateLed() override;

        void paint (juce::Graphics& g) override;

        /** 0 = shut; above 0.02 the lamp lights, fully at 1. */
        float brightness = 0.0f;
    };

    static constexpr int designWidth = 1340;

    explicit ZanthoRigAudioProcessorEditor (ZanthoRigAudioProcessor& processor);
    ~ZanthoRigAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int designHeight() noexcept { return 1386; }

    /** Makes the control reachable by the MIDI-learn menu for this parameter. */
    void registerMidiTarget (juce::Component& component, const juce::String& parameterID);
    const std::map<juce::Component*, juce::String>& getMidiTargets() const noexcept { return midiTargets; }

    /** Knobs become horizontal sliders that jump to the click while a skin is worn. */
    void setKnobStyleForSkin (bool skinned);

    /** A vertical level meter from -60 dBFS at the bottom to 0 dBFS at the top. */
    static void drawMeter (juce::Graphics& g, juce::Rectangle<int> area, float level);
    /** A horizontal 0..1 bar with its caption standing to its left. */
    static void drawActivityBar (juce::Graphics& g, juce::Rectangle<int> area, float value, const juce::String& caption,
                                 float captionWidth);

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Control set-up helpers.
    void setupKnob (Knob& knob, const juce::String& caption, const char* parameterID);
    void setupRangeKnob (Knob& knob, const juce::String& caption, double minimum, double maximum);
    void setupLinearSlider (LabelledSlider& control, const char* parameterID, const juce::String& caption);
    void setupCombo (LabelledCombo& control, const juce::StringArray& items, const char* parameterID,
                     const juce::String& caption);
    template <typename Button>
    void attachToggle (AttachedButton<Button>& toggle, const char* parameterID);
    void styleKnobSlider (juce::Slider& slider);
    void showCaption (juce::Label& label, const juce::String& caption);
    void showHeaderCaption (juce::Label& label, const juce::String& caption);
    void setupHeaderLevel (LabelledSlider& level, const char* parameterID, const juce::String& caption);
    void setupSectionSlider (LabelledSlider& control, juce::Slider::SliderStyle style,
                             juce::Slider::TextEntryBoxPosition box, int boxWidth, int boxHeight,
                             const char* parameterID, const juce::String& caption);
    void addButton (juce::Button& button);

    // The control inventory, in construction order.
    void setUpNerdOnlyKnobs();
    void setUpHeaderTempoAndMacros();
    void setUpTuner();
    void setUpWah();
    void setUpPhaserSwitchesAndScope();
    void setUpPhaser();
    void setUpChorus();
    void setUpDelay();
    void setUpCompressor();
    void setUpAmpButtons();
    void setUpElectronics();
    void setUpSectionSwitches();
    void setUpLooper();
    void setUpSpring();
    void setUpPresetBar();
    void setUpHeaderLevelsAndEngine();
    void setUpFrame();
    void applyWahMode();
    void setLooperChip (MidiToggle& button, LooperButton which);

    // Canvas layout.
    void layoutHeader (juce::Rectangle<int>& area);
    void layoutSectionGrid (juce::Rectangle<int> area);
    void layoutSectionHeaders();
    void layoutTuner();
    void layoutCompressor();
    void layoutWah();
    void layoutChorus();
    void layoutPhaser();
    void layoutSection (juce::Rectangle<int> panel, juce::Button& copyButton, juce::Button& nerdButton,
                        juce::Button& cabButton, bool placesMorphKnobs);
    void layoutElectronics();
    void layoutDelay();
    void layoutSpring();
    void layoutLooper();
    /** The canvas x where the header's level controls start, after title and version. */
    static int headerLevelsX();

    // Painting.
    void paintHeader (juce::Graphics& g) const;
    void paintLimiterMark (juce::Graphics& g) const;
    void paintSectionFrames (juce::Graphics& g);
    void drawSectionFrame (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title);

    ZanthoRigAudioProcessor& rigProcessor;
    zanthoskin::SkinnedZanthoLnF lookAndFeel;
    std::shared_ptr<zanthoskin::SkinManager> skinManager;
    juce::TextButton skinButton { "SKIN" };
    std::vector<juce::Slider*> knobSliders;
    std::map<juce::Component*, juce::String> midiTargets;
    juce::Component content;
    juce::ComponentBoundsConstrainer constrainer;

    bool nerdPlyzo = false, nerdSpring = false, nerdChorus = false, nerdClampo = false, nerdElec = false,
         nerdBrumo = false, nerdWah = false, nerdAmp = false;
    juce::TextButton nerdPlyzoButton { "NERD" }, nerdSpringButton { "NERD" }, nerdChorusButton { "NERD" },
        nerdClampoButton { "NERD" }, nerdElecButton { "NERD" }, nerdBrumoButton { "NERD" }, nerdWahButton { "NERD" },
        nerdAmpButton { "NERD" }, nerdAmpBButton { "NERD" };

    juce::Label presetLabel;
    juce::TextButton presetButton { "- presets -" };
    juce::TextEditor presetFilterField;
    juce::TextButton saveButton { "Save" }, exportButton { "Export" }, importButton { "Import" };
    MidiTextButton previousPresetButton { juce::CharPointer_UTF8 ("\xe2\x97\x80") };
    MidiTextButton nextPresetButton { juce::CharPointer_UTF8 ("\xe2\x96\xb6") };

    LabelledSlider outputLevel, inputLevel;
    juce::Rectangle<int> inMeterArea, outMeterArea;
    float inMeterLevel = 0.0f, outMeterLevel = 0.0f, limiterGainShown = 1.0f;
    LabelledCombo engineChoice;

    Knob delayFeedbackDriveKnob, delayLowCutKnob, delayBandwidthKnob, delayDampingKnob;
    AttachedButton<juce::ToggleButton> delayFreeze { "Freeze" };
    LabelledCombo delayModulationWave, delayBitDepth;
    Knob springSustainKnob, springSparkleKnob, springDiffusionKnob, chorusToneKnob, chorusFeedbackKnob,
        gateKeyHpfKnob, brumoSpreadKnob, brumoRegenKnob, morphDriveKnob, morphCrossCompKnob, wahQKnob, wahGritKnob,
        wahSweepKnob, coupleBiteKnob;
    AttachedButton<MidiToggle> rawLevels { "Raw Lvls" };
    Knob bpmKnob;
    AttachedButton<MidiToggle> bpmSync { "SYNC" };
    Knob gritMacroKnob, airMacroKnob;
    AttachedButton<MidiToggle> wahOverride { "Override" };
    StrobeView strobeView;

    AttachedButton<MidiToggle> tunerOn { "On" };
    AttachedButton<juce::ToggleButton> tunerMute { "Mute" };
    Knob tunerReferenceKnob, tunerResponseKnob, tunerGateKnob;
    LabelledSlider tunerTranspose;
    LabelledCombo tunerNoteLabels;
    juce::Rectangle<int> tunerReadoutArea, tunerCentsArea;

    LabelledCombo wahMode;
    LabelledSlider wahPedal, wahOutput, wahPedalLow, wahPedalHigh, wahLowFrequency, wahHighFrequency;
    juce::TextButton setLowButton { "Set Low" }, setHighButton { "Set High" };
    AttachedButton<juce::ToggleButton> wahInvert { "Invert" };
    LabelledCombo wahRoute;

    AttachedButton<MidiToggle> chorusOn { "On" };
    AttachedButton<juce::ToggleButton> chorusStereo { "Stereo" };
    LabelledCombo chorusVoices;
    Knob chorusRateKnob, chorusDepthKnob, chorusSpreadKnob, chorusMixKnob;
    juce::Rectangle<int> chorusArea;

    AttachedButton<MidiToggle> brumoOn { "On" };
    AttachedButton<juce::ToggleButton> brumoStereo { "Stereo" };
    LabelledCombo brumoVoicing, brumoStages, brumoDivision;
    AttachedButton<juce::ToggleButton> brumoSync { "Sync" };
    Knob brumoRateKnob, brumoDepthKnob, brumoColorKnob, brumoWidthKnob, brumoAmountKnob, brumoMixKnob,
        brumoOutputKnob;
    juce::Rectangle<int> brumoArea, brumoSweepArea;
    float brumoSweepShown = 0.0f;

    AttachedButton<MidiToggle> wahOn { "On" }, springOn { "On" };
    juce::Rectangle<int> tunerArea, wahArea, ampAArea, ampBArea, springArea, wahSweepArea, scopeArea;

    Knob ironKnob, sagKnob, presenceKnob, depthKnob, airKnob, glowKnob, shushKnob;
    juce::Rectangle<int> electronicsArea;
    Knob tightenKnob, warmthKnob, giveKnob;
    AttachedButton<MidiToggle> coupling { "Cpl" };

    AttachedButton<MidiToggle> looperOn { "On" }, looperWrite { "WRITE" }, looperPlay { "PLAY" },
        looperUndo { "UNDO" }, looperClear { "CLEAR" };
    Knob looperLevelKnob, looperFeedbackKnob;
    LabelledCombo looperMode, looperUnit, looperStop, looperDub;
    juce::Rectangle<int> looperArea, looperStatusArea;
    LooperStatusView looperStatusShown;

    AttachedButton<juce::ToggleButton> scopeToggle { "Scope" };

    float wahPedalShown = 0.5f;
    int wahModeSeen = -1;

    juce::TextButton copyBButton { "Copy B" }, copyAButton { "Copy A" };

    Knob springAmountKnob, springDecayKnob, springDispersionKnob, springBoingKnob, springGateKnob;
    GateLed springGateLed;
    LabelledCombo springEngine;
    Knob springToneKnob, springWidthKnob, springDensityKnob, springModKnob, springPredelayKnob, springLowCutKnob,
        springIrLevelKnob;
    AttachedButton<MidiToggle> springFreeze { "Freeze" };
    juce::ComboBox springFreezeLength;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> springFreezeLengthAttachment;
    juce::TextButton loadIrButton { "Load IR" }, clearIrButton { "Clear" };
    juce::Label springIrName;
    juce::TextButton cabIrButtonA { "IR" }, cabIrButtonB { "IR" };

    AttachedButton<MidiToggle> delayOn { "On" };
    LabelledCombo delayPosition, delayLayout, delayDivision;
    AttachedButton<juce::ToggleButton> delaySync { "Sync" };
    Knob delayTimeKnob, delayFeedbackKnob, delayModKnob, delayCharacterKnob, delayMixKnob, delayWidthKnob;
    juce::Rectangle<int> plyzoArea;

    AttachedButton<MidiToggle> clampoOn { "On" };
    LabelledCombo clampoRatio;
    Knob clampoInputKnob, clampoOutputKnob, clampoAttackKnob, clampoReleaseKnob, clampoMixKnob;
    juce::Label clampoReadout;
    juce::Rectangle<int> clampoArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanthoRigAudioProcessorEditor)
};
