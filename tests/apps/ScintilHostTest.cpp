#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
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
    EXPECT_EQ (plugin->getName(), "Zantho Scintil");
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    plugin->releaseResources();
    testhost::expectMonoOrStereoMatchedLayouts (*plugin);
}

TEST_F (ScintilHost, ShowsItsTenParametersWithDefaultTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    // The VST3 wrapper adds its bypass, then (MIDI input being on) the
    // parameters that carry MIDI controllers into the plug-in.
    ASSERT_GE (parameters.size(), numParameters + 1);
    EXPECT_EQ (parameters[numParameters]->getName (100), "Bypass");
    testhost::expectParameterTexts (*plugin, defaultTexts, numParameters);
}

TEST_F (ScintilHost, ProcessesOfflineInMonoAndStereo)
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
    testhost::processSine (*plugin, 2, 256, 20);
    const auto peak = testhost::processSine (*plugin, 2, 256, 20);
    EXPECT_NEAR (peak, 0.5f * juce::Decibels::decibelsToGain (-24.0f), 1.0e-3f) << "the dry sine at -24 dB";
}

TEST_F (ScintilHost, StateRoundTripsThroughTheHost)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    auto& parameters = first->getParameters();
    const std::pair<int, float> changes[] = { { 0, 0.8f }, { 1, 1.0f }, { 2, 1.0f }, { 4, 0.0f }, { 7, 0.25f }, { 9, 0.5f } };
    for (const auto& [index, value] : changes)
        parameters[index]->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    first->getStateInformation (state);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    for (const auto& [index, value] : changes)
    {
        SCOPED_TRACE (index);
        EXPECT_NEAR (second->getParameters()[index]->getValue(), value, 1.0e-3f);
    }
    EXPECT_EQ (second->getParameters()[1]->getCurrentValueAsText(), "On");
    EXPECT_EQ (second->getParameters()[2]->getCurrentValueAsText(), "1/16T");
    EXPECT_EQ (second->getParameters()[4]->getCurrentValueAsText(), "2");
}
