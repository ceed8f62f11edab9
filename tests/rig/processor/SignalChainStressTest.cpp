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
} // namespace

TEST_F (SignalChainStress, SwapsModelsAndStatesWhileTheAudioThreadPlays)
{
    const juce::String quiet (models.writeJson ("quiet.nam", testsupport::gainModel (0.5f)).string());
    const juce::String loud (models.writeJson ("loud.nam", testsupport::gainModel (4.0f)).string());

    ZanthoRigAudioProcessor processor;
    setPlainValue (processor, "namonb", 1.0f);
    processor.prepareToPlay (48000.0, 128);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    std::atomic<bool> done { false };
    std::atomic<float> largest { 0.0f };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        while (! done.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (ch, i, 0.9f * std::sin (0.07f * (float) i));
            processor.processBlock (buffer, midi);
            largest = std::max (largest.load(), buffer.getMagnitude (0, 128));
        }
    });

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
    done = true;
    audio.join();

    EXPECT_LE (largest.load(), 0.966f);
    EXPECT_FALSE (processor.stateLoading.load());
}
