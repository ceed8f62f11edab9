/*
 * Unit tests for FuzzVoiceStage. They cover how a resource table scans into a sorted voice list,
 * how prepare builds the selected voice on the calling thread and hands the rest to a thread named
 * "FuzzVoiceBuild", and how process applies the selected model and its normalisation gain. Blocks
 * that cannot run pass dry, and release frees the models. Each probe model multiplies by a
 * constant, so blockGain reads the applied gain straight from the output, and the ProbeModel
 * counters show how many models were built and still live.
 */
#include "FuzzVoiceTables.h"
#include "ProbeModel.h"
#include "StageTestSupport.h"

#include "rig/stages/BuiltInModelLoudness.h"
#include "rig/stages/FuzzVoiceStage.h"
#include "rig/stages/ModelLoudness.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iterator>
#include <thread>

using fuzztest::probeVoice;
using fuzztest::VoiceTable;
using stagetest::gainFromDb;
using stagetest::ProbeModel;
using stagetest::testBlock;
using stagetest::testRate;

namespace
{
// 0.5 is exact in float, so dividing by it recovers a gain of 3 from 1.5 with no rounding.
constexpr float inputLevel = 0.5f;

/** Runs one block of a constant input; returns the gain every sample got,
    or NaN when the samples disagree. */
float blockGain (FuzzVoiceStage& stage, int n = 16)
{
    std::vector<float> block ((size_t) n, inputLevel);
    stage.process (block.data(), n);
    for (auto sample : block)
        if (sample != block.front())
            return std::nanf ("");
    // A NaN fails every EXPECT_EQ and EXPECT_NEAR, so a block that was only partly processed
    // cannot pass.
    return block.front() / inputLevel;
}

int indexOf (const FuzzVoiceStage& stage, const juce::String& name)
{
    const auto& voices = stage.getVoices();
    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].name == name)
            return (int) i;
    // A name that is not found gives -1, which selects no voice.
    return -1;
}

/** Waits until this many models are alive and the builder thread has gone.
    (A thread takes its name only once it runs, so its absence alone proves
    nothing right after a preparation.) */
bool builderFinished (int liveModels)
{
    // Waits on the live model count first: right after prepare, the builder may not have taken its
    // name yet, so its absence alone would pass too early.
    return stagetest::eventually ([=] { return ProbeModel::live.load() == liveModels; })
           && stagetest::eventually ([] { return fuzztest::builderThreadCount() == 0; });
}

/** True when no builder thread shows up for a while. */
bool noBuilderStarts()
{
    // A builder started by prepare has had 20 ms to appear under its name before the check.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    return fuzztest::builderThreadCount() == 0;
}

class FuzzVoiceStageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stagetest::registerProbeArchitecture();
        ProbeModel::resetCounters();
    }
};
} // namespace

TEST_F (FuzzVoiceStageTest, ScanKeepsFuzzModelsSortedByName)
{
    // The expected list shows the filter: the name must start with "fuzz_" in any case and end in
    // ".nam" in any case, and the file must not be empty. Only the last extension is dropped, so
    // "fuzz_c.v2.nam" becomes "fuzz_c.v2".
    const VoiceTable table ({
        { "fuzz_b.nam", probeVoice (1.0f) },
        { "Fuzz_Upper.NAM", probeVoice (1.0f) },
        { "fuzz_a.nam", probeVoice (1.0f) },
        { "fuzz_c.v2.nam", probeVoice (1.0f) },
        { "fuzz_notes.txt", "not a model" },
        { "fuzz_noextension", probeVoice (1.0f) },
        { "fuzz_empty.nam", "" },
        { "voice_chime.nam", probeVoice (1.0f) },
        { "xfuzz_d.nam", probeVoice (1.0f) },
    });

    FuzzVoiceStage stage;
    stage.scanEmbeddedVoices (table.get());
    stage.scanEmbeddedVoices (table.get()); // a second scan replaces the list

    juce::StringArray names;
    for (const auto& voice : stage.getVoices())
    {
        names.add (voice.name);
        EXPECT_GT (voice.size, 0);
        // Each voice points at the table's own bytes for its file.
        EXPECT_EQ (std::string (voice.data, (size_t) voice.size), probeVoice (1.0f));
    }
    // Case-sensitive code point order: upper case first.
    EXPECT_EQ (names.joinIntoString (","), "Fuzz_Upper,fuzz_a,fuzz_b,fuzz_c.v2");
}

