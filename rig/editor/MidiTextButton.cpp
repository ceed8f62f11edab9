/*
 * A TextButton whose mouseDown hands a right click to onRightClick when one is set and passes
 * every other press to the base class.
 */
#include "rig/editor/MidiTextButton.h"
#include "rig/editor/MidiRightClick.h"

MidiTextButton::MidiTextButton (const juce::String& text) : juce::TextButton (text) {}

MidiTextButton::~MidiTextButton()
{
    onRightClick = nullptr;
}

void MidiTextButton::mouseDown (const juce::MouseEvent& event)
{
    if (! takeRightClick (event, onRightClick))
        juce::TextButton::mouseDown (event);
}
