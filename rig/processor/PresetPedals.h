#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The two preset footswitch parameters turned into preset steps: a press
    steps once, and a release steps again when the switch was held 400 ms or
    more, so a momentary switch steps once per tap and a latching one once
    per press. Checked on every tick of the 16 ms callback timer. */
class PresetPedals
{
public:
    using Clock = std::function<juce::uint32()>;
    using Step = std::function<void (int direction)>;

    static constexpr juce::uint32 holdForSecondStepMs = 400;

    /** The clock is the framework's millisecond counter unless a test gives its own. */
    explicit PresetPedals (Clock clock = [] { return juce::Time::getMillisecondCounter(); });

    /** Plain values of "preset_prev" and "preset_next"; calls step with -1 or +1. */
    void update (float previousValue, float nextValue, const Step& step);

private:
    struct Pedal
    {
        bool down = false;
        juce::uint32 pressTime = 0;
    };

    static void updatePedal (Pedal& pedal, float value, int direction, juce::uint32 now, const Step& step);

    Clock clock;
    Pedal previous, next;
};
