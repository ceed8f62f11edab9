#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace zantho
{
/** Brings a state tree written by this or an older version of the rig into
    this version's form: untrusted numbers are checked first, then the facts
    the migrations need are read from the tree as stored, and after the tree
    has been applied the migrations adjust the parameters that changed their
    meaning over the versions. Message thread only. */
namespace StoredState
{
constexpr int currentVersion = 62;

/** A deep copy in which every "PARAM" value that is not a finite number is
    removed and every value of a known parameter is clamped into its range;
    each parameter without a usable child gets one holding its current
    value, so applying the copy leaves it as it is. */
juce::ValueTree sanitisedCopy (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);

/** What the migrations read from the tree before it is applied. */
struct Facts
{
    int version = 0;
    bool hasAmpBMode = false;
    std::optional<int> ampAVoice, ampBVoice;
    int wahRoute = 0;
    int ampACleanVoice = 0, ampBCleanVoice = 0;
    std::optional<double> ampACharacter, ampBCharacter, plyzoCharacter;
    bool ampSwitchedOff = false;
    bool hasWahAfter = false;
    std::optional<double> legacyAmpLevel;
    bool ampAHasModelPath = false, ampBHasModelPath = false;
};

Facts readFacts (const juce::ValueTree& tree);

/** Runs every migration that the stored version and facts call for on the
    parameters, which already hold the applied tree's values. */
void migrate (const Facts& facts, juce::AudioProcessorValueTreeState& parameters);

/** A stored number: finite, or nothing. Text must be a whole number literal. */
std::optional<double> storedNumber (const juce::var& value);
} // namespace StoredState
} // namespace zantho
