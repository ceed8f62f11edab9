/*
 * Chooses each looper chip's colour from a LooperStatusView snapshot and the millisecond counter.
 * A pending action blinks between its colour and the plain control colour, an active state shows
 * steadily, and UNDO and CLEAR light briefly until their flash deadlines pass. Only the state and
 * pending codes named in the enums are tested; any other code falls through to the steady rules.
 */
#include "rig/editor/LooperChipColours.h"
#include "ui/lookandfeel/Palette.h"

namespace
{
using zantho::Palette;

// Values of status.state; only these three codes are compared.
enum State
{
    recording = 1,
    overdubbing = 3,
    stopped = 4
};

enum Pending
{
    recordArmed = 1,
    closeLoop = 2,
    stop = 3,
    play = 4,
    overdubAtTop = 5,
    overdubAtEnd = 6
};

const juce::Colour red { 0xffff0000 };

juce::Colour blinking (juce::Colour colour, bool blink)
{
    return blink ? colour : Palette::control;
}

juce::Colour writeColour (const LooperStatusView& status, bool blink)
{
    const auto pending = status.pendingAction;
    // Pending actions are checked before the state, so a queued action blinks even while
    // recording.
    if (pending == recordArmed || pending == closeLoop || pending == overdubAtTop)
        return blinking (Palette::amber, blink);
    if (pending == overdubAtEnd)
        return blinking (red, blink);
    if (status.state == recording || status.state == overdubbing)
        return red;
    return Palette::control;
}

juce::Colour playColour (const LooperStatusView& status, bool blink)
{
    if (status.pendingAction == play)
        return blinking (Palette::accent, blink);
    if (status.pendingAction == stop)
        return blinking (Palette::amber, blink);
    // flags[1] is the playing flag, in the order the header lists the flags.
    return status.flags[1] ? Palette::accent : Palette::control;
}

juce::Colour undoColour (const LooperStatusView& status, bool blink, juce::uint32 nowMs)
{
    // An active flash overrides every flag. The deadline uses the same millisecond counter as
    // nowMs.
    if (nowMs < status.undoFlashUntil)
        return Palette::accent;
    // flags[4] blinks and takes precedence over flags[3] and flags[2].
    if (status.flags[4])
        return blink ? Palette::purpleLight : Palette::purpleDim;
    if (! status.flags[3])
        return Palette::control;
    return status.flags[2] ? Palette::accent : Palette::purple;
}

juce::Colour clearColour (const LooperStatusView& status, juce::uint32 nowMs)
{
    if (nowMs < status.clearFlashUntil)
        return Palette::amber;
    return status.state == stopped ? Palette::buttonHover : Palette::control;
}
} // namespace

bool blinkPhase (juce::uint32 nowMs)
{
    // For example, 0..349 ms gives false and 350..699 ms gives true.
    return (nowMs / 350) % 2 == 1;
}

juce::Colour looperChipColour (LooperButton button, const LooperStatusView& status, juce::uint32 nowMs)
{
    const auto blink = blinkPhase (nowMs);
    switch (button)
    {
        case LooperButton::write: return writeColour (status, blink);
        case LooperButton::play: return playColour (status, blink);
        case LooperButton::undo: return undoColour (status, blink, nowMs);
        case LooperButton::clear: return clearColour (status, nowMs);
    }
    // Reached only if the button holds a value outside the four enumerators.
    return Palette::control;
}
