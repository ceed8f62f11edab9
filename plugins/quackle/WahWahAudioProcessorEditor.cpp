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

const juce::Identifier nerdViewProperty { "ui_nerd" };

struct ModeMemoryEntry
{
    const char* parameterId;
    const char* suffix;
};

// What each mode remembers, in the order it is written and read back.
constexpr ModeMemoryEntry modeMemory[] = {
    { "pedallow", "plow" },
    { "pedalhigh", "phigh" },
    { "invert", "inv" },
    { "output", "out" },
};

juce::String modePrefix (int mode)
{
    return "m" + juce::String (mode) + "_";
}

void placeCalibrationRow (juce::Rectangle<int> row, juce::Label& caption, juce::Slider& slider, juce::Button* button)
{
    caption.setBounds (row.removeFromLeft (76));
    if (button != nullptr)
        button->setBounds (row.removeFromRight (78));
    slider.setBounds (row.reduced (4, 0));
}
} // namespace

WahWahAudioProcessorEditor::WahWahAudioProcessorEditor (WahWahAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    setLookAndFeel (&lookAndFeel);
    pluginLogo = loadPluginLogo();

    modeBox.addItemList (wahVoicingNames(), 1);
    addAndMakeVisible (modeBox);
    modeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.parameters, "mode",
                                                                                               modeBox);
    modeLabel.setText ("Mode", juce::dontSendNotification);
    addAndMakeVisible (modeLabel);

    addAndMakeVisible (pedalSlider);
    pedalSlider.setSliderStyle (juce::Slider::LinearVertical);
    pedalSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 16);
    pedalAttachment = std::make_unique<SliderAttachment> (p.parameters, "position", pedalSlider);
    pedalLabel.setText ("Pedal", juce::dontSendNotification);
    pedalLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (pedalLabel);

    setupRotary (outputKnob, outputAttachment, outputLabel, "output", "Output", 70, 16);

    setupKnob (pedalLowSlider, pedalLowAttachment, pedalLowLabel, "pedallow", "Pedal Low");
    setupKnob (pedalHighSlider, pedalHighAttachment, pedalHighLabel, "pedalhigh", "Pedal High");
    setupKnob (lowFreqSlider, lowFreqAttachment, lowFreqLabel, "wahlow", "Low Freq");
    setupKnob (highFreqSlider, highFreqAttachment, highFreqLabel, "wahhigh", "High Freq");

    addAndMakeVisible (setLowButton);
    addAndMakeVisible (setHighButton);
    addAndMakeVisible (invertButton);
    invertAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.parameters, "invert",
                                                                                               invertButton);
    setLowButton.onClick = [this] { setLowFromPosition(); };
    setHighButton.onClick = [this] { setHighFromPosition(); };

    setupRotary (qKnob, qAttachment, qLabel, "wahq", "Q", 58, 15);
    setupRotary (gritKnob, gritAttachment, gritLabel, "wahgrit", "Grit", 58, 15);
    setupRotary (sweepKnob, sweepAttachment, sweepLabel, "wahtaper", "Sweep", 58, 15);

    nerdView = (bool) p.parameters.state.getProperty (nerdViewProperty, false);
    viewButton.onClick = [this] { toggleNerdView(); };
    addAndMakeVisible (viewButton);
    updateNerdView();

    setSize (editorWidth, editorHeight);
    startTimer (timerIntervalMs);
}

WahWahAudioProcessorEditor::~WahWahAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

void WahWahAudioProcessorEditor::setupKnob (juce::Slider& slider, std::unique_ptr<SliderAttachment>& attachment,
                                            juce::Label& caption, const juce::String& parameterId,
                                            const juce::String& captionText)
{
    // Added first: the text box takes its colours from the look-and-feel the
    // slider finds when the box is created.
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 18);
    attachment = std::make_unique<SliderAttachment> (processorRef.parameters, parameterId, slider);
    caption.setText (captionText, juce::dontSendNotification);
    addAndMakeVisible (caption);
}

