#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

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

/** Sets the main buses to the given channel set on both sides. */
bool setMainLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& channels);

/** Runs blocks of a sine through the plug-in; returns the largest output
    magnitude, or infinity when any output sample is not finite. */
float processSine (juce::AudioPluginInstance& plugin, int channels, int blockSize, int blocks);
} // namespace testhost
