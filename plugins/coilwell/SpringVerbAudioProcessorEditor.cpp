/*
 * Builds the reverb window: an engine row, then a grid of three knobs shared by both engines.
 * Below them sit either the Allpass engine's two knobs or the FDN engine's four knobs with its
 * freeze switch and freeze-length box. The engine combo box decides which set shows.
 * engineChanged() updates visibility and re-runs resized(), so the cells are reassigned.
 */
#include "plugins/coilwell/SpringVerbAudioProcessorEditor.h"

#include "plugins/common/PluginEditorParts.h"

#include <array>

namespace
{
constexpr int editorWidth = 460;
constexpr int editorHeight = 538;
// Matches index 1, "FDN", in SpringVerbAudioProcessor::engineChoices().
constexpr int fdnIndex = 1;
// Three rows of three cells.
constexpr int numCells = 9;

void placeKnob (Knob& knob, juce::Rectangle<int> cell)
{
    // The caption takes up to 20 px; the slider is inset 6 px on every side.
    knob.label.setBounds (cell.removeFromTop (std::min (cell.getHeight(), 20)));
    knob.slider.setBounds (cell.reduced (6));
}

void placeToggle (juce::Component& toggle, juce::Rectangle<int> cell)
{
    cell.removeFromTop (std::min (cell.getHeight(), 20));
    // Insetting by half the height minus 14 on each side leaves a toggle about 28 px high, centred
    // in the cell.
    toggle.setBounds (cell.reduced (10, cell.getHeight() / 2 - 14));
}

void placeBox (juce::Component& box, juce::Rectangle<int> cell)
{
    cell.removeFromTop (std::min (cell.getHeight(), 20));
    // The same centring as placeToggle, but leaving about 24 px for the combo box.
    box.setBounds (cell.reduced (6, cell.getHeight() / 2 - 12));
}

void setKnobVisible (Knob& knob, bool visible)
{
    knob.slider.setVisible (visible);
    knob.label.setVisible (visible);
}
} // namespace

SpringVerbAudioProcessorEditor::SpringVerbAudioProcessorEditor (SpringVerbAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    setLookAndFeel (&lookAndFeel);
    pluginLogo = loadPluginLogo();

    setupKnob (gateKnob, "Gate", "springgate");
    setupKnob (mixKnob, "Amount", "mix");
    setupKnob (decayKnob, "Decay", "decay");
    setupKnob (dispersionKnob, "Dispersion", "dispersion");
    // The "Boing" caption is bound to the "drive" parameter.
    setupKnob (driveKnob, "Boing", "drive");

    engineLabel.setText ("Engine", juce::dontSendNotification);
    engineLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (engineLabel);
    engineBox.addItemList (SpringVerbAudioProcessor::engineChoices(), 1);
    addAndMakeVisible (engineBox);
    engineAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.parameters, "engine",
                                                                                                 engineBox);

    setupKnob (toneKnob, "Tone", "fdn_damp");
    setupKnob (widthKnob, "Width", "fdn_width");
    setupKnob (densityKnob, "Density", "fdn_density");
    setupKnob (modKnob, "Mod", "fdn_mod");

    addAndMakeVisible (freezeButton);
    freezeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.parameters, "fdn_freeze",
                                                                                               freezeButton);

    freezeLengthBox.addItemList (SpringVerbAudioProcessor::freezeLengthChoices(), 1);
    addAndMakeVisible (freezeLengthBox);
    freezeLengthAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        p.parameters, "fdn_frzlen", freezeLengthBox);

    // The attachment also fires this when the host or a restored state changes the engine.
    engineBox.onChange = [this] { engineChanged(); };

    setSize (editorWidth, editorHeight);
    // onChange is set only after the attachment, so visibility for the stored engine is set here
    // directly.
    updateEngineControls();
}

SpringVerbAudioProcessorEditor::~SpringVerbAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

void SpringVerbAudioProcessorEditor::setupKnob (Knob& knob, const juce::String& caption, const juce::String& parameterId)
{
    setupPluginKnob (knob, *this, processorRef.parameters, caption, parameterId, KnobForm::roomy);
}

bool SpringVerbAudioProcessorEditor::showsFdnControls() const
{
    // Reads the combo box rather than the parameter, so the layout follows what the box shows.
    return engineBox.getSelectedItemIndex() == fdnIndex;
}

void SpringVerbAudioProcessorEditor::updateEngineControls()
{
    const bool fdn = showsFdnControls();
    for (auto* knob : { &gateKnob, &mixKnob, &decayKnob })
        setKnobVisible (*knob, true);
    // The Allpass knobs and the FDN controls are shown in opposite cases, so only one engine's
    // controls are ever visible.
    for (auto* knob : { &dispersionKnob, &driveKnob })
        setKnobVisible (*knob, ! fdn);
    for (auto* knob : { &toneKnob, &widthKnob, &densityKnob, &modKnob })
        setKnobVisible (*knob, fdn);
    freezeButton.setVisible (fdn);
    freezeLengthBox.setVisible (fdn);
}

void SpringVerbAudioProcessorEditor::engineChanged()
{
    updateEngineControls();
    // resized() must run again because cells 3 onward go to different controls for each engine.
    resized();
}

void SpringVerbAudioProcessorEditor::paint (juce::Graphics& g)
{
    drawPluginHeader (g, getWidth(), getHeight(), "COILWELL", "0.3.5", "SPRING / FDN / IR REVERB", pluginLogo);
}

void SpringVerbAudioProcessorEditor::resized()
{
    // At 460 by 538 this leaves a 428 by 454 area below the 52 px header.
    auto area = getLocalBounds().withTrimmedTop (std::min (getHeight(), 52)).reduced (16);

    auto engineRow = area.removeFromTop (28);
    // The label takes half the width minus 6 px (208 px), so the combo box starts just right of
    // the centre.
    engineLabel.setBounds (engineRow.removeFromLeft (engineRow.getWidth() / 2 - 6));
    engineRow.removeFromLeft (6);
    engineBox.setBounds (engineRow.removeFromLeft (140));
    area.removeFromTop (8);

    // Example: 454 - 28 - 8 = 418 px, so rows are 104 px high and cells 142 px wide. Only three
    // rows are used, which leaves the last quarter empty.
    const int rowHeight = area.getHeight() / 4;
    const int cellWidth = area.getWidth() / 3;
    std::array<juce::Rectangle<int>, numCells> cells;
    for (int row = 0; row < numCells / 3; ++row)
    {
        auto rowArea = area.removeFromTop (rowHeight);
        for (int column = 0; column < 3; ++column)
            cells[(size_t) (3 * row + column)] = rowArea.removeFromLeft (cellWidth);
    }

    placeKnob (gateKnob, cells[0]);
    placeKnob (mixKnob, cells[1]);
    placeKnob (decayKnob, cells[2]);
    if (showsFdnControls())
    {
        placeKnob (toneKnob, cells[3]);
        placeKnob (widthKnob, cells[4]);
        placeKnob (densityKnob, cells[5]);
        placeKnob (modKnob, cells[6]);
        placeToggle (freezeButton, cells[7]);
        placeBox (freezeLengthBox, cells[8]);
    }
    else
    {
        placeKnob (dispersionKnob, cells[3]);
        placeKnob (driveKnob, cells[4]);
    }
}