TEST_F (FuzzVoiceStageTest, RigTableHoldsNoVoicesSoTheStagePassesAudio)
{
    FuzzVoiceStage stage;
    stage.scanEmbeddedVoices();
    EXPECT_TRUE (stage.getVoices().empty());

    stage.prepare (testRate, testBlock);
    // With no voices there is nothing to build, so prepare leaves the stage unprepared and every
    // block passes dry.
    EXPECT_FALSE (stage.isPrepared());
    EXPECT_TRUE (noBuilderStarts());
    EXPECT_EQ (blockGain (stage), 1.0f);
    stage.release();
}

TEST_F (FuzzVoiceStageTest, OneVoiceIsBuiltDuringPrepareWithoutABuilder)
{
    const VoiceTable table ({ { "fuzz_only.nam", probeVoice (3.0f) } });
    FuzzVoiceStage stage;
    stage.scanEmbeddedVoices (table.get());

    EXPECT_EQ (blockGain (stage), 1.0f) << "unprepared";
    stage.prepare (testRate, testBlock);
    EXPECT_TRUE (stage.isPrepared());
    EXPECT_TRUE (noBuilderStarts());
    // One voice needs no background work: it is built once, on the preparing thread.
    EXPECT_EQ (ProbeModel::constructed.load(), 1);
    EXPECT_EQ (blockGain (stage), 3.0f);

    ASSERT_NE (ProbeModel::newest.load(), nullptr);
    EXPECT_EQ (ProbeModel::newest.load()->lastResetRate, testRate);
    // The model was reset with the prepared rate and given the prepared block size as its largest
    // buffer.
    EXPECT_EQ (ProbeModel::newest.load()->getMaxBufferSize(), testBlock);
}

TEST_F (FuzzVoiceStageTest, SelectedVoicePlaysAtOnceAndTheBuilderBuildsTheRestOnce)
{
    const VoiceTable table (fuzztest::numberedVoices (4));
    FuzzVoiceStage stage;
    stage.scanEmbeddedVoices (table.get());
    stage.selectedVoice = 2;

    stage.prepare (testRate, testBlock);
    EXPECT_EQ (blockGain (stage), 3.0f) << "built on the preparing thread";

    ASSERT_TRUE (builderFinished (4));
    // Four constructions for four voices: the builder skips the voice built during prepare.
    EXPECT_EQ (ProbeModel::constructed.load(), 4);
    for (int i = 0; i < 4; ++i)
    {
        stage.selectedVoice = i;
        EXPECT_EQ (blockGain (stage), (float) (i + 1)) << "voice " << i;
    }
}

TEST_F (FuzzVoiceStageTest, SelectionBeyondTheListBuildsTheLastVoiceAndPlaysDry)
{
    // Gains apart from 1, so a built voice never sounds dry.
    const VoiceTable table ({ { "fuzz_a.nam", probeVoice (2.0f) }, { "fuzz_b.nam", probeVoice (3.0f) } });
    struct Case
    {
        int selected;
        int builtAtOnce;
    };
    // A selection of 20 is clamped to the last voice, index 1, during prepare; -3 is clamped to
    // index 0. Voice k multiplies by k + 2, which gives the expected gains.
    for (const auto& c : { Case { 20, 1 }, Case { -3, 0 } })
    {
        SCOPED_TRACE (c.selected);
        FuzzVoiceStage stage;
        stage.scanEmbeddedVoices (table.get());
        stage.selectedVoice = c.selected;
        stage.prepare (testRate, testBlock);

        stage.selectedVoice = c.builtAtOnce;
        EXPECT_EQ (blockGain (stage), (float) (c.builtAtOnce + 2));
        stage.selectedVoice = c.selected;
        EXPECT_EQ (blockGain (stage), 1.0f) << "the audio thread does not clamp";
        ASSERT_TRUE (builderFinished (2));
    }
}

TEST_F (FuzzVoiceStageTest, PreparationRebuildsOnlyForNewSettings)
{
    const VoiceTable table (fuzztest::numberedVoices (2));
    FuzzVoiceStage stage;
    stage.scanEmbeddedVoices (table.get());
    // The first build uses 0.67. The loop then sets 1.0, which only a rebuild picks up.
    stage.modelSize = 0.67;

    struct Case
    {
        double rate;
        int block;
        int expectedConstructed;
        double expectedModelSize;
    };
    // Each rebuild adds two constructions. Block 0 is prepared as 1 sample, so the next row with
    // block 1 changes nothing and the count stays at 8.
    const Case cases[] {
        { testRate, testBlock, 2, 0.67 },
        { testRate, testBlock, 2, 0.67 },       // unchanged: keeps everything, even a new size
        { testRate, testBlock / 2, 4, 1.0 },    // new block size
        { 2 * testRate, testBlock / 2, 6, 1.0 }, // new rate
        { 2 * testRate, 0, 8, 1.0 },            // a block of 0 prepares for 1 sample
        { 2 * testRate, 1, 8, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.block));
        stage.prepare (c.rate, c.block);
        // Waits for the new constructions before checking builderFinished, because the old models
        // already make the live count 2 before any rebuild starts.
        ASSERT_TRUE (stagetest::eventually ([&] { return ProbeModel::constructed.load() >= c.expectedConstructed; }));
        ASSERT_TRUE (builderFinished (2));
        EXPECT_EQ (ProbeModel::constructed.load(), c.expectedConstructed);
        ASSERT_NE (ProbeModel::newest.load(), nullptr);
        EXPECT_EQ (ProbeModel::newest.load()->lastResetRate, c.rate);
        EXPECT_EQ (ProbeModel::newest.load()->slimmableSize, c.expectedModelSize);
        stage.modelSize = 1.0;
    }

    stage.selectedVoice = 1;
    EXPECT_EQ (blockGain (stage, 1), 2.0f);
    // Prepared for 1 sample by the block-0 row, so a two-sample block is too long and plays dry.
    EXPECT_EQ (blockGain (stage, 2), 1.0f) << "longer than prepared";
}

