/*
 * Loads the built Clampo bundle in a test host and checks its factory entry, identity, layouts and
 * seven parameters plus the wrapper's bypass. It also checks for bounded offline output and a host
 * state round trip. A last test makes sure component chunks with a bad frame or root leave the
 * parameters as they were.
 */
#include "PluginHost.h"

#include "plugins/common/StateChunk.h"

#include <gtest/gtest.h>

namespace
{
// Expected names and default texts, in parameter order.
const testhost::ParameterText defaultTexts[] = {
    { "On", "On" },
    { "Input", "0.0 dB" },
    { "Output", "0.0 dB" },
    { "Attack", "20 %" },
    { "Release", "40 %" },
    { "Ratio", "4:1" },
    { "Mix", "100 %" },
};
constexpr int numParameters = 7;

class ClampoHost : public testhost::BuiltBundleTest
{
protected:
    ClampoHost() : BuiltBundleTest ("Zantho Clampo.vst3") {}
};
} // namespace

TEST_F (ClampoHost, DeclaresItselfInTheFactory)
{
    testhost::expectFactoryEntry (host, bundle, { "Zantho Clampo", "0.1.1", "Fx|Dynamics" });
}

TEST_F (ClampoHost, ReportsBusesTailAndLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Expects a tail of 0.0 and the third field false.
    testhost::expectIdentity (*plugin, { "Zantho Clampo", 0.0, false });

    plugin->releaseResources();
    testhost::expectMonoOrStereoMatchedLayouts (*plugin);
}

TEST_F (ClampoHost, ShowsItsSevenParametersWithDefaultTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getParameters().size(), numParameters + 1) << "the wrapper adds its bypass";
    testhost::expectParametersThenBypass (*plugin, defaultTexts, numParameters);
}

TEST_F (ClampoHost, ProcessesOfflineInMonoAndStereo)
{
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        auto plugin = loadOffline (channels);
        ASSERT_NE (plugin, nullptr);
        plugin->getParameters()[1]->setValueNotifyingHost (0.75f); // input +24 dB

        const auto peak = testhost::processSine (*plugin, channels, 256, 200);
        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_GT (peak, 0.1f);
        // 24 dB of input gain into the saturation: the stage's own bound.
        EXPECT_LE (peak, 1.0f / std::tanh (2.89f) * 1.13f);
        plugin->releaseResources();
    }
}

TEST_F (ClampoHost, StateRoundTripsThroughTheHost)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    // Turns the stage off, moves Output, sets Ratio to its last choice and puts Mix at half.
    const std::vector<testhost::ParameterChange> changes = { { 0, 0.0f }, { 2, 0.25f }, { 5, 1.0f }, { 6, 0.5f } };
    testhost::applyChanges (*first, changes);

    // The host's state wraps the plug-in's own chunk as its component state.
    const auto chunk = testhost::componentChunk (*first);
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (juce::String (static_cast<const char*> (chunk.getData()), 4), "VC2!");

    // The whole host state of the first instance is handed over unmodified.
    auto second = loadWithState (testhost::hostState (*first));
    ASSERT_NE (second, nullptr);
    testhost::expectChanges (*second, changes);
    EXPECT_EQ (second->getParameters()[5]->getCurrentValueAsText(), "All");
}

TEST_F (ClampoHost, BrokenComponentChunksChangeNothing)
{
    // A well-formed parameter tree that would move Mix to 0.1; the cases below differ only in its
    // framing or root.
    const juce::String changed ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"clampo_mix\" value=\"0.1\"/></PARAMETERS>");
    const auto length = (juce::uint32) changed.getNumBytesAsUTF8();
    const juce::String otherRoot ("<OTHER><PARAM id=\"clampo_mix\" value=\"0.1\"/></OTHER>");

    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
    };
    // Each case frames otherwise valid XML with one part wrong: the magic word, a declared length
    // of zero, or a root other than PARAMETERS.
    const Case cases[] = {
        { "wrong magic", testchunk::make (changed, length, 0x21324357) },
        { "zero length", testchunk::make (changed, 0) },
        { "wrong root", testchunk::make (otherRoot, (juce::uint32) otherRoot.getNumBytesAsUTF8()) },
    };

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto* mix = plugin->getParameters()[6];
    // Sets a known Mix of 60 % that every rejected chunk must leave in place.
    mix->setValueNotifyingHost (0.6f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto state = testhost::hostStateWithComponentChunk (c.chunk);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_NEAR (mix->getValue(), 0.6f, 1.0e-3f);
        EXPECT_EQ (mix->getCurrentValueAsText(), "60 %");
    }

    // Frames the first case's XML and length without the explicit magic argument.
    const auto good = testhost::hostStateWithComponentChunk (testchunk::make (changed, length));
    plugin->setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_NEAR (mix->getValue(), 0.1f, 1.0e-3f) << "the same chunk with the right framing is taken";
}
