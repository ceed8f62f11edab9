/*
 * Loads the built Brumo bundle in a test host and checks its factory entry, identity, layouts and
 * default parameter texts. It also checks offline processing in mono and stereo and the stereo
 * width. A final state round trip carries an extra attribute on the saved XML root.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
// Expected names and default texts in parameter order; widthIndex and mixIndex index into this
// same order.
const testhost::ParameterText defaultTexts[] = {
    { "Voicing", "Mist" }, { "Rate", "0.50 Hz" }, { "Sync", "Off" },     { "Division", "1/8" },
    { "Depth", "70 %" },   { "Color", "0 %" },    { "Stages", "Voiced" }, { "Width", "0 %" },
    { "Brumo", "0 %" },    { "Mix", "50 %" },     { "Output", "0.0 dB" },
};
constexpr int numParameters = 11;
constexpr int widthIndex = 7;
constexpr int mixIndex = 9;

class BrumoHost : public testhost::BuiltBundleTest
{
protected:
    BrumoHost() : BuiltBundleTest ("Zantho Brumo.vst3") {}
};

/** Largest difference between the two output channels of a mono-compatible stereo sine. */
float channelDifference (juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    float largest = 0.0f;
    for (int block = 0; block < blocks; ++block)
    {
        // Both channels get the same sine, about 441 Hz at 44100 Hz, with the phase carried across
        // blocks so the signal has no seams.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.0628f * (float) (block * 256 + i)));
        // Processing runs in place, so the buffer is refilled before each block and compared after
        // it.
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
            largest = std::max (largest, std::abs (buffer.getSample (0, i) - buffer.getSample (1, i)));
    }
    return largest;
}
} // namespace

TEST_F (BrumoHost, DeclaresItselfInTheFactory)
{
    testhost::expectFactoryEntry (host, bundle, { "Zantho Brumo", "0.1.4", "Fx|Modulation" });
}

TEST_F (BrumoHost, ReportsBusesTailMidiAndLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    testhost::expectIdentity (*plugin, { "Zantho Brumo", 0.0, true });

    // Releases the instance before the layout checks run on it.
    plugin->releaseResources();
    testhost::expectMonoOrStereoMatchedLayouts (*plugin);
}

TEST_F (BrumoHost, ShowsItsElevenParametersWithDefaultTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    testhost::expectParametersThenBypass (*plugin, defaultTexts, numParameters);
}

TEST_F (BrumoHost, ProcessesOfflineInMonoAndStereo)
{
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        auto plugin = loadOffline (channels);
        ASSERT_NE (plugin, nullptr);
        plugin->getParameters()[5]->setValueNotifyingHost (1.0f); // Color at its 97 % maximum
        plugin->getParameters()[6]->setValueNotifyingHost (1.0f); // twelve stages

        // With Color and Stages at their maxima, 200 blocks of 256 samples must give a finite peak
        // between 0.05 and 4.
        const auto peak = testhost::processSine (*plugin, channels, 256, 200);
        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_GT (peak, 0.05f);
        EXPECT_LT (peak, 4.0f);
        plugin->releaseResources();
    }
}

TEST_F (BrumoHost, WidthSpreadsTheChannelsApart)
{
    auto plugin = load (44100.0, 256);
    ASSERT_NE (plugin, nullptr);
    // At the default Width of 0 %, the two channels must stay alike.
    EXPECT_LT (channelDifference (*plugin, 40), 1.0e-6f) << "no width: both channels alike";

    plugin->getParameters()[widthIndex]->setValueNotifyingHost (1.0f);
    // Full mix keeps the widened wet signal from being diluted by the dry half of the default 50
    // %.
    plugin->getParameters()[mixIndex]->setValueNotifyingHost (1.0f);
    EXPECT_GT (channelDifference (*plugin, 200), 0.05f);
}

TEST_F (BrumoHost, StateRoundTripsParametersAndVoicingMemory)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    const std::vector<testhost::ParameterChange> changes = { { 0, 1.0f }, { 1, 0.25f }, { 2, 1.0f }, { 3, 0.0f },
                                                             { 9, 0.8f } };
    testhost::applyChanges (*first, changes);

    // The editor's memory lives on the chunk's root; hand one in as a host would.
    auto chunk = testhost::componentChunk (*first);
    // The chunk needs room for the 8-byte header and the trailing byte before the XML text is cut
    // out.
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (juce::String (static_cast<const char*> (chunk.getData()), 4), "VC2!");
    // The XML starts after JUCE's 4-byte magic and 4-byte size and ends before the trailing null
    // byte that copyXmlToBinary writes.
    auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8,
                                                       (int) chunk.getSize() - 9));
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("v2_rate", 0.75);
    juce::MemoryBlock withMemory;
    juce::AudioProcessor::copyXmlToBinary (*xml, withMemory);

    // The re-encoded chunk reaches the plug-in as the host's component state, not through the
    // plug-in's own save.
    auto second = loadWithState (testhost::hostStateWithComponentChunk (withMemory));
    ASSERT_NE (second, nullptr);
    testhost::expectChanges (*second, changes);
    // Normalised 1.0 on Voicing and 0.0 on Division read back as "Storm" and "1/1".
    EXPECT_EQ (second->getParameters()[0]->getCurrentValueAsText(), "Storm");
    EXPECT_EQ (second->getParameters()[3]->getCurrentValueAsText(), "1/1");

    const auto saved = testhost::componentChunk (*second);
    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedXml, nullptr);
    EXPECT_EQ (savedXml->getDoubleAttribute ("v2_rate"), 0.75) << "the memory travels with the state";
}