void WahWahAudioProcessorEditor::setupRotary (juce::Slider& slider, std::unique_ptr<SliderAttachment>& attachment,
                                              juce::Label& caption, const juce::String& parameterId,
                                              const juce::String& captionText, int textBoxWidth, int textBoxHeight)
{
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    attachment = std::make_unique<SliderAttachment> (processorRef.parameters, parameterId, slider);
    caption.setText (captionText, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (caption);
}

void WahWahAudioProcessorEditor::updateNerdView()
{
    viewButton.setButtonText (nerdView ? "NERD" : "NORM");
    for (auto* component : std::initializer_list<juce::Component*> { &qKnob, &gritKnob, &sweepKnob, &qLabel, &gritLabel,
                                                                     &sweepLabel })
        component->setVisible (nerdView);
    repaint();
}

void WahWahAudioProcessorEditor::toggleNerdView()
{
    nerdView = ! nerdView;
    processorRef.parameters.state.setProperty (nerdViewProperty, nerdView, nullptr);
    updateNerdView();
}

void WahWahAudioProcessorEditor::setLowFromPosition()
{
    pedalLowSlider.setValue (pedalSlider.getValue(), juce::sendNotificationSync);
}

void WahWahAudioProcessorEditor::setHighFromPosition()
{
    pedalHighSlider.setValue (pedalSlider.getValue(), juce::sendNotificationSync);
}

void WahWahAudioProcessorEditor::rememberParam (const juce::String& prefix, const juce::String& parameterId,
                                                const juce::String& suffix)
{
    const auto value = (double) processorRef.parameters.getRawParameterValue (parameterId)->load();
    processorRef.parameters.state.setProperty (prefix + suffix, value, nullptr);
}

void WahWahAudioProcessorEditor::recallParam (const juce::String& prefix, const juce::String& parameterId,
                                              const juce::String& suffix)
{
    const juce::Identifier key (prefix + suffix);
    const auto& state = processorRef.parameters.state;
    if (! state.hasProperty (key))
        return;

    auto* parameter = processorRef.parameters.getParameter (parameterId);
    const auto& range = parameter->getNormalisableRange();
    const auto value = range.snapToLegalValue ((float) state.getProperty (key));
    parameter->setValueNotifyingHost (range.convertTo0to1 (value));
}

void WahWahAudioProcessorEditor::switchModeMemory (int newMode)
{
    if (lastMode >= 0)
        for (const auto& entry : modeMemory)
            rememberParam (modePrefix (lastMode), entry.parameterId, entry.suffix);
    for (const auto& entry : modeMemory)
        recallParam (modePrefix (newMode), entry.parameterId, entry.suffix);
    lastMode = newMode;
}

void WahWahAudioProcessorEditor::showFrequencyRange (bool enabled)
{
    const auto captionColour = enabled ? zantho::Palette::text : zantho::Palette::text.withAlpha ((juce::uint8) 0x66);
    for (auto* slider : { &lowFreqSlider, &highFreqSlider })
        slider->setEnabled (enabled);
    for (auto* caption : { &lowFreqLabel, &highFreqLabel })
        caption->setColour (juce::Label::textColourId, captionColour);
}

void WahWahAudioProcessorEditor::timerCallback()
{
    const auto mode = (int) processorRef.parameters.getRawParameterValue ("mode")->load();
    if (mode != lastMode)
    {
        switchModeMemory (mode);
        showFrequencyRange (mode == WahFilter::manualVoicing);
    }

    pedalCopy = processorRef.getPublishedPedal();
    repaint (meterArea.expanded (2));
}

void WahWahAudioProcessorEditor::paint (juce::Graphics& g)
{
    drawPluginHeader (g, getWidth(), getHeight(), "QUACKLE", "0.4.0", "A REAL WAH UNDER YOUR FOOT", pluginLogo);

    if (meterArea.isEmpty())
        return;

    g.setColour (juce::Colour (0xff0e0820));
    g.fillRect (meterArea);

    const auto meter = meterArea.toFloat();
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
    meterArea = { getWidth() - margin - 26, meterTop, 26, std::max (getHeight() - margin - meterTop, 0) };

    auto content = juce::Rectangle<int>::leftTopRightBottom (margin, band + 10, meterArea.getX() - margin,
                                                             getHeight() - 10);

    auto modeRow = content.removeFromTop (rowHeight);
    viewButton.setBounds (modeRow.removeFromRight (70));
    modeLabel.setBounds (modeRow.removeFromLeft (44));
    modeBox.setBounds (modeRow.removeFromLeft (160));
    content.removeFromTop (10);

    auto left = content.removeFromLeft (128);
    auto outputCell = left.removeFromTop (92);
    outputLabel.setBounds (outputCell.removeFromTop (16));
    outputKnob.setBounds (outputCell.withSizeKeepingCentre (76, 76));
    left.removeFromTop (4);
    pedalLabel.setBounds (left.removeFromTop (16));
    pedalSlider.setBounds (left);

    auto right = content.withTrimmedLeft (14);
    placeCalibrationRow (right.removeFromTop (rowHeight), pedalHighLabel, pedalHighSlider, &setHighButton);
    right.removeFromTop (rowGap);
    placeCalibrationRow (right.removeFromTop (rowHeight), pedalLowLabel, pedalLowSlider, &setLowButton);
    right.removeFromTop (rowGap);
    invertButton.setBounds (right.removeFromTop (24).removeFromLeft (110));
    right.removeFromTop (rowGap);
    placeCalibrationRow (right.removeFromTop (rowHeight), lowFreqLabel, lowFreqSlider, nullptr);
    right.removeFromTop (rowGap);
    placeCalibrationRow (right.removeFromTop (rowHeight), highFreqLabel, highFreqSlider, nullptr);
    right.removeFromTop (rowGap);

    const auto columnWidth = right.getWidth() / 3;
    const std::pair<juce::Label*, juce::Slider*> nerdColumns[] = { { &qLabel, &qKnob },
                                                                   { &gritLabel, &gritKnob },
                                                                   { &sweepLabel, &sweepKnob } };
    for (const auto& [caption, knob] : nerdColumns)
    {
        auto column = right.removeFromLeft (columnWidth);
        caption->setBounds (column.removeFromTop (14));
        knob->setBounds (column.withTrimmedTop (2).withTrimmedBottom (2).reduced (6, 0));
    }
}
