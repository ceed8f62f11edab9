/*
 * Builds the two amp voice panels, A and B, inside the editor. setUpAmpStrips is the entry point:
 * it wires each file loader, then hands each panel its own parameter id table. Every box, knob and
 * toggle is bound to the processor's parameter tree by those ids, and the panel's color row is
 * tied to a second model stage. Which controls are visible comes only from refreshAmpVoicePanel.
 * It runs from voiceListChanged when the voice box changes and from updateLoaderStatus when the
 * stored voice or color index differs from the one last shown. The prev/next buttons find stage A
 * or B by comparing the panel's address.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "ui/lookandfeel/Fonts.h"
#include "ui/lookandfeel/Palette.h"

using zantho::Palette;

namespace
{
using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

constexpr int loadNamVoice = ZanthoRigAudioProcessorEditor::AmpVoicePanel::loadNamVoice;
constexpr int loadNamColorVoice = ZanthoRigAudioProcessorEditor::AmpVoicePanel::loadNamColorVoice;
// Index 5 of voiceNames is "Roundhouse"; refreshAmpVoicePanel compares it with the voice
// parameter's current index.
constexpr int roundhouseVoice = 5;

// Initialised in field order, so each string lands in the AmpParameterIds field at the same
// position; reordering either side silently rebinds controls to other parameters.
const ZanthoRigAudioProcessorEditor::AmpParameterIds ampAIds {
    "ampavoice",        "ampa_quality",     "ampa_rh_mic",      "ampa_rh_preamp",   "ampa_clean_voice",
    "ampa_elec_on",     "ampa_reverb_on",   "ampa_delay_on",    "ampa_chorus_on",   "ampa_brumo_on",
    "ampa_wah_on",      "ampa_character",   "ampa_gain",        "ampa_treble",      "ampa_bass",
    "ampa_tone_bass",   "ampa_tone_mid",    "ampa_tone_treble", "ampa_fuzz_on",     "ampa_fuzz_voice",
    "ampa_fuzz_gate",   "ampa_fuzz_level",  "ampa_fuzz_mix",    "ampa_pregate",     "ampa_pregate_hard",
    "ampa_gate_hard",
};

// Same layout as ampAIds with the "ampb" prefix, so panel B drives the second amp's parameters.
const ZanthoRigAudioProcessorEditor::AmpParameterIds ampBIds {
    "ampbvoice",        "ampb_quality",     "ampb_rh_mic",      "ampb_rh_preamp",   "ampb_clean_voice",
    "ampb_elec_on",     "ampb_reverb_on",   "ampb_delay_on",    "ampb_chorus_on",   "ampb_brumo_on",
    "ampb_wah_on",      "ampb_character",   "ampb_gain",        "ampb_treble",      "ampb_bass",
    "ampb_tone_bass",   "ampb_tone_mid",    "ampb_tone_treble", "ampb_fuzz_on",     "ampb_fuzz_voice",
    "ampb_fuzz_gate",   "ampb_fuzz_level",  "ampb_fuzz_mix",    "ampb_pregate",     "ampb_pregate_hard",
    "ampb_gate_hard",
};

// Entry i becomes combo item id i + 1; with seven entries, only item 7, "Load NAM", stays
// selectable.
const char* const voiceNames[] = { "Super", "Chime", "Glass", "Twang", "Crunch", "Roundhouse", "Load NAM" };
// Fourteen entries; addVoiceItems leaves only the fourteenth, "Load NAM", enabled.
const char* const colorVoiceNames[] = { "Angry Blender", "Marshmallow", "Dumpster Juice", "Popcorn Machine",
                                        "Velvet Sledgehammer", "Rent Due", "Grandpa's Razor", "Mud Pie",
                                        "Juice Box", "Dungeon Master", "Lava Lamp", "Tape Worm", "Mullet",
                                        "Load NAM" };

/** Items with ids from 1; all but the last are disabled, so only "Load NAM" can be picked. */
template <size_t count>
void addVoiceItems (juce::ComboBox& box, const char* const (&names)[count])
{
    for (size_t i = 0; i < count; ++i)
        box.addItem (names[i], (int) i + 1);
    // Stops one short of count, so for seven names items 1 to 6 are disabled and item 7 is not.
    for (size_t i = 0; i + 1 < count; ++i)
        box.setItemEnabled ((int) i + 1, false);
}

