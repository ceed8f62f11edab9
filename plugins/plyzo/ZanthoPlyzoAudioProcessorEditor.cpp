/*
 * Builds the delay's editor: each switch, box and knob is set up once in the constructor and bound
 * to its "plyzo_" parameter through an attachment, so the controls read and write the processor's
 * parameter state directly. The window has a fixed size, and resized() divides it from the top
 * down: header band, switch row, two full knob rows, then a last row with two knobs on the left
 * and the mod wave and bits boxes on the right. paint() draws only the shared header. The controls
 * draw themselves through the member look-and-feel, which is set before any of them is made.
 */
#include "plugins/plyzo/ZanthoPlyzoAudioProcessorEditor.h"

#include "plugins/common/PluginEditorParts.h"
#include "plugins/common/PluginFonts.h"
#include "plugins/common/TempoSync.h"
#include "ui/lookandfeel/Palette.h"

namespace
{
// Fixed window size; the row heights below fit inside it. After the 52-pixel header and the
// margins, 388 of the 460 pixels remain, and the rows with their gaps use 380 of them.
constexpr int editorWidth = 560;
constexpr int editorHeight = 460;
constexpr int rowHeight = 24;
constexpr int knobRowHeight = 110;

// Label on top, at most 16 pixels and less if the column is shorter; the slider fills the rest,
// inset 4 pixels on each side.
void placeKnob (Knob& knob, juce::Rectangle<int> column)
{
    knob.label.setBounds (column.removeFromTop (std::min (column.getHeight(), 16)));
    knob.slider.setBounds (column.reduced (4, 0));
}

/** Four columns of a quarter of the area's width each; the last takes what is left. */
void placeKnobRow (juce::Rectangle<int> row, int columnWidth, std::initializer_list<Knob*> knobs)
{
    // Counts down so that every knob but the last takes one column and the last takes whatever is
    // left of the row. With four knobs, remaining goes 3, 2, 1 (columns) and then 0 (the rest).
    auto remaining = (int) knobs.size();
    for (auto* knob : knobs)
        placeKnob (*knob, --remaining > 0 ? row.removeFromLeft (columnWidth) : row);
}

// Takes a strip from the top of area and shrinks area by it, never more than area still holds.
juce::Rectangle<int> takeRow (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (std::min (area.getHeight(), height));
}
} // namespace

ZanthoPlyzoAudioProcessorEditor::ZanthoPlyzoAudioProcessorEditor (ZanthoPlyzoAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    // Set before any control is added, so each child finds this look-and-feel from the start.
    setLookAndFeel (&lookAndFeel);
    pluginLogo = loadPluginLogo();

    for (auto* button : { &onButton, &syncButton, &freezeButton })
        setupToggle (*button);
    onAttachment = std::make_unique<ButtonAttachment> (p.parameters, "plyzo_on", onButton);
    syncAttachment = std::make_unique<ButtonAttachment> (p.parameters, "plyzo_sync", syncButton);
    freezeAttachment = std::make_unique<ButtonAttachment> (p.parameters, "plyzo_freeze", freezeButton);

    // Each combo gets its items before its attachment is made, so the attachment can select the
    // parameter's current choice.
    setupCombo (layoutBox, layoutAttachment, layoutLabel, ZanthoPlyzoAudioProcessor::layoutChoices(), "plyzo_layout",
                "Layout");
    setupCombo (divisionBox, divisionAttachment, divisionLabel, tempoDivisionChoices(), "plyzo_division", "Division");
    setupCombo (modWaveBox, modWaveAttachment, modWaveLabel, ZanthoPlyzoAudioProcessor::modWaveChoices(),
                "plyzo_modwave", "Mod Wave");
    setupCombo (bitsBox, bitsAttachment, bitsLabel, ZanthoPlyzoAudioProcessor::bitDepthChoices(), "plyzo_bits", "Bits");

    setupKnob (timeKnob, "Time", "plyzo_time");
    setupKnob (feedbackKnob, "Feedback", "plyzo_feedback");
    setupKnob (modKnob, "Mod", "plyzo_mod");
    setupKnob (characterKnob, "Character", "plyzo_character");
    setupKnob (mixKnob, "Mix", "plyzo_mix");
    setupKnob (widthKnob, "Width", "plyzo_width");
    setupKnob (feedbackDriveKnob, "FB Drive", "plyzo_fbdrive");
    setupKnob (lowCutKnob, "Repeat LC", "plyzo_lowcut");
    setupKnob (bandwidthKnob, "Bandwidth", "plyzo_bandwidth");
    setupKnob (dampingKnob, "Damping", "plyzo_damp");

    // setSize triggers resized(), which places every control made above.
    setSize (editorWidth, editorHeight);
}

