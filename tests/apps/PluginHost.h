#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

namespace testhost
{
/** A file or bundle the build made, found by name under the build folder
    (ZANTHO_BUILD_DIR, else the working directory); missing when not built. */
juce::File findBuildArtefact (const juce::String& fileName);

/** Loads built VST3 bundles through the framework's own hosting classes, as
    a host would. Construct and use it on the message thread (a
    ScopedJuceInitialiser_GUI in the test). */
class PluginHost
{
public:
    PluginHost();

    /** The first plug-in class the bundle declares; error set when none. */
    juce::PluginDescription describe (const juce::File& bundle, juce::String& error);

    /** A prepared instance, or null with error set. */
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate, int blockSize,
                                                     juce::String& error);

private:
    juce::AudioPluginFormatManager formats;
    juce::VST3PluginFormat* vst3 = nullptr;
};

/** A test with the framework initialised and one built VST3 bundle to load;
    each test fails at once when the bundle was not built. */
class BuiltBundleTest : public ::testing::Test
{
protected:
    explicit BuiltBundleTest (const juce::String& bundleName);

    void SetUp() override;

    /** A prepared instance; a null one also fails the test with the host's error. */
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512);

    /** A prepared instance rendering offline on a main bus of one or two
        channels each side; null, failing the test, when it cannot be had. */
    std::unique_ptr<juce::AudioPluginInstance> loadOffline (int channels, double sampleRate = 44100.0,
                                                            int blockSize = 256);

    /** A new prepared instance given a host state. */
    std::unique_ptr<juce::AudioPluginInstance> loadWithState (const juce::MemoryBlock& state);

    juce::ScopedJuceInitialiser_GUI juce;
    PluginHost host;
    juce::File bundle;
};

/** What a bundle's factory declares of its plug-in class. */
struct FactoryEntry
{
    const char* name;
    const char* version;
    const char* category;
};

/** Expects the bundle's first class to be this VST3 effect of the family's vendor. */
void expectFactoryEntry (PluginHost& host, const juce::File& bundle, const FactoryEntry& expected);

/** A parameter's name and the text a host shows for it. */
struct ParameterText
{
    const char* name;
    const char* text;
};

/** Expects the first parameters to be these, in this order, showing these texts. */
void expectParameterTexts (juce::AudioPluginInstance& plugin, const ParameterText* expected, int count);

/** Expects the plug-in's own parameters, then the bypass the VST3 wrapper
    adds; with MIDI input on, the wrapper's MIDI-controller parameters follow. */
void expectParametersThenBypass (juce::AudioPluginInstance& plugin, const ParameterText* expected, int count);

/** What an effect of the family says of itself once loaded. */
struct PluginIdentity
{
    const char* name;
    double tailSeconds;
    bool acceptsMidi;
};

/** Expects the name, tail and MIDI input, no MIDI output, and stereo main buses. */
void expectIdentity (juce::AudioPluginInstance& plugin, const PluginIdentity& expected);

/** A parameter's index and normalised value. */
using ParameterChange = std::pair<int, float>;

/** Sets each parameter to its value, as a host would. */
void applyChanges (juce::AudioPluginInstance& plugin, const std::vector<ParameterChange>& changes);

/** Expects each parameter at its value, to within 0.001. */
void expectChanges (juce::AudioPluginInstance& plugin, const std::vector<ParameterChange>& changes);

/** The state a host saves: the plug-in's own chunk as its component state. */
juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin);

/** The plug-in's own chunk inside its host state; empty when there is none. */
juce::MemoryBlock componentChunk (juce::AudioPluginInstance& plugin);

/** A host state carrying the chunk as the plug-in's component state. */
juce::MemoryBlock hostStateWithComponentChunk (const juce::MemoryBlock& chunk);

/** Expects the family's bus-layout rule: mono or stereo, input equal to
    output. Call it on a released instance; it leaves the buses stereo. */
void expectMonoOrStereoMatchedLayouts (juce::AudioPluginInstance& plugin);

/** Sets the main buses to the given channel set on both sides. */
bool setMainLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& channels);

/** Runs blocks of a sine through the plug-in; returns the largest output
    magnitude, or infinity when any output sample is not finite. */
float processSine (juce::AudioPluginInstance& plugin, int channels, int blockSize, int blocks);
} // namespace testhost
