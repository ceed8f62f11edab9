/*
 * Drives FuzzVoiceStage from two threads at once: the test thread prepares, re-prepares and
 * releases the stage, while an AudioThread plays blocks with a random voice index and a random
 * length. A BuildLockHolder can take the shared model-build lock to stall the background builder.
 * Every played block must come out either dry (all 1.0) or multiplied by exactly the selected
 * numbered voice's gain. The audio thread records its results in atomics, and the test reads them
 * after stopAndJoin. ProbeModel's static counters, reset in SetUp, check how many models live, how
 * many were built and where they were destroyed.
 */
#include "FuzzVoiceTables.h"
#include "ProbeModel.h"
#include "StageTestSupport.h"

#include "rig/stages/FuzzVoiceStage.h"
#include "rig/stages/ModelBuildLock.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using stagetest::ProbeModel;

namespace
{
// Numbered voice i multiplies by i + 1, so the stress list has gains 1 to 48 at indices 0 to 47,
// with the broken voice after them at index 48.
constexpr int voiceCount = 48;

/** Voices multiplying by 1 .. voiceCount, then one that never builds. */
std::vector<fuzztest::VoiceFile> stressVoices()
{
    auto files = fuzztest::numberedVoices (voiceCount);
    // Truncated JSON that never builds, so the model count stays at voiceCount. "fuzz_zz" sorts
    // after every "fuzz_vNN" name, so this voice takes index 48.
    files.push_back ({ "fuzz_zz_broken.nam", "{\"version\": \"0.5.0\", \"architecture\": " });
    return files;
}

/** Plays blocks of 1.0 with a random voice and length until stopped. Every
    block must be dry or carry exactly the selected voice's gain. */
class AudioThread
{
public:
    // The thread is declared last among the members, so it starts only after the counters,
    // stopRequested and the other fields are initialised.
    AudioThread (FuzzVoiceStage& s, int block) : stage (s), preparedBlock (block), thread ([this] { run(); }) {}
    ~AudioThread() { stopAndJoin(); }

    // The joinable check lets the destructor call this again after the test has already stopped
    // the thread.
    void stopAndJoin()
    {
        stopRequested = true;
        if (thread.joinable())
            thread.join();
    }

    // Counts from the current total, so each call waits for that many further blocks.
    void waitForBlocks (long long count)
    {
        const auto until = blocks.load() + count;
        stagetest::eventually ([&] { return blocks.load() >= until; });
    }

    std::atomic<long long> blocks { 0 };
    std::atomic<long long> wetBlocks { 0 };
    std::atomic<int> badBlocks { 0 };
    std::atomic<long long> allocations { 0 };

private:
    void run()
    {
        // Recorded so ProbeModel can count destructions on this thread; the test expects that
        // count to stay 0.
        ProbeModel::audioThread = std::this_thread::get_id();
        // Seeding with the block size makes each round's voice and length sequence repeat from run
        // to run.
        std::mt19937 random ((unsigned) preparedBlock);
        // The range -1 to 49 covers a negative index, the good voices 0 to 47, the broken voice 48
        // and one past the end; the last three must all play dry.
        std::uniform_int_distribution<int> voice (-1, voiceCount + 1);
        // Lengths reach two past the prepared size, so some blocks are too long and must pass dry.
        // The largest, 202 in the 200-sample round, still fits the 256-sample buffer.
        std::uniform_int_distribution<int> length (1, preparedBlock + 2);
        float block[256];

        // Counts allocations while the loop runs; the result must be 0 wherever counting is
        // available.
        const testsupport::AllocationCounter counter;
        while (! stopRequested)
        {
            const auto selected = voice (random);
            const auto n = length (random);
            stage.selectedVoice = selected;
            std::fill_n (block, n, 1.0f);
            stage.process (block, n);

            // Numbered voices carry no loudness, so the output is exactly the model gain: voice 5
            // turns 1.0 into 6.0.
            const auto expected = (float) (selected + 1);
            const auto dry = std::all_of (block, block + n, [] (float s) { return s == 1.0f; });
            const auto wet = std::all_of (block, block + n, [&] (float s) { return s == expected; });
            // When voice 0 is selected, the expected value is 1.0, so such a block counts as dry
            // and never as wet.
            if (! dry && ! wet)
                ++badBlocks;
            if (wet && ! dry)
                ++wetBlocks;
            ++blocks;
            std::this_thread::yield();
        }
        // Written only after the loop ends; the test reads it after joining.
        allocations = (long long) counter.count();
    }

    FuzzVoiceStage& stage;
    int preparedBlock;
    std::atomic<bool> stopRequested { false };
    std::thread thread;
};

/** Holds the model-build lock on its own thread for a while, as another stage's loader would. */
class BuildLockHolder
{
public:
    // The constructor returns only once the lock is held, and the destructor joins, so the
    // holder's scope lasts at least the full duration.
    explicit BuildLockHolder (std::chrono::milliseconds duration)
        : thread ([this, duration] {
              const std::lock_guard<std::mutex> lock (modelBuildLock);
              held = true;
              std::this_thread::sleep_for (duration);
              // Cleared while the lock is still held; isHeld turning false means only that the
              // sleep is over.
              held = false;
          })
    {
        stagetest::eventually ([this] { return held.load(); });
    }

    ~BuildLockHolder() { thread.join(); }

