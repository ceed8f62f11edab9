/*
 * Stress-tests model hand-over in the single-model stage with a real audio thread. The test thread
 * swaps, clears or selects models while AudioThread processes blocks of random size on a constant
 * input of 1. OutputChecker checks each block against the known voices, and the audio thread takes
 * a pending model itself whenever one waits. Afterwards the probe counters must show that no model
 * was destroyed on the audio thread and that only a few were alive at once.
 */
#include "ProbeModel.h"
#include "StageTestSupport.h"

#include "rig/stages/BuiltInModelLoudness.h"
#include "rig/stages/NamStage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using stagetest::ProbeModel;

namespace
{
using stagetest::gainFromDb;
using stagetest::measuredGainFor;
using stagetest::testRate;
constexpr int maxBlock = stagetest::testBlock;

/** A model the audio thread may hear: its gain and its normalisation target. */
struct Voice
{
    float modelGain;
    float target;
};

/** Follows the stage's output on a constant input of 1: every block must be
    dry, or come from one model with the gain gliding towards its target by
    0.002 per sample from where the previous block left it. */
class OutputChecker
{
public:
    explicit OutputChecker (std::vector<Voice> v) : voices (std::move (v)) {}

    bool accept (const float* block, int n)
    {
        // The input is all ones, so an untouched block is dry output; a dry block leaves
        // smoothedGain as it was, so the next wet block must continue from the last wet level.
        if (std::all_of (block, block + n, [] (float s) { return s == 1.0f; }))
            return true;

        for (const auto& voice : voices)
        {
            // Each voice is tried from the same starting level; for example, going from 1 towards
            // a target of 0.25, the first sample expects g = 1 + (0.25 − 1) × 0.002 = 0.9985 times
            // the model gain.
            auto g = smoothedGain;
            int i = 0;
            for (; i < n; ++i)
            {
                g += (voice.target - g) * 0.002f;
                // Relative tolerance of one part per million; a single sample outside it rules
                // this voice out for the block.
                if (std::abs (block[i] - g * voice.modelGain) > 1e-6f * std::abs (g * voice.modelGain))
                    break;
            }
            if (i == n)
            {
                smoothedGain = g;
                lastVoice = &voice;
                return true;
            }
        }
        return false;
    }

    const Voice* lastVoice = nullptr;

private:
    std::vector<Voice> voices;
    float smoothedGain = 1.0f;
};

/** Runs many small blocks on its own thread, handing models over whenever
    one waits, until told to stop. */
class AudioThread
{
public:
    // thread is declared last, so it starts only after the references, callback and stop flag that
    // run reads are initialised.
    AudioThread (NamStage& s, OutputChecker& c, std::function<void (std::mt19937&)> perBlock = {})
        : stage (s), checker (c), beforeBlock (std::move (perBlock)), thread ([this] { run(); })
    {
    }

    ~AudioThread() { stopAndJoin(); }

    void stopAndJoin()
    {
        stopRequested = true;
        if (thread.joinable())
            thread.join();
    }

    /** Blocks until the audio thread has run this many more blocks. */
    void waitForBlocks (long long count)
    {
        // Counts from the current total, so the wait is relative to when it is called.
        const auto until = blocks.load() + count;
        stagetest::eventually ([&] { return blocks.load() >= until; });
    }

    std::atomic<int> badBlocks { 0 };
    std::atomic<long long> blocks { 0 };
    std::atomic<bool> lastBlockDry { true };

private:
    void run()
    {
        // Marks this thread so the probe counts any model destroyed on it.
        ProbeModel::audioThread = std::this_thread::get_id();
        // Fixed seed, so the sequence of block sizes from 1 to maxBlock repeats from run to run,
        // though timing against the other thread does not.
        std::mt19937 random (1234);
        std::uniform_int_distribution<int> blockSize (1, maxBlock);
        float block[maxBlock];

        while (! stopRequested)
        {
            if (beforeBlock)
                beforeBlock (random);
            // Pending models are taken here, between blocks, on the audio thread.
            if (stage.isHandOverWaiting())
                stage.handOverPendingModel();

            const auto n = blockSize (random);
            std::fill_n (block, n, 1.0f);
            stage.process (block, n);
            if (! checker.accept (block, n))
                ++badBlocks;
            // Recorded apart from the checker so the end of the test can tell whether the final
            // block was wet.
            lastBlockDry = std::all_of (block, block + n, [] (float s) { return s == 1.0f; });
            ++blocks;
            std::this_thread::yield();
        }
    }

    NamStage& stage;
    OutputChecker& checker;
    std::function<void (std::mt19937&)> beforeBlock;
    std::atomic<bool> stopRequested { false };
    std::thread thread;
};

class NamStageStressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stagetest::registerProbeArchitecture();
        ProbeModel::resetCounters();
    }

    stagetest::ScratchFolder scratch;
};
} // namespace

