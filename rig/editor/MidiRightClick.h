#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A right click that runs the callback, when one is set, instead of
    pressing the button; true when it did. */
inline bool takeRightClick (const juce::MouseEvent& event, const std::function<void()>& onRightClick)
{
    if (! event.mods.isRightButtonDown() || ! onRightClick)
        return false;
    onRightClick();
    return true;
}
