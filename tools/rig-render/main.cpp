// rig-render: runs a WAV file through the rig processor and writes the result
// as a 32-bit float WAV file of the same rate and channel count.
//
//   rig-render INPUT.wav OUTPUT.wav [--model FILE.nam] [--preset FILE.grunto]
//              [--state FILE] [--block N]
//
// --state takes a host state block as the standalone program saves it; a
// preset is applied after it, and the model goes into amp A last. Without
// ZANTHO_SETTINGS_ROOT the rig keeps its settings in a temporary folder, so a
// render never touches the user's own.

#include "rig/processor/StateXml.h"
#include "rig/processor/ZanthoRigAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <iostream>
#include <map>
#include <stdexcept>
#include <thread>

namespace
{
const char* usage = "usage: rig-render INPUT.wav OUTPUT.wav [--model FILE.nam] [--preset FILE.grunto] [--state FILE] [--block N]\n";
// The longest warmUp waits for amp A to report a model before it gives up.
constexpr int modelWaitMs = 10000;
// Silence run after the wait; at 48000 Hz that is 4800 samples, which takes ten blocks of 512.
constexpr double settleSeconds = 0.1;

// A default-constructed juce::File stands for an option that was not given.
struct Options
{
    juce::File input, output, model, preset, state;
    int blockSize = 512;
};

// Relative arguments are resolved against the current working directory.
juce::File argumentFile (const char* argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argument));
}

Options parseOptions (int argc, char** argv)
{
    // After the two paths, arguments must come in pairs, which also guarantees that argv[i + 1]
    // exists inside the loop.
    if (argc < 3 || (argc - 3) % 2 != 0)
        throw std::invalid_argument ("wrong number of arguments");

    Options options;
    options.input = argumentFile (argv[1]);
    options.output = argumentFile (argv[2]);
    for (int i = 3; i < argc; i += 2)
    {
        const juce::String key (argv[i]);
        if (key == "--model")
            options.model = argumentFile (argv[i + 1]);
        else if (key == "--preset")
            options.preset = argumentFile (argv[i + 1]);
        else if (key == "--state")
            options.state = argumentFile (argv[i + 1]);
        else if (key == "--block")
            options.blockSize = juce::String (argv[i + 1]).getIntValue();
        else
            throw std::invalid_argument ("unknown option " + key.toStdString());
    }
    // getIntValue yields 0 for text that is not a number, so a bad --block value fails this range
    // check.
    if (options.blockSize < 1 || options.blockSize > 65536)
        throw std::invalid_argument ("block size must be 1 to 65536");
    return options;
}

// Reads the whole file into memory and returns its rate through sampleRate. The int limit exists
// because AudioBuffer counts samples in int.
juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw std::runtime_error ("cannot read audio file " + file.getFullPathName().toStdString());
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw std::runtime_error ("input must be mono or stereo");
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        throw std::runtime_error ("input is too long");

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return audio;
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // The old file is deleted first because a JUCE FileOutputStream appends to an existing file.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        throw std::runtime_error ("cannot create a WAV writer");
    // Once createWriterFor succeeds, the writer deletes the stream itself, so the unique_ptr must
    // let go to avoid a double delete. If it fails, the unique_ptr still frees the stream.
    stream.release(); // the writer owns it now
    // The writer finishes the file when it is destroyed at the end of this scope.
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        throw std::runtime_error ("writing the output failed");
}

void applyStateFile (ZanthoRigAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        throw std::runtime_error ("cannot read state file " + file.getFullPathName().toStdString());
    // A state block is counted as accepted only if setStateInformation changes stateSerial; an
    // unchanged serial throws.
    const auto serial = processor.stateSerial.load();
    processor.setStateInformation (data.getData(), (int) data.getSize());
    if (processor.stateSerial.load() == serial)
        throw std::runtime_error ("not a rig state: " + file.getFullPathName().toStdString());
}

void applyPresetFile (ZanthoRigAudioProcessor& processor, const juce::File& file)
{
    // The file is read against the root type of the parameter tree; a mismatched or unreadable
    // file yields an invalid tree.
    const auto tree = zantho::StateXml::readStateFile (file, processor.parameters.state.getType());
    if (! tree.isValid())
        throw std::runtime_error ("not a rig preset: " + file.getFullPathName().toStdString());
    processor.applyState (tree, true);
}

