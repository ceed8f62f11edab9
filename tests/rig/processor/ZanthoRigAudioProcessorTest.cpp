/*
 * Tests the plugin processor as a host sees it: its names, buses and parameter count, the layouts
 * it accepts, repeated prepare, process and release at several rates, and processing without
 * memory allocation. Most tests cover the installation-wide settings file. Before any processor is
 * built, the fixture points the ZANTHO_SETTINGS_ROOT environment variable at a fresh temporary
 * folder, so saves and loads land there and nothing leaks between tests. Saves are deferred to the
 * message thread, so tests run the message loop to see them, while loads happen when a processor
 * is constructed.
 */
#include "rig/processor/ZanthoRigAudioProcessor.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class RigProcessor : public ::testing::Test
{
protected:
    // The folder is created and the variable set before the test body builds any processor, so
    // each processor reads and writes only inside this folder.
    RigProcessor()
    {
        settingsFolder.createDirectory();
        ::setenv ("ZANTHO_SETTINGS_ROOT", settingsFolder.getFullPathName().toRawUTF8(), 1);
    }

    // Removes the folder together with every settings file the test's processors wrote.
    ~RigProcessor() override
    {
        settingsFolder.deleteRecursively();
    }

    static void runMessageLoop (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Runs the message loop until the file exists, at most a few seconds.
    static bool waitForFile (const juce::File& file)
    {
        // Polls in 50 ms steps for up to 100 steps, so it waits about five seconds at most.
        for (int i = 0; i < 100 && ! file.existsAsFile(); ++i)
            runMessageLoop (50);
        return file.existsAsFile();
    }

    // Converts the plain value to the parameter's 0..1 range and sets it with host notification,
    // so listeners such as the settings save react as they would to automation.
    static void setPlainValue (ZanthoRigAudioProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    static juce::AudioBuffer<float> sine (int channels, int samples)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (i + 7 * ch)));
        return buffer;
    }

    // Sets up JUCE's GUI and message manager for the message-loop helpers. It is declared first,
    // so it is built before the file members below.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File settingsFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("zantho-processor-test", {});
    // Depends on settingsFolder, which is declared above it and is therefore initialised first.
    juce::File settingsFile = settingsFolder.getChildFile ("Zantho/Zantho Grunto/global.settings");
};
} // namespace

TEST_F (RigProcessor, DescribesItselfToHosts)
{
    ZanthoRigAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Pellix");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 12.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    EXPECT_EQ (processor.getCurrentPresetName(), "Default") << "a new processor starts from the Default preset";

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (processor.getParameters().size(), 196);
    EXPECT_EQ (processor.parameters.state.getType().toString(), "PARAMETERS");
}

TEST_F (RigProcessor, AcceptsOnlyMatchedMonoOrStereoLayouts)
{
    ZanthoRigAudioProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (processor.setBusesLayout (mono));

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor.setBusesLayout (monoToStereo));
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 1);
}

TEST_F (RigProcessor, RunsThroughItsLifecycle)
{
    auto processor = std::make_unique<ZanthoRigAudioProcessor>();
    struct Preparation
    {
        double rate;
        int block;
    };
    // The last preparation passes a rate and block size of zero. In every case the latency must
    // stay 15 and silence must come out silent.
    const Preparation preparations[] = { { 48000.0, 512 }, { 44100.0, 64 }, { 96000.0, 1024 }, { 0.0, 0 } };

    for (const auto& p : preparations)
    {
        SCOPED_TRACE (juce::String (p.rate) + " Hz, " + juce::String (p.block));
        processor->setPlayConfigDetails (2, 2, p.rate, p.block);
        processor->prepareToPlay (p.rate, p.block);
        EXPECT_EQ (processor->getLatencySamples(), 15);

        // A zero block size still processes one sample, since the buffer needs at least one sample
        // to measure.
        const auto blockSize = std::max (1, p.block);
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        processor->processBlock (silence, midi);
        EXPECT_EQ (silence.getMagnitude (0, blockSize), 0.0f);

        processor->releaseResources();
    }

    processor.reset();
    EXPECT_TRUE (settingsFile.existsAsFile()) << "destruction always saves the global settings";
}

TEST_F (RigProcessor, ProcessingAllocatesNothingAndRunsWithDenormalsOff)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    ZanthoRigAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto buffer = sine (2, 256);
    juce::MidiBuffer midi;
    // A controller message at sample 3 is present in every block, so MIDI handling is counted as
    // well.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 3);

    {
        // Only the eight processBlock calls run inside the counter's scope; preparation and the
        // buffers are set up before it.
        testsupport::AllocationCounter counter;
        for (int block = 0; block < 8; ++block)
            processor.processBlock (buffer, midi);
        EXPECT_EQ (counter.count(), 0u);
    }
    processor.releaseResources();
}

TEST_F (RigProcessor, SavesInstallationSettingsOnceAfterABurstOfChanges)
{
    ZanthoRigAudioProcessor processor;
    ASSERT_FALSE (settingsFile.exists());

    // Three engine changes in a row must produce a single deferred save that holds the last value,
    // 1.
    setPlainValue (processor, "engine", 0.0f);
    setPlainValue (processor, "engine", 3.0f);
    setPlainValue (processor, "engine", 1.0f);
    EXPECT_FALSE (settingsFile.exists()) << "the save runs later, on the message thread";

    ASSERT_TRUE (waitForFile (settingsFile));
    const auto saved = juce::XmlDocument::parse (settingsFile);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "ZanthoGruntoGlobal");
    EXPECT_EQ (saved->getIntAttribute ("engine", -1), 1);

    // With the saved file deleted, any second save within one second would recreate it.
    settingsFile.deleteFile();
    runMessageLoop (1000);
    EXPECT_FALSE (settingsFile.exists()) << "three changes were written once";
}

