/*
 * Shows, hides and enables editor controls to match current parameter values. This covers the
 * chosen spring reverb engine, the phaser controls the selected voicing uses, whether tempo sync
 * replaces the free time or rate knob, and the name of each convolver's impulse response.
 * resyncAfterStateChange calls these refreshers whenever the processor's state serial changes.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "ui/lookandfeel/Palette.h"

using zantho::Palette;

namespace
{
// Item indices of the spring engine combo.
enum SpringEngine
{
    allpassEngine = 0,
    fdnEngine = 1,
    convolutionEngine = 2
};

/** Which phaser controls each voicing uses, by voicing index. */
constexpr juce::uint8 voicingControls[] = { 0x01, 0x05, 0x43, 0x0F, 0x7F };

// Bit masks tested against a voicingControls entry; each set bit makes one phaser control visible.
enum PhaserControl : juce::uint8
{
    rateControl = 0x01,
    depthControl = 0x02,
    colorControl = 0x04,
    stagesControl = 0x08,
    widthControl = 0x10,
    amountControl = 0x20,
    mixControl = 0x40
};

// Shows or hides a control together with its caption so the two stay in step.
void show (juce::Component& control, juce::Label& caption, bool shown)
{
    control.setVisible (shown);
    caption.setVisible (shown);
}

void show (Knob& knob, bool shown)
{
    show (knob.slider, knob.label, shown);
}

/** A disabled control keeps its value; its caption dims to say so. */
void setUsable (juce::Component& control, juce::Label& caption, bool usable)
{
    control.setEnabled (usable);
    caption.setColour (juce::Label::textColourId, usable ? Palette::text : Palette::textDim);
}
} // namespace

float ZanthoRigAudioProcessorEditor::parameterValue (const char* parameterID) const
{
    // The parameter itself, not the tree's raw copy: a control's change handler
    // can run before the tree has heard of the change.
    const auto* parameter = rigProcessor.parameters.getParameter (parameterID);
    // Returns the value in the parameter's own range, such as a choice index, rather than 0..1.
    return parameter->convertFrom0to1 (parameter->getValue());
}

void ZanthoRigAudioProcessorEditor::refreshSpringEngineControls()
{
    const auto engine = springEngine.combo.getSelectedItemIndex();
    // Any index other than the FDN and convolution ones counts as allpass, including -1 when
    // nothing is selected.
    const auto allpass = engine != fdnEngine && engine != convolutionEngine;
    const auto fdn = engine == fdnEngine;
    const auto convolution = engine == convolutionEngine;

    // Gate, amount, predelay and low cut apply to every engine, and decay and tone to all but
    // convolution. Dispersion and boing belong to allpass only, width, density, mod and freeze to
    // FDN only, and the IR level and IR buttons to convolution only.
    for (auto* knob : { &springGateKnob, &springAmountKnob, &springPredelayKnob, &springLowCutKnob })
        show (*knob, true);
    show (springDecayKnob, ! convolution);
    show (springToneKnob, ! convolution);
    show (springDispersionKnob, allpass);
    show (springBoingKnob, allpass);
    for (auto* knob : { &springWidthKnob, &springDensityKnob, &springModKnob })
        show (*knob, fdn);
    springFreeze.button.setVisible (fdn);
    springFreezeLength.setVisible (fdn);
    show (springIrLevelKnob, convolution);
    for (auto* component : std::initializer_list<juce::Component*> { &loadIrButton, &clearIrButton, &springIrName })
        component->setVisible (convolution);
}

void ZanthoRigAudioProcessorEditor::refreshIrLabels()
{
    const auto name = irDisplayName (rigProcessor.springIr);
    springIrName.setText (name.isEmpty() ? juce::String ("No IR") : name, juce::dontSendNotification);
    refreshCabButton (cabIrButtonA, rigProcessor.cabA);
    refreshCabButton (cabIrButtonB, rigProcessor.cabB);
}

// Returns empty unless the convolver's path is absolute and names a file that still exists;
// otherwise it returns the file name without its extension.
juce::String ZanthoRigAudioProcessorEditor::irDisplayName (const IrConvolution& convolver)
{
    const auto path = convolver.getPath();
    if (! juce::File::isAbsolutePath (path))
        return {};
    const juce::File file (path);
    return file.existsAsFile() ? file.getFileNameWithoutExtension() : juce::String();
}

void ZanthoRigAudioProcessorEditor::refreshCabButton (juce::TextButton& button, const IrConvolution& convolver)
{
    const auto name = irDisplayName (convolver);
    button.setButtonText (name.isEmpty() ? juce::String ("IR") : name);
    // Accent text marks a loaded response, even when no name can be shown and the button just
    // reads "IR".
    button.setColour (juce::TextButton::textColourOffId, convolver.hasResponse() ? Palette::accent : Palette::text);
}

void ZanthoRigAudioProcessorEditor::refreshBrumoControls()
{
    // The choice value is clamped to 0..4 so it always indexes the five-entry table.
    const auto voicing = juce::jlimit (0, 4, (int) parameterValue ("brumo_voicing"));
    const auto flags = voicingControls[voicing];
    const auto uses = [flags] (PhaserControl control) { return (flags & control) != 0; };

    show (brumoRateKnob, uses (rateControl));
    show (brumoDepthKnob, uses (depthControl));
    show (brumoColorKnob, uses (colorControl));
    show (brumoStages.combo, brumoStages.label, uses (stagesControl));
    show (brumoWidthKnob, uses (widthControl));
    show (brumoAmountKnob, uses (amountControl));
    show (brumoMixKnob, uses (mixControl));
    show (brumoOutputKnob, true);

    // With sync on, the rate knob is disabled and its caption dimmed while the division choice
    // becomes usable; with sync off it is the other way round.
    const auto sync = isOn ("brumo_sync");
    setUsable (brumoRateKnob.slider, brumoRateKnob.label, ! sync);
    setUsable (brumoDivision.combo, brumoDivision.label, sync);
}

void ZanthoRigAudioProcessorEditor::refreshChorusControls()
{
    show (chorusSpreadKnob, isOn ("chorus_stereo"));
}

void ZanthoRigAudioProcessorEditor::refreshPlyzoControls()
{
    const auto sync = isOn ("plyzo_sync");
    setUsable (delayTimeKnob.slider, delayTimeKnob.label, ! sync);
    setUsable (delayDivision.combo, delayDivision.label, sync);
}

// Every tuner control is shown unconditionally; nothing here depends on a mode.
void ZanthoRigAudioProcessorEditor::refreshTunerControls()
{
    strobeView.setVisible (true);
    for (auto* knob : { &tunerReferenceKnob, &tunerResponseKnob, &tunerGateKnob })
        show (*knob, true);
    show (tunerTranspose.slider, tunerTranspose.label, true);
    show (tunerNoteLabels.combo, tunerNoteLabels.label, true);
}
