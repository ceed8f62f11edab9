/*
 * Turns two pedal values into preset steps, -1 for previous and +1 for next, both timed by the
 * injected clock.
 */
#include "rig/processor/PresetPedals.h"

PresetPedals::PresetPedals (Clock clockToUse) : clock (std::move (clockToUse)) {}

void PresetPedals::update (float previousValue, float nextValue, const Step& step)
{
    const auto now = clock();
    updatePedal (previous, previousValue, -1, now, step);
    updatePedal (next, nextValue, +1, now, step);
}

void PresetPedals::updatePedal (Pedal& pedal, float value, int direction, juce::uint32 now, const Step& step)
{
    // A press steps once; releasing after holding for at least holdForSecondStepMs steps again.
    const auto down = value >= 0.5f;
    if (down == pedal.down)
        return;

    pedal.down = down;
    if (down)
    {
        pedal.pressTime = now;
        step (direction);
    }
    else if (now - pedal.pressTime >= holdForSecondStepMs)
    {
        step (direction);
    }
}
