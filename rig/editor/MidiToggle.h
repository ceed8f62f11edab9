#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A toggle button whose right click opens the MIDI-learn menu instead of
    toggling, and which can paint itself as a coloured chip. */
class MidiToggle : public juce::ToggleButton
{
public:
    explicit MidiToggle (const juce::String& text);
    ~MidiToggle() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    std::function<void()> onRightClick;
    /** When set, the button paints as a chip of the colour it returns. */
    std::function<juce::Colour()> chipColour;

private:
    static juce::Colour pressedOrHovered (juce::Colour colour, bool highlighted, bool down);
};
