#pragma once

#include <cstdint>
#include <utility>
#include <vector>

/** One built-in rig sound: plain values for the parameters it sets (every
    other parameter goes to its default) and the editor's filter tags. */
struct FactoryPreset
{
    const char* name;
    /** Optional menu group; the one after the values wins when both are given. */
    const char* nameGroup;
    std::vector<std::pair<const char*, float>> values;
    const char* valuesGroup;
    /** Indices into the editor's filter lists. */
    std::int32_t gain, use, era, cpu;
};

/** The built-in presets in menu order; built on first use, never changed. */
const std::vector<FactoryPreset>& getFactoryPresets();