ZanthoPlyzoAudioProcessorEditor::~ZanthoPlyzoAudioProcessorEditor()
{
    // The look-and-feel is a member and dies with the editor, so the editor lets go of it first.
    setLookAndFeel (nullptr);
}

void ZanthoPlyzoAudioProcessorEditor::setupToggle (juce::ToggleButton& button)
{
    button.setColour (juce::ToggleButton::textColourId, zantho::Palette::text);
    button.setColour (juce::ToggleButton::tickColourId, zantho::Palette::accent);
    addAndMakeVisible (button);
}

void ZanthoPlyzoAudioProcessorEditor::setupCombo (juce::ComboBox& box, std::unique_ptr<ComboBoxAttachment>& attachment,
                                                  juce::Label& label, const juce::StringArray& items,
                                                  const juce::String& parameterId, const juce::String& caption)
{
    // Item IDs are the choice index plus one, because a ComboBox reserves ID 0 for "nothing
    // selected"; empty entries get no item.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].isNotEmpty())
            box.addItem (items[i], i + 1);
    addAndMakeVisible (box);
    // Made after the items are added, so the current parameter value shows at once.
    attachment = std::make_unique<ComboBoxAttachment> (processorRef.parameters, parameterId, box);

    label.setText (caption, juce::dontSendNotification);
    label.setFont (zantho::plugin::sansFont (12.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, zantho::Palette::text);
    addAndMakeVisible (label);
}

void ZanthoPlyzoAudioProcessorEditor::setupKnob (Knob& knob, const juce::String& caption, const juce::String& parameterId)
{
    setupPluginKnob (knob, *this, processorRef.parameters, caption, parameterId, KnobForm::compact);
}

void ZanthoPlyzoAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Header only; every other part of the window is drawn by its own control.
    drawPluginHeader (g, getWidth(), getHeight(), "PLYZO", "0.1.1", "TEMPO-SYNCED DELAY", pluginLogo);
}

void ZanthoPlyzoAudioProcessorEditor::resized()
{
    // Leaves the top 52 pixels for the header, or the whole height if the window is shorter, then
    // insets 14 pixels at the sides and 10 pixels at top and bottom. At the fixed size that gives
    // 532 by 388.
    auto area = getLocalBounds().withTrimmedTop (std::min (getHeight(), 52)).reduced (14, 10);

    auto switches = takeRow (area, rowHeight);
    onButton.setBounds (switches.removeFromLeft (56));
    syncButton.setBounds (switches.removeFromLeft (64));
    freezeButton.setBounds (switches.removeFromLeft (74));
    switches.removeFromLeft (8);
    layoutLabel.setBounds (switches.removeFromLeft (46));
    layoutBox.setBounds (switches.removeFromLeft (100));
    switches.removeFromLeft (8);
    divisionLabel.setBounds (switches.removeFromLeft (56));
    // The division box takes what is left of the switch row: 532 minus the 412 pixels used before
    // it, which is 120.
    divisionBox.setBounds (switches);
    area.removeFromTop (10);

    // One quarter of the inner width, 133 pixels, shared by all three knob rows so their columns
    // line up.
    const auto columnWidth = area.getWidth() / 4;
    placeKnobRow (takeRow (area, knobRowHeight), columnWidth, { &timeKnob, &feedbackKnob, &modKnob, &characterKnob });
    area.removeFromTop (8);
    placeKnobRow (takeRow (area, knobRowHeight), columnWidth, { &mixKnob, &widthKnob, &feedbackDriveKnob, &dampingKnob });
    area.removeFromTop (8);

    auto lastRow = takeRow (area, knobRowHeight);
    // The two knobs share the left half, 266 pixels: the first takes one 133-pixel column and the
    // second takes the rest.
    placeKnobRow (lastRow.removeFromLeft (area.getWidth() / 2), columnWidth, { &lowCutKnob, &bandwidthKnob });

    // The two box lines need 24 + 8 + 24 = 56 pixels, which fits in the 70 left after the 20-pixel
    // inset from the 110-pixel row.
    auto boxes = lastRow.reduced (8, 20);
    auto modWaveLine = boxes.removeFromTop (rowHeight);
    modWaveLabel.setBounds (modWaveLine.removeFromLeft (64));
    modWaveBox.setBounds (modWaveLine.removeFromLeft (110));
    boxes.removeFromTop (8);
    auto bitsLine = boxes.removeFromTop (rowHeight);
    bitsLabel.setBounds (bitsLine.removeFromLeft (64));
    bitsBox.setBounds (bitsLine.removeFromLeft (110));
}