TEST_F (FuzzVoiceStageTest, NormalisationGainsComeFromTheBuiltInTableOrTheMetadata)
{
    const auto* albinorat = findBuiltInLoudness ("fuzz_albinorat");
    ASSERT_NE (albinorat, nullptr);
    ASSERT_TRUE (albinorat->known);

    struct Case
    {
        const char* name;
        std::string metadata;
        float expectedGain;
    };
    // Going by the metadata rows, the gain is -18 dB minus the loudness, held between -12 and +18
    // dB: -30 gives 12, -10.5 gives -7.5, -40 gives 18 instead of 22, and 0 gives -12. A built-in
    // entry with values overrides the metadata, and a voice with no loudness gets 1.
    const Case cases[] {
        { "fuzz_albinorat", "\"loudness\": -40", gainFromDb (loudnessGainDb (albinorat->loudnessDb, albinorat->peakDb)) },
        { "fuzz_campfire", "\"loudness\": -30", gainFromDb (12.0) }, // listed without values: metadata
        { "fuzz_quiet", "\"loudness\": -40", gainFromDb (18.0) },    // limited at 18 dB, not 22
        { "fuzz_mid", "\"loudness\": -10.5", gainFromDb (-7.5) },
        { "fuzz_loud", "\"loudness\": 0", gainFromDb (-12.0) },
        { "fuzz_plain", "", 1.0f },
        { "fuzz_nolevel", "\"gear\": \"pedal\"", 1.0f },
    };
    std::vector<fuzztest::VoiceFile> files;
    for (const auto& c : cases)
        files.push_back ({ std::string (c.name) + ".nam", probeVoice (1.0f, c.metadata) });
    const VoiceTable table (files);

    FuzzVoiceStage stage;
    stage.scanEmbeddedVoices (table.get());
    stage.prepare (testRate, testBlock);
    ASSERT_TRUE (builderFinished ((int) std::size (cases)));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        stage.selectedVoice = indexOf (stage, c.name);
        // The tolerance scales with the gain, because the expected gains range from about 0.25 to
        // about 7.9.
        EXPECT_NEAR (blockGain (stage), c.expectedGain, 1e-5f * c.expectedGain);
    }
}

TEST_F (FuzzVoiceStageTest, NormaliseSwitchGlidesOnceEveryBlock)
{
    const VoiceTable table ({ { "fuzz_quiet.nam", probeVoice (1.0f, "\"loudness\": -40") } });
    const auto voiceGain = gainFromDb (18.0);
    FuzzVoiceStage stage;
    stage.scanEmbeddedVoices (table.get());
    stage.prepare (testRate, testBlock);
    EXPECT_NEAR (blockGain (stage), voiceGain, 1e-5f);

    // Off: a quarter of the remaining distance per block, snapping within 0.001.
    stage.normalise = false;
    float blend = 1.0f;
    for (int block = 1; block <= 24; ++block)
    {
        blend *= 0.75f;
        // After block k the old gain keeps 0.75^k of its distance from 1. 0.75^24 is about 0.0010,
        // just above 0.001, and 0.75^25 is about 0.00075, so the gain lands exactly on 1 at block
        // 25.
        EXPECT_NEAR (blockGain (stage), 1.0f + (voiceGain - 1.0f) * blend, 1e-5f) << "block " << block;
    }
    EXPECT_EQ (blockGain (stage), 1.0f) << "snapped at block 25";

    // The weight moves in blocks that stay dry as well.
    stage.normalise = true;
    stage.selectedVoice = 5;
    for (int block = 0; block < 3; ++block)
        EXPECT_EQ (blockGain (stage), 1.0f);
    stage.selectedVoice = 0;
    // Index 5 is out of range and plays dry, yet the weight still rose over those three blocks.
    // The first voiced block therefore shows the fourth step: 1 - 0.75^4.
    const auto weight = 1.0f - std::pow (0.75f, 4.0f);
    EXPECT_NEAR (blockGain (stage), 1.0f + (voiceGain - 1.0f) * weight, 1e-5f);
}

