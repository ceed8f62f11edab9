/*
 * Draws the shared editor header and styles the controls each editor creates. drawPluginHeader
 * fills the window, paints the band with drawBand, places the logo and draws the title and
 * subtitle. drawTitle places the family word, the product word and the version from left to right,
 * measuring each string in the title font. setupPluginKnob binds a knob to its parameter, and
 * showTempoSync switches between the free rate knob and the division box.
 */
#include "plugins/common/PluginEditorParts.h"

#include "plugins/common/PluginFonts.h"
#include "ui/lookandfeel/Palette.h"

#include <BinaryData.h>

namespace
{
// Also the height of the title rows, which drawTitle uses in full even when drawPluginHeader
// clamps the band to a shorter window.
constexpr int bandHeight = 52;
// Left edge of the title, 12 px right of the 32 px logo that starts at x 14.
constexpr int titleX = 58;

void drawBand (juce::Graphics& g, int width, int band)
{
    g.setColour (juce::Colour (0xff6d28c9));
    g.fillRect (0, 0, width, band);

    g.setColour (juce::Colour (0x33000000));
    // One dark 1 px line every 3 px from y 1; a 52 px band gets lines at 1, 4, … 49, which is 17
    // lines.
    for (int y = 1; y < band; y += 3)
        g.fillRect (0, y, width, 1);

    g.setColour (juce::Colour (0x40000000));
    g.fillRect (0, band - 1, width, 1);
}

void drawTitle (juce::Graphics& g, const juce::String& productWord, const juce::String& version)
{
    const juce::String family ("ZANTHO ");
    const auto titleFont = zantho::plugin::sansFont (22.0f, juce::Font::bold).withExtraKerningFactor (0.14f);
    // Each measured width places the next piece right after the previous one; the extra 2 and 6 px
    // of box width keep the last glyph from being cut off when the width is rounded.
    const auto familyWidth = titleFont.getStringWidthFloat (family);
    const auto productWidth = titleFont.getStringWidthFloat (productWord);

    g.setFont (titleFont);
    g.setColour (juce::Colour (0xffdcc8ff));
    g.drawText (family, titleX, 0, juce::roundToInt (familyWidth + 2.0f), bandHeight,
                juce::Justification::centredLeft, false);
    g.setColour (zantho::Palette::accent);
    g.drawText (productWord, juce::roundToInt ((float) titleX + familyWidth), 0, juce::roundToInt (productWidth + 6.0f),
                bandHeight, juce::Justification::centredLeft, false);

    g.setFont (zantho::plugin::sansFont (11.0f, juce::Font::plain));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8c));
    // The version starts 12 px past the product word and 2 px lower: for widths 100 and 80 it sits
    // at x 58 + 100 + 80 + 12 = 250.
    g.drawText ("v" + version, juce::roundToInt ((float) titleX + familyWidth + productWidth + 12.0f), 2, 90, bandHeight,
                juce::Justification::centredLeft, false);
}
} // namespace

void drawPluginHeader (juce::Graphics& g, int width, int height, const juce::String& productWord,
                       const juce::String& version, const juce::String& subtitle, const juce::Image& logo)
{
    g.fillAll (zantho::Palette::windowBg);

    // Clamped so a window shorter than the band is not painted past its bottom.
    const auto band = std::min (height, bandHeight);
    drawBand (g, width, band);

    if (logo.isValid())
        g.drawImage (logo, juce::Rectangle<float> (14.0f, (float) (band / 2 - 16), 32.0f, 32.0f),
                     juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);

    drawTitle (g, productWord, version);

    g.setFont (zantho::plugin::monoFont (10.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    // Right-aligned in a box inset 14 px on each side; the max keeps the width from going negative
    // in windows narrower than 28 px.
    g.drawText (subtitle, 14, 0, std::max (width - 28, 0), std::max (band, 0), juce::Justification::centredRight, false);
}

juce::Image loadPluginLogo()
{
    // ImageCache keeps the decoded image, so each editor that calls this reuses the same image.
    return juce::ImageCache::getFromMemory (BinaryData::tarnwick_logo_small_png, BinaryData::tarnwick_logo_small_pngSize);
}

void setupPluginKnob (Knob& knob, juce::Component& parent, juce::AudioProcessorValueTreeState& parameters,
                      const juce::String& caption, const juce::String& parameterId, const KnobForm& form)
{
    // Added first: the text box takes its colours from the look-and-feel the
    // slider finds when the box is created.
    parent.addAndMakeVisible (knob.slider);
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, form.boxWidth, form.boxHeight);

    knob.label.setText (caption, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    if (form.smallCaption)
    {
        knob.label.setFont (zantho::plugin::sansFont (12.0f, juce::Font::plain));
        knob.label.setColour (juce::Label::textColourId, zantho::Palette::text);
    }
    parent.addAndMakeVisible (knob.label);

    // Reset first so the old attachment lets go of the slider before the new one binds;
    // make_unique would otherwise build the new one while the old is still attached.
    knob.attachment.reset();
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, parameterId,
                                                                                             knob.slider);
}

void showTempoSync (Knob& rateKnob, juce::ComboBox& divisionBox, bool synced)
{
    rateKnob.slider.setEnabled (! synced);
    rateKnob.label.setColour (juce::Label::textColourId,
                              synced ? zantho::Palette::text.withAlpha ((juce::uint8) 0x66) : zantho::Palette::text);
    divisionBox.setEnabled (synced);
    // The knob is dimmed by its disabled drawing, but the box is faded to 40% by hand.
    divisionBox.setAlpha (synced ? 1.0f : 0.4f);
}
