/*
 * Drives PresetPedals with a clock the test controls and records each direction it reports.
 * stepsFor sets the clock to each tick's time before passing that tick's previous and next pedal
 * values to update, so every case reads as a timeline.
 */
#include "rig/processor/PresetPedals.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Tick
{
    juce::uint32 time;
    float previous, next;
};

std::vector<int> stepsFor (const std::vector<Tick>& ticks)
{
    juce::uint32 now = 0;
    PresetPedals pedals ([&] { return now; });
    std::vector<int> steps;
    for (const auto& tick : ticks)
    {
        now = tick.time;
        pedals.update (tick.previous, tick.next, [&] (int direction) { steps.push_back (direction); });
    }
    return steps;
}
} // namespace

TEST (PresetPedals, StepOnPressAndAgainOnALongRelease)
{
    struct Case
    {
        const char* name;
        std::vector<Tick> ticks;
        std::vector<int> expected;
    };
    // A pedal counts as pressed from 0.5. Pressing steps once, holding adds nothing, and a release
    // at least 400 ms after the press steps again. When both pedals are pressed in one tick,
    // previous is reported first. The wrap case runs from 0xFFFFFF00 to 0x200, which unsigned
    // subtraction makes 0x300, or 768 ms, so the long release still counts.
    const std::vector<Case> cases {
        { "tap of next", { { 1000, 0, 0 }, { 1016, 0, 1 }, { 1100, 0, 0 } }, { 1 } },
        { "next held 400 ms", { { 1000, 0, 1 }, { 1400, 0, 0 } }, { 1, 1 } },
        { "next held 399 ms", { { 1000, 0, 1 }, { 1399, 0, 0 } }, { 1 } },
        { "previous held long", { { 5000, 1, 0 }, { 9000, 0, 0 } }, { -1, -1 } },
        { "held stays one step", { { 10, 0, 1 }, { 26, 0, 1 }, { 42, 0, 1 } }, { 1 } },
        { "threshold at one half", { { 10, 0.49f, 0.5f } }, { 1 } },
        { "both pedals, previous first", { { 10, 1, 1 } }, { -1, 1 } },
        { "clock wraps around", { { 0xFFFFFF00u, 0, 1 }, { 0x00000200u, 0, 0 } }, { 1, 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (stepsFor (c.ticks), c.expected);
    }
}
