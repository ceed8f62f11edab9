/*
 * Loads the built Scintil VST3 bundle through the shared test host and checks its factory entry,
 * identity and layouts, the default texts of its ten parameters, offline mono and stereo
 * processing, that the mix and output parameters change the sound, and that state survives being
 * saved and reloaded. Each test gets its host and bundle from the BuiltBundleTest fixture.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
// Listed in parameter index order, so a position in this table is the index the tests use; Mix
// sits at 8 and Output at 9, and the constants below must keep matching them.
const testhost::ParameterText defaultTexts[] = {
    { "Rate", "0.35 Hz" }, { "Sync", "Off" },     { "Division", "1/8" },      { "Depth", "45 %" },
    { "Voices", "4" },     { "Spread", "70 %" },  { "Tone", "55 %" },         { "Feedback", "15 %" },
    { "Mix", "50 %" },     { "Output", "0.0 dB" },
};
constexpr int numParameters = 10;
constexpr int mixIndex = 8;
constexpr int outputIndex = 9;

class ScintilHost : public testhost::BuiltBundleTest
{
protected:
    ScintilHost() : BuiltBundleTest ("Zantho Scintil.vst3") {}
};
} // namespace

TEST_F (ScintilHost, DeclaresItselfInTheFactory)
{
    testhost::expectFactoryEntry (host, bundle, { "Zantho Scintil", "0.1.3", "Fx|Modulation" });
}

TEST_F (ScintilHost, ReportsBusesTailMidiAndLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    testhost::expectIdentity (*plugin, { "Zantho Scintil", 0.0, true });

    plugin->releaseResources();
    testhost::expectMonoOrStereoMatchedLayouts (*plugin);
}

TEST_F (ScintilHost, ShowsItsTenParametersWithDefaultTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    testhost::expectParametersThenBypass (*plugin, defaultTexts, numParameters);
}

TEST_F (ScintilHost, ProcessesOfflineInMonoAndStereo)
{
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        auto plugin = loadOffline (channels);
        ASSERT_NE (plugin, nullptr);
        // Index 7 is Feedback in the table above; pushing it to the top of its range checks that
        // the output stays finite and bounded at the most extreme setting.
        plugin->getParameters()[7]->setValueNotifyingHost (1.0f); // feedback at its maximum

        const auto peak = testhost::processSine (*plugin, channels, 256, 200);
        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_GT (peak, 0.1f);
        EXPECT_LT (peak, 4.0f) << "a 0.5 sine through the chorus at 0 dB";
        plugin->releaseResources();
    }
}

TEST_F (ScintilHost, OutputGainAndMixReachTheSound)
{
    auto plugin = load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->getParameters()[mixIndex]->setValueNotifyingHost (0.0f);
    plugin->getParameters()[outputIndex]->setValueNotifyingHost (0.0f); // -24 dB
    // The peak of this first run is thrown away, so the measured 20 blocks follow 20 blocks
    // already processed with the new settings.
    testhost::processSine (*plugin, 2, 256, 20);
    const auto peak = testhost::processSine (*plugin, 2, 256, 20);
    // 0.5 × 10^(−24/20) ≈ 0.5 × 0.0631 ≈ 0.0315, the value expected when mix is at 0.
    EXPECT_NEAR (peak, 0.5f * juce::Decibels::decibelsToGain (-24.0f), 1.0e-3f) << "the dry sine at -24 dB";
}

TEST_F (ScintilHost, StateRoundTripsThroughTheHost)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    // Pairs of parameter index and normalised value; 1.0 on Sync and Division and 0.0 on Voices
    // are the ends of their ranges, whose texts are checked below.
    const std::vector<testhost::ParameterChange> changes = { { 0, 0.8f }, { 1, 1.0f }, { 2, 1.0f },
                                                             { 4, 0.0f }, { 7, 0.25f }, { 9, 0.5f } };
    testhost::applyChanges (*first, changes);

    auto second = loadWithState (testhost::hostState (*first));
    ASSERT_NE (second, nullptr);
    testhost::expectChanges (*second, changes);
    EXPECT_EQ (second->getParameters()[1]->getCurrentValueAsText(), "On");
    EXPECT_EQ (second->getParameters()[2]->getCurrentValueAsText(), "1/16T");
    EXPECT_EQ (second->getParameters()[4]->getCurrentValueAsText(), "2");
}
