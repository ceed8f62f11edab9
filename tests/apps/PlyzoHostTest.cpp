/*
 * Host-level tests for a stereo-only delay bundle: its factory entry, a 4-second tail with no MIDI
 * input, and a rejection of mono layouts. They also check that exactly 17 parameters are shown
 * with their defaults before the wrapper's bypass. An echo test times the first repeat of an
 * impulse after earlier input has died away. A state round trip checks normalised values and
 * display texts in a second instance.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Rows follow parameter indices 0 to 16; the index constants below point into this order.
const testhost::ParameterText defaultTexts[] = {
    { "On", "On" },
    { "Time", "350 ms" },
    { "Sync", "Off" },
    { "Division", "1/8" },
    { "Feedback", "45 %" },
    { "Layout", "Dotted" },
    { "Modulation", "30 %" },
    { "Character", "40 %" },
    { "Mix", "35 %" },
    { "Width", "80 %" },
    { "Freeze", "Off" },
    { "Mod Wave", "Triangle" },
    { "FB Drive", "0 %" },
    { "Repeats LC", "80 Hz" },
    { "Bandwidth", "15500 Hz" },
    { "Damping", "40 %" },
    { "Bit Depth", "12" },
};
// Equals the row count above; the wrapper's bypass sits at this index.
constexpr int numParameters = 17;
constexpr int feedbackIndex = 4;
constexpr int layoutIndex = 5;
constexpr int modulationIndex = 6;
constexpr int mixIndex = 8;

class PlyzoHost : public testhost::BuiltBundleTest
{
protected:
    // The bundle name includes a space and is matched exactly under the build folder.
    PlyzoHost() : BuiltBundleTest ("Zantho Plyzo.vst3") {}
};
} // namespace

TEST_F (PlyzoHost, DeclaresItselfInTheFactory)
{
    testhost::expectFactoryEntry (host, bundle, { "Zantho Plyzo", "0.1.1", "Fx|Delay" });
}

TEST_F (PlyzoHost, ReportsItsTailAndTakesStereoOnly)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Expects a 4-second tail, no MIDI input, and stereo main buses.
    testhost::expectIdentity (*plugin, { "Zantho Plyzo", 4.0, false });

    plugin->releaseResources();
    // Mono is refused here, unlike the shared mono-or-stereo rule, so that helper is not used.
    EXPECT_FALSE (testhost::setMainLayout (*plugin, juce::AudioChannelSet::mono()));
    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (monoToStereo));
    // Stereo is set last, leaving the instance in its usual layout.
    EXPECT_TRUE (testhost::setMainLayout (*plugin, juce::AudioChannelSet::stereo()));
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
}

TEST_F (PlyzoHost, ShowsItsSeventeenParametersWithDefaultTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Exact count, stricter than the helper's minimum: no parameter may follow the bypass.
    ASSERT_EQ (plugin->getParameters().size(), numParameters + 1) << "the wrapper adds its bypass";
    testhost::expectParametersThenBypass (*plugin, defaultTexts, numParameters);
}

TEST_F (PlyzoHost, ProcessesAndEchoesAtTheDefaultTime)
{
    auto plugin = load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    // Offline rendering, set before processing.
    plugin->setNonRealtime (true);
    // 200 blocks of 256 samples is 51,200 samples, about 1.07 s of sine at 48 kHz.
    const auto peak = testhost::processSine (*plugin, 2, 256, 200);
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (peak, 0.5f);
    EXPECT_LT (peak, 2.0f);

    // One centred line at 350 ms, all wet, no repeats.
    auto& parameters = plugin->getParameters();
    parameters[feedbackIndex]->setValueNotifyingHost (0.0f);
    parameters[layoutIndex]->setValueNotifyingHost (0.0f);
    parameters[modulationIndex]->setValueNotifyingHost (0.0f);
    parameters[mixIndex]->setValueNotifyingHost (1.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // 400 silent blocks, 102,400 samples or about 2.1 s. The new settings take effect and the
    // sine's echoes fade before the impulse is sent.
    for (int block = 0; block < 400; ++block) // let the echoes of the sine die away
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
    }

    // Stays -1 if no sample passes the threshold within 100 blocks, which fails the check below.
    int firstEcho = -1;
    for (int block = 0; block < 100 && firstEcho < 0; ++block)
    {
        buffer.clear();
        // A single 0.5 impulse at the first sample of block 0, on both channels.
        if (block == 0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, 0, 0.5f);
        plugin->processBlock (buffer, midi);
        // Skips sample 0 of block 0 so the impulse's own position is never counted, and scans only
        // the left channel.
        for (int i = block == 0 ? 1 : 0; i < 256 && firstEcho < 0; ++i)
            if (std::abs (buffer.getSample (0, i)) > 1.0e-3f)
                firstEcho = block * 256 + i;
    }
    // 350 ms at 48,000 Hz is 0.35 × 48,000 = 16,800 samples after the impulse.
    EXPECT_EQ (firstEcho, 16800);
    plugin->releaseResources();
}

TEST_F (PlyzoHost, StateRoundTripsThroughTheHost)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    // Normalised values for On, Time, Sync, Layout and Bit Depth (index 16), each at an end of its
    // range except Time.
    const std::vector<testhost::ParameterChange> changes = { { 0, 0.0f }, { 1, 0.25f }, { 2, 1.0f },
                                                             { layoutIndex, 1.0f }, { 16, 1.0f } };
    testhost::applyChanges (*first, changes);

    auto second = loadWithState (testhost::hostState (*first));
    ASSERT_NE (second, nullptr);
    testhost::expectChanges (*second, changes);
    // The texts check that the restored normalised values map back to the same choices.
    EXPECT_EQ (second->getParameters()[layoutIndex]->getCurrentValueAsText(), "Wash");
    EXPECT_EQ (second->getParameters()[16]->getCurrentValueAsText(), "8");
    EXPECT_EQ (second->getParameters()[mixIndex]->getCurrentValueAsText(), "35 %") << "untouched values stay default";
}
