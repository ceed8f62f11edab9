/*
 * Builds the chorus plug-in's window: a header, a voice strip animated by the processor's LFO, the
 * Voices and Division boxes, the Sync toggle and seven knobs, each bound to the processor's
 * parameter state through an attachment. A 33 ms timer polls the Sync parameter, swaps the rate
 * knob and division box whenever it changes (and once on the first tick), copies the atomic LFO
 * into lfoCopy and repaints. paint draws the strip from that copy and the chorus's voice count,
 * but only after resized has given stripArea a size.
 */
#include "plugins/scintil/ScintilAudioProcessorEditor.h"

#include "plugins/common/PluginEditorParts.h"
#include "plugins/common/TempoSync.h"
#include "ui/lookandfeel/Palette.h"

namespace
{
constexpr int editorWidth = 560;
constexpr int editorHeight = 430;
// About 30 ticks a second, enough for the strip to follow the LFO smoothly.
constexpr int timerIntervalMs = 33;
constexpr int bandHeight = 52;

/** The voices as thin ticks, a group a fifth of the strip wide that sweeps
    between 20 % and 80 % of it with the LFO. */
void drawVoiceStrip (juce::Graphics& g, juce::Rectangle<int> strip, int activeVoices, float lfo)
{
    g.setColour (juce::Colour (0xff0e0820));
    g.fillRect (strip);

    // Clamping keeps a zero or negative count from drawing nothing; it draws one tick instead.
    const auto n = juce::jlimit (1, EnsembleChorus::maxVoices, activeVoices);
    const auto p = juce::jlimit (0.0f, 1.0f, lfo);
    // With one voice, n - 1 would be 0 and i / u would be 0 / 0; dividing by 1 instead leaves the
    // single tick at the group's left edge.
    const auto u = (float) (n >= 2 ? n - 1 : 1);
    const auto area = strip.toFloat();

    g.setColour (zantho::Palette::accent);
    for (int i = 0; i < n; ++i)
    {
        // The group is 0.2 of the strip wide and starts at 0.2 + 0.6 * p. With n = 4 and p = 0.5,
        // u = 3 and the ticks fall at 0.5, 0.567, 0.633 and 0.7.
        const auto position = juce::jlimit (0.0f, 1.0f, (float) i / u * 0.2f + 0.2f + 0.6f * p);
        // Each tick is 2 px wide, centred on its position, and inset 2 px at top and bottom.
        g.fillRect (juce::Rectangle<float> (area.getX() + area.getWidth() * position - 1.0f, area.getY() + 2.0f, 2.0f,
                                            area.getHeight() - 4.0f));
    }

    g.setColour (zantho::Palette::purple);
    g.drawRect (strip, 1);
}

// The caption takes the top 16 px of the cell; the slider fills the rest, inset by 4 px.
void placeKnob (Knob& knob, juce::Rectangle<int> cell)
{
    knob.label.setBounds (cell.removeFromTop (16));
    knob.slider.setBounds (cell.reduced (4));
}
} // namespace

ScintilAudioProcessorEditor::ScintilAudioProcessorEditor (ScintilAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    setLookAndFeel (&lookAndFeel);
    pluginLogo = loadPluginLogo();

    // IDs start at 1 because a ComboBox reserves 0 for "nothing selected"; the attachment maps
    // choice i to ID i + 1.
    voicesBox.addItemList (ScintilAudioProcessor::voiceChoices(), 1);
    addAndMakeVisible (voicesBox);
    // The attachment is made after the items are added, so it can select the parameter's current
    // choice as it is built.
    voicesAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.parameters, "voices",
                                                                                                 voicesBox);
    voicesLabel.setText ("Voices", juce::dontSendNotification);
    addAndMakeVisible (voicesLabel);

    divisionBox.addItemList (tempoDivisionChoices(), 1);
    addAndMakeVisible (divisionBox);
    divisionAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.parameters,
                                                                                                   "division", divisionBox);

    setupKnob (rateKnob, "rate", "Rate");
    setupKnob (depthKnob, "depth", "Depth");
    setupKnob (spreadKnob, "spread", "Spread");
    setupKnob (toneKnob, "tone", "Tone");
    setupKnob (feedbackKnob, "feedback", "Feedback");
    setupKnob (mixKnob, "mix", "Mix");
    setupKnob (outputKnob, "output", "Output");

    addAndMakeVisible (syncButton);
    syncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.parameters, "sync",
                                                                                             syncButton);

    setSize (editorWidth, editorHeight);
    startTimer (timerIntervalMs);
}