// Runs one block of zeros with empty MIDI through the processor.
void processSilence (ZanthoRigAudioProcessor& processor, int channels, int samples)
{
    juce::AudioBuffer<float> silence (channels, samples);
    silence.clear();
    juce::MidiBuffer midi;
    processor.processBlock (silence, midi);
}

/** Runs silence until a requested model plays and every fade has settled. */
void warmUp (ZanthoRigAudioProcessor& processor, const Options& options, int channels, double sampleRate)
{
    // The wait happens only when a model was requested. The 2 ms sleep between silent blocks gives
    // the load time, and passing modelWaitMs throws with amp A's display name.
    if (options.model != juce::File())
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) modelWaitMs;
        while (! processor.namA.hasModel())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                throw std::runtime_error ("model did not load: " + processor.namA.getDisplayName().toStdString());
            processSilence (processor, channels, options.blockSize);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }
    // Runs about settleSeconds of silence, rounded up to whole blocks.
    for (int done = 0; done < (int) (settleSeconds * sampleRate); done += options.blockSize)
        processSilence (processor, channels, options.blockSize);
}

void render (const Options& options)
{
    double sampleRate = 0.0;
    auto audio = readAudio (options.input, sampleRate);
    const auto channels = audio.getNumChannels();

    ZanthoRigAudioProcessor processor;
    // Input and output share one layout matching the file, mono or stereo.
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (! processor.setBusesLayout (buses))
        throw std::runtime_error ("the rig refused the channel layout");

    // The order matters: state first, then the preset over it, then the model into amp A, so each
    // later step wins.
    if (options.state != juce::File())
        applyStateFile (processor, options.state);
    if (options.preset != juce::File())
        applyPresetFile (processor, options.preset);
    if (options.model != juce::File())
    {
        if (! options.model.existsAsFile())
            throw std::runtime_error ("no model file " + options.model.getFullPathName().toStdString());
        processor.namA.setModelFile (options.model.getFullPathName());
    }

    // The rate and block size are set before prepareToPlay, and warmUp runs only after it.
    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);
    warmUp (processor, options, channels, sampleRate);

    // The rig reports its latency; the file comes out aligned with its input.
    const auto latency = std::max (0, processor.getLatencySamples());
    // Appending latency zeros lets the delayed tail come out. With 1000 samples and a latency of
    // 64, the padded buffer holds 1064 samples and samples 64 to 1063 are copied back, so the
    // output keeps the input's length.
    juce::AudioBuffer<float> padded (channels, audio.getNumSamples() + latency);
    padded.clear();
    for (int ch = 0; ch < channels; ++ch)
        padded.copyFrom (ch, 0, audio, ch, 0, audio.getNumSamples());

    juce::MidiBuffer midi;
    for (int start = 0; start < padded.getNumSamples(); start += options.blockSize)
    {
        const auto length = std::min (options.blockSize, padded.getNumSamples() - start);
        // This buffer points into padded's memory, so processBlock writes its output in place.
        juce::AudioBuffer<float> block (padded.getArrayOfWritePointers(), channels, start, length);
        processor.processBlock (block, midi);
    }
    processor.releaseResources();
    for (int ch = 0; ch < channels; ++ch)
        audio.copyFrom (ch, 0, padded, ch, latency, audio.getNumSamples());
    writeAudio (options.output, audio, sampleRate);
}
} // namespace

/** A settings folder of the render's own unless the caller chose one. */
class ScopedSettingsRoot
{
public:
    // If ZANTHO_SETTINGS_ROOT is already set, nothing is created and the destructor does nothing.
    // Otherwise a fresh, uniquely named folder in the temp directory is exported before the
    // processor exists.
    ScopedSettingsRoot()
    {
        if (juce::SystemStats::getEnvironmentVariable ("ZANTHO_SETTINGS_ROOT", {}).isNotEmpty())
            return;
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("rig-render", {});
        folder.createDirectory();
        ::setenv ("ZANTHO_SETTINGS_ROOT", folder.getFullPathName().toRawUTF8(), 1);
    }

    // Removes only the folder this object created.
    ~ScopedSettingsRoot()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

private:
    juce::File folder;
};

int main (int argc, char** argv)
{
    // JUCE is initialised before the settings root and the processor. Because settingsRoot is
    // declared later, it is destroyed first.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const ScopedSettingsRoot settingsRoot;
    try
    {
        render (parseOptions (argc, argv));
    }
    catch (const std::exception& e)
    {
        std::cerr << "rig-render: " << e.what() << "\n" << usage;
        return 1;
    }
    return 0;
}
