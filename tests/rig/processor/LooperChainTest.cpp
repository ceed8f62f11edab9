/*
 * Drives the looper inside a full ZanthoRigAudioProcessor block by block and checks its footswitch
 * handling, beat-synced actions, buffer allocation and the status it publishes. Buttons are
 * parameters such as looper_write, and a press or release takes effect only in the next processed
 * block, so each test sets a value and then plays at least one block. ChainFixture supplies
 * makeProcessor, play, signal, deviation and a running sample clock that play advances.
 */
#include "rig/processor/ChainTestSupport.h"

#include "support/AllocationCounter.h"

namespace
{
class LooperChain : public rigtest::ChainFixture
{
protected:
    std::unique_ptr<ZanthoRigAudioProcessor> makeLooper (std::initializer_list<std::pair<const char*, float>> settings = {})
    {
        // Amp A is off and the looper is switched on at creation, so the buffer exists at once, as
        // the footswitch test asserts.
        auto processor = makeProcessor ({ { "namona", 0.0f }, { "looper_on", 1.0f } });
        for (const auto& [id, value] : settings)
            setPlainValue (*processor, id, value);
        return processor;
    }

    // Rounds up to whole blocks: at 48 kHz, 0.5 s is 24000 samples, divided by blockSize and
    // rounded up.
    static int blocksFor (double seconds) { return (int) std::ceil (seconds * sampleRate / blockSize); }

    static void pumpMessagesUntil (const std::function<bool()>& done)
    {
        // At most 1000 rounds of 10 ms, so a buffer that never arrives fails after about ten
        // seconds instead of hanging.
        for (int i = 0; i < 1000 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
};
} // namespace

TEST_F (LooperChain, FootswitchActsOnPressAndOnReleaseAfterAHold)
{
    struct Case
    {
        const char* name;
        double holdSeconds;
        bool clicked;
        int expectedState;
    };
    // A short footswitch tap acts only on its press, while a long hold or any editor click also
    // acts on its release.
    const Case cases[] = {
        { "a 0.5 s hold records and closes the loop", 0.5, false, Looper::playing },
        { "a 0.2 s tap only starts recording", 0.2, false, Looper::recording },
        { "an editor click acts on its release too", 0.05, true, Looper::playing },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeLooper();
        ASSERT_TRUE (processor->looperBufferReady.load()) << "switched on before the prepare: allocated at once";
        play (*processor, 2);

        setPlainValue (*processor, "looper_write", 1.0f);
        play (*processor, 1);
        EXPECT_EQ (processor->looper.getStatus().state, Looper::recording);
        // The press block plus these blocks make the switch stay down for about holdSeconds.
        play (*processor, blocksFor (c.holdSeconds) - 1);
        // Set before the release so that release counts as an editor click.
        processor->looperClicked[0] = c.clicked;
        setPlainValue (*processor, "looper_write", 0.0f);
        play (*processor, 1);
        EXPECT_EQ (processor->looper.getStatus().state, c.expectedState);
    }
}

TEST_F (LooperChain, SyncedActionsWaitForTheNextBeat)
{
    // 120 BPM at 48 kHz: a beat every 24000 samples of the internal clock.
    auto processor = makeLooper ({ { "looper_mode", 1.0f }, { "looper_unit", 1.0f }, { "bpm_sync", 0.0f },
                                   { "bpm_manual", 120.0f } });
    play (*processor, 20);
    setPlainValue (*processor, "looper_write", 1.0f);
    play (*processor, 1);
    // A synced press is held back as a pending action instead of starting at once.
    EXPECT_EQ (processor->looper.getStatus().state, Looper::empty);
    EXPECT_EQ (processor->looper.getStatus().pendingAction, Looper::startRecording);

    // The clock counts samples since the fixture started, so the first beat falls at 24000.
    const auto processed = [this] { return (int) clock; };
    while (processed() < 24000)
    {
        EXPECT_EQ (processor->looper.getStatus().state, Looper::empty) << processed();
        play (*processor, 1);
    }
    EXPECT_EQ (processor->looper.getStatus().state, Looper::recording);
    // The position equals the overshoot past 24000 in the last block, so recording began on the
    // beat sample even though it fell inside a block.
    EXPECT_EQ (processor->looper.getStatus().position, processed() - 24000) << "recording began on the beat";
    EXPECT_FLOAT_EQ (processor->looperTempo.load(), 120.0f);
}

TEST_F (LooperChain, FirstUseAllocatesOnTheMessageThreadOnly)
{
    // Created with the looper off, so no buffer is allocated at prepare time.
    auto processor = makeProcessor ({ { "namona", 0.0f } });
    EXPECT_FALSE (processor->looperBufferReady.load()) << "a looper that is off allocates nothing";
    setPlainValue (*processor, "looper_on", 1.0f);
    setPlainValue (*processor, "looper_write", 1.0f);

    // Mirrors play by hand so only processBlock runs inside the allocation counter; the count is
    // checked only where the counter works.
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, signal (clock + i));
        juce::MidiBuffer midi;
        testsupport::AllocationCounter counter;
        processor->processBlock (buffer, midi);
        if (testsupport::AllocationCounter::isAvailable())
            EXPECT_EQ (counter.count(), 0u) << "block " << block;
        clock += blockSize;
    }
    // Captured before playing, so deviation measures these two blocks from their first sample.
    const auto start = clock;
    EXPECT_LT (deviation (play (*processor, 2).left, start, 1.0f), 1.0e-6f) << "no looper output before the buffer exists";
    // The audio thread only raises a request; the buffer is made later, on the message thread.
    EXPECT_TRUE (processor->looperAllocRequest.load());
    EXPECT_FALSE (processor->looperBufferReady.load());

