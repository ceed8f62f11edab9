#include "PluginHost.h"

#include "plugins/common/StateChunk.h"

#include <gtest/gtest.h>

namespace
{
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

// The host's state wraps the plug-in's own chunk as its component state.
std::unique_ptr<juce::XmlElement> hostStateXml (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

juce::MemoryBlock componentChunk (const juce::XmlElement& hostState)
{
    juce::MemoryBlock chunk;
    if (auto* component = hostState.getChildByName ("IComponent"))
        chunk.fromBase64Encoding (component->getAllSubText());
    return chunk;
}

juce::MemoryBlock hostStateWithComponentChunk (const juce::MemoryBlock& chunk)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

} // namespace

TEST_F (ClampoHost, DeclaresItselfInTheFactory)
{
    testhost::expectFactoryEntry (host, bundle, { "Zantho Clampo", "0.1.1", "Fx|Dynamics" });
}

TEST_F (ClampoHost, ReportsBusesTailAndLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Zantho Clampo");
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    plugin->releaseResources();
    testhost::expectMonoOrStereoMatchedLayouts (*plugin);
}

TEST_F (ClampoHost, ShowsItsSevenParametersWithDefaultTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), numParameters + 1) << "the wrapper adds its bypass";
    EXPECT_EQ (parameters[numParameters]->getName (100), "Bypass");
    testhost::expectParameterTexts (*plugin, defaultTexts, numParameters);
}

TEST_F (ClampoHost, ProcessesOfflineInMonoAndStereo)
{
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        auto plugin = load (44100.0, 256);
        ASSERT_NE (plugin, nullptr);
        plugin->releaseResources();
        ASSERT_TRUE (testhost::setMainLayout (*plugin, channels == 1 ? juce::AudioChannelSet::mono()
                                                                     : juce::AudioChannelSet::stereo()));
        plugin->setNonRealtime (true);
        plugin->prepareToPlay (44100.0, 256);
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
    auto& parameters = first->getParameters();
    const std::pair<int, float> changes[] = { { 0, 0.0f }, { 2, 0.25f }, { 5, 1.0f }, { 6, 0.5f } };
    for (const auto& [index, value] : changes)
        parameters[index]->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    first->getStateInformation (state);

    const auto xml = hostStateXml (*first);
    ASSERT_NE (xml, nullptr);
    const auto chunk = componentChunk (*xml);
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (juce::String (static_cast<const char*> (chunk.getData()), 4), "VC2!");

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    for (const auto& [index, value] : changes)
    {
        SCOPED_TRACE (index);
        EXPECT_NEAR (second->getParameters()[index]->getValue(), value, 1.0e-3f);
    }
    EXPECT_EQ (second->getParameters()[5]->getCurrentValueAsText(), "All");
}

TEST_F (ClampoHost, BrokenComponentChunksChangeNothing)
{
    const juce::String changed ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"clampo_mix\" value=\"0.1\"/></PARAMETERS>");
    const auto length = (juce::uint32) changed.getNumBytesAsUTF8();
    const juce::String otherRoot ("<OTHER><PARAM id=\"clampo_mix\" value=\"0.1\"/></OTHER>");

    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
    };
    const Case cases[] = {
        { "wrong magic", testchunk::make (changed, length, 0x21324357) },
        { "zero length", testchunk::make (changed, 0) },
        { "wrong root", testchunk::make (otherRoot, (juce::uint32) otherRoot.getNumBytesAsUTF8()) },
    };

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto* mix = plugin->getParameters()[6];
    mix->setValueNotifyingHost (0.6f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto state = hostStateWithComponentChunk (c.chunk);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_NEAR (mix->getValue(), 0.6f, 1.0e-3f);
        EXPECT_EQ (mix->getCurrentValueAsText(), "60 %");
    }

    const auto good = hostStateWithComponentChunk (testchunk::make (changed, length));
    plugin->setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_NEAR (mix->getValue(), 0.1f, 1.0e-3f) << "the same chunk with the right framing is taken";
}