void styleToggle (juce::ToggleButton& toggle)
{
    toggle.setColour (juce::ToggleButton::textColourId, Palette::text);
    toggle.setColour (juce::ToggleButton::tickColourId, Palette::accent);
}

void styleCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (zantho::sansFont (12.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, Palette::text);
}

// Visibility covers slider and caption together, but only the slider is disabled, so a caption can
// stay visible in a dim colour beside a disabled slider.
void showKnob (Knob& knob, bool visible, bool enabled, juce::Colour captionColour)
{
    knob.slider.setVisible (visible);
    knob.label.setVisible (visible);
    knob.slider.setEnabled (enabled);
    knob.label.setColour (juce::Label::textColourId, captionColour);
}
} // namespace

// Each panel keeps a pointer to its loader strip, so a panel's voice can show or hide that strip's
// chooser and name label.
void ZanthoRigAudioProcessorEditor::setUpAmpStrips()
{
    setupLoader (loaderA, rigProcessor.namA, "namvola", "nampana", "namona");
    setupLoader (loaderB, rigProcessor.namB, "namvolb", "nampanb", "namonb");
    setupAmpVoice (voicePanelA, ampAIds, &loaderA);
    setupAmpVoice (voicePanelB, ampBIds, &loaderB);
    copyBButton.onClick = [this] { copyAmpSettings (false); };
    copyAButton.onClick = [this] { copyAmpSettings (true); };
}

NamStage& ZanthoRigAudioProcessorEditor::modelStageOf (const AmpVoicePanel& panel)
{
    // Matches by address, so any panel that is not voicePanelA gets stage B.
    return &panel == &voicePanelA ? rigProcessor.namA : rigProcessor.namB;
}

NamStage& ZanthoRigAudioProcessorEditor::colorStageOf (const AmpVoicePanel& panel)
{
    return &panel == &voicePanelA ? rigProcessor.colorNamA : rigProcessor.colorNamB;
}

void ZanthoRigAudioProcessorEditor::setupAmpVoice (AmpVoicePanel& panel, const AmpParameterIds& ids, Loader* loader)
{
    // The ids are stored first because the three set-up helpers below read them from panel.ids.
    panel.ids = ids;
    panel.loader = loader;
    setUpVoiceLists (panel);
    setUpAmpKnobsAndSwitches (panel);
    setUpColorRow (panel);

    // Seeds the change-tracking indices with the stored values, so voiceListChanged and
    // updateLoaderStatus react only to later changes.
    panel.changedVoiceIndex = panel.shownVoiceIndex = currentIndex (ids.voice);
    panel.shownColorIndex = currentIndex (ids.colorVoice);
}

void ZanthoRigAudioProcessorEditor::setUpVoiceLists (AmpVoicePanel& panel)
{
    const auto& ids = panel.ids;
    addVoiceItems (panel.voiceBox, voiceNames);
    content.addAndMakeVisible (panel.voiceBox);
    // The attachment is made after the items are added, since it picks its initial selection from
    // the box's items.
    panel.voiceAttachment = std::make_unique<ComboBoxAttachment> (rigProcessor.parameters, ids.voice, panel.voiceBox);
    styleCaption (panel.voiceLabel, "NAM");
    content.addAndMakeVisible (panel.voiceLabel);
    content.addAndMakeVisible (panel.voicePrevButton);
    content.addAndMakeVisible (panel.voiceNextButton);

    // The tuple holds references, so the loop below fills the panel's own attachment members, not
    // copies.
    const std::tuple<juce::ComboBox&, std::unique_ptr<ComboBoxAttachment>&, juce::Label&, juce::StringArray,
                     const char*, const char*>
        lists[] = {
            { panel.qualityBox, panel.qualityAttachment, panel.qualityLabel, { "2", "3", "4", "5", "6", "7", "8" },
              ids.quality, "Quality" },
            { panel.micBox, panel.micAttachment, panel.micLabel, { "Close", "Mid", "Far" }, ids.mic, "Mic" },
            { panel.preampBox, panel.preampAttachment, panel.preampLabel, { "Warm", "Bright" }, ids.preamp, "Preamp" },
        };
    for (const auto& [box, attachment, label, items, parameterID, caption] : lists)
    {
        // Item ids start at 1, so the quality entries "2" to "8" get ids 1 to 7.
        box.addItemList (items, 1);
        content.addAndMakeVisible (box);
        attachment = std::make_unique<ComboBoxAttachment> (rigProcessor.parameters, parameterID, box);
        styleCaption (label, caption);
        content.addAndMakeVisible (label);
    }
}

