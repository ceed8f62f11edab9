/*
 * Builds the wah's editor and keeps it in step with the processor through a 33 ms timer. The timer
 * polls the mode parameter; on a change, it saves the pedal calibration, inversion and output
 * under the old mode's key in the state tree, restores them for the new mode, and enables the
 * frequency sliders only for the manual voicing. The same tick copies the processor's published
 * pedal and repaints just the meter. The NERD/NORM view flag is also stored in the state tree, so
 * a reopened window comes back in the same view.
 */
#include "plugins/quackle/WahWahAudioProcessorEditor.h"

#include "plugins/common/PluginEditorParts.h"
#include "ui/lookandfeel/Palette.h"

namespace
{
constexpr int editorWidth = 560;
constexpr int editorHeight = 392;
constexpr int timerIntervalMs = 33;
constexpr int bandHeight = 52;
constexpr int margin = 12;
constexpr int rowHeight = 26;
constexpr int rowGap = 6;

// State-tree property holding the view flag; it is absent until the view is first toggled, and
// then reads as false.
const juce::Identifier nerdViewProperty { "ui_nerd" };

// What each mode remembers, in the order it is written and read back.
const std::vector<ModeMemory::Entry> modeMemoryEntries = {
    { "pedallow", "plow" },
    { "pedalhigh", "phigh" },
    { "invert", "inv" },
    { "output", "out" },
};

constexpr KnobForm outputForm { 70, 16, false };
constexpr KnobForm nerdForm { 58, 15, false };

// Caption 76 pixels on the left, the button (if any) 78 pixels on the right, and the slider
// between them. Without a button, the slider takes the whole remaining width.
void placeCalibrationRow (juce::Rectangle<int> row, Knob& knob, juce::Button* button)
{
    knob.label.setBounds (row.removeFromLeft (76));
    if (button != nullptr)
        button->setBounds (row.removeFromRight (78));
    knob.slider.setBounds (row.reduced (4, 0));
}
} // namespace

WahWahAudioProcessorEditor::WahWahAudioProcessorEditor (WahWahAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), modeMemory (p.parameters, "m", modeMemoryEntries)
{
    setLookAndFeel (&lookAndFeel);
    pluginLogo = loadPluginLogo();

    // Item IDs start at 1 because a ComboBox reserves 0 for "nothing selected"; the items are
    // added before the attachment so it can select the current mode.
    modeBox.addItemList (wahVoicingNames(), 1);
    addAndMakeVisible (modeBox);
    modeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.parameters, "mode",
                                                                                               modeBox);
    modeLabel.setText ("Mode", juce::dontSendNotification);
    addAndMakeVisible (modeLabel);

    addAndMakeVisible (pedal.slider);
    pedal.slider.setSliderStyle (juce::Slider::LinearVertical);
    pedal.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 16);
    pedal.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (p.parameters, "position",
                                                                                              pedal.slider);
    pedal.label.setText ("Pedal", juce::dontSendNotification);
    pedal.label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (pedal.label);

    setupPluginKnob (outputKnob, *this, p.parameters, "Output", "output", outputForm);

    setupLinear (pedalLow, "pedallow", "Pedal Low");
    setupLinear (pedalHigh, "pedalhigh", "Pedal High");
    setupLinear (lowFreq, "wahlow", "Low Freq");
    setupLinear (highFreq, "wahhigh", "High Freq");

    addAndMakeVisible (setLowButton);
    addAndMakeVisible (setHighButton);
    addAndMakeVisible (invertButton);
    invertAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.parameters, "invert",
                                                                                               invertButton);
    // These buttons have no attachment; they write to the parameters through the calibration
    // sliders.
    setLowButton.onClick = [this] { setLowFromPosition(); };
    setHighButton.onClick = [this] { setHighFromPosition(); };

    setupPluginKnob (qKnob, *this, p.parameters, "Q", "wahq", nerdForm);
    setupPluginKnob (gritKnob, *this, p.parameters, "Grit", "wahgrit", nerdForm);
    setupPluginKnob (sweepKnob, *this, p.parameters, "Sweep", "wahtaper", nerdForm);

    // Restores the view saved by toggleNerdView(), defaulting to the normal view.
    nerdView = (bool) p.parameters.state.getProperty (nerdViewProperty, false);
    viewButton.onClick = [this] { toggleNerdView(); };
    addAndMakeVisible (viewButton);
    // Applies the restored view before the first layout and paint.
    updateNerdView();

    setSize (editorWidth, editorHeight);
    // Because lastMode starts at -1, the first tick always counts as a mode change: it recalls the
    // current mode's memory and sets the enabled state of the frequency sliders.
    startTimer (timerIntervalMs);
}

WahWahAudioProcessorEditor::~WahWahAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

void WahWahAudioProcessorEditor::setupLinear (Knob& knob, const juce::String& parameterId, const juce::String& caption)
{
    // Added first: the text box takes its colours from the look-and-feel the
    // slider finds when the box is created.
    addAndMakeVisible (knob.slider);
    knob.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    knob.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 18);
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processorRef.parameters,
                                                                                             parameterId, knob.slider);
    knob.label.setText (caption, juce::dontSendNotification);
    addAndMakeVisible (knob.label);
}

void WahWahAudioProcessorEditor::updateNerdView()
{
    // The button shows the current view, and the three knobs are visible only in the NERD view.
    viewButton.setButtonText (nerdView ? "NERD" : "NORM");
    for (auto* knob : { &qKnob, &gritKnob, &sweepKnob })
    {
        knob->slider.setVisible (nerdView);
        knob->label.setVisible (nerdView);
    }
    repaint();
}

void WahWahAudioProcessorEditor::toggleNerdView()
{
    nerdView = ! nerdView;
    // Written without an undo manager, so a view change is not undoable.
    processorRef.parameters.state.setProperty (nerdViewProperty, nerdView, nullptr);
    updateNerdView();
}

