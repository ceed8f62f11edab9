/*
 * Tests the zantho font helpers. firstInstalledFamily picks the first preferred family found in an
 * installed list, monoFont and sansFont scale their nominal sizes up, and the family functions
 * fall back to the DejaVu fonts when no family preferred above them is installed. The tests that
 * create fonts hold a GUI initialiser first.
 */
#include "ui/lookandfeel/Fonts.h"

#include <gtest/gtest.h>

TEST (FontsTest, FirstInstalledFamilyMatchesExactlyInPreferenceOrder)
{
    const juce::StringArray installed { "consolas", "DejaVu Sans Mono", "Menlo" };
    // "consolas" in the installed list does not match "Consolas", so the match is case-sensitive;
    // Menlo wins because it comes before DejaVu Sans Mono in the preference order, although DejaVu
    // comes first in the installed list.
    EXPECT_EQ (zantho::firstInstalledFamily ({ "Consolas", "Menlo", "DejaVu Sans Mono" }, installed, "Fallback"), "Menlo");
    EXPECT_EQ (zantho::firstInstalledFamily ({ "Consolas" }, installed, "Fallback"), "Fallback");
}

TEST (FontsTest, RigFontsAreEnlargedFromTheirNominalSizes)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto mono = zantho::monoFont (13.0f, juce::Font::plain);
    const auto sans = zantho::sansFont (14.0f, juce::Font::bold);
    // The two fonts use different factors: 13 × 1.12 = 14.56 and 14 × 1.15 = 16.1.
    EXPECT_NEAR (mono.getHeight(), 14.56f, 1.0e-4f);
    EXPECT_NEAR (sans.getHeight(), 16.1f, 1.0e-4f);
    EXPECT_TRUE (sans.isBold());
    EXPECT_FALSE (mono.isBold());
    EXPECT_EQ (mono.getTypefaceName(), zantho::monoFontFamily());
    EXPECT_EQ (sans.getTypefaceName(), zantho::sansFontFamily());
}

TEST (FontsTest, FamiliesFallThroughToTheInstalledDejaVuFonts)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto installed = juce::Font::findAllTypefaceNames();
    // Only DejaVu Sans Mono is checked for presence, yet the sans family is expected to be DejaVu
    // Sans as well.
    if (! installed.contains ("DejaVu Sans Mono") || installed.contains ("JetBrains Mono") || installed.contains ("Inter"))
        GTEST_SKIP() << "needs the fonts scripts/setup installs, and none preferred above them";
    EXPECT_EQ (zantho::monoFontFamily(), "DejaVu Sans Mono");
    EXPECT_EQ (zantho::sansFontFamily(), "DejaVu Sans");
}