void ZanthoRigAudioProcessorEditor::setUpAmpKnobsAndSwitches (AmpVoicePanel& panel)
{
    const auto& ids = panel.ids;
    setupKnob (panel.characterKnob, "Character", ids.character);
    panel.characterKnob.label.setFont (zantho::sansFont (13.0f, juce::Font::bold));
    setupKnob (panel.gainKnob, "Gain", ids.gain);
    setupKnob (panel.trebleKnob, "Treble", ids.treble);
    setupKnob (panel.bassKnob, "Bass", ids.bass);
    // These tone knobs reuse the amp knobs' captions; refreshAmpVoicePanel shows only one of the
    // two sets for a given voice.
    setupKnob (panel.toneBassKnob, "Bass", ids.toneBass);
    setupKnob (panel.toneMidKnob, "Mid", ids.toneMid);
    setupKnob (panel.toneTrebleKnob, "Treble", ids.toneTreble);

    panel.statusLabel.setJustificationType (juce::Justification::centred);
    panel.statusLabel.setFont (zantho::monoFont (12.0f, juce::Font::plain));
    panel.statusLabel.setColour (juce::Label::textColourId, Palette::valueText);
    content.addAndMakeVisible (panel.statusLabel);

    const std::tuple<juce::ToggleButton&, std::unique_ptr<ButtonAttachment>&, const char*, const char*> switches[] = {
        { panel.elecToggle, panel.elecAttachment, ids.elec, nullptr },
        { panel.reverbToggle, panel.reverbAttachment, ids.reverb,
          "This amp gets its OWN reverb (current Spring settings), bypassing the shared reverb." },
        { panel.delayToggle, panel.delayAttachment, ids.delay,
          "This amp gets its OWN delay (current Plyzo settings), bypassing the shared delay." },
        { panel.chorusToggle, panel.chorusAttachment, ids.chorus,
          "This amp gets its OWN chorus (current Chorus settings), bypassing the shared one." },
        { panel.brumoToggle, panel.brumoAttachment, ids.brumo,
          "This amp gets its OWN phaser (current Brumo settings), bypassing the shared one." },
        { panel.wahToggle, panel.wahAttachment, ids.wah,
          "This amp gets its OWN wah on its output (current Wah settings), bypassing the shared one." },
    };
    for (const auto& [toggle, attachment, parameterID, tooltip] : switches)
    {
        styleToggle (toggle);
        content.addAndMakeVisible (toggle);
        // A null tooltip, as on the elec switch, leaves the toggle without one.
        if (tooltip != nullptr)
            toggle.setTooltip (tooltip);
        attachment = std::make_unique<ButtonAttachment> (rigProcessor.parameters, parameterID, toggle);
    }

    panel.privateFxLabel.setText ("PRIVATE FX", juce::dontSendNotification);
    panel.privateFxLabel.setJustificationType (juce::Justification::centredLeft);
    panel.privateFxLabel.setFont (zantho::sansFont (10.0f, juce::Font::bold).withExtraKerningFactor (0.1f));
    panel.privateFxLabel.setColour (juce::Label::textColourId, Palette::accentSoft);
    content.addAndMakeVisible (panel.privateFxLabel);

    // Assigned after setUpVoiceLists has made the attachment's initial selection, so that
    // selection does not reach voiceListChanged.
    panel.voiceBox.onChange = [this, &panel] { voiceListChanged (panel); };
}