    pumpMessagesUntil ([&] { return processor->looperBufferReady.load(); });
    ASSERT_TRUE (processor->looperBufferReady.load());
    EXPECT_TRUE (processor->looper.isPrepared());

    // looper_write has been held since before the buffer existed and that press did nothing, so it
    // must be released and pressed again to record.
    setPlainValue (*processor, "looper_write", 0.0f);
    play (*processor, 1);
    setPlainValue (*processor, "looper_write", 1.0f);
    play (*processor, 1);
    EXPECT_EQ (processor->looper.getStatus().state, Looper::recording);
}

TEST_F (LooperChain, LoadsTakeTheButtonsAsTheNewReference)
{
    auto processor = makeLooper();
    play (*processor, 2);
    // This is the flag a host state load raises; the block that sees it takes the button positions
    // as the new reference, so a button already down is no press.
    processor->looperResync = true;
    setPlainValue (*processor, "looper_write", 1.0f);
    play (*processor, 1);
    EXPECT_EQ (processor->looper.getStatus().state, Looper::empty) << "a resynchronised block acts on no button";

    setPlainValue (*processor, "looper_write", 0.0f);
    play (*processor, 1);
    setPlainValue (*processor, "looper_write", 1.0f);
    play (*processor, 1);
    EXPECT_EQ (processor->looper.getStatus().state, Looper::recording);
}

TEST_F (LooperChain, PublishesItsStatusAndEachButtonOutcomeOnce)
{
    auto processor = makeLooper();
    play (*processor, 2);
    setPlainValue (*processor, "looper_play", 1.0f);
    play (*processor, 1);
    // exchange reads the outcome and clears it in one step; the next block leaves it at 0 because
    // each press publishes only once.
    EXPECT_EQ (processor->looperEvent.exchange (0), (int) Looper::nothingToDo) << "play on an empty looper";
    play (*processor, 1);
    EXPECT_EQ (processor->looperEvent.load(), 0) << "an outcome is published once";

    setPlainValue (*processor, "looper_write", 1.0f);
    play (*processor, 3);
    // The atomic status fields mirror what getStatus reports from the looper itself.
    EXPECT_EQ (processor->looperStatus.state.load(), (int) Looper::recording);
    EXPECT_TRUE (processor->looperStatus.recording.load());
    EXPECT_EQ (processor->looperStatus.length.load(), processor->looper.getStatus().length);
}
