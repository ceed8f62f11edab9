/*
 * Checks blinkPhase and looperChipColour, which picks a looper chip's fill from a button, a
 * LooperStatusView and a millisecond clock. One table of cases walks the rules in order, so each
 * case also shows which rule outweighs the next. The expected colours are read from Palette after
 * its defaults are restored.
 */
#include "rig/editor/LooperChipColours.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

using zantho::Palette;

namespace
{
const juce::Colour red { 0xffff0000 };

// Builds a view with only the state, the pending action and the five flags set. The flash
// deadlines and every other field stay as default construction leaves them.
LooperStatusView status (int state, int pending, std::array<bool, 5> flags = {})
{
    LooperStatusView view;
    view.state = state;
    view.pendingAction = pending;
    view.flags = flags;
    return view;
}
} // namespace

TEST (LooperChipColours, BlinkEveryOther350Milliseconds)
{
    // The expectations split time into 350 ms halves: 0 and 349 fall in the dark half, 350 and 699
    // in the lit one, and 700 starts dark again.
    EXPECT_FALSE (blinkPhase (0));
    EXPECT_FALSE (blinkPhase (349));
    EXPECT_TRUE (blinkPhase (350));
    EXPECT_TRUE (blinkPhase (699));
    EXPECT_FALSE (blinkPhase (700));
}

TEST (LooperChipColours, FollowTheLooperStatusFirstRuleFirst)
{
    // Restored first so the Palette values copied into the case table are the defaults, whatever
    // an earlier test set.
    Palette::restoreDefaults();
    // 100 lies in the first, dark 350 ms half and 400 in the second, lit half.
    constexpr juce::uint32 dark = 100, lit = 400;
    struct Case
    {
        const char* what;
        LooperButton button;
        LooperStatusView view;
        juce::uint32 now;
        juce::Colour expected;
    };
    auto flashing = status (0, 0);
    // Both flashes last until 401, so at now = 400 they are still running. flashOver copies them
    // and is checked at 401, where the case expects the flash to be over.
    flashing.undoFlashUntil = lit + 1;
    flashing.clearFlashUntil = lit + 1;
    auto flashOver = flashing;
    flashOver.state = 4;

    // Case order follows rule order. For example, status (1, 2) in the dark phase gives control,
    // so a pending action outweighs the recording state even while its blink is dark.
    const Case cases[] = {
        { "record armed blinks amber", LooperButton::write, status (0, 1), lit, Palette::amber },
        { "record armed, dark phase", LooperButton::write, status (0, 1), dark, Palette::control },
        { "overdub at loop top armed", LooperButton::write, status (2, 5), lit, Palette::amber },
        { "overdub at loop end blinks red", LooperButton::write, status (2, 6), lit, red },
        { "pending wins over recording", LooperButton::write, status (1, 2), dark, Palette::control },
        { "recording is solid red", LooperButton::write, status (1, 0), dark, red },
        { "overdubbing is solid red", LooperButton::write, status (3, 0), lit, red },
        { "idle write", LooperButton::write, status (2, 0), lit, Palette::control },
        { "play armed blinks accent", LooperButton::play, status (4, 4), lit, Palette::accent },
        { "stop armed blinks amber", LooperButton::play, status (2, 3), lit, Palette::amber },
        { "stop armed, dark phase", LooperButton::play, status (2, 3), dark, Palette::control },
        { "playing is accent", LooperButton::play, status (3, 0, { true, true }), dark, Palette::accent },
        { "not playing", LooperButton::play, status (4, 0), lit, Palette::control },
        { "undo flash", LooperButton::undo, flashing, lit, Palette::accent },
        { "restorable loop blinks", LooperButton::undo, status (0, 0, { false, false, false, false, true }), lit,
          Palette::purpleLight },
        { "restorable loop, dark phase", LooperButton::undo, status (0, 0, { false, false, false, false, true }), dark,
          Palette::purpleDim },
        { "nothing to undo", LooperButton::undo, status (2, 0, { false, true, true, false, false }), lit,
          Palette::control },
        { "undo available, third flag", LooperButton::undo, status (2, 0, { false, true, true, true, false }), lit,
          Palette::accent },
        { "undo available", LooperButton::undo, status (2, 0, { false, true, false, true, false }), lit,
          Palette::purple },
        { "clear flash", LooperButton::clear, flashing, lit, Palette::amber },
        { "flash over, stopped", LooperButton::clear, flashOver, lit + 1, Palette::buttonHover },
        { "idle clear", LooperButton::clear, status (2, 0), lit, Palette::control },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (looperChipColour (c.button, c.view, c.now), c.expected);
    }
}
