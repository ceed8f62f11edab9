/*
 * Draws the Brumo editor and keeps it in step with the processor through a 33 ms timer. Combo
 * boxes, the sync button and the knobs are bound to parameters through attachments. The timer
 * detects voicing changes: it stores the current knob set under the old voicing and then recalls
 * the new voicing's memory, or loads its factory values. It also shows the rate knob or the
 * division box depending on sync, and copies the published LFO for a strip that marks each active
 * stage.
 */
#include "plugins/brumo/BrumoAudioProcessorEditor.h"

#include "plugins/common/PluginEditorParts.h"
#include "rig/processor/ParameterMakers.h"
#include "plugins/common/TempoSync.h"
#include "ui/lookandfeel/Palette.h"

namespace
{
constexpr int editorWidth = 560;
constexpr int editorHeight = 430;
// About 30 repaints per second.
constexpr int timerMs = 33;
// Height reserved at the top for the plug-in header drawn in paint.
constexpr int bandHeight = 52;

/** The knobs each voicing remembers, under their own ids, in the order they
    are stored and recalled; the rate key alone tells whether a voicing has a memory. */
const std::vector<ModeMemory::Entry> memoryEntries = {
    { "rate", "rate" }, { "color", "color" }, { "width", "width" },
    { "brumo", "brumo" }, { "depth", "depth" }, { "mix", "mix" },
};

void placeKnob (Knob& knob, juce::Rectangle<int> cell)
{
    // The caption takes the top 16 px; the slider fills the rest, inset by 4 px.
    knob.label.setBounds (cell.removeFromTop (16));
    knob.slider.setBounds (cell.reduced (4));
}

void placeCaptionAndBox (juce::Label& label, juce::ComboBox& box, juce::Rectangle<int> half, int boxWidth)
{
    // Caption and box widths are capped by what is left in the half, so a narrow window cannot
    // give negative widths.
    label.setBounds (half.removeFromLeft (std::min (56, half.getWidth())));
    box.setBounds (half.removeFromLeft (std::min (boxWidth, half.getWidth())));
}
} // namespace

BrumoAudioProcessorEditor::BrumoAudioProcessorEditor (BrumoAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), voicingMemory (p.parameters, "v", memoryEntries)
{
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    setLookAndFeel (&lookAndFeel);
    pluginLogo = loadPluginLogo();

    // Item ids start at 1 because a ComboBox treats id 0 as no selection.
    voicingBox.addItemList (BrumoAudioProcessor::voicingChoices(), 1);
    addAndMakeVisible (voicingBox);
    voicingAttachment = std::make_unique<ComboBoxAttachment> (p.parameters, "voicing", voicingBox);
    voicingLabel.setText ("Voicing", juce::dontSendNotification);
    addAndMakeVisible (voicingLabel);

    stagesBox.addItemList (BrumoAudioProcessor::stageChoices(), 1);
    addAndMakeVisible (stagesBox);
    stagesAttachment = std::make_unique<ComboBoxAttachment> (p.parameters, "stages", stagesBox);
    stagesLabel.setText ("Stages", juce::dontSendNotification);
    addAndMakeVisible (stagesLabel);

    divisionBox.addItemList (tempoDivisionChoices(), 1);
    addAndMakeVisible (divisionBox);
    divisionAttachment = std::make_unique<ComboBoxAttachment> (p.parameters, "division", divisionBox);

    setupKnob (rateKnob, "rate", "Rate");
    setupKnob (depthKnob, "depth", "Depth");
    setupKnob (colorKnob, "color", "Color");
    setupKnob (mixKnob, "mix", "Mix");
    setupKnob (widthKnob, "width", "Width");
    setupKnob (brumoKnob, "brumo", "Brumo");
    setupKnob (outputKnob, "output", "Output");

    addAndMakeVisible (syncButton);
    syncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.parameters, "sync",
                                                                                             syncButton);

    // Sizing here triggers resized, so every child is laid out before the first paint.
    setSize (editorWidth, editorHeight);
    startTimer (timerMs);
}

BrumoAudioProcessorEditor::~BrumoAudioProcessorEditor()
{
    // Detaches the look-and-feel before the member that holds it is destroyed.
    setLookAndFeel (nullptr);
}

void BrumoAudioProcessorEditor::setupKnob (Knob& knob, const juce::String& parameterId, const juce::String& caption)
{
    setupPluginKnob (knob, *this, processorRef.parameters, caption, parameterId, KnobForm::standard);
}

float BrumoAudioProcessorEditor::plainValue (const juce::String& parameterId) const
{
    // The parameter id must exist in the layout.
    return processorRef.parameters.getRawParameterValue (parameterId)->load();
}

void BrumoAudioProcessorEditor::applyFactoryValues (int voicing)
{
    const auto& row = ChaosPhaser::voicings[voicing];
    // Listed in memoryEntries order (rate, color, width, brumo, depth, mix). Fractions become
    // percents, e.g. a factoryDepth of 0.7 sets 70; rate stays in Hz.
    const float values[] = { row.factoryRate,         row.factoryColor * 100.0f, row.factoryWidth * 100.0f,
                             row.factoryBrumo * 100.0f, row.factoryDepth * 100.0f, row.factoryMix * 100.0f };
    for (size_t i = 0; i < memoryEntries.size(); ++i)
        setPlainValueNotifyingHost (*processorRef.parameters.getParameter (memoryEntries[i].parameterId), values[i]);
}