void ZanthoRigAudioProcessorEditor::setUpColorRow (AmpVoicePanel& panel)
{
    const auto& ids = panel.ids;
    styleToggle (panel.colorToggle);
    content.addAndMakeVisible (panel.colorToggle);
    panel.colorAttachment = std::make_unique<ButtonAttachment> (rigProcessor.parameters, ids.colorOn, panel.colorToggle);

    addVoiceItems (panel.colorBox, colorVoiceNames);
    content.addAndMakeVisible (panel.colorBox);
    panel.colorBoxAttachment =
        std::make_unique<ComboBoxAttachment> (rigProcessor.parameters, ids.colorVoice, panel.colorBox);
    styleCaption (panel.colorLabel, "Color");
    content.addAndMakeVisible (panel.colorLabel);
    content.addAndMakeVisible (panel.colorPrevButton);
    content.addAndMakeVisible (panel.colorNextButton);

    // Each button passes its list, the index of that list's file-loading entry, the stage to step,
    // and a direction of -1 or +1.
    panel.voicePrevButton.onClick = [this, &panel] { stepNamFile (panel.voiceBox, loadNamVoice, modelStageOf (panel), -1); };
    panel.voiceNextButton.onClick = [this, &panel] { stepNamFile (panel.voiceBox, loadNamVoice, modelStageOf (panel), 1); };
    panel.colorPrevButton.onClick = [this, &panel] {
        stepNamFile (panel.colorBox, loadNamColorVoice, colorStageOf (panel), -1);
    };
    panel.colorNextButton.onClick = [this, &panel] {
        stepNamFile (panel.colorBox, loadNamColorVoice, colorStageOf (panel), 1);
    };
    content.addAndMakeVisible (panel.colorChooseButton);
    // Opens the model menu for this panel's color stage, not its main model stage.
    panel.colorChooseButton.onClick = [this, &panel] { showModelMenu (colorStageOf (panel)); };

    panel.colorNameLabel.setJustificationType (juce::Justification::centredLeft);
    panel.colorNameLabel.setFont (zantho::monoFont (13.0f, juce::Font::plain));
    panel.colorNameLabel.setColour (juce::Label::textColourId, Palette::valueText);
    content.addAndMakeVisible (panel.colorNameLabel);

    setupKnob (panel.preGateKnob, "Pre Gate", ids.preGate);
    // The post gate knob and its hard toggle are bound to the color gate ids.
    setupKnob (panel.postGateKnob, "Post Gate", ids.colorGate);
    setupKnob (panel.colorLevelKnob, "Col Level", ids.colorLevel);
    setupKnob (panel.colorMixKnob, "Col Mix", ids.colorMix);

    styleToggle (panel.preGateHardToggle);
    styleToggle (panel.postGateHardToggle);
    content.addAndMakeVisible (panel.preGateHardToggle);
    content.addAndMakeVisible (panel.postGateHardToggle);
    panel.preGateHardAttachment =
        std::make_unique<ButtonAttachment> (rigProcessor.parameters, ids.preGateHard, panel.preGateHardToggle);
    panel.postGateHardAttachment =
        std::make_unique<ButtonAttachment> (rigProcessor.parameters, ids.colorGateHard, panel.postGateHardToggle);

    content.addAndMakeVisible (panel.postGateLed);
    content.addAndMakeVisible (panel.preGateLed);
}

void ZanthoRigAudioProcessorEditor::voiceListChanged (AmpVoicePanel& panel)
{
    const auto index = panel.voiceBox.getSelectedItemIndex();
    // Ignores repeated notifications for the same index, such as the box re-sending its current
    // selection.
    if (index == panel.changedVoiceIndex)
        return;
    panel.changedVoiceIndex = index;
    // While the processor is loading state, only the index is recorded; shownVoiceIndex stays
    // unchanged, so updateLoaderStatus still sees the difference and refreshes later.
    if (rigProcessor.stateLoading.load())
        return;
    refreshAmpVoicePanel (panel);
    // Visibility just changed, so the editor is laid out again.
    resized();
}