TEST_F (FuzzVoiceStageTest, BlocksThatCannotRunPassUnchanged)
{
    const VoiceTable table ({
        { "fuzz_a_good.nam", probeVoice (2.0f) },
        { "fuzz_b_truncated.nam", "{\"version\": \"0.5.0\", \"architecture\": " },
        { "fuzz_c_failing.nam", "{\"version\": \"0.5.0\", \"architecture\": \"StageProbe\", \"config\": {\"fail\": \"no\"}, \"weights\": [1]}" },
        { "fuzz_d_unknown.nam", "{\"version\": \"0.5.0\", \"architecture\": \"Nonesuch\", \"config\": {}, \"weights\": [1]}" },
        { "fuzz_e_old.nam", "{\"version\": \"0.4.0\", \"architecture\": \"StageProbe\", \"config\": {}, \"weights\": [1]}" },
    });
    FuzzVoiceStage stage;
    stage.scanEmbeddedVoices (table.get());
    // The voice built during prepare fails, yet the stage still reports itself prepared.
    stage.selectedVoice = 1; // the broken voice is the one built during prepare
    stage.prepare (testRate, testBlock);
    EXPECT_TRUE (stage.isPrepared());
    // Only the good voice ever lives; the four broken ones fail in parsing or building.
    ASSERT_TRUE (builderFinished (1));

    struct Case
    {
        const char* what;
        int selected;
        int samples;
        float expectedGain;
    };
    const Case cases[] {
        { "good voice", 0, testBlock, 2.0f },
        { "truncated JSON", 1, 16, 1.0f },
        { "parser error", 2, 16, 1.0f },
        { "unknown architecture", 3, 16, 1.0f },
        { "unsupported version", 4, 16, 1.0f },
        { "negative index", -1, 16, 1.0f },
        { "index past the list", 5, 16, 1.0f },
        { "block longer than prepared", 0, testBlock + 1, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        stage.selectedVoice = c.selected;
        EXPECT_EQ (blockGain (stage, c.samples), c.expectedGain);
    }

    float untouched = inputLevel;
    // A zero-length block must leave the buffer untouched.
    stage.process (&untouched, 0);
    EXPECT_EQ (untouched, inputLevel);
}

TEST_F (FuzzVoiceStageTest, ReleaseFreesEveryModelAndKeepsTheVoices)
{
    const VoiceTable table (fuzztest::numberedVoices (3));
    FuzzVoiceStage stage;
    stage.scanEmbeddedVoices (table.get());
    stage.selectedVoice = 1;
    stage.normalise = false;
    stage.prepare (testRate, testBlock);
    ASSERT_TRUE (builderFinished (3));

    stage.release();
    EXPECT_FALSE (stage.isPrepared());
    EXPECT_EQ (ProbeModel::live.load(), 0);
    // Release keeps the scanned voices, the selection and the normalise flag; only the models go.
    EXPECT_EQ (stage.getVoices().size(), 3u);
    EXPECT_EQ (stage.selectedVoice.load(), 1);
    EXPECT_FALSE (stage.normalise.load());
    EXPECT_EQ (blockGain (stage), 1.0f);

    // The same settings as before still rebuild after a release.
    stage.prepare (testRate, testBlock);
    // Prepared again with the same settings, it still rebuilds, because release has cleared the
    // models.
    EXPECT_EQ (blockGain (stage), 2.0f);
    EXPECT_TRUE (builderFinished (3));
}

TEST_F (FuzzVoiceStageTest, ProcessAllocatesNothing)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    const VoiceTable table (fuzztest::numberedVoices (3));
    FuzzVoiceStage stage;
    stage.scanEmbeddedVoices (table.get());
    stage.prepare (testRate, testBlock);
    ASSERT_TRUE (builderFinished (3));

    std::vector<float> block ((size_t) testBlock + 1, inputLevel);
    testsupport::AllocationCounter counter;
    for (int i = 0; i < 200; ++i)
    {
        // Indices -1 to 3 include a negative index and one past the three voices. Lengths 1 to
        // testBlock + 1 include a block too long to run, so dry paths are counted too.
        stage.selectedVoice = i % 5 - 1;
        stage.normalise = (i / 7) % 2 == 0;
        stage.process (block.data(), 1 + i % (testBlock + 1));
    }
    EXPECT_EQ (counter.count(), 0u);
}