ScintilAudioProcessorEditor::~ScintilAudioProcessorEditor()
{
    // The look and feel must be detached before the lookAndFeel member is destroyed, or the child
    // components would still point at it.
    setLookAndFeel (nullptr);
}

void ScintilAudioProcessorEditor::setupKnob (KnobIndex index, const juce::String& parameterId,
                                             const juce::String& caption)
{
    setupPluginKnob (knobs[(size_t) index], *this, processorRef.parameters, caption, parameterId, KnobForm::standard);
}

void ScintilAudioProcessorEditor::timerCallback()
{
    // The toggle's raw value is 0 or 1; the 0.5 threshold turns it into a bool.
    const auto syncOn = processorRef.parameters.getRawParameterValue ("sync")->load() > 0.5f;
    // lastSync starts false, so without syncApplied the first tick with Sync off would never lay
    // out the rate and division controls.
    if (syncOn != lastSync || ! syncApplied)
        applySync (syncOn);

    // One copy per tick, so each paint reads a single consistent value rather than the atomic.
    lfoCopy = processorRef.publishedLfo.load();
    repaint();
}

void ScintilAudioProcessorEditor::applySync (bool syncOn)
{
    showTempoSync (knobs[rateKnob], divisionBox, syncOn);
    lastSync = syncOn;
    syncApplied = true;
}

void ScintilAudioProcessorEditor::paint (juce::Graphics& g)
{
    drawPluginHeader (g, getWidth(), getHeight(), "SCINTIL", "0.1.3", "CHORUS / ENSEMBLE", pluginLogo);

    if (stripArea.getWidth() > 0 && stripArea.getHeight() > 0)
        drawVoiceStrip (g, stripArea, processorRef.getActiveVoiceCount(), lfoCopy);
}

void ScintilAudioProcessorEditor::resized()
{
    // Skips the 52 px header band, never more than the full height, and leaves a 12 px margin on
    // each side.
    auto content = getLocalBounds().withTrimmedTop (std::min (getHeight(), bandHeight)).reduced (12, 0);

    content.removeFromTop (10);
    stripArea = content.removeFromTop (26);
    content.removeFromTop (10);

    auto controlRow = content.removeFromTop (26);
    // The left half holds the label (up to 56 px) and the Voices box (up to 120 px); the right
    // half holds the Sync cell (up to 90 px) and then the Division box (up to 120 px).
    auto leftHalf = controlRow.removeFromLeft (controlRow.getWidth() / 2);
    voicesLabel.setBounds (leftHalf.removeFromLeft (std::min (leftHalf.getWidth(), 56)));
    voicesBox.setBounds (leftHalf.removeFromLeft (std::min (leftHalf.getWidth(), 120)));
    auto syncCell = controlRow.removeFromLeft (std::min (controlRow.getWidth(), 90));
    // Leaves 2 px on each side of the button; the width is floored at 0 for a very narrow cell.
    syncButton.setBounds (syncCell.withTrimmedLeft (2).withWidth (std::max (syncCell.getWidth() - 4, 0)));
    divisionBox.setBounds (controlRow.removeFromLeft (std::min (controlRow.getWidth(), 120)));

    content.removeFromTop (12);
    // Four equal columns. At the 560 px default, content is 536 px wide, so each column is 134 px.
    const auto columnWidth = content.getWidth() / 4;
    // numKnobs marks an empty fourth cell in the second row; that cell is still removed, so the
    // three knobs stay in the same columns as the row above.
    const KnobIndex rows[2][4] = { { rateKnob, depthKnob, spreadKnob, toneKnob },
                                   { feedbackKnob, mixKnob, outputKnob, numKnobs } };
    for (int row = 0; row < 2; ++row)
    {
        // Each row is at most 110 px tall, with an 8 px gap after it.
        auto cells = content.removeFromTop (std::min (content.getHeight(), 110));
        for (const auto index : rows[row])
        {
            const auto cell = cells.removeFromLeft (columnWidth);
            if (index != numKnobs)
                placeKnob (knobs[(size_t) index], cell);
        }
        content.removeFromTop (8);
    }
}
