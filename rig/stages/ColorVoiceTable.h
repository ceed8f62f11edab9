#pragma once

#include <array>

/** One Color voice: its model's name, the settings of the coupling tone
    stage that follows it, and its level trim. */
struct ColorVoiceRow
{
    const char* name;
    float lowpassHz;
    float highpassHz;
    float amount;
    float trimDb;
};

/** The Color voices in index order, which is also the sorted order of their
    names: the tone columns are looked up by index, the trim by name. */
constexpr std::array<ColorVoiceRow, 13> colorVoiceTable { {
    { "fuzz_albinorat", 7800.0f, 50.0f, 0.34f, 0.0f },
    { "fuzz_campfire", 6000.0f, 38.0f, 0.55f, 0.0f },
    { "fuzz_filthrat", 7400.0f, 46.0f, 0.40f, 0.0f },
    { "fuzz_gremlin", 8000.0f, 54.0f, 0.32f, 0.0f },
    { "fuzz_ironcurtain", 5600.0f, 34.0f, 0.60f, 0.0f },
    { "fuzz_landlord", 6200.0f, 42.0f, 0.52f, 0.0f },
    { "fuzz_modelt", 6800.0f, 46.0f, 0.46f, 0.0f },
    { "fuzz_muddy", 5200.0f, 32.0f, 0.62f, 0.0f },
    { "fuzz_orangecomp", 7000.0f, 46.0f, 0.44f, 0.0f },
    { "fuzz_overlord", 6400.0f, 44.0f, 0.50f, 0.0f },
    { "fuzz_pushrelax", 6600.0f, 42.0f, 0.48f, 0.0f },
    { "fuzz_tapeworm", 6000.0f, 40.0f, 0.54f, 0.0f },
    { "fuzz_twoface", 7200.0f, 48.0f, 0.42f, 0.0f },
} };

/** Tone settings for an index outside the table. */
constexpr ColorVoiceRow defaultColorVoiceRow { "", 6500.0f, 44.0f, 0.45f, 0.0f };