void BrumoAudioProcessorEditor::switchVoicingMemory (int voicing)
{
    // The knobs still hold the old voicing's settings, so they are stored under it before anything
    // changes them.
    voicingMemory.store (lastVoicing);

    // A voicing with no stored memory gets its factory row; the range check keeps the factory
    // table index valid.
    if (! voicingMemory.has (voicing) && voicing >= 0 && voicing < ChaosPhaser::numVoicings)
        applyFactoryValues (voicing);
    else
        voicingMemory.recall (voicing);

    lastVoicing = voicing;
}

void BrumoAudioProcessorEditor::applySync (bool sync)
{
    showTempoSync (rateKnob, divisionBox, sync);
    lastSync = sync;
    syncApplied = true;
}

void BrumoAudioProcessorEditor::timerCallback()
{
    const auto voicing = (int) plainValue ("voicing");
    // The first tick adopts the current voicing without storing or recalling anything.
    if (lastVoicing < 0)
        lastVoicing = voicing; // opening an editor never recalls
    else if (voicing != lastVoicing)
        switchVoicingMemory (voicing);

    const auto sync = plainValue ("sync") > 0.5f;
    // syncApplied forces the rate/division visibility to be set on the first tick, even when sync
    // is off.
    if (sync != lastSync || ! syncApplied)
        applySync (sync);

    // The atomic read gives paint a stable copy for this frame.
    lfoCopy = processorRef.getPublishedLfo();
    repaint();
}

void BrumoAudioProcessorEditor::paint (juce::Graphics& g)
{
    drawPluginHeader (g, getWidth(), getHeight(), "BRUMO", "0.1.4", "PHASER WITH A CHAOS ENGINE", pluginLogo);
    if (stripArea.getWidth() > 0 && stripArea.getHeight() > 0)
        drawStageStrip (g);
}

void BrumoAudioProcessorEditor::drawStageStrip (juce::Graphics& g) const
{
    g.setColour (juce::Colour (0xff0e0820));
    g.fillRect (stripArea);

    const auto& phaser = processorRef.getPhaser();
    // Clamped to 1..maxStages, because the phaser is read without a lock.
    const auto stages = juce::jlimit (1, ChaosPhaser::maxStages, phaser.getActiveStages());
    const auto lfo = juce::jlimit (0.0f, 1.0f, lfoCopy);
    // Spaces the markers over stages - 1 gaps and uses 1 for a single stage to avoid dividing by
    // zero.
    const auto divisor = stages >= 2 ? (float) (stages - 1) : 1.0f;
    const auto spread = phaser.getStageSpread();
    const auto area = stripArea.toFloat();

    g.setColour (zantho::Palette::accent);
    for (int i = 0; i < stages; ++i)
    {
        // Example: 4 stages, spread 0.5, LFO 0.2 put markers at 0.2, 0.367, 0.533 and 0.7 of the
        // strip width.
        const auto position = juce::jlimit (0.0f, 1.0f, (float) i / divisor * spread + lfo);
        g.fillRect (juce::Rectangle<float> (area.getX() + area.getWidth() * position - 1.0f, area.getY() + 2.0f, 2.0f,
                                            area.getHeight() - 4.0f));
    }

    g.setColour (zantho::Palette::purple);
    g.drawRect (stripArea, 1);
}

void BrumoAudioProcessorEditor::resized()
{
    // Skips the header band and 12 px side margins; at 560 px wide this leaves 536 px, so each
    // knob cell is 134 px.
    auto area = getLocalBounds().withTrimmedTop (std::min (getHeight(), bandHeight)).reduced (12, 0);

    area.removeFromTop (10);
    stripArea = area.removeFromTop (26);
    area.removeFromTop (10);

    auto choiceRow = area.removeFromTop (26);
    auto leftHalf = choiceRow.removeFromLeft (choiceRow.getWidth() / 2);
    placeCaptionAndBox (voicingLabel, voicingBox, leftHalf, 150);
    placeCaptionAndBox (stagesLabel, stagesBox, choiceRow, 120);

    area.removeFromTop (12);
    const auto cellWidth = area.getWidth() / 4;
    // Rows are capped by the remaining height, so a short window shrinks them instead of
    // overflowing.
    auto firstRow = area.removeFromTop (std::min (110, area.getHeight()));
    for (auto* knob : { &rateKnob, &depthKnob, &colorKnob, &mixKnob })
        placeKnob (*knob, firstRow.removeFromLeft (cellWidth));

    area.removeFromTop (8);
    auto secondRow = area.removeFromTop (std::min (110, area.getHeight()));
    for (auto* knob : { &widthKnob, &brumoKnob, &outputKnob })
        placeKnob (*knob, secondRow.removeFromLeft (cellWidth));

    // The fourth cell of the second row stacks the sync button above the division box, which share
    // the cell as showTempoSync toggles them.
    auto syncCell = secondRow.removeFromLeft (cellWidth);
    syncButton.setBounds (syncCell.removeFromTop (28).reduced (4, 2));
    syncCell.removeFromTop (6);
    divisionBox.setBounds (syncCell.removeFromTop (26).reduced (4, 0));
}