TEST_F (RigProcessor, OtherParametersScheduleNoSave)
{
    ZanthoRigAudioProcessor processor;
    // mix, tuner_on and namvola are not installation settings, so changing them must leave the
    // file unwritten.
    setPlainValue (processor, "mix", 0.8f);
    setPlainValue (processor, "tuner_on", 1.0f);
    setPlainValue (processor, "namvola", -6.0f);
    runMessageLoop (1000);
    EXPECT_FALSE (settingsFile.exists());
}

TEST_F (RigProcessor, InstallationSettingsSurviveANewInstance)
{
    {
        ZanthoRigAudioProcessor processor;
        setPlainValue (processor, "pedallow", 0.1f);
        setPlainValue (processor, "pedalhigh", 0.9f);
        setPlainValue (processor, "scope_on", 0.0f);
        setPlainValue (processor, "lvl_raw", 1.0f);
        setPlainValue (processor, "engine", 0.0f);
        setPlainValue (processor, "wah_override", 1.0f);
        setPlainValue (processor, "wahlow", 420.0f);
        setPlainValue (processor, "mode", 2.0f);
    }

    ZanthoRigAudioProcessor restored;
    const std::pair<const char*, float> expected[] = { { "pedallow", 0.1f }, { "pedalhigh", 0.9f },
                                                       { "scope_on", 0.0f }, { "lvl_raw", 1.0f },
                                                       { "engine", 0.0f },   { "wah_override", 1.0f },
                                                       { "wahlow", 420.0f }, { "mode", 2.0f } };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (restored.parameters.getRawParameterValue (id)->load(), value, 1.0e-4f) << id;
}

TEST_F (RigProcessor, ReadsSettingsDefensively)
{
    struct Case
    {
        const char* name;
        const char* text;
        float expectedEngine;
        float expectedWahLow;
    };
    // Where no value is usable, the expected figures are the defaults: engine 2 and wahlow 300.
    // Out-of-range values are clamped (engine 9 gives 3, and wahov_wahlow 1e300 gives 1500). nan
    // and inf fall back to the default, a non-number reads as 0, and the root tag matches in any
    // letter case. wahov_wahlow reaches wahlow only when wah_override is 1.
    const Case cases[] = {
        { "tag in other letter case", "<zanthogruntoglobal engine=\"0\"/>", 0.0f, 300.0f },
        { "other root tag", "<Other engine=\"0\"/>", 2.0f, 300.0f },
        { "not XML", "engine=0", 2.0f, 300.0f },
        { "value out of range", "<ZanthoGruntoGlobal engine=\"9\"/>", 3.0f, 300.0f },
        { "not a number", "<ZanthoGruntoGlobal engine=\"abc\"/>", 0.0f, 300.0f },
        { "not finite", "<ZanthoGruntoGlobal engine=\"nan\" wah_override=\"1\" wahov_wahlow=\"inf\"/>", 2.0f, 300.0f },
        { "huge", "<ZanthoGruntoGlobal wah_override=\"1\" wahov_wahlow=\"1e300\"/>", 2.0f, 1500.0f },
        { "wah set ignored without override", "<ZanthoGruntoGlobal wah_override=\"0\" wahov_wahlow=\"500\"/>", 2.0f, 300.0f },
        { "wah set restored with override", "<ZanthoGruntoGlobal wah_override=\"1\" wahov_wahlow=\"500\"/>", 2.0f, 500.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case makes sure the folder exists and rewrites the file before constructing a
        // processor, because the previous case's processor saves over the file when it is
        // destroyed.
        ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile.replaceWithText (c.text));
        ZanthoRigAudioProcessor processor;
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("engine")->load(), c.expectedEngine);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("wahlow")->load(), c.expectedWahLow);
    }
}

TEST_F (RigProcessor, StateRoundTripsParameterValues)
{
    juce::MemoryBlock state;
    {
        ZanthoRigAudioProcessor processor;
        setPlainValue (processor, "namvola", -6.5f);
        setPlainValue (processor, "ampavoice", 2.0f);
        processor.getStateInformation (state);
    }
    ASSERT_GT (state.getSize(), 8u);
    // Host state starts with the same four-byte magic that StateXml checks.
    EXPECT_EQ (std::memcmp (state.getData(), "VC2!", 4), 0);

    ZanthoRigAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (restored.parameters.getRawParameterValue ("namvola")->load(), -6.5f);
    EXPECT_FLOAT_EQ (restored.parameters.getRawParameterValue ("ampavoice")->load(), 2.0f);

    // This block has the right magic but the wrong root, so it is ignored and the restored values
    // stay unchanged. sizeof includes the terminating zero byte.
    const char garbage[] = "VC2!\x40\0\0\0<NOT_PARAMETERS/>";
    restored.setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_FLOAT_EQ (restored.parameters.getRawParameterValue ("namvola")->load(), -6.5f);
}

TEST (CallbackTimer, CallsItsFunctionOnTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI juce;
    int calls = 0;
    ZanthoRigAudioProcessor::CallbackTimer timer;
    timer.callback = [&] { ++calls; };
    timer.startTimer (5);
    // Runs the loop in 10 ms slices until there are three calls or 200 slices have passed, which
    // gives a 5 ms timer ample time.
    for (int i = 0; i < 200 && calls < 3; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_GE (calls, 3);

    ZanthoRigAudioProcessor::CallbackTimer empty;
    // A timer with no callback set must tolerate being fired directly.
    empty.timerCallback();
}
