/*
 * Host-level tests for a filter bundle with 11 parameters, MIDI input, no tail and zero latency.
 * They check its factory entry, its mono-or-stereo layouts and default texts, and that the Output
 * parameter at 0 scales the output peak by exactly -12 dB in both stereo and mono. A state round
 * trip checks restored values and the texts of two choices.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
const testhost::ParameterText defaultTexts[] = {
    { "Position", "0.5000" }, { "Mode", "Seattle" },     { "Output", "0.0" },       { "Pedal Low", "0.0000" },
    { "Pedal High", "1.0000" }, { "Invert", "Off" },     { "Low Freq", "300 Hz" },  { "High Freq", "2000 Hz" },
    { "Wah Q", "1.00" },      { "Wah Grit", "0.00" },    { "Wah Sweep", "1.00" },
};
// Equals the row count above; the wrapper's bypass follows at this index.
constexpr int numParameters = 11;
// Row 2 of the table, "Output".
constexpr int outputIndex = 2;

class QuackleHost : public testhost::BuiltBundleTest
{
protected:
    QuackleHost() : BuiltBundleTest ("Zantho Quackle.vst3") {}
};
} // namespace

TEST_F (QuackleHost, DeclaresItselfInTheFactory)
{
    testhost::expectFactoryEntry (host, bundle, { "Zantho Quackle", "0.4.0", "Fx|Filter" });
}

TEST_F (QuackleHost, ReportsBusesTailMidiAndLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Expects a zero tail and MIDI input; the next check expects no latency.
    testhost::expectIdentity (*plugin, { "Zantho Quackle", 0.0, true });
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    // The layout helper needs a released instance.
    plugin->releaseResources();
    testhost::expectMonoOrStereoMatchedLayouts (*plugin);
}

TEST_F (QuackleHost, ShowsItsElevenParametersWithDefaultTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    testhost::expectParametersThenBypass (*plugin, defaultTexts, numParameters);
}

TEST_F (QuackleHost, ProcessesInMonoAndStereoWithItsOutputGain)
{
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        // peaks[0] holds the default run and peaks[1] the run with Output at 0.
        float peaks[2] {};
        for (const bool quieter : { false, true })
        {
            // A fresh offline instance per run, so both runs start from identical state and differ
            // only in the output setting.
            auto plugin = loadOffline (channels);
            ASSERT_NE (plugin, nullptr);
            if (quieter)
                plugin->getParameters()[outputIndex]->setValueNotifyingHost (0.0f); // -12 dB

            // 200 blocks of 256 samples for each run.
            peaks[quieter ? 1 : 0] = testhost::processSine (*plugin, channels, 256, 200);
            plugin->releaseResources();
        }
        EXPECT_TRUE (std::isfinite (peaks[0]));
        EXPECT_GT (peaks[0], 0.1f);
        // The expected ratio is 10^(-12/20), about 0.2512, within 0.001, so the output gain must
        // be the only difference between the two runs.
        EXPECT_NEAR (peaks[1] / peaks[0], std::pow (10.0f, -12.0f / 20.0f), 1.0e-3f);
    }
}

TEST_F (QuackleHost, StateRoundTripsThroughTheHost)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    // Mode "Manual", Output, Invert, Low Freq, Wah Grit.
    const std::vector<testhost::ParameterChange> changes = { { 1, 1.0f }, { 2, 0.25f }, { 5, 1.0f }, { 6, 0.5f },
                                                             { 9, 0.4f } };
    testhost::applyChanges (*first, changes);

    auto second = loadWithState (testhost::hostState (*first));
    ASSERT_NE (second, nullptr);
    testhost::expectChanges (*second, changes);
    // Normalised 1.0 on parameter 1 must display "Manual", and 1.0 on Invert must display "On".
    EXPECT_EQ (second->getParameters()[1]->getCurrentValueAsText(), "Manual");
    EXPECT_EQ (second->getParameters()[5]->getCurrentValueAsText(), "On");
}
