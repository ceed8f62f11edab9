/*
 * Declares the rig's editor window, which owns every control, binds most of them to the
 * processor's parameter tree through attachments, and places them on one design canvas. A Timer
 * drives a chain of per-tick steps that read processor state into the knobs, meters, scopes,
 * tuner, looper and gate lamps. Fields named …Seen, …Shown and …Open hold the last values those
 * steps acted on. The nested Loader and AmpVoicePanel structs group each amp's widgets, so one set
 * of set-up, layout and refresh functions serves both amp A and amp B. Each menu and file chooser
 * is split into a build or show step and a handle-result step that the asynchronous callback ends
 * in.
 */
#pragma once

#include "rig/editor/EditorControls.h"
#include "rig/editor/LooperChipColours.h"
#include "rig/editor/MidiTextButton.h"
#include "rig/editor/MidiToggle.h"
#include "rig/editor/StrobeView.h"
#include "rig/processor/FactoryPresets.h"
#include "rig/processor/ZanthoRigAudioProcessor.h"
#include "ui/lookandfeel/Knob.h"
#include "ui/lookandfeel/SkinManager.h"
#include "ui/lookandfeel/SkinnedLookAndFeel.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

/** The rig's window. Every control sits on one content component laid out on
    a fixed design canvas of 1340 by 1386 units, which is scaled as a whole to
    the window width; the window keeps the canvas's aspect ratio. Wears the
    skin the process-wide skin manager holds. Message thread only. */
class ZanthoRigAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      private juce::Timer,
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

    /** One amp's model strip: its On switch, model button, name line, Level and Pan. */
    struct Loader
    {
        // Bound through onAttachment to the amp's on parameter, the onId that setupLoader
        // receives.
        MidiToggle onToggle { "On" };
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onAttachment;
        juce::TextButton chooseButton { "Choose .nam" };
        // Shows the stage's model name; refreshLoaderName fills it from the NamStage and the On
        // state it is given.
        juce::Label nameLabel;
        juce::Slider levelSlider;
        // Each attachment is declared after the control it binds, so C++ destroys the attachment
        // first and it never outlives its slider or button.
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> levelAttachment;
        juce::Label levelLabel;
        juce::Slider panSlider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> panAttachment;
        juce::Label panLabel;
    };

    /** The parameter identifiers of one amp's voice panel. */
    struct AmpParameterIds
    {
        // Every pointer names a parameter in the processor's tree. setupAmpVoice receives one such
        // set per amp, so one panel layout serves both amps; copyModelFiles reads voice and
        // colorVoice from it. All entries are null until set.
        const char *voice = nullptr, *quality = nullptr, *mic = nullptr, *preamp = nullptr, *cleanVoice = nullptr,
                   *elec = nullptr, *reverb = nullptr, *delay = nullptr, *chorus = nullptr, *brumo = nullptr,
                   *wah = nullptr, *character = nullptr, *gain = nullptr, *treble = nullptr, *bass = nullptr,
                   *toneBass = nullptr, *toneMid = nullptr, *toneTreble = nullptr, *colorOn = nullptr,
                   *colorVoice = nullptr, *colorGate = nullptr, *colorLevel = nullptr, *colorMix = nullptr,
                   *preGate = nullptr, *preGateHard = nullptr, *colorGateHard = nullptr;
    };

    /** Everything of one amp's panel besides its model strip. */
    struct AmpVoicePanel
    {
        /** The voice and Color voice indices that play the stages' model files. */
        static constexpr int loadNamVoice = 6, loadNamColorVoice = 13;

        using ComboAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
        using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

        // The voice parameter's selected index; index loadNamVoice (6) makes the amp play its
        // loaded model file, which is why copyModelFiles only copies the path at that index.
        juce::ComboBox voiceBox;
        std::unique_ptr<ComboAttachment> voiceAttachment;
        juce::Label voiceLabel;
        juce::ComboBox qualityBox;
        std::unique_ptr<ComboAttachment> qualityAttachment;
        juce::Label qualityLabel;
        juce::ComboBox micBox;
        std::unique_ptr<ComboAttachment> micAttachment;
        juce::Label micLabel;
        juce::ComboBox preampBox;
        std::unique_ptr<ComboAttachment> preampAttachment;
        juce::Label preampLabel;
        juce::ToggleButton elecToggle { "Elec" };
        std::unique_ptr<ButtonAttachment> elecAttachment;
        juce::ToggleButton reverbToggle { "Verb" };
        std::unique_ptr<ButtonAttachment> reverbAttachment;
        juce::ToggleButton delayToggle { "Dly" };
        std::unique_ptr<ButtonAttachment> delayAttachment;
        juce::ToggleButton chorusToggle { "Cho" };
        std::unique_ptr<ButtonAttachment> chorusAttachment;
        juce::ToggleButton brumoToggle { "Phs" };
        std::unique_ptr<ButtonAttachment> brumoAttachment;
        juce::ToggleButton wahToggle { "Wah" };
        std::unique_ptr<ButtonAttachment> wahAttachment;
        juce::Label privateFxLabel;
        Knob characterKnob, gainKnob, trebleKnob, bassKnob, toneBassKnob, toneMidKnob, toneTrebleKnob;
        juce::Label statusLabel;
        juce::ToggleButton colorToggle { "Color" };
        std::unique_ptr<ButtonAttachment> colorAttachment;
        // Selects the Color voice; index loadNamColorVoice (13) plays the Color stage's own model
        // file.
        juce::ComboBox colorBox;
        std::unique_ptr<ComboAttachment> colorBoxAttachment;
        juce::Label colorLabel;
        juce::TextButton voicePrevButton { juce::CharPointer_UTF8 ("\xe2\x97\x80") };
        juce::TextButton voiceNextButton { juce::CharPointer_UTF8 ("\xe2\x96\xb6") };
        juce::TextButton colorPrevButton { juce::CharPointer_UTF8 ("\xe2\x97\x80") };
        juce::TextButton colorNextButton { juce::CharPointer_UTF8 ("\xe2\x96\xb6") };
        juce::TextButton colorChooseButton { "Choose .nam" };
        juce::Label colorNameLabel;
        Knob postGateKnob, colorLevelKnob, colorMixKnob;
        GateLed postGateLed;
        // The open state the post-gate lamp was last drawn for, with -1 meaning none yet.
        // copyAmpSettings sets it and preGateOpen back to -1.
        int postGateOpen = -1;
        Knob preGateKnob;
        GateLed preGateLed;
        int preGateOpen = -1;
        juce::ToggleButton preGateHardToggle { "Hard" };
        std::unique_ptr<ButtonAttachment> preGateHardAttachment;
        juce::ToggleButton postGateHardToggle { "Hard" };
        std::unique_ptr<ButtonAttachment> postGateHardAttachment;
        // This panel's parameter names, set by setupAmpVoice. copyAmpSettings reads ids.voice from
        // the destination panel to resync its indices after a copy.
        AmpParameterIds ids;
        // Non-owning pointer to loaderA or loaderB. Those members are declared before the panels,
        // so they are destroyed after them and the pointer cannot dangle while a panel is torn
        // down.
        Loader* loader = nullptr;
        // All start at -1. After a copy, copyAmpSettings sets changedVoiceIndex and
        // shownVoiceIndex to the destination's current voice index, so the copied voice counts as
        // already followed.
        int changedVoiceIndex = -1, shownVoiceIndex = -1, shownColorIndex = -1;
    };

    // With designHeight this fixes the canvas ratio. For example, a window 670 pixels wide scales
    // the canvas by 0.5 and stands 693 pixels high.
    static constexpr int designWidth = 1340;

    // Keeps a reference to the processor, so the processor must outlive the editor.
    explicit ZanthoRigAudioProcessorEditor (ZanthoRigAudioProcessor& processor);
    ~ZanthoRigAudioProcessorEditor() override;

    /** Right clicks on the editor and on every registered control open the MIDI-learn menu. */
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** The 16 ms tick that mirrors the processor into the controls and displays. */
    void timerCallback() override;

    static constexpr int designHeight() noexcept { return 1386; }

    /** Makes the control reachable by the MIDI-learn menu for this parameter. */
    void registerMidiTarget (juce::Component& component, const juce::String& parameterID);
    // Keyed by component pointer, so each registered control maps to exactly one parameter ID.
    const std::map<juce::Component*, juce::String>& getMidiTargets() const noexcept { return midiTargets; }

    // Preset bar. Ids: 0 none, 1..999 factory preset id - 1, from 1000 user presets.
    struct PresetEntry
    {
        // Encoded as the bar's comment sets out; for example, id 3 stands for factory index 2, and
        // any id of 1000 or more is a user preset.
        int id = 0;
        juce::String name;
    };
    // A labelled set of factory entries. Factory presets that belong to no group are kept in
    // ungroupedFactoryEntries.
    struct PresetGroup
    {
        juce::String label;
        std::vector<PresetEntry> entries;
    };
    static juce::String presetTagString (const FactoryPreset& preset);
    // The result is a juce::uint32 bit mask, so count can cover at most 32 options.
    juce::uint32 loadPresetFilters (const juce::String& letter, int count);
    void setPresetFilter (const juce::String& letter, juce::uint32 mask, int count);
    void rebuildPresetCombo (const juce::String& userNameToSelect);
    // With load false, only the shown id and name change; with load true, the preset is also
    // applied.
    void selectPreset (int id, const juce::String& name, bool load);
    void stepPreset (int direction);
    void showPresetMenu();
    juce::PopupMenu buildPresetMenu();
    void handlePresetMenuResult (int result);
    int getSelectedPresetId() const noexcept { return selectedPresetId; }
    const juce::String& getSelectedPresetName() const noexcept { return selectedPresetName; }
    const std::vector<PresetEntry>& getAllPresetEntries() const noexcept { return allPresetEntries; }
    /** Gain, use, era and CPU masks. */
    std::array<juce::uint32, 4> getPresetFilterMasks() const noexcept
    {
        return { gainFilter, useFilter, eraFilter, cpuFilter };
    }

    // Preset files. The chooser and dialog callbacks end in the functions below them.
    void promptSavePreset();
    void promptSaveAs (const juce::String& suggestedName);
    void importPreset();
    void exportPreset();
    /** 1 overwrite (after a confirmation), 2 save as, else nothing. */
    void handleSaveDialogResult (int result, int presetId, const juce::String& name);
    void overwriteUserPreset (const juce::String& name);
    // Takes a factory index, not a preset id; under the bar's scheme the index is the id minus 1.
    void writeFactoryOverride (int factoryIndex);
    void saveAsNamed (const juce::String& typedName);
    void importPresetFile (const juce::File& file);
    void exportPresetTo (juce::File file);
    juce::File presetChooserFolder() const;
    juce::File defaultExportFile() const;

    // MIDI learn.
    void showMidiMenu (const juce::String& parameterID);
    // Kept apart from showMidiMenu so that building the menu reads state only (it is const) and
    // all changes happen in handleMidiMenuResult.
    juce::PopupMenu buildMidiMenu (const juce::String& parameterID) const;
    void handleMidiMenuResult (int result, const juce::String& parameterID);

    // Skin menu and impulse-response choosers.
    void showSkinMenu();
    juce::PopupMenu buildSkinMenu (const juce::Array<juce::File>& skins) const;
    static juce::Array<juce::File> listSkinFiles();
    // Receives the same file list the menu was built from, so the result numbers map back to its
    // entries.
    void handleSkinMenuResult (int result, const juce::Array<juce::File>& skins);
    juce::File skinChooserFolder() const;
    void chooseSkinFile (const juce::File& file);
    // ampB false addresses amp A's cabinet convolver, true amp B's.
    void showCabMenu (bool ampB);
    juce::PopupMenu buildCabMenu (bool ampB) const;
    void handleCabMenuResult (int result, bool ampB);
    // The target convolver must stay alive until the asynchronous chooser kept in irChooser has
    // run its callback.
    void loadIrInto (IrConvolution& target, const juce::String& title);
    juce::File irChooserFolder (const IrConvolution& target) const;
    void loadIrFile (IrConvolution& target, const juce::File& file);

    // NERD/NORM section views.
    void applyNerdPlyzo();
    /** Also keeps the spring's granular knobs to the Allpass engine. */
    void applyNerdSpring();
    void applyNerdChorus();
    void applyNerdClampo();
    /** Also starts the NORM macros where "amp_iron" and "amp_air" stand. */
    void applyNerdElec();
    void applyNerdBrumo();
    void applyNerdWah();
    /** Sets both amp panels' view buttons. */
    void applyNerdAmp();

    // Wah calibration and per-mode memory; keys are "m" + mode + "_" + suffix on the state tree.
    void rememberWahSetting (int mode, const char* parameterID, const char* suffix);
    void recallWahSetting (int mode, const char* parameterID, const char* suffix);
    /** The user picked another wah mode (not a preset): stores the old mode's
        invert and output, brings back the new one's, enables the Manual range. */
    void switchWahMode (int mode);

    // Model loader strips. The model menu's callback ends in handleModelMenuResult.
    void refreshAmpEnables();
    void showModelMenu (NamStage& stage);
    /** 1 choose a file, 2 unload, else nothing. */
    void handleModelMenuResult (int result, NamStage& stage);
    /** Selects the list's "Load NAM" item, then loads the previous (-1) or
        next (+1) ".nam" file of the current model's folder, wrapping round. */
    void stepNamFile (juce::ComboBox& list, int loadItemIndex, NamStage& stage, int direction);

    // Amp voice panels.
    void refreshAmpVoicePanel (AmpVoicePanel& panel);
    /** Timer tick: follows voice changes and shows the Color model's name. */
    void updateLoaderStatus (AmpVoicePanel& panel);

    /** Makes amp B a copy of amp A (aToB), or amp A of amp B: parameters, model files, fade-in and morph snap. */
    void copyAmpSettings (bool aToB);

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
    // Takes a plain range instead of a parameter ID, so the knob has no parameter attachment.
    void setupRangeKnob (Knob& knob, const juce::String& caption, double minimum, double maximum);
    void setupLinearSlider (LabelledSlider& control, const char* parameterID, const juce::String& caption);
    void setupCombo (LabelledCombo& control, const char* parameterID, const juce::String& caption);
    // One template serves every AttachedButton, whether it wraps a MidiToggle or a plain
    // ToggleButton.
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
    // Overloaded for the two MIDI-aware button types, each of which takes its own right-click
    // handling.
    void bindMidiRightClick (MidiToggle& toggle, const juce::String& parameterID);
    void bindMidiRightClick (MidiTextButton& button, const juce::String& parameterID);
    void wirePresetBar();
    void wireImpulseResponseButtons();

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

    // Section views, wah calibration, model strips, voice panels and the amp copy.
    void readNerdFlags();
    void setUpNerdButtons();
    void applyNerdViews();
    void wireMacroKnobs();
    void wireWahCalibration();
    // Takes the flag by reference and a pointer to one of the applyNerd… members, so one routine
    // serves all eight sections; key names where the choice is kept.
    void toggleNerdView (juce::Button& button, bool& flag, const char* key,
                         void (ZanthoRigAudioProcessorEditor::*apply)());
    static void showNerdState (juce::Button& button, bool flag);
    float plainValue (const char* parameterID) const;
    // Returns the parameter's choice index; copy code compares it with loadNamVoice and
    // loadNamColorVoice.
    int currentIndex (const char* parameterID) const;
    void setPlainValue (const char* parameterID, float value);
    void setUpAmpStrips();
    void setupLoader (Loader& strip, NamStage& stage, const char* levelId, const char* panId, const char* onId);
    void setupLoaderKnob (juce::Slider& slider,
                          std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
                          juce::Label& caption, const char* parameterId, const char* captionText);
    void refreshLoaderName (Loader& strip, NamStage& stage, bool on);
    // Copies ids into the panel and links loader, then runs the list, knob and Color-row set-up
    // for that panel.
    void setupAmpVoice (AmpVoicePanel& panel, const AmpParameterIds& ids, Loader* loader);
    void setUpVoiceLists (AmpVoicePanel& panel);
    void setUpAmpKnobsAndSwitches (AmpVoicePanel& panel);
    void setUpColorRow (AmpVoicePanel& panel);
    void voiceListChanged (AmpVoicePanel& panel);
    NamStage& modelStageOf (const AmpVoicePanel& panel);
    NamStage& colorStageOf (const AmpVoicePanel& panel);
    void copyAmpParameters (bool aToB);
    void copyModelFiles (bool aToB);

    // Canvas layout.
    void layoutHeader (juce::Rectangle<int>& area);
    void layoutSectionGrid (juce::Rectangle<int> area);
    void layoutSectionHeaders();
    void layoutTuner();
    void layoutCompressor();
    void layoutWah();
    void layoutChorus();
    void layoutPhaser();
    void layoutSection (juce::Rectangle<int> panel, Loader& loader, AmpVoicePanel& voice, juce::Button& copyButton,
                        juce::Button& nerdButton, juce::Button& cabButton, bool placesMorphKnobs);
    void layoutAmpLeftColumn (juce::Rectangle<int> column, Loader& loader, AmpVoicePanel& voice, bool placesMorphKnobs);
    void layoutAmpRightColumn (juce::Rectangle<int> column, Loader& loader, AmpVoicePanel& voice);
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

    // Looper, scope and tuner readouts.
    void paintLooperStatus (juce::Graphics& g) const;
    void paintScopeStrip (juce::Graphics& g) const;
    void drawScope (juce::Graphics& g, juce::Rectangle<int> area, const ScopeAnalyser& analyser, int amp,
                    const juce::String& caption) const;
    void paintMarquee (juce::Graphics& g) const;
    void paintTunerReadout (juce::Graphics& g) const;
    void paintCentsBar (juce::Graphics& g) const;
    /** The skin's equaliser windows in place of the scopes; false when the skin cannot show them. */
    bool paintSkinEqualisers (juce::Graphics& g) const;

    // Timer steps.
    void repaintCanvasArea (juce::Rectangle<int> area);
    void resyncAfterStateChange();
    void followPresetName();
    void followWahMode();
    void followAmpSignature();
    void updateCompressorReadout();
    void updateGateIndicators();
    // openState is the caller's cache, -1 for unknown, passed by reference. That lets one routine
    // serve the pre and post gates of both amps and the spring gate.
    void refreshGateIndicator (Knob& knob, GateLed& lamp, int& openState, bool stageActive, float threshold,
                               float reduction);
    void updateTuner();
    void updateActivityBars();
    void updateLooperStatus();
    void updateLooperFlashes();
    void followStandaloneWindow();
    void followHostTempo();
    void updateMeters();
    void updateTunerReadout();
    void updateScope();
    float parameterValue (const char* parameterID) const;
    // The threshold is strict, so a value of exactly 0.5 reads as off.
    bool isOn (const char* parameterID) const { return parameterValue (parameterID) > 0.5f; }

    // Section refreshers.
    void refreshSpringEngineControls();
    void refreshIrLabels();
    static juce::String irDisplayName (const IrConvolution& convolver);
    static void refreshCabButton (juce::TextButton& button, const IrConvolution& convolver);
    void refreshBrumoControls();
    void refreshChorusControls();
    void refreshPlyzoControls();
    void refreshTunerControls();

    // Not owned; see the constructor.
    ZanthoRigAudioProcessor& rigProcessor;
    // Declared before every control, so it is destroyed after them; a look-and-feel has to outlive
    // the components that use it.
    zanthoskin::SkinnedZanthoLnF lookAndFeel;
    // Shared ownership keeps the process-wide skin manager alive for as long as this editor holds
    // it.
    std::shared_ptr<zanthoskin::SkinManager> skinManager;
    juce::TextButton skinButton { "SKIN" };
    // Non-owning pointers to sliders owned by this editor's members.
    std::vector<juce::Slider*> knobSliders;
    std::map<juce::Component*, juce::String> midiTargets;
    juce::Component content;
    juce::ComponentBoundsConstrainer constrainer;

    // One view flag per section, all starting in the NORM view; toggleNerdView flips them and the
    // matching applyNerd… member applies them.
    bool nerdPlyzo = false, nerdSpring = false, nerdChorus = false, nerdClampo = false, nerdElec = false,
         nerdBrumo = false, nerdWah = false, nerdAmp = false;
    // Nine buttons for eight flags: nerdAmpButton and nerdAmpBButton sit on the two amp panels,
    // and applyNerdAmp sets both.
    juce::TextButton nerdPlyzoButton { "NERD" }, nerdSpringButton { "NERD" }, nerdChorusButton { "NERD" },
        nerdClampoButton { "NERD" }, nerdElecButton { "NERD" }, nerdBrumoButton { "NERD" }, nerdWahButton { "NERD" },
        nerdAmpButton { "NERD" }, nerdAmpBButton { "NERD" };

    juce::Label presetLabel;
    juce::TextButton presetButton { "- presets -" };
    // 0 means no preset is selected, under the bar's id scheme.
    int selectedPresetId = 0;
    juce::String selectedPresetName;
    std::vector<PresetEntry> ungroupedFactoryEntries;
    std::vector<PresetGroup> factoryGroups;
    std::vector<PresetEntry> userEntries, allPresetEntries;
    juce::uint32 gainFilter = 0, useFilter = 0, eraFilter = 0, cpuFilter = 0;
    juce::TextEditor presetFilterField;
    juce::TextButton saveButton { "Save" }, exportButton { "Export" }, importButton { "Import" };
    // Held as a member because an asynchronous FileChooser has to stay alive until its callback
    // has run.
    std::unique_ptr<juce::FileChooser> presetChooser;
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
    bool hostTempoSeen = false, restoreWindowPending = false;
    Knob gritMacroKnob, airMacroKnob;
    AttachedButton<MidiToggle> wahOverride { "Override" };
    StrobeView strobeView;
    TunerReading tunerReading;
    double lastTickMs = 0.0;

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
    bool looperOnSeen = false;
    LooperStatusView looperStatusShown;
    int looperEventCode = 0;
    juce::String looperMessage;
    juce::uint32 looperMessageUntil = 0;
    float undoValueSeen = 0.0f, clearValueSeen = 0.0f;

    AttachedButton<juce::ToggleButton> scopeToggle { "Scope" };

    float wahPedalShown = 0.5f;
    int wahModeSeen = -1;
    int presetRevisionSeen = 0;
    float wahPedalDrawn = -1.0f, brumoSweepDrawn = -1.0f;
    // Start at -1000 so that the first tuner reading differs from them.
    int tunerNoteSeen = -1000, tunerCentsSeen = -1000, tunerTenthsSeen = -1000;
    bool tunerHasPitchSeen = false, tunerInTuneSeen = false, scopeOnSeen = false;
    float scopeLevelSumSeen = -1.0f, scopeHoldSumSeen = -1.0f;
    // One row per amp index that drawScope receives, each holding one held level per analyser
    // band.
    std::array<std::array<float, ScopeAnalyser::numBands>, 2> scopePeakHold {};
    float marqueeOffset = 0.0f;
    // Holds the path of the last model folder listed, a time value and that folder's files, for
    // stepNamFile.
    juce::String namFolderPath;
    juce::int64 namFolderTime = 0;
    juce::Array<juce::File> namFolderFiles;
    // Starts at -1e30, a value the first real signature is expected to differ from.
    double ampSignatureSeen = -1e30;

    Loader loaderA, loaderB;
    // Declared after loaderA and loaderB, which their loader pointers refer to.
    AmpVoicePanel voicePanelA, voicePanelB;

    juce::TextButton copyBButton { "Copy B" }, copyAButton { "Copy A" };

    Knob springAmountKnob, springDecayKnob, springDispersionKnob, springBoingKnob, springGateKnob;
    GateLed springGateLed;
    // The spring gate lamp's cached open state, with -1 meaning unknown, in the same form the amp
    // panels use.
    int springGateOpen = -1;
    LabelledCombo springEngine;
    Knob springToneKnob, springWidthKnob, springDensityKnob, springModKnob, springPredelayKnob, springLowCutKnob,
        springIrLevelKnob;
    AttachedButton<MidiToggle> springFreeze { "Freeze" };
    juce::ComboBox springFreezeLength;
    // Declared after springFreezeLength, so it is destroyed first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> springFreezeLengthAttachment;
    juce::TextButton loadIrButton { "Load IR" }, clearIrButton { "Clear" };
    juce::Label springIrName;
    juce::TextButton cabIrButtonA { "IR" }, cabIrButtonB { "IR" };
    // Kept alive, like presetChooser, until the chooser's asynchronous callback has finished.
    std::unique_ptr<juce::FileChooser> irChooser;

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
