#pragma once

#include "rig/processor/ParameterTextConversions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

using zantho::numTempoDivisions;
using zantho::tempoDivisionBeats;
using zantho::tempoDivisionChoices;
using zantho::tempoDivisionNames;

/** The host's tempo in BPM, or none without a play head, a position, a tempo,
    or with a tempo that is not finite. Call only inside processBlock. */
std::optional<double> hostTempo (juce::AudioPlayHead* playHead);

/** The host tempo when the sync switch is on; the play head is not asked otherwise. */
std::optional<double> hostTempoWhenSynced (float syncSwitch, juce::AudioPlayHead* playHead);

/** Beats of a division parameter's raw value (truncated, held to 0..9). */
float divisionBeats (float divisionValue);

/** LFO rate in Hz that follows the tempo, or -1 when not synced (switch off,
    no positive tempo). Not limited to any knob's range. */
float syncedRateHz (float syncSwitch, std::optional<double> tempo, float beats);

/** Delay time in ms of the division; a missing or non-positive tempo counts as 120 BPM. */
float syncedTimeMs (std::optional<double> tempo, float beats);
