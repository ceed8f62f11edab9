/*
 * Builds the editor's controls and binds each one to a processor parameter. Small helpers style a
 * slider, combo box or toggle, add it to the content component and create an
 * AudioProcessorValueTreeState attachment held in a unique_ptr on the control. The setUp methods
 * call these helpers once per section. setupKnob also records each knob in knobSliders and
 * registers it as a MIDI target, so setKnobStyleForSkin can restyle every knob later and the
 * editor can look up the parameter ID of a component it gets mouse events from. Several setUp
 * methods install onClick or onChange handlers that run a refresh function and then resized(), so
 * a change of voicing, stereo mode or engine re-lays out its section.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "rig/processor/ParameterTextConversions.h"
#include "ui/lookandfeel/Fonts.h"
#include "ui/lookandfeel/Palette.h"

using zantho::Palette;

namespace
{
using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
} // namespace

// Rotary drag with a 64x16 value box under the dial; setKnobStyleForSkin later switches these same
// sliders between this rotary style and a horizontal bar.
void ZanthoRigAudioProcessorEditor::styleKnobSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 16);
}

// Plain 12-point caption in the text colour. Every control goes into content rather than the
// editor itself, so it scales with the transform resized() applies to content; bounds are set only
// by the layout code.
void ZanthoRigAudioProcessorEditor::showCaption (juce::Label& label, const juce::String& caption)
{
    label.setText (caption, juce::dontSendNotification);
    label.setFont (zantho::sansFont (12.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, Palette::text);
    content.addAndMakeVisible (label);
}

// Bold, slightly kerned, right-justified caption in the soft accent colour, used for the header
// levels, the engine choice and the preset row.
void ZanthoRigAudioProcessorEditor::showHeaderCaption (juce::Label& label, const juce::String& caption)
{
    label.setText (caption, juce::dontSendNotification);
    label.setFont (zantho::sansFont (11.0f, juce::Font::bold).withExtraKerningFactor (0.12f));
    label.setColour (juce::Label::textColourId, Palette::accentSoft);
    label.setJustificationType (juce::Justification::centredRight);
    content.addAndMakeVisible (label);
}

// The attachment is built after styling and adding, and it takes the slider's range, step and
// current value from the parameter, so no range is set here. The same parameter ID is stored for
// MIDI learn, and the slider joins knobSliders so later skin switches reach it.
void ZanthoRigAudioProcessorEditor::setupKnob (Knob& knob, const juce::String& caption, const char* parameterID)
{
    styleKnobSlider (knob.slider);
    content.addAndMakeVisible (knob.slider);
    knob.label.setJustificationType (juce::Justification::centred);
    showCaption (knob.label, caption);
    knob.attachment = std::make_unique<SliderAttachment> (rigProcessor.parameters, parameterID, knob.slider);
    knobSliders.push_back (&knob.slider);
    registerMidiTarget (knob.slider, parameterID);
}

// For knobs with no parameter behind them: the range is fixed here with a 0.001 step, for example
// -1 to 1 for the Grit macro. No attachment and no MIDI target are made, but the slider still
// joins knobSliders, so skin switches restyle it like the bound knobs.
void ZanthoRigAudioProcessorEditor::setupRangeKnob (Knob& knob, const juce::String& caption, double minimum,
                                                    double maximum)
{
    styleKnobSlider (knob.slider);
    knob.slider.setRange (minimum, maximum, 0.001);
    content.addAndMakeVisible (knob.slider);
    knob.label.setJustificationType (juce::Justification::centred);
    showCaption (knob.label, caption);
    knobSliders.push_back (&knob.slider);
}

void ZanthoRigAudioProcessorEditor::setupLinearSlider (LabelledSlider& control, const char* parameterID,
                                                       const juce::String& caption)
{
    // Horizontal bar with a 52x18 value box on its right.
    setupSectionSlider (control, juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 52, 18, parameterID,
                        caption);
}

// Unlike setupKnob, this neither adds the slider to knobSliders nor registers a MIDI target, so
// skin switches leave these sliders alone; the wah pedal gets its MIDI registration separately in
// setUpSectionSwitches.
void ZanthoRigAudioProcessorEditor::setupSectionSlider (LabelledSlider& control, juce::Slider::SliderStyle style,
                                                        juce::Slider::TextEntryBoxPosition box, int boxWidth,
                                                        int boxHeight, const char* parameterID,
                                                        const juce::String& caption)
{
    control.slider.setSliderStyle (style);
    control.slider.setTextBoxStyle (box, false, boxWidth, boxHeight);
    content.addAndMakeVisible (control.slider);
    control.attachment = std::make_unique<SliderAttachment> (rigProcessor.parameters, parameterID, control.slider);
    showCaption (control.label, caption);
}

void ZanthoRigAudioProcessorEditor::setupHeaderLevel (LabelledSlider& level, const char* parameterID,
                                                      const juce::String& caption)
{
    showHeaderCaption (level.label, caption);
    level.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // Header levels use rotary drag with a 58x16 box to the right, so the dial and its value share
    // the single header row.
    level.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 58, 16);
    content.addAndMakeVisible (level.slider);
    level.attachment = std::make_unique<SliderAttachment> (rigProcessor.parameters, parameterID, level.slider);
}

void ZanthoRigAudioProcessorEditor::setupCombo (LabelledCombo& control, const char* parameterID,
                                                const juce::String& caption)
{
    // The items are the parameter's own choices, so the box can never disagree with it.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (rigProcessor.parameters.getParameter (parameterID)))
        control.combo.addItemList (choice->choices, 1);
    // A parameter that is not an AudioParameterChoice gets no items. Items take IDs from 1 and
    // must exist before the attachment below is built, since the attachment selects the
    // parameter's current choice by item index.
    content.addAndMakeVisible (control.combo);
    control.attachment = std::make_unique<ComboBoxAttachment> (rigProcessor.parameters, parameterID, control.combo);
    showCaption (control.label, caption);
}

// Colours and attaches any toggle-like button. Only MidiToggle buttons also get a right-click MIDI
// binding; the branch is chosen at compile time, so other button types need no such method.
template <typename Button>
void ZanthoRigAudioProcessorEditor::attachToggle (AttachedButton<Button>& toggle, const char* parameterID)
{
    toggle.button.setColour (juce::ToggleButton::textColourId, Palette::text);
    toggle.button.setColour (juce::ToggleButton::tickColourId, Palette::accent);
    content.addAndMakeVisible (toggle.button);
    toggle.attachment = std::make_unique<ButtonAttachment> (rigProcessor.parameters, parameterID, toggle.button);
    if constexpr (std::is_same_v<Button, MidiToggle>)
        bindMidiRightClick (toggle.button, parameterID);
}

void ZanthoRigAudioProcessorEditor::addButton (juce::Button& button)
{
    content.addAndMakeVisible (button);
}

// The map keeps one parameter ID per component, so a second call for the same component replaces
// the ID. Adding the editor as a mouse listener, without nested children, sends this component's
// mouse events to the editor's own mouse callbacks.
void ZanthoRigAudioProcessorEditor::registerMidiTarget (juce::Component& component, const juce::String& parameterID)
{
    midiTargets[&component] = parameterID;
    component.addMouseListener (this, false);
}

// Skinned, every slider in knobSliders becomes a horizontal bar that jumps to the click point;
// unskinned, it goes back to rotary drag without snapping. The range knobs are included. resized()
// and repaint() then re-place and redraw the whole editor.
void ZanthoRigAudioProcessorEditor::setKnobStyleForSkin (bool skinned)
{
    for (auto* slider : knobSliders)
    {
        slider->setSliderStyle (skinned ? juce::Slider::LinearHorizontal : juce::Slider::RotaryHorizontalVerticalDrag);
        slider->setSliderSnapsToMousePosition (skinned);
    }
    resized();
    repaint();
}

void ZanthoRigAudioProcessorEditor::setLooperChip (MidiToggle& button, LooperButton which)
{
    // The lambda is stored, not called here. Each time the button asks for its chip colour, it
    // reads the current looperStatusShown and the millisecond counter, so the colour follows the
    // looper state and time without this method running again.
    button.chipColour = [this, which] {
        return looperChipColour (which, looperStatusShown, juce::Time::getMillisecondCounter());
    };
}

// Every knob here is created and attached up front. Layout places them only under the matching
// nerd flag, or, for the chorus and phaser ones, only while they are visible.
void ZanthoRigAudioProcessorEditor::setUpNerdOnlyKnobs()
{
    setupKnob (delayFeedbackDriveKnob, "FB Drive", "plyzo_fbdrive");
    setupKnob (delayLowCutKnob, "Repeats LC", "plyzo_lowcut");
    setupKnob (delayBandwidthKnob, "Bandwidth", "plyzo_bandwidth");
    setupKnob (delayDampingKnob, "Repeat Dmp", "plyzo_damp");
    setupKnob (springSustainKnob, "Sustain", "spring_sustain");
    setupKnob (springSparkleKnob, "Sparkle", "spring_sparkle");
    setupKnob (springDiffusionKnob, "Diffusion", "spring_diffuse");
    setupKnob (chorusToneKnob, "Tone", "chorus_tone");
    setupKnob (chorusFeedbackKnob, "Feedback", "chorus_feedback");
    setupKnob (gateKeyHpfKnob, "Key HPF", "gate_keyhpf");
    setupKnob (brumoSpreadKnob, "Spread", "brumo_spread");
    setupKnob (brumoRegenKnob, "Regen", "brumo_fbdrive");
    setupKnob (morphDriveKnob, "Mph Drive", "morph_drive");
    setupKnob (morphCrossCompKnob, "Mph X-Cmp", "morph_xcomp");
    setupKnob (wahQKnob, "Wah Q", "wahreso");
    setupKnob (wahGritKnob, "Wah Grit", "wahgrit");
    setupKnob (wahSweepKnob, "Wah Sweep", "wahtaper");
    setupKnob (coupleBiteKnob, "Cpl Bite", "couple_bite");
}

void ZanthoRigAudioProcessorEditor::setUpHeaderTempoAndMacros()
{
    attachToggle (rawLevels, "lvl_raw");
    setupKnob (bpmKnob, "BPM", "bpm_manual");
    // Replaces the below-the-dial box that setupKnob gave it with a 52x18 box on the right, since
    // the BPM control sits in the single tempo row of the header.
    bpmKnob.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 18);
    attachToggle (bpmSync, "bpm_sync");
    attachToggle (wahOverride, "wah_override");
    wahOverride.button.setTooltip ("Override Preset: the wah becomes YOUR global setting - presets can't touch it");
    // Macro knobs have no parameter: Grit spans -1..1 and Air spans 0..1.
    setupRangeKnob (gritMacroKnob, "Grit", -1.0, 1.0);
    setupRangeKnob (airMacroKnob, "Air", 0.0, 1.0);
    attachToggle (delayFreeze, "plyzo_freeze");
    setupCombo (delayModulationWave, "plyzo_modwave", "Mod Wave");
    setupCombo (delayBitDepth, "plyzo_bits", "Bit Depth");
}

void ZanthoRigAudioProcessorEditor::setUpTuner()
{
    attachToggle (tunerOn, "tuner_on");
    // onClick is a hook separate from the attachment's button listener, so the parameter still
    // follows the button and refreshTunerControls runs on the same click.
    tunerOn.button.onClick = [this] { refreshTunerControls(); };
    attachToggle (tunerMute, "tuner_mute");
    setupKnob (tunerReferenceKnob, "Reference A4", "tuner_a4ref");
    setupKnob (tunerResponseKnob, "Response", "tuner_response");
    setupKnob (tunerGateKnob, "Input Gate", "tuner_gate");
    setupLinearSlider (tunerTranspose, "tuner_transpose", "Transpose");
    setupCombo (tunerNoteLabels, "tuner_notelabel", "Labels");
}

void ZanthoRigAudioProcessorEditor::setUpWah()
{
    setupCombo (wahMode, "mode", "Mode");
    // Vertical pedal slider with a narrow box below; both pedal-column captions are centred over
    // their controls.
    setupSectionSlider (wahPedal, juce::Slider::LinearVertical, juce::Slider::TextBoxBelow, 52, 16, "position",
                        "Pedal");
    wahPedal.label.setJustificationType (juce::Justification::centred);
    setupSectionSlider (wahOutput, juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 64, 18,
                        "output", "Output");
    wahOutput.label.setJustificationType (juce::Justification::centred);
    setupLinearSlider (wahPedalLow, "pedallow", "Pedal Low");
    setupLinearSlider (wahPedalHigh, "pedalhigh", "Pedal High");
    setupLinearSlider (wahLowFrequency, "wahlow", "Low Freq");
    setupLinearSlider (wahHighFrequency, "wahhigh", "High Freq");
    addButton (setLowButton);
    addButton (setHighButton);
    // Attached by hand rather than through attachToggle, so it keeps the button's default colours
    // and gets no right-click MIDI binding.
    content.addAndMakeVisible (wahInvert.button);
    wahInvert.attachment = std::make_unique<ButtonAttachment> (rigProcessor.parameters, "invert", wahInvert.button);
    setupCombo (wahRoute, "wahroute", "Wah Route");
}

void ZanthoRigAudioProcessorEditor::setUpPhaserSwitchesAndScope()
{
    attachToggle (brumoOn, "brumo_on");
    attachToggle (brumoStereo, "brumo_stereo");
    attachToggle (scopeToggle, "scope_on");
    // A click repaints the editor at once, so the scope region reflects the new setting without
    // waiting for the next redraw.
    scopeToggle.button.onClick = [this] { repaint(); };
}

void ZanthoRigAudioProcessorEditor::setUpPhaser()
{
    setupCombo (brumoVoicing, "brumo_voicing", "Voicing");
    // The refresh runs before resized() because layoutPhaser reads the visibility of the stages
    // row and of the knobs that refreshBrumoControls may change.
    brumoVoicing.combo.onChange = [this] {
        refreshBrumoControls();
        resized();
    };
    setupCombo (brumoStages, "brumo_stages", "Stages");
    setupCombo (brumoDivision, "brumo_division", "Division");
    attachToggle (brumoSync, "brumo_sync");
    brumoSync.button.onClick = [this] { refreshBrumoControls(); };
    setupKnob (brumoRateKnob, "Rate", "brumo_rate");
    setupKnob (brumoDepthKnob, "Depth", "brumo_depth");
    setupKnob (brumoColorKnob, "Color", "brumo_color");
    setupKnob (brumoWidthKnob, "Width", "brumo_width");
    setupKnob (brumoAmountKnob, "Brumo", "brumo_brumo");
    setupKnob (brumoMixKnob, "Mix", "brumo_mix");
    setupKnob (brumoOutputKnob, "Output", "brumo_output");
}

void ZanthoRigAudioProcessorEditor::setUpChorus()
{
    attachToggle (chorusOn, "chorus_on");
    attachToggle (chorusStereo, "chorus_stereo");
    // Same order as the phaser: layoutChorus lays out only the knobs that are visible, so
    // visibility must be refreshed before the layout runs.
    chorusStereo.button.onClick = [this] {
        refreshChorusControls();
        resized();
    };
    setupCombo (chorusVoices, "chorus_voices", "Voices");
    setupKnob (chorusRateKnob, "Rate", "chorus_rate");
    setupKnob (chorusDepthKnob, "Depth", "chorus_depth");
    setupKnob (chorusSpreadKnob, "Spread", "chorus_spread");
    setupKnob (chorusMixKnob, "Mix", "chorus_mix");
}

void ZanthoRigAudioProcessorEditor::setUpDelay()
{
    attachToggle (delayOn, "plyzo_on");
    setupCombo (delayPosition, "plyzo_pos", "Reverb");
    setupCombo (delayLayout, "plyzo_layout", "Layout");
    setupCombo (delayDivision, "plyzo_division", "Division");
    attachToggle (delaySync, "plyzo_sync");
    // Sync only refreshes controls; no layout change follows it here.
    delaySync.button.onClick = [this] { refreshPlyzoControls(); };
    setupKnob (delayTimeKnob, "Time", "plyzo_time");
    setupKnob (delayFeedbackKnob, "Feedback", "plyzo_feedback");
    setupKnob (delayModKnob, "Mod", "plyzo_mod");
    setupKnob (delayCharacterKnob, "Character", "plyzo_character");
    setupKnob (delayMixKnob, "Mix", "plyzo_mix");
    setupKnob (delayWidthKnob, "Width", "plyzo_width");
}

void ZanthoRigAudioProcessorEditor::setUpCompressor()
{
    attachToggle (clampoOn, "clampo_on");
    setupCombo (clampoRatio, "clampo_ratio", "Ratio");
    setupKnob (clampoInputKnob, "Input", "clampo_input");
    setupKnob (clampoOutputKnob, "Output", "clampo_output");
    setupKnob (clampoAttackKnob, "Attack", "clampo_attack");
    setupKnob (clampoReleaseKnob, "Release", "clampo_release");
    setupKnob (clampoMixKnob, "Mix", "clampo_mix");
    // A plain label with no parameter behind it, set in a bold mono font in the value-text colour
    // and centred.
    clampoReadout.setJustificationType (juce::Justification::centred);
    clampoReadout.setFont (zantho::monoFont (13.0f, juce::Font::bold));
    clampoReadout.setColour (juce::Label::textColourId, Palette::valueText);
    content.addAndMakeVisible (clampoReadout);
}

void ZanthoRigAudioProcessorEditor::setUpAmpButtons()
{
    addButton (copyBButton);
    addButton (copyAButton);
    // Both amps' cab IR buttons share the text colour and tooltip.
    for (auto* cab : { &cabIrButtonA, &cabIrButtonB })
    {
        cab->setColour (juce::TextButton::textColourOffId, Palette::text);
        cab->setTooltip ("Optional speaker/cab IR for this amp (post power-amp). Click: Load / Clear.");
        addButton (*cab);
    }
}

void ZanthoRigAudioProcessorEditor::setUpElectronics()
{
    setupKnob (ironKnob, "Iron", "amp_iron");
    setupKnob (sagKnob, "Sag", "amp_sag");
    setupKnob (presenceKnob, "Presence", "amp_presence");
    setupKnob (depthKnob, "Depth", "amp_depth");
    setupKnob (airKnob, "Air", "amp_air");
    setupKnob (glowKnob, "Glow", "amp_glow");
    setupKnob (shushKnob, "Shush", "hush");
    setupKnob (tightenKnob, "Tighten", "couple_tighten");
    setupKnob (warmthKnob, "Warmth", "couple_warmth");
    setupKnob (giveKnob, "Give", "couple_give");
}

void ZanthoRigAudioProcessorEditor::setUpSectionSwitches()
{
    attachToggle (wahOn, "wahon");
    attachToggle (springOn, "springon");
    attachToggle (coupling, "couple_on");
    // The pedal slider was made by setupSectionSlider, which registers no MIDI target, so it is
    // registered here under its parameter ID.
    registerMidiTarget (wahPedal.slider, "position");
}

void ZanthoRigAudioProcessorEditor::setUpLooper()
{
    attachToggle (looperOn, "looper_on");
    attachToggle (looperWrite, "looper_write");
    attachToggle (looperPlay, "looper_play");
    attachToggle (looperUndo, "looper_undo");
    attachToggle (looperClear, "looper_eject");
    // Each looper button gets its own colour function keyed by which button it is.
    setLooperChip (looperWrite.button, LooperButton::write);
    setLooperChip (looperPlay.button, LooperButton::play);
    setLooperChip (looperUndo.button, LooperButton::undo);
    setLooperChip (looperClear.button, LooperButton::clear);
    setupKnob (looperLevelKnob, "Level", "looper_level");
    setupKnob (looperFeedbackKnob, "Feedback", "looper_feedback");
    setupCombo (looperMode, "looper_mode", "Mode");
    setupCombo (looperUnit, "looper_unit", "Unit");
    setupCombo (looperStop, "looper_stop", "Stop");
    setupCombo (looperDub, "looper_punch", "Dub");
}

void ZanthoRigAudioProcessorEditor::setUpSpring()
{
    setupKnob (springAmountKnob, "Amount", "mix");
    setupKnob (springDecayKnob, "Decay", "decay");
    setupKnob (springDispersionKnob, "Dispersion", "dispersion");
    setupKnob (springBoingKnob, "Boing", "drive");
    setupKnob (springGateKnob, "Gate", "springgate");
    content.addAndMakeVisible (springGateLed);

    springEngine.combo.setJustificationType (juce::Justification::centred);
    setupCombo (springEngine, "spring_engine", "Engine");
    // The handler is installed after setupCombo, so it is not yet set while the attachment loads
    // the initial engine. On later changes it refreshes the controls, reapplies the nerd spring
    // settings and re-lays out, because layoutSpring picks rows and knobs from the selected
    // engine.
    springEngine.combo.onChange = [this] {
        refreshSpringEngineControls();
        applyNerdSpring();
        resized();
    };

    setupKnob (springToneKnob, "Tone", "spring_fdndamp");
    setupKnob (springWidthKnob, "Width", "spring_fdnwidth");
    setupKnob (springDensityKnob, "Density", "spring_fdndensity");
    setupKnob (springModKnob, "Mod", "spring_fdnmod");
    setupKnob (springPredelayKnob, "Pre-dly", "spring_predelay");
    setupKnob (springLowCutKnob, "Low Cut", "spring_lowcut");
    setupKnob (springIrLevelKnob, "IR Level", "spring_ir_level");
    attachToggle (springFreeze, "spring_fdnfreeze");

    // The list is fixed here rather than read from the parameter. The attachment selects by item
    // index, so its order and count must match the choices of the freeze-length parameter.
    springFreezeLength.addItemList ({ "Grab (450 ms)", "1/4 Note", "1/2 Note", "1 Bar", "250 ms", "500 ms", "1 s", "2 s" },
                                    1);
    content.addAndMakeVisible (springFreezeLength);
    springFreezeLengthAttachment =
        std::make_unique<ComboBoxAttachment> (rigProcessor.parameters, "spring_fdnfrzlen", springFreezeLength);

    for (auto* button : { &loadIrButton, &clearIrButton })
    {
        button->setColour (juce::TextButton::textColourOffId, Palette::text);
        addButton (*button);
    }
    loadIrButton.setTooltip ("Load any impulse response (.wav/.aiff) as a convolution reverb.");
    springIrName.setFont (zantho::sansFont (11.0f, juce::Font::plain));
    springIrName.setColour (juce::Label::textColourId, Palette::valueText);
    springIrName.setJustificationType (juce::Justification::centredLeft);
    content.addAndMakeVisible (springIrName);
}

void ZanthoRigAudioProcessorEditor::setUpPresetBar()
{
    showHeaderCaption (presetLabel, "PRESET");
    presetFilterField.setTextToShowWhenEmpty (juce::CharPointer_UTF8 ("filter\xe2\x80\xa6"), Palette::textDim);
    content.addAndMakeVisible (presetFilterField);
    // The initializer_list of Button pointers lets buttons of different types share one loop.
    for (auto* button : std::initializer_list<juce::Button*> { &presetButton, &saveButton, &exportButton, &importButton,
                                                               &previousPresetButton, &nextPresetButton })
        addButton (*button);
}

void ZanthoRigAudioProcessorEditor::setUpHeaderLevelsAndEngine()
{
    setupHeaderLevel (outputLevel, "main_out", "OUT");
    setupHeaderLevel (inputLevel, "main_in", "IN");
    showHeaderCaption (engineChoice.label, "ENGINE");
    // Fixed list again: the items must match the order of the engine parameter's choices, because
    // the attachment maps the selected index to the parameter value.
    engineChoice.combo.addItemList ({ "Eco", "Low", "High", "Full" }, 1);
    engineChoice.combo.setTooltip ("CPU dial, low->high: Eco (lightest neural engine, ~6x cheaper, default) -> Full "
                                   "(max fidelity). Pick to match the test machine.");
    content.addAndMakeVisible (engineChoice.combo);
    engineChoice.attachment =
        std::make_unique<ComboBoxAttachment> (rigProcessor.parameters, "engine", engineChoice.combo);
}
