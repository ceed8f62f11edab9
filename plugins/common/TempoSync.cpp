/*
 * Turns the host tempo and the division choices into LFO rates and delay times. hostTempo reads
 * the play head step by step, hostTempoWhenSynced asks it only when the sync switch is on, and the
 * rate and time helpers combine a tempo with a division's beat count.
 */
#include "plugins/common/TempoSync.h"

#include <cmath>

namespace
{
constexpr double fallbackTempo = 120.0;

bool isOn (float switchValue)
{
    // Switch parameters arrive as raw floats of 0 or 1, so the test splits them at the halfway
    // point.
    return switchValue > 0.5f;
}
} // namespace

std::optional<double> hostTempo (juce::AudioPlayHead* playHead)
{
    if (playHead == nullptr)
        return std::nullopt;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return std::nullopt;

    const auto bpm = position->getBpm();
    if (! bpm.hasValue() || ! std::isfinite (*bpm))
        return std::nullopt;

    return *bpm;
}

std::optional<double> hostTempoWhenSynced (float syncSwitch, juce::AudioPlayHead* playHead)
{
    return isOn (syncSwitch) ? hostTempo (playHead) : std::nullopt;
}

float divisionBeats (float divisionValue)
{
    // NaN or infinity falls to index 0; otherwise the value is clamped and truncated, so 3.7 picks
    // index 3.
    const auto index = std::isfinite (divisionValue)
                           ? (int) juce::jlimit (0.0f, (float) (numTempoDivisions - 1), divisionValue)
                           : 0;
    return tempoDivisionBeats[index];
}

float syncedRateHz (float syncSwitch, std::optional<double> tempo, float beats)
{
    if (! isOn (syncSwitch) || ! tempo.has_value() || *tempo <= 0.0 || beats <= 0.0f)
        return -1.0f;

    // Beats per second divided by the division's beats: 120 BPM with 1 beat gives 2 Hz.
    return (float) (*tempo / 60.0) / beats;
}

float syncedTimeMs (std::optional<double> tempo, float beats)
{
    const auto bpm = tempo.has_value() && *tempo > 0.0 ? *tempo : fallbackTempo;
    // Example: 0.75 beats at 120 BPM gives 375 ms; with no tempo, 0.5 beats counts as 120 BPM and
    // gives 250 ms.
    return (float) (beats * 60.0 / bpm) * 1000.0f;
}
