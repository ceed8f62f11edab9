/*
 * Loads the built Coilwell bundle in a test host and checks its factory entry, identity with a
 * tail of 12.0, and twelve parameters plus bypass. It checks that both engines process in mono and
 * stereo and keep ringing after the input stops. It also checks that the choices survive a host
 * state round trip.
 */
#include "PluginHost.h"

#include "plugins/common/StateChunk.h"

#include <gtest/gtest.h>

namespace
{
const testhost::ParameterText defaultTexts[] = {
    { "Amount", "33 %" }, { "Decay", "60 %" }, { "Dispersion", "50 %" }, { "Drive", "0 %" },
    { "Engine", "Allpass" }, { "Gate", "Off" }, { "Tone", "60 %" }, { "Width", "80 %" },
    { "Density", "50 %" }, { "Mod", "25 %" }, { "Freeze", "Off" }, { "Freeze Length", "Grab (450 ms)" },
};
// The indices below follow defaultTexts' order; the mix control is the "Amount" parameter at index
// 0.
constexpr int numParameters = 12;
constexpr int mixIndex = 0;
constexpr int engineIndex = 4;
constexpr int gateIndex = 5;
constexpr int freezeIndex = 10;
constexpr int freezeLengthIndex = 11;

class CoilwellHost : public testhost::BuiltBundleTest
{
protected:
    CoilwellHost() : BuiltBundleTest ("Zantho Coilwell.vst3") {}
};

// The largest output magnitude of blocks of silence after the sine has stopped.
float tailPeak (juce::AudioPluginInstance& plugin, int channels, int blockSize, int blocks)
{
    // Sized to the plug-in's channel count, so mono runs process one channel.
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int block = 0; block < blocks; ++block)
    {
        // Processing runs in place, so the buffer is cleared every block to feed silence rather
        // than the last output.
        buffer.clear();
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, blockSize));
    }
    return peak;
}
} // namespace

TEST_F (CoilwellHost, DeclaresItselfInTheFactory)
{
    testhost::expectFactoryEntry (host, bundle, { "Zantho Coilwell", "0.3.5", "Fx|Reverb" });
}

TEST_F (CoilwellHost, ReportsBusesTailAndLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    testhost::expectIdentity (*plugin, { "Zantho Coilwell", 12.0, false });

    plugin->releaseResources();
    testhost::expectMonoOrStereoMatchedLayouts (*plugin);
}

TEST_F (CoilwellHost, ShowsItsTwelveParametersWithDefaultTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getParameters().size(), numParameters + 1) << "the wrapper adds its bypass";
    testhost::expectParametersThenBypass (*plugin, defaultTexts, numParameters);
}

TEST_F (CoilwellHost, BothEnginesProcessAndRingOnInMonoAndStereo)
{
    // Four runs, one for each engine in stereo and mono, each on a fresh offline instance.
    for (const int channels : { 2, 1 })
        for (const float engine : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, engine " << engine);
            auto plugin = loadOffline (channels);
            ASSERT_NE (plugin, nullptr);
            // Full wet so dry signal cannot mask the tail, with the gate at its middle value,
            // which reads -52.0 dB.
            testhost::applyChanges (*plugin, { { mixIndex, 1.0f }, { engineIndex, engine }, { gateIndex, 0.5f } });

            const auto peak = testhost::processSine (*plugin, channels, 256, 100);
            EXPECT_TRUE (std::isfinite (peak));
            EXPECT_GT (peak, 0.01f);
            EXPECT_LT (peak, 8.0f);
            // Runs right after the sine, so the 20 silent blocks (5120 samples) measure the first
            // part of the decay.
            EXPECT_GT (tailPeak (*plugin, channels, 256, 20), 1.0e-3f) << "the reverb rings after the input stops";
            plugin->releaseResources();
        }
}

TEST_F (CoilwellHost, StateRoundTripsThroughTheHost)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    const std::vector<testhost::ParameterChange> changes = { { mixIndex, 0.25f }, { engineIndex, 1.0f },
                                                             { gateIndex, 0.5f }, { freezeIndex, 1.0f },
                                                             { freezeLengthIndex, 3.0f / 7.0f } };
    testhost::applyChanges (*first, changes);

    auto second = loadWithState (testhost::hostState (*first));
    ASSERT_NE (second, nullptr);
    testhost::expectChanges (*second, changes);
    // Choices are checked by their text as well, so a value that rounds to a neighbouring choice
    // would fail.
    EXPECT_EQ (second->getParameters()[engineIndex]->getCurrentValueAsText(), "FDN");
    EXPECT_EQ (second->getParameters()[freezeLengthIndex]->getCurrentValueAsText(), "1 Bar");
    EXPECT_EQ (second->getParameters()[gateIndex]->getCurrentValueAsText(), "-52.0 dB");
    EXPECT_EQ (second->getParameters()[freezeIndex]->getCurrentValueAsText(), "On");
}
