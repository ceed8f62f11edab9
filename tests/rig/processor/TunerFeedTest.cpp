/*
 * Checks that the input reaches the tuner while tuner_on is set, that it still does after a
 * release and a fresh prepare, and that switching the tuner off disables it and clears its
 * reading.
 */
#include "rig/processor/ChainTestSupport.h"

namespace
{
class TunerFeed : public rigtest::ChainFixture
{
protected:
    /** Plays the test signal in real time until the tuner shows a note. */
    int noteAfterPlaying (ZanthoRigAudioProcessor& processor)
    {
        // Runs up to 200 rounds of eight blocks, each followed by 5 ms of message loop so that
        // work handed to the message thread can run. If no confident note comes, the last note is
        // returned so the failure shows it.
        for (int round = 0; round < 200; ++round)
        {
            play (processor, 8);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            if (const auto reading = processor.tuner.readReading(); reading.note >= 0 && reading.confident)
                return reading.note;
        }
        return processor.tuner.readReading().note;
    }
};
} // namespace

TEST_F (TunerFeed, TheInputReachesTheTunerWhileItIsOn)
{
    auto processor = makeProcessor ({ { "namona", 0.0f } });
    frequency = 110.0;
    overtone = 0.0;
    setPlainValue (*processor, "tuner_on", 1.0f);
    // 110 Hz is two octaves below 440 Hz, which is MIDI note 69, so the note is 69 - 24 = 45.
    EXPECT_EQ (noteAfterPlaying (*processor), 45) << "A2";

    // Released and prepared again, the tuner starts once more.
    processor->releaseResources();
    processor->prepareToPlay (sampleRate, blockSize);
    frequency = 146.8324;
    // 146.8324 Hz is D3, MIDI note 50.
    EXPECT_EQ (noteAfterPlaying (*processor), 50) << "D3";

    setPlainValue (*processor, "tuner_on", 0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (processor->tuner.isEnabled());
    EXPECT_EQ (processor->tuner.readReading().note, -1);
}
