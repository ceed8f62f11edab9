#pragma once

#include <array>
#include <cstddef>

/** Loudness and peak of a model the rig knows by name, in dB. Rows whose
    values are not known have `known` false. */
struct BuiltInLoudness
{
    const char* name;
    bool known;
    float loudnessDb;
    float peakDb;
};

constexpr std::size_t builtInModelCount = 237;

extern const std::array<BuiltInLoudness, builtInModelCount> builtInModelLoudness;

/** The first row whose name equals the given one exactly, or null. */
const BuiltInLoudness* findBuiltInLoudness (const char* name);
