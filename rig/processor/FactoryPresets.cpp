/*
 * Holds the built-in preset table as a function-local static, built on the first call and shared
 * after that.
 */
#include "rig/processor/FactoryPresets.h"

const std::vector<FactoryPreset>& getFactoryPresets()
{
    // Fields follow FactoryPreset: name, name group, values, values group, then gain, use, era and
    // cpu filter indices of 0, 0, 2 and 0.
    static const std::vector<FactoryPreset> presets {
        { "Default", nullptr,
          { { "namon", 1.0f }, { "namona", 1.0f }, { "ampavoice", 6.0f }, { "namvola", 0.0f }, { "nampana", 0.0f },
            { "namonb", 0.0f }, { "amp_iron", 0.0f }, { "amp_sag", 0.0f }, { "amp_presence", 0.0f },
            { "amp_depth", 0.0f }, { "amp_air", 0.0f }, { "amp_glow", 0.0f }, { "ampa_fuzz_on", 0.0f },
            { "ampb_fuzz_on", 0.0f }, { "tuner_on", 0.0f }, { "tuner_mute", 0.0f }, { "clampo_on", 0.0f },
            { "wahon", 0.0f }, { "chorus_on", 0.0f }, { "brumo_on", 0.0f }, { "plyzo_on", 0.0f },
            { "springon", 0.0f } },
          nullptr, 0, 0, 2, 0 },
    };
    return presets;
}
