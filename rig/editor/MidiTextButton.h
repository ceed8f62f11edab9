#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A text button whose right click opens the MIDI-learn menu instead of pressing it. */
class MidiTextButton : public juce::TextButton
{
public:
    explicit MidiTextButton (const juce::String& text);
    ~MidiTextButton() override;

    void mouseDown (const juce::MouseEvent& event) override;

    std::function<void()> onRightClick;
};
