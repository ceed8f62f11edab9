/*
 * Stress tests that change the processor from the test thread while AudioThread keeps calling
 * processBlock on its own thread. One test swaps model files, restores state and loads presets;
 * the other toggles effects and the looper. Each stops the thread at the end, checks that no
 * output sample exceeded 0.966, and checks the processor's loading or looper flag.
 */
#include "rig/processor/RigTestSupport.h"

#include "support/ArchitectureModels.h"
#include "support/TestFiles.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
class SignalChainStress : public rigtest::RigFixture
{
protected:
    testsupport::TemporaryFolder models;
};

/** An audio thread that plays a sine through the processor until stopped. */
class AudioThread
{
public:
    // Starts playing at construction. Each pass refills a 2×128 buffer with the same sine from
    // phase zero, processes it and keeps the running largest magnitude. done and largest are
    // atomics because both threads touch them, and only the audio thread writes largest.
    AudioThread (ZanthoRigAudioProcessor& processor, float amplitude, float step)
        : thread ([this, &processor, amplitude, step]
                  {
                      juce::AudioBuffer<float> buffer (2, 128);
                      juce::MidiBuffer midi;
                      while (! done.load())
                      {
                          for (int ch = 0; ch < 2; ++ch)
                              for (int i = 0; i < 128; ++i)
                                  buffer.setSample (ch, i, amplitude * std::sin (step * (float) i));
                          processor.processBlock (buffer, midi);
                          largest = std::max (largest.load(), buffer.getMagnitude (0, 128));
                      }
                  })
    {
    }

    /** Stops the thread and returns the largest output sample it saw. */
    float stop()
    {
        done = true;
        // Joining before reading largest makes sure the last block's peak is included.
        thread.join();
        return largest.load();
    }

private:
    std::atomic<bool> done { false };
    std::atomic<float> largest { 0.0f };
    std::thread thread;
};
} // namespace

TEST_F (SignalChainStress, SwapsModelsAndStatesWhileTheAudioThreadPlays)
{
    // Two gain models, 0.5 and 4, so the swaps alternate between a quiet amp and a loud one.
    const juce::String quiet (models.writeJson ("quiet.nam", testsupport::gainModel (0.5f)).string());
    const juce::String loud (models.writeJson ("loud.nam", testsupport::gainModel (4.0f)).string());

    ZanthoRigAudioProcessor processor;
    setPlainValue (processor, "namonb", 1.0f);
    // Prepared before the audio thread starts, because the thread calls processBlock at once.
    processor.prepareToPlay (48000.0, 128);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    AudioThread audio (processor, 0.9f, 0.07f);

    // Over 40 rounds the two amps swap models every round. The saved state is restored on rounds
    // 0, 5, 10 and so on, and Default is loaded on rounds 0, 7, 14 and so on. A 5 ms pause between
    // rounds lets the audio thread run.
    for (int round = 0; round < 40; ++round)
    {
        processor.namA.setModelFile (round % 2 == 0 ? quiet : loud);
        processor.namB.setModelFile (round % 2 == 0 ? loud : quiet);
        if (round % 5 == 0)
            processor.setStateInformation (state.getData(), (int) state.getSize());
        if (round % 7 == 0)
            processor.loadFactoryPreset (0);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    EXPECT_LE (audio.stop(), 0.966f);
    EXPECT_FALSE (processor.stateLoading.load());
}

TEST_F (SignalChainStress, AllocatesTheLooperAndMovesEffectsWhileTheAudioThreadPlays)
{
    ZanthoRigAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    for (auto* id : { "chorus_on", "brumo_on", "plyzo_on", "springon", "wahon" })
        setPlainValue (processor, id, 1.0f);

    AudioThread audio (processor, 0.5f, 0.05f);

    setPlainValue (processor, "looper_on", 1.0f);
    const char* const ampSwitches[] = { "ampa_chorus_on", "ampb_brumo_on", "ampa_delay_on", "ampb_reverb_on", "ampa_wah_on" };
    for (int round = 0; round < 40; ++round)
    {
        // (round / 5) % 2 is 0 for rounds 0 to 4 and 1 for rounds 5 to 9, so each switch in turn
        // goes off and then on.
        setPlainValue (processor, ampSwitches[round % 5], (float) ((round / 5) % 2));
        setPlainValue (processor, "looper_write", (float) (round % 2));
        processor.looperClicked[1] = round % 3 == 0;
        // Pumps the message thread so work the processor does there can run while audio plays.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    EXPECT_LE (audio.stop(), 0.966f);
    EXPECT_TRUE (processor.looperBufferReady.load());
}
