/*
 * Shared hosting helpers: locating built bundles, loading them through JUCE's VST3 hosting
 * classes, a gtest fixture, and expectation helpers for factory data, parameters, identity,
 * layouts, state and processing. A fixture resolves its bundle path when constructed. Its load()
 * goes through PluginHost::load, which describes the bundle, creates the first declared class and
 * prepares it. The state helpers wrap getStateInformation. componentChunk and
 * hostStateWithComponentChunk unpack and pack the XML-and-base64 form that JUCE's VST3 hosting
 * stores. Helpers report through EXPECT and ASSERT macros, so a fatal assertion returns only from
 * the helper, and the calling test carries on.
 */
#include "PluginHost.h"

#include <cmath>
#include <limits>

namespace testhost
{
// Searches recursively under the build root's "apps" folder, matching both files and directories
// because a VST3 bundle is a directory, without following symlinks. The first match found is
// returned. With no match, it returns root/fileName, which need not exist, so SetUp's directory
// check fails and prints that path.
juce::File findBuildArtefact (const juce::String& fileName)
{
    // Empty when the variable is unset, which selects the working directory below.
    const auto buildDir = juce::SystemStats::getEnvironmentVariable ("ZANTHO_BUILD_DIR", {});
    const auto root = buildDir.isNotEmpty() ? juce::File (buildDir) : juce::File::getCurrentWorkingDirectory();
    const auto found = root.getChildFile ("apps").findChildFiles (juce::File::findFilesAndDirectories, true, fileName,
                                                                  juce::File::FollowSymlinks::no);
    return found.isEmpty() ? root.getChildFile (fileName) : found.getFirst();
}

// The format manager takes ownership of the VST3 format. The raw pointer kept in vst3 stays valid
// for as long as formats lives, and describe() uses it.
PluginHost::PluginHost()
{
    auto format = std::make_unique<juce::VST3PluginFormat>();
    vst3 = format.get();
    formats.addFormat (format.release());
}

// Returns only the first class the bundle declares. On failure it sets error and returns a default
// description; on success it leaves error untouched.
juce::PluginDescription PluginHost::describe (const juce::File& bundle, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    vst3->findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "no plug-in found in " + bundle.getFullPathName();
        return {};
    }
    return *types.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (const juce::File& bundle, double sampleRate,
                                                             int blockSize, juce::String& error)
{
    const auto description = describe (bundle, error);
    // Because describe() never clears error, the caller's string must be empty on entry. Otherwise
    // load returns null even for a good bundle.
    if (error.isNotEmpty())
        return nullptr;

    // On failure, createPluginInstance returns null and fills error.
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
    if (instance != nullptr)
        instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

// The bundle is located at construction, so SetUp can check it before any test body runs.
BuiltBundleTest::BuiltBundleTest (const juce::String& bundleName) : bundle (findBuildArtefact (bundleName)) {}

void BuiltBundleTest::SetUp()
{
    // A fatal assertion in SetUp skips the test body, so no test runs against a missing build.
    ASSERT_TRUE (bundle.isDirectory()) << "not built: " << bundle.getFullPathName();
}

std::unique_ptr<juce::AudioPluginInstance> BuiltBundleTest::load (double sampleRate, int blockSize)
{
    juce::String error;
    auto plugin = host.load (bundle, sampleRate, blockSize, error);
    // Non-fatal, so the null still reaches the caller's own ASSERT_NE, and the host's error text
    // is attached to the failure.
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// Release, change the layout, switch to non-realtime, then prepare again: the layout change needs
// a released instance. Any channel count other than 1 gives stereo.
std::unique_ptr<juce::AudioPluginInstance> BuiltBundleTest::loadOffline (int channels, double sampleRate,
                                                                         int blockSize)
{
    auto plugin = load (sampleRate, blockSize);
    if (plugin == nullptr)
        return nullptr;

    plugin->releaseResources();
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    if (! setMainLayout (*plugin, layout))
    {
        // Records a failure without ending the test; the null return lets the caller stop.
        ADD_FAILURE() << "no " << layout.getDescription() << " layout";
        return nullptr;
    }
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, blockSize);
    return plugin;
}

std::unique_ptr<juce::AudioPluginInstance> BuiltBundleTest::loadWithState (const juce::MemoryBlock& state)
{
    auto plugin = load();
    if (plugin != nullptr)
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    return plugin;
}

// One input bus and one output bus with the same set. setBusesLayout returns false when the
// plug-in rejects the layout.
bool setMainLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& channels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    return plugin.setBusesLayout (layout);
}

void expectParameterTexts (juce::AudioPluginInstance& plugin, const ParameterText* expected, int count)
{
    const auto& parameters = plugin.getParameters();
    // This fatal check returns from the helper only. It prevents indexing past the end when the
    // plug-in has too few parameters.
    ASSERT_GE (parameters.size(), count);
    for (int index = 0; index < count; ++index)
    {
        SCOPED_TRACE (index);
        // Names are read with a 100-character limit and compared exactly, as are the current
        // display texts.
        EXPECT_EQ (parameters[index]->getName (100), juce::String (expected[index].name));
        EXPECT_EQ (parameters[index]->getCurrentValueAsText(), juce::String (expected[index].text));
    }
}

void expectParametersThenBypass (juce::AudioPluginInstance& plugin, const ParameterText* expected, int count)
{
    const auto& parameters = plugin.getParameters();
    // Needs count + 1 parameters, so the slot at index count exists for the wrapper's bypass.
    ASSERT_GE (parameters.size(), count + 1);
    EXPECT_EQ (parameters[count]->getName (100), "Bypass");
    expectParameterTexts (plugin, expected, count);
}

void expectIdentity (juce::AudioPluginInstance& plugin, const PluginIdentity& expected)
{
    EXPECT_EQ (plugin.getName(), expected.name);
    EXPECT_DOUBLE_EQ (plugin.getTailLengthSeconds(), expected.tailSeconds);
    EXPECT_EQ (plugin.acceptsMidi(), expected.acceptsMidi);
    // No plug-in under test may produce MIDI. Main buses must be two channels in and two out.
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_EQ (plugin.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin.getMainBusNumOutputChannels(), 2);
}

// Indices are not range-checked, so each must be a valid parameter index.
void applyChanges (juce::AudioPluginInstance& plugin, const std::vector<ParameterChange>& changes)
{
    for (const auto& [index, value] : changes)
        plugin.getParameters()[index]->setValueNotifyingHost (value);
}

void expectChanges (juce::AudioPluginInstance& plugin, const std::vector<ParameterChange>& changes)
{
    for (const auto& [index, value] : changes)
    {
        SCOPED_TRACE (index);
        // Compares normalised values, not display texts, to within 1.0e-3.
        EXPECT_NEAR (plugin.getParameters()[index]->getValue(), value, 1.0e-3f);
    }
}

juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

juce::MemoryBlock componentChunk (juce::AudioPluginInstance& plugin)
{
    const auto state = hostState (plugin);
    juce::MemoryBlock chunk;
    // getXmlFromBinary gives null for data that is not JUCE's binary-XML form. An "IComponent"
    // child is looked for only when parsing succeeds.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            chunk.fromBase64Encoding (component->getAllSubText());
    return chunk;
}

// The inverse of componentChunk: a "VST3PluginState" root holding only an "IComponent" child with
// the base64 chunk, wrapped in JUCE's binary-XML form.
juce::MemoryBlock hostStateWithComponentChunk (const juce::MemoryBlock& chunk)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

void expectFactoryEntry (PluginHost& host, const juce::File& bundle, const FactoryEntry& expected)
{
    juce::String error;
    const auto description = host.describe (bundle, error);
    // A description error stops this helper before the default description's empty fields are
    // compared.
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (description.name, expected.name);
    EXPECT_EQ (description.manufacturerName, "Tarnwick");
    EXPECT_EQ (description.version, expected.version);
    EXPECT_EQ (description.category, expected.category);
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
}

// Order matters. Mono must be accepted with one output channel, 5.1 refused, and mono-in to
// stereo-out refused through checkBusesLayoutSupported, which does not change the buses. Stereo is
// set last so the instance is left stereo.
void expectMonoOrStereoMatchedLayouts (juce::AudioPluginInstance& plugin)
{
    EXPECT_TRUE (setMainLayout (plugin, juce::AudioChannelSet::mono()));
    EXPECT_EQ (plugin.getMainBusNumOutputChannels(), 1);
    EXPECT_FALSE (setMainLayout (plugin, juce::AudioChannelSet::create5point1()));

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (plugin.checkBusesLayoutSupported (monoToStereo));

    EXPECT_TRUE (setMainLayout (plugin, juce::AudioChannelSet::stereo()));
    EXPECT_EQ (plugin.getMainBusNumOutputChannels(), 2);
}

// The sine advances 0.0628 rad per sample, a period of about 100 samples. position carries the
// phase across blocks, so block edges stay continuous.
float processSine (juce::AudioPluginInstance& plugin, int channels, int blockSize, int blocks)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    int position = 0;

    for (int block = 0; block < blocks; ++block)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.0628f * (float) (position + i)));
        position += blockSize;

        // The MIDI buffer stays empty throughout.
        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = buffer.getSample (ch, i);
                if (! std::isfinite (sample))
                    return std::numeric_limits<float>::infinity();
                peak = std::max (peak, std::abs (sample));
            }
    }
    return peak;
}
} // namespace testhost
