#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The editor's copy of the looper's status, with the flash deadlines of the
    UNDO and CLEAR buttons (millisecond-counter times). */
struct LooperStatusView
{
    int state = 0;
    int pendingAction = 0;
    /** Writing, playing, and three further looper flags in published order. */
    std::array<bool, 5> flags {};
    int position = 0;
    int length = 0;
    juce::uint32 undoFlashUntil = 0;
    juce::uint32 clearFlashUntil = 0;
};

enum class LooperButton
{
    write,
    play,
    undo,
    clear
};

/** True in every other 350 ms of the millisecond counter: the looper's blink. */
bool blinkPhase (juce::uint32 nowMs);

/** The chip colour of a looper button for this status at this time. */
juce::Colour looperChipColour (LooperButton button, const LooperStatusView& status, juce::uint32 nowMs);
