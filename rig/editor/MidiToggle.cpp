/*
 * A ToggleButton that hands right clicks to onRightClick. When chipColour is set, it paints a
 * rounded chip in that colour instead of the standard tick box, darker while pressed and lighter
 * while hovered, with its text dark or light depending on the chip's perceived brightness.
 */
#include "rig/editor/MidiToggle.h"
#include "rig/editor/MidiRightClick.h"
#include "ui/lookandfeel/Fonts.h"
#include "ui/lookandfeel/Palette.h"
#include "ui/lookandfeel/SkinColours.h"

MidiToggle::MidiToggle (const juce::String& text) : juce::ToggleButton (text) {}

MidiToggle::~MidiToggle()
{
    chipColour = nullptr;
    onRightClick = nullptr;
}

void MidiToggle::mouseDown (const juce::MouseEvent& event)
{
    if (! takeRightClick (event, onRightClick))
        juce::ToggleButton::mouseDown (event);
}

juce::Colour MidiToggle::pressedOrHovered (juce::Colour colour, bool highlighted, bool down)
{
    // Pressed scales each channel toward black: 200 becomes 142. Hovered moves each channel about
    // 7 % of the way toward white: 200 becomes 204. Alpha is kept.
    const auto scaled = [&] (juce::uint8 channel) {
        if (down)
            return (juce::uint8) (int) ((float) channel * 0.71428573f);
        return (juce::uint8) (int) (255.0f - (float) (255 - channel) * 0.9259259f);
    };
    // A chip that is neither pressed nor hovered keeps its colour unchanged.
    if (! down && ! highlighted)
        return colour;
    return juce::Colour (scaled (colour.getRed()), scaled (colour.getGreen()), scaled (colour.getBlue()), colour.getAlpha());
}

void MidiToggle::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (! chipColour)
    {
        juce::ToggleButton::paintButton (g, highlighted, down);
        return;
    }

    const auto colour = pressedOrHovered (chipColour(), highlighted, down);
    const auto width = (float) getWidth(), height = (float) getHeight();
    g.setColour (colour);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 5.0f);
    g.setColour (zantho::Palette::outline);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (width - 1.0f, 0.0f), std::max (height - 1.0f, 0.0f), 5.0f, 1.2f);

    // Bright chips (perceived brightness above 0.5) get dark text; dim chips get light text.
    g.setColour (zanthoskin::perceivedBrightness (colour) > 0.5f ? zantho::Palette::well : zantho::Palette::text);
    g.setFont (zantho::sansFont (13.0f, juce::Font::bold));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