TEST_F (NamStageStressTest, SwapsAndClearsNeverReachTheAudioThread)
{
    // Gains loud and quiet enough that their targets sit at the gain limits,
    // so each model's output level tells it apart.
    const std::vector<float> gains { 10.0f, 20.0f, 0.01f, 0.02f };
    std::vector<Voice> voices;
    std::vector<juce::File> files;
    for (auto k : gains)
    {
        // Loud gains (10, 20) are expected at −12 dB and quiet ones at +30 dB; the assert confirms
        // the stage's measurement agrees before the test relies on it.
        const auto target = gainFromDb (k > 1.0f ? -12.0 : 30.0);
        ASSERT_FLOAT_EQ (measuredGainFor (k), target);
        voices.push_back ({ k, target });
        files.push_back (stagetest::writeProbeFile (scratch.folder, "amp" + juce::String (files.size()) + ".nam", k));
    }

    NamStage stage;
    stage.doubleBuffered = true;
    stage.prepare (testRate, maxBlock);
    OutputChecker checker (voices);

    std::mt19937 random (99);
    int lastFile = -1;
    {
        AudioThread audio (stage, checker);
        // Of 400 operations, about a quarter clear the model and the rest request a random file;
        // after about a third of them the test waits up to 19 blocks, so loads land at varied
        // points.
        for (int op = 0; op < 400; ++op)
        {
            if (random() % 4 == 0)
            {
                stage.clearModel();
                lastFile = -1;
            }
            else
            {
                lastFile = (int) (random() % files.size());
                stage.setModelFile (files[(size_t) lastFile].getFullPathName());
            }
            if (random() % 3 == 0)
                audio.waitForBlocks (random() % 20);
        }

        // Waits until the loader is idle, nothing is queued, and whether a model is loaded matches
        // the last request (-1 means none).
        ASSERT_TRUE (stagetest::eventually ([&] {
            audio.waitForBlocks (2);
            return ! stage.isLoading() && ! stage.isHandOverWaiting() && stage.hasModel() == (lastFile >= 0);
        }));
        audio.waitForBlocks (2);
        audio.stopAndJoin();

        EXPECT_EQ (audio.badBlocks.load(), 0);
        if (lastFile >= 0)
        {
            ASSERT_NE (checker.lastVoice, nullptr);
            // The last accepted wet block must come from the last file requested.
            EXPECT_EQ (checker.lastVoice->modelGain, gains[(size_t) lastFile]);
            EXPECT_FALSE (audio.lastBlockDry.load());
        }
        else
        {
            EXPECT_TRUE (audio.lastBlockDry.load());
        }
    }

    EXPECT_EQ (ProbeModel::destroyedOnAudioThread.load(), 0);
    // Active, pending, retired, and one being built or just replaced on the loader.
    EXPECT_LE (ProbeModel::mostAlive.load(), 4);
    EXPECT_GT (ProbeModel::constructed.load(), 10);
}

TEST_F (NamStageStressTest, EmbeddedSelectionsInstallWithoutWaiting)
{
    const auto voicesTable = builtInVoiceModels (stagetest::testResourceTable());
    const auto* chime = findBuiltInLoudness ("voice_chime");
    // Voice gains 1, 0.5 and 2 have targets taken from the voice_chime loudness entry, from the
    // stage's measurement, and exactly 1.
    const std::vector<Voice> voices {
        { 1.0f, gainFromDb (loudnessGainDb (chime->loudnessDb, chime->peakDb)) },
        { 0.5f, measuredGainFor (0.5f) },
        { 2.0f, 1.0f },
    };

    NamStage stage;
    stage.setEmbeddedModels (voicesTable);
    stage.prepare (testRate, maxBlock);
    OutputChecker checker (voices);

    std::atomic<int> lastSelected { -1 };
    {
        // Selections are made from the audio thread itself, on about one block in 40, with a
        // random index from 0 to 2.
        AudioThread audio (stage, checker, [&] (std::mt19937& random) {
            if (random() % 40 == 0)
            {
                const auto index = (int) (random() % 3);
                stage.selectEmbeddedModel (index);
                lastSelected = index;
            }
        });
        // Runs until more than 200 probe models have been built, so many selections have been
        // installed.
        ASSERT_TRUE (stagetest::eventually ([&] { return ProbeModel::constructed.load() > 200; }));
        audio.stopAndJoin();
        // After stopping, the loaded embedded index must settle on the final selection with no
        // load in progress.
        ASSERT_TRUE (stagetest::eventually ([&] { return stage.getLoadedEmbeddedIndex() == lastSelected && ! stage.isLoading(); }));
        EXPECT_EQ (audio.badBlocks.load(), 0);
    }

    EXPECT_EQ (ProbeModel::destroyedOnAudioThread.load(), 0);
    // The active model and the one the loader builds or has just replaced.
    EXPECT_LE (ProbeModel::mostAlive.load(), 2);
}