void WahWahAudioProcessorEditor::setLowFromPosition()
{
    // The synchronous notification lets the slider's attachment pass the new value to the
    // parameter before this returns. The pedal's 0..1 range lies inside the calibration range of
    // -0.25..1.25, so the value is never clipped.
    pedalLow.slider.setValue (pedal.slider.getValue(), juce::sendNotificationSync);
}

void WahWahAudioProcessorEditor::setHighFromPosition()
{
    pedalHigh.slider.setValue (pedal.slider.getValue(), juce::sendNotificationSync);
}

void WahWahAudioProcessorEditor::switchModeMemory (int newMode)
{
    // Stores before recalling: in the reverse order, the new mode's values would be saved under
    // the old mode's key. On the first call there is no previous mode to store.
    if (lastMode >= 0)
        modeMemory.store (lastMode);
    modeMemory.recall (newMode);
    lastMode = newMode;
}

void WahWahAudioProcessorEditor::showFrequencyRange (bool enabled)
{
    // When disabled, captions are drawn at alpha 0x66 (about 40%).
    const auto captionColour = enabled ? zantho::Palette::text : zantho::Palette::text.withAlpha ((juce::uint8) 0x66);
    for (auto* knob : { &lowFreq, &highFreq })
    {
        knob->slider.setEnabled (enabled);
        knob->label.setColour (juce::Label::textColourId, captionColour);
    }
}

void WahWahAudioProcessorEditor::timerCallback()
{
    // Polled rather than listened to; a change shows up within one 33 ms tick.
    const auto mode = (int) processorRef.parameters.getRawParameterValue ("mode")->load();
    if (mode != lastMode)
    {
        switchModeMemory (mode);
        showFrequencyRange (mode == WahFilter::manualVoicing);
    }

    pedalCopy = processorRef.getPublishedPedal();
    // Repaints a little beyond the meter, so its 1-pixel outline is refreshed with it.
    repaint (meterArea.expanded (2));
}

void WahWahAudioProcessorEditor::paint (juce::Graphics& g)
{
    drawPluginHeader (g, getWidth(), getHeight(), "QUACKLE", "0.4.0", "A REAL WAH UNDER YOUR FOOT", pluginLogo);

    // Before the first resized() the meter area is empty, and only the header is drawn.
    if (meterArea.isEmpty())
        return;

    g.setColour (juce::Colour (0xff0e0820));
    g.fillRect (meterArea);

    const auto meter = meterArea.toFloat();
    // Fills from the bottom in proportion to the clamped pedal. At the default size the meter is
    // 316 pixels tall, so a pedal of 0.25 fills 79 pixels.
    const auto level = meter.getHeight() * juce::jlimit (0.0f, 1.0f, pedalCopy);
    g.setColour (zantho::Palette::accent);
    g.fillRect (meter.getX(), meter.getBottom() - level, meter.getWidth(), level);

    g.setColour (zantho::Palette::purple);
    g.drawRect (meterArea, 1);
}

void WahWahAudioProcessorEditor::resized()
{
    const auto band = std::min (getHeight(), bandHeight);
    const auto meterTop = band + margin;
    // A 26-pixel column at the right edge from just below the header to the bottom margin. Its
    // height is kept non-negative for very short windows.
    meterArea = { getWidth() - margin - 26, meterTop, 26, std::max (getHeight() - margin - meterTop, 0) };

    // Everything else sits left of the meter, in the space from below the header to 10 pixels
    // above the bottom edge.
    auto content = juce::Rectangle<int>::leftTopRightBottom (margin, band + 10, meterArea.getX() - margin,
                                                             getHeight() - 10);

    auto modeRow = content.removeFromTop (rowHeight);
    viewButton.setBounds (modeRow.removeFromRight (70));
    modeLabel.setBounds (modeRow.removeFromLeft (44));
    modeBox.setBounds (modeRow.removeFromLeft (160));
    content.removeFromTop (10);

    auto left = content.removeFromLeft (128);
    auto outputCell = left.removeFromTop (92);
    outputKnob.label.setBounds (outputCell.removeFromTop (16));
    outputKnob.slider.setBounds (outputCell.withSizeKeepingCentre (76, 76));
    left.removeFromTop (4);
    pedal.label.setBounds (left.removeFromTop (16));
    pedal.slider.setBounds (left);

    // The calibration column. Pedal High sits above Pedal Low, matching the vertical pedal slider,
    // whose top is the high end.
    auto right = content.withTrimmedLeft (14);
    placeCalibrationRow (right.removeFromTop (rowHeight), pedalHigh, &setHighButton);
    right.removeFromTop (rowGap);
    placeCalibrationRow (right.removeFromTop (rowHeight), pedalLow, &setLowButton);
    right.removeFromTop (rowGap);
    invertButton.setBounds (right.removeFromTop (24).removeFromLeft (110));
    right.removeFromTop (rowGap);
    placeCalibrationRow (right.removeFromTop (rowHeight), lowFreq, nullptr);
    right.removeFromTop (rowGap);
    placeCalibrationRow (right.removeFromTop (rowHeight), highFreq, nullptr);
    right.removeFromTop (rowGap);

    // Whatever height is left after the calibration rows goes to the three NERD knobs, each in a
    // third of the width.
    const auto columnWidth = right.getWidth() / 3;
    for (auto* knob : { &qKnob, &gritKnob, &sweepKnob })
    {
        auto column = right.removeFromLeft (columnWidth);
        knob->label.setBounds (column.removeFromTop (14));
        knob->slider.setBounds (column.withTrimmedTop (2).withTrimmedBottom (2).reduced (6, 0));
    }
}
