/*
 * Builds the compressor's window: an on switch, a ratio combo box with its label and five compact
 * knobs, each tied to its parameter. It then lays them out below the header that paint() draws.
 * The look-and-feel is set first and cleared in the destructor.
 */
#include "plugins/clampo/ZanthoClampoAudioProcessorEditor.h"

#include "plugins/common/PluginEditorParts.h"
#include "plugins/common/PluginFonts.h"
#include "ui/lookandfeel/Palette.h"

namespace
{
constexpr int editorWidth = 470;
constexpr int editorHeight = 338;

// The caption takes the top 16 px, or the whole column if it is shorter. The slider fills the
// rest, inset 4 px on each side.
void placeKnob (Knob& knob, juce::Rectangle<int> column)
{
    knob.label.setBounds (column.removeFromTop (std::min (column.getHeight(), 16)));
    knob.slider.setBounds (column.reduced (4, 0));
}
} // namespace

ZanthoClampoAudioProcessorEditor::ZanthoClampoAudioProcessorEditor (ZanthoClampoAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    setLookAndFeel (&lookAndFeel);
    pluginLogo = loadPluginLogo();

    onButton.setColour (juce::ToggleButton::textColourId, zantho::Palette::text);
    onButton.setColour (juce::ToggleButton::tickColourId, zantho::Palette::accent);
    addAndMakeVisible (onButton);
    onAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.parameters, "clampo_on",
                                                                                           onButton);

    // Item IDs start at 1 because a ComboBox uses ID 0 for "nothing selected". The attachment maps
    // ID 1 to choice index 0.
    ratioBox.addItemList (ZanthoClampoAudioProcessor::ratioChoices(), 1);
    addAndMakeVisible (ratioBox);
    ratioAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.parameters,
                                                                                                "clampo_ratio", ratioBox);

    ratioLabel.setText ("Ratio", juce::dontSendNotification);
    ratioLabel.setFont (zantho::plugin::sansFont (12.0f, juce::Font::plain));
    ratioLabel.setColour (juce::Label::textColourId, zantho::Palette::text);
    addAndMakeVisible (ratioLabel);

    // The arguments are caption first, then parameter ID. Both are strings, so swapping them would
    // still compile.
    setupKnob (inputKnob, "Input", "clampo_input");
    setupKnob (outputKnob, "Output", "clampo_output");
    setupKnob (attackKnob, "Attack", "clampo_attack");
    setupKnob (releaseKnob, "Release", "clampo_release");
    setupKnob (mixKnob, "Mix", "clampo_mix");

    setSize (editorWidth, editorHeight);
}

ZanthoClampoAudioProcessorEditor::~ZanthoClampoAudioProcessorEditor()
{
    // Until this call the editor still points at the lookAndFeel member, so clearing it first
    // keeps the member from being destroyed while it is in use.
    setLookAndFeel (nullptr);
}

void ZanthoClampoAudioProcessorEditor::setupKnob (Knob& knob, const juce::String& caption, const juce::String& parameterId)
{
    setupPluginKnob (knob, *this, processorRef.parameters, caption, parameterId, KnobForm::compact);
}

void ZanthoClampoAudioProcessorEditor::paint (juce::Graphics& g)
{
    drawPluginHeader (g, getWidth(), getHeight(), "CLAMPO", "0.1.1", "FRONT-END COMPRESSOR", pluginLogo);
}

void ZanthoClampoAudioProcessorEditor::resized()
{
    // The top 52 px go to the header, then 14 px are trimmed on every side. At 470 by 338 this
    // leaves a 442 by 258 area.
    auto area = getLocalBounds().withTrimmedTop (std::min (getHeight(), 52)).reduced (14);

    auto controlRow = area.removeFromTop (24);
    onButton.setBounds (controlRow.removeFromLeft (56));
    controlRow.removeFromLeft (8);
    ratioLabel.setBounds (controlRow.removeFromLeft (44));
    ratioBox.setBounds (controlRow.removeFromLeft (110));

    area.removeFromTop (12);
    auto rowA = area.removeFromTop (112);
    // With 442 px, each third is 147 px; the mix knob takes the 148 px left over.
    const auto thirdWidth = rowA.getWidth() / 3;
    placeKnob (inputKnob, rowA.removeFromLeft (thirdWidth));
    placeKnob (outputKnob, rowA.removeFromLeft (thirdWidth));
    placeKnob (mixKnob, rowA);

    area.removeFromTop (10);
    // After 24 + 12 + 112 + 10 px only 100 of the 258 px remain, so removeFromTop clamps and this
    // row is 100 px high.
    auto rowB = area.removeFromTop (112);
    placeKnob (attackKnob, rowB.removeFromLeft (rowB.getWidth() / 2));
    placeKnob (releaseKnob, rowB);
}