    bool isHeld() const { return held.load(); }

private:
    std::atomic<bool> held { false };
    std::thread thread;
};

class FuzzVoiceStageStressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registers the "StageProbe" architecture that the probe voices name, and zeroes the
        // shared ProbeModel counters, so each test starts from nothing.
        stagetest::registerProbeArchitecture();
        ProbeModel::resetCounters();
    }
};
} // namespace

TEST_F (FuzzVoiceStageStressTest, AudioThreadSwitchesVoicesWhileTheBuilderPublishes)
{
    const fuzztest::VoiceTable table (stressVoices());
    FuzzVoiceStage stage;
    stage.scanEmbeddedVoices (table.get());
    // 48 buildable voices plus the broken one.
    ASSERT_EQ ((int) stage.getVoices().size(), voiceCount + 1);

    struct Round
    {
        double rate;
        int block;
        bool holdBuildLock;
        bool releaseAfter;
    };
    const Round rounds[] {
        { 8000.0, 64, false, false }, { 8000.0, 64, true, false },  { 16000.0, 32, false, true },
        { 16000.0, 32, true, false }, { 8000.0, 128, true, true },  { 8000.0, 1, false, false },
        { 48000.0, 200, true, false }, { 48000.0, 200, false, true },
    };
    for (const auto& round : rounds)
    {
        SCOPED_TRACE (std::to_string (round.rate) + " Hz, block " + std::to_string (round.block));
        // The starting voice varies by round (64 gives 16, 200 gives 8) and is the one built
        // during prepare.
        stage.selectedVoice = round.block % voiceCount;
        stage.prepare (round.rate, round.block);

        // A fresh audio thread starts after each prepare and is joined when it goes out of scope
        // at the end of the round.
        AudioThread audio (stage, round.block);
        if (round.holdBuildLock)
        {
            // The builder stalls behind another loader; the audio thread must not.
            const BuildLockHolder holder (std::chrono::milliseconds (1000));
            const auto before = audio.blocks.load();
            // Waits until the audio thread has played more than ten blocks, or until the holder
            // gives up. If the holder is still holding after ten blocks, the audio thread did not
            // wait on the builder.
            while (audio.blocks.load() <= before + 10 && holder.isHeld())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            EXPECT_TRUE (holder.isHeld()) << "the audio thread ran ten blocks while the lock was held";
        }
        // Only the 48 buildable voices ever go live. After a rebuild, the count must settle back
        // to 48.
        ASSERT_TRUE (stagetest::eventually ([] { return ProbeModel::live.load() == voiceCount; }));
        ASSERT_TRUE (stagetest::eventually ([] { return fuzztest::builderThreadCount() == 0; }));
        // Waits 500 more blocks after everything is published, so random selections reach built
        // voices and wetBlocks can grow.
        audio.waitForBlocks (500);
        audio.stopAndJoin();

        EXPECT_EQ (audio.badBlocks.load(), 0);
        EXPECT_GT (audio.wetBlocks.load(), 0);
        if (testsupport::AllocationCounter::isAvailable())
            EXPECT_EQ (audio.allocations.load(), 0);

        if (round.releaseAfter)
        {
            // A release frees every model, so the next round's prepare builds from nothing.
            stage.release();
            EXPECT_EQ (ProbeModel::live.load(), 0);
        }
    }

    EXPECT_EQ (ProbeModel::destroyedOnAudioThread.load(), 0);
    // The live count never went above one full set of models, including across rebuilds for a new
    // rate or block size.
    EXPECT_LE (ProbeModel::mostAlive.load(), voiceCount);
}

TEST_F (FuzzVoiceStageStressTest, ReleaseAndDestructionStopABusyBuilderWithinTheLimit)
{
    // The selected voice fails in its parse, before the build lock, so the
    // preparation returns while another loader holds the lock and the
    // builder waits behind it at its first voice.
    auto files = fuzztest::numberedVoices (voiceCount);
    // "fuzz_000" sorts before "fuzz_v00", so the broken voice is index 0, the one selected below.
    files.push_back ({ "fuzz_000_broken.nam", "{\"version\": " });
    const fuzztest::VoiceTable table (files);

    for (const auto destroy : { false, true })
    {
        SCOPED_TRACE (destroy ? "destructor" : "release");
        ProbeModel::resetCounters();
        // Held through a unique_ptr, so the destroy case can end the stage partway through with
        // reset.
        auto stage = std::make_unique<FuzzVoiceStage>();
        stage->scanEmbeddedVoices (table.get());
        stage->selectedVoice = 0;

        std::chrono::steady_clock::duration elapsed {};
        {
            const BuildLockHolder holder (std::chrono::milliseconds (300));
            stage->prepare (stagetest::testRate, stagetest::testBlock);
            // The builder thread exists and is blocked behind the holder's 300 ms lock.
            ASSERT_TRUE (stagetest::eventually ([] { return fuzztest::builderThreadCount() == 1; }));

            const auto started = std::chrono::steady_clock::now();
            if (destroy)
                stage.reset();
            else
                stage->release();
            // Covers the wait for the stalled builder, which can last up to the holder's 300 ms;
            // the limit is 1500 ms.
            elapsed = std::chrono::steady_clock::now() - started;
        }

        EXPECT_LT (elapsed, std::chrono::milliseconds (1500));
        EXPECT_EQ (fuzztest::builderThreadCount(), 0);
        EXPECT_EQ (ProbeModel::live.load(), 0);
        // At most the one model whose build the builder was waiting to start.
        EXPECT_LE (ProbeModel::constructed.load(), 1) << "the builder stops after the build it waited for";
    }
}
