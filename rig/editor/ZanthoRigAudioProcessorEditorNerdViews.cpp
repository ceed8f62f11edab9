/*
 * Controls the NERD/NORM toggles that show or hide each effect section's detailed knobs and
 * combos. Eight flags are read from the skin manager's settings, and every button is bound to its
 * flag, its settings key and the apply method that updates visibility and then lays the editor out
 * again. The macro knobs, shown in place of the detailed amp electronics knobs, write several amp
 * parameters at once through the plain-value helpers at the end.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "ui/lookandfeel/Palette.h"

// Each section's NERD view reveals its granular controls; the choice is the
// user's, kept in the interface settings rather than in the sound.

namespace
{
constexpr const char* nerdTooltip = "NERD: reveal this module's granular controls";

void showKnob (Knob& knob, bool visible)
{
    knob.slider.setVisible (visible);
    knob.label.setVisible (visible);
}

void showKnobs (std::initializer_list<Knob*> knobs, bool visible)
{
    for (auto* knob : knobs)
        showKnob (*knob, visible);
}

void showCombo (LabelledCombo& combo, bool visible)
{
    combo.combo.setVisible (visible);
    combo.label.setVisible (visible);
}
} // namespace

void ZanthoRigAudioProcessorEditor::readNerdFlags()
{
    nerdPlyzo = skinManager->getBool ("nerd.plyzo");
    nerdSpring = skinManager->getBool ("nerd.spring");
    nerdChorus = skinManager->getBool ("nerd.chorus");
    nerdClampo = skinManager->getBool ("nerd.clampo");
    nerdElec = skinManager->getBool ("nerd.elec");
    nerdBrumo = skinManager->getBool ("nerd.brumo");
    nerdWah = skinManager->getBool ("nerd.wah");
    nerdAmp = skinManager->getBool ("nerd.amp");
}

void ZanthoRigAudioProcessorEditor::setUpNerdButtons()
{
    using Apply = void (ZanthoRigAudioProcessorEditor::*)();
    // Binds a button by reference to its flag and pairs it with the settings key and apply method,
    // so one loop can wire all eight the same way.
    struct View
    {
        juce::TextButton& button;
        bool& flag;
        const char* key;
        Apply apply;
    };
    const View views[] = {
        { nerdPlyzoButton, nerdPlyzo, "nerd.plyzo", &ZanthoRigAudioProcessorEditor::applyNerdPlyzo },
        { nerdSpringButton, nerdSpring, "nerd.spring", &ZanthoRigAudioProcessorEditor::applyNerdSpring },
        { nerdChorusButton, nerdChorus, "nerd.chorus", &ZanthoRigAudioProcessorEditor::applyNerdChorus },
        { nerdClampoButton, nerdClampo, "nerd.clampo", &ZanthoRigAudioProcessorEditor::applyNerdClampo },
        { nerdElecButton, nerdElec, "nerd.elec", &ZanthoRigAudioProcessorEditor::applyNerdElec },
        { nerdBrumoButton, nerdBrumo, "nerd.brumo", &ZanthoRigAudioProcessorEditor::applyNerdBrumo },
        { nerdWahButton, nerdWah, "nerd.wah", &ZanthoRigAudioProcessorEditor::applyNerdWah },
        { nerdAmpButton, nerdAmp, "nerd.amp", &ZanthoRigAudioProcessorEditor::applyNerdAmp },
    };
    for (const auto& view : views)
    {
        // Because clicking flips the toggle state before onClick runs, toggleNerdView can read the
        // new state from the button.
        view.button.setClickingTogglesState (true);
        view.button.setColour (juce::TextButton::textColourOnId, zantho::Palette::accent);
        view.button.setTooltip (nerdTooltip);
        content.addAndMakeVisible (view.button);
        view.button.onClick = [this, view] { toggleNerdView (view.button, view.flag, view.key, view.apply); };
    }

    // The second amp button shares the nerdAmp flag and settings key, so both amp buttons always
    // switch the same view.
    content.addAndMakeVisible (nerdAmpBButton);
    nerdAmpBButton.setClickingTogglesState (true);
    nerdAmpBButton.onClick = [this] {
        toggleNerdView (nerdAmpBButton, nerdAmp, "nerd.amp", &ZanthoRigAudioProcessorEditor::applyNerdAmp);
    };

    // Syncs the buttons' toggle state and text to the flags already read, without triggering
    // onClick.
    for (const auto& view : views)
        showNerdState (view.button, view.flag);
}

void ZanthoRigAudioProcessorEditor::applyNerdViews()
{
    applyNerdPlyzo();
    applyNerdSpring();
    applyNerdChorus();
    applyNerdClampo();
    applyNerdElec();
    applyNerdBrumo();
    applyNerdWah();
    applyNerdAmp();
}

void ZanthoRigAudioProcessorEditor::toggleNerdView (juce::Button& button, bool& flag, const char* key,
                                                    void (ZanthoRigAudioProcessorEditor::*apply)())
{
    // Updates the flag, stores it under its key and then runs the apply method, so the new view
    // survives the editor being reopened.
    flag = button.getToggleState();
    skinManager->setBool (key, flag);
    (this->*apply)();
}

void ZanthoRigAudioProcessorEditor::showNerdState (juce::Button& button, bool flag)
{
    // dontSendNotification keeps this from firing onClick and looping back into toggleNerdView.
    button.setToggleState (flag, juce::dontSendNotification);
    const juce::String text (flag ? "NERD" : "NORM");
    // The text is set and repainted only when it changes, since the apply methods call this on
    // every refresh.
    if (button.getButtonText() != text)
    {
        button.setButtonText (text);
        button.repaint();
    }
}

void ZanthoRigAudioProcessorEditor::applyNerdPlyzo()
{
    showNerdState (nerdPlyzoButton, nerdPlyzo);
    showKnobs ({ &delayFeedbackDriveKnob, &delayLowCutKnob, &delayBandwidthKnob, &delayDampingKnob }, nerdPlyzo);
    delayFreeze.button.setVisible (nerdPlyzo);
    showCombo (delayModulationWave, nerdPlyzo);
    showCombo (delayBitDepth, nerdPlyzo);
    // Each apply method ends by calling resized so the layout accounts for the controls just shown
    // or hidden.
    resized();
}

void ZanthoRigAudioProcessorEditor::applyNerdSpring()
{
    // The spring NERD button is usable only while the first engine entry is selected, and the
    // detailed knobs show only when both that and the flag hold; the flag itself is kept, so
    // switching back restores the view.
    const auto allpass = springEngine.combo.getSelectedItemIndex() == 0;
    nerdSpringButton.setEnabled (allpass);
    showNerdState (nerdSpringButton, nerdSpring);
    showKnobs ({ &springSustainKnob, &springSparkleKnob, &springDiffusionKnob }, nerdSpring && allpass);
    resized();
}

void ZanthoRigAudioProcessorEditor::applyNerdChorus()
{
    showNerdState (nerdChorusButton, nerdChorus);
    showKnobs ({ &chorusToneKnob, &chorusFeedbackKnob }, nerdChorus);
    resized();
}

void ZanthoRigAudioProcessorEditor::applyNerdClampo()
{
    showNerdState (nerdClampoButton, nerdClampo);
    showKnobs ({ &clampoAttackKnob, &clampoReleaseKnob }, nerdClampo);
    resized();
}

void ZanthoRigAudioProcessorEditor::applyNerdElec()
{
    showNerdState (nerdElecButton, nerdElec);
    showKnobs ({ &ironKnob, &sagKnob, &presenceKnob, &airKnob, &glowKnob, &tightenKnob, &warmthKnob, &giveKnob,
                 &gateKeyHpfKnob, &coupleBiteKnob },
               nerdElec);
    coupling.button.setVisible (nerdElec);
    rawLevels.button.setVisible (nerdElec);
    // The macro knobs take the place of the detailed electronics knobs in NORM view.
    showKnobs ({ &gritMacroKnob, &airMacroKnob }, ! nerdElec);
    if (! nerdElec)
    {
        // On returning to NORM, the macros are reloaded from the parameters without notification
        // so that onValueChange does not write them back; the air macro divides by 6 to undo the 6
        // * air below, so amp_air 3 shows as 0.5.
        gritMacroKnob.slider.setValue (plainValue ("amp_iron"), juce::dontSendNotification);
        airMacroKnob.slider.setValue (plainValue ("amp_air") / 6.0f, juce::dontSendNotification);
    }
    resized();
}

void ZanthoRigAudioProcessorEditor::applyNerdBrumo()
{
    showNerdState (nerdBrumoButton, nerdBrumo);
    showKnobs ({ &brumoSpreadKnob, &brumoRegenKnob }, nerdBrumo);
    resized();
}

void ZanthoRigAudioProcessorEditor::applyNerdWah()
{
    showNerdState (nerdWahButton, nerdWah);
    showKnobs ({ &wahQKnob, &wahGritKnob, &wahSweepKnob }, nerdWah);
    resized();
}

void ZanthoRigAudioProcessorEditor::applyNerdAmp()
{
    showNerdState (nerdAmpButton, nerdAmp);
    showNerdState (nerdAmpBButton, nerdAmp);
    showKnobs ({ &morphDriveKnob, &morphCrossCompKnob }, nerdAmp);
    resized();
}

void ZanthoRigAudioProcessorEditor::wireMacroKnobs()
{
    // Moving the grit macro sets amp_iron to its value and amp_sag to 85% of it: 0.4 gives iron
    // 0.4 and sag 0.34, overwriting any separate settings of those two.
    gritMacroKnob.slider.onValueChange = [this] {
        const auto grit = (float) gritMacroKnob.slider.getValue();
        setPlainValue ("amp_iron", grit);
        setPlainValue ("amp_sag", 0.85f * grit);
    };
    // One air value scales three parameters: 0.5 gives presence 2, air 3 and glow 25.
    airMacroKnob.slider.onValueChange = [this] {
        const auto air = (float) airMacroKnob.slider.getValue();
        setPlainValue ("amp_presence", 4.0f * air);
        setPlainValue ("amp_air", 6.0f * air);
        setPlainValue ("amp_glow", 50.0f * air);
    };
}

// Read from the parameter itself: its listeners, the combo attachments among
// them, hear of a change before the raw value follows it.
float ZanthoRigAudioProcessorEditor::plainValue (const char* parameterID) const
{
    const auto* parameter = rigProcessor.parameters.getParameter (parameterID);
    // An unknown parameter ID reads as 0.
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

int ZanthoRigAudioProcessorEditor::currentIndex (const char* parameterID) const
{
    // Truncates toward zero, so a plain value of 2.7 gives index 2.
    return (int) plainValue (parameterID);
}

void ZanthoRigAudioProcessorEditor::setPlainValue (const char* parameterID, float value)
{
    if (auto* parameter = rigProcessor.parameters.getParameter (parameterID))
    {
        const auto& range = parameter->getNormalisableRange();
        // The value is clipped to the parameter's plain range before it is normalised, so a macro
        // result past the range lands on its nearest end.
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.getRange().clipValue (value)));
    }
}