void ZanthoRigAudioProcessorEditor::refreshAmpVoicePanel (AmpVoicePanel& panel)
{
    const auto voice = currentIndex (panel.ids.voice);
    // Voices 1 to 4 (Chime, Glass, Twang, Crunch) count as built-in; for example, voice 2 hides
    // gain, treble and bass and shows the three tone knobs, while voice 0 does the reverse.
    const auto builtIn = voice >= 1 && voice <= 4;
    const auto loadsFile = voice == loadNamVoice;

    const auto ampColour = builtIn ? Palette::textDim : Palette::text;
    for (auto* knob : { &panel.gainKnob, &panel.trebleKnob, &panel.bassKnob })
        showKnob (*knob, ! builtIn, ! builtIn, ampColour);
    for (auto* knob : { &panel.toneBassKnob, &panel.toneMidKnob, &panel.toneTrebleKnob })
        showKnob (*knob, builtIn, true, Palette::text);

    const auto roundhouse = voice == roundhouseVoice;
    // The mic and preamp choices appear only for the Roundhouse voice.
    for (auto* box : { &panel.micBox, &panel.preampBox })
    {
        box->setVisible (roundhouse);
        box->setEnabled (roundhouse);
    }
    for (auto* label : { &panel.micLabel, &panel.preampLabel })
    {
        label->setVisible (roundhouse);
        label->setColour (juce::Label::textColourId, Palette::text);
    }

    // Panels without a loader strip skip this; for the others, the file chooser and model name
    // appear only on the file-loading voice.
    if (auto* strip = panel.loader)
    {
        strip->chooseButton.setVisible (loadsFile);
        strip->chooseButton.setEnabled (loadsFile);
        strip->nameLabel.setVisible (loadsFile);
        strip->nameLabel.setColour (juce::Label::textColourId, loadsFile ? Palette::valueText : Palette::textDim);
    }

    // Character, quality and the status line have no voice that shows them yet.
    for (auto* unused : std::initializer_list<juce::Component*> { &panel.characterKnob.slider, &panel.characterKnob.label,
                                                                  &panel.qualityBox, &panel.qualityLabel,
                                                                  &panel.statusLabel })
        unused->setVisible (false);

    // The color row's chooser and name follow the color voice in the same way, independent of the
    // main voice.
    const auto colorLoadsFile = currentIndex (panel.ids.colorVoice) == loadNamColorVoice;
    panel.colorChooseButton.setVisible (colorLoadsFile);
    panel.colorChooseButton.setEnabled (colorLoadsFile);
    panel.colorNameLabel.setVisible (colorLoadsFile);
    panel.colorNameLabel.setColour (juce::Label::textColourId, colorLoadsFile ? Palette::valueText : Palette::textDim);
}

void ZanthoRigAudioProcessorEditor::updateLoaderStatus (AmpVoicePanel& panel)
{
    // Compares the stored parameter, not the box, so changes made while state was loading, or from
    // the host, are also picked up here.
    if (const auto voice = currentIndex (panel.ids.voice); voice != panel.shownVoiceIndex)
    {
        panel.shownVoiceIndex = voice;
        refreshAmpVoicePanel (panel);
    }
    if (const auto colorVoice = currentIndex (panel.ids.colorVoice); colorVoice != panel.shownColorIndex)
    {
        panel.shownColorIndex = colorVoice;
        // If the voice and the color voice both changed, the panel is refreshed twice in one call.
        refreshAmpVoicePanel (panel);
    }

    // The name label is only updated while the color chooser is shown, that is, while the color
    // voice is the file-loading one.
    if (! panel.colorChooseButton.isVisible())
        return;
    const auto& stage = colorStageOf (panel);
    const auto text = stage.isLoading() ? juce::String ("loading...") : stage.getDisplayName();
    // Sets the text only when it differs, so repeated calls with an unchanged name leave the label
    // alone.
    if (panel.colorNameLabel.getText() != text)
        panel.colorNameLabel.setText (text, juce::dontSendNotification);
}
