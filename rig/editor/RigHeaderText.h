#pragma once

#include "ui/lookandfeel/Fonts.h"

/** The rig's painted title and version, which the header layout measures. */
namespace righeader
{
inline const char* const title = "PELLIX";

inline juce::String versionText()
{
    return juce::String ("v") + ZANTHO_RIG_VERSION;
}

inline juce::Font titleFont()
{
    return zantho::sansFont (24.0f, juce::Font::bold).withExtraKerningFactor (0.14f);
}

inline juce::Font versionFont()
{
    return zantho::sansFont (12.0f, juce::Font::plain);
}
} // namespace righeader
