/*
 * Drives NamStage, the resource-table scan and the loudness helpers against the test-only
 * StageProbe architecture, writing .nam files into a scratch folder. Most stage tests load a file
 * with setModelFile and poll with eventually until the background load ends. They then call
 * handOverPendingModel as the audio thread would and read the output for a constant input of 1.
 * ProbeModel's static counters are zeroed in SetUp and show how many models were built, which are
 * alive and whether any died on the marked audio thread. Tests that hold modelBuildLock stall
 * builds to observe the in-between states.
 */
#include "ProbeModel.h"
#include "StageTestSupport.h"

#include "rig/stages/BuiltInModelLoudness.h"
#include "rig/stages/EngineModelSizes.h"
#include "rig/stages/ModelBuildLock.h"
#include "rig/stages/NamStage.h"
#include "rig/stages/ResourceTable.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using stagetest::ProbeModel;

using stagetest::gainFromDb;
using stagetest::measuredGainFor;
using stagetest::testBlock;
using stagetest::testRate;

TEST (ResourceTableTest, RigTableHoldsTheLogoAndNoModels)
{
    const auto& table = rigResourceTable();
    ASSERT_EQ (table.count, 1);
    EXPECT_STREQ (table.resourceNames[0], "tarnwick_logo_png");
    EXPECT_STREQ (table.resourceFileNames[0], "tarnwick_logo.png");

    int size = -1;
    const auto* logo = table.getNamedResource ("tarnwick_logo_png", size);
    ASSERT_NE (logo, nullptr);
    const auto image = juce::ImageFileFormat::loadFrom (logo, (size_t) size);
    EXPECT_EQ (image.getWidth(), 128);
    EXPECT_EQ (image.getHeight(), 128);
    EXPECT_TRUE (image.hasAlphaChannel());

    // Lookup goes by resource name only: the original file name, an empty name and null all miss,
    // and each miss still sets size to 0.
    for (const char* name : { "tarnwick_logo.png", "", static_cast<const char*> (nullptr) })
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        size = -1;
        EXPECT_EQ (table.getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    // The rig table embeds no models, yet builtInVoiceModels still returns four slots, each with
    // no data, no size and no name.
    EXPECT_TRUE (scanEmbeddedModels (table).empty());
    const auto voices = builtInVoiceModels (table);
    ASSERT_EQ (voices.size(), 4u);
    for (const auto& voice : voices)
    {
        EXPECT_EQ (voice.data, nullptr);
        EXPECT_EQ (voice.size, 0);
        EXPECT_TRUE (voice.name.isEmpty());
    }
}

TEST (ResourceTableTest, ScansKeepNamFilesWithData)
{
    const auto models = scanEmbeddedModels (stagetest::testResourceTable());
    juce::StringArray names;
    for (const auto& model : models)
    {
        names.add (model.name);
        EXPECT_GT (model.size, 0);
    }
    // Case-sensitive sort, so the capitalised Shout comes before the lowercase voice names.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (","), "Shout,voice_broken,voice_chime,voice_glass,voice_twang");

    // The voice list keeps four slots in a fixed order; voice_broken is not among them here, so
    // the fourth slot stays empty.
    const auto voices = builtInVoiceModels (stagetest::testResourceTable());
    ASSERT_EQ (voices.size(), 4u);
    EXPECT_EQ (voices[0].name, "voice_chime");
    EXPECT_EQ (voices[1].name, "voice_glass");
    EXPECT_EQ (voices[2].name, "voice_twang");
    EXPECT_EQ (voices[3].data, nullptr);
    EXPECT_TRUE (voices[3].name.isEmpty());
}

TEST (ModelLoudnessTest, GainRuleTable)
{
    struct Case { double loudness; std::optional<float> peak; double expected; };
    // The cases show the rule. -30 with no peak gives +12, but a -3 dB peak pulls that to -5, so
    // the peak caps the gain. With a -20 peak, loudness alone decides. 0, and -10 with a +5 peak,
    // both end at the -12 floor. Without a peak, -60 gives +30, so this function applies no +12
    // ceiling.
    const Case cases[] {
        { -30.0, std::nullopt, 12.0 },
        { -30.0, -3.0f, -5.0 },
        { -60.0, std::nullopt, 30.0 },
        { 0.0, std::nullopt, -12.0 },
        { -18.0, -20.0f, 0.0 },   // peak leaves room: loudness rules
        { -10.0, 5.0f, -12.0 },   // limited at the bottom
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.loudness);
        EXPECT_DOUBLE_EQ (loudnessGainDb (c.loudness, c.peak), c.expected);
    }
}

TEST (ModelLoudnessTest, TestSignalAndMeasurement)
{
    const auto signal = makeLoudnessTestSignal (testRate);
    ASSERT_EQ (signal.size(), 24000u);
    float peak = 0.0f;
    for (auto s : signal)
        peak = std::max (peak, std::abs (s));
    // 10^-0.6 is 10^(-12/20): the test signal peaks at -12 dB full scale.
    EXPECT_NEAR (peak, std::pow (10.0, -0.6), 1e-6);
    EXPECT_TRUE (makeLoudnessTestSignal (0.0).empty());

    // Gains of 1, 2 and 0 with no silent samples; each is reset first so its rate and silence
    // countdown are set before measuring.
    ProbeModel unity (1.0f, 0, -1.0), doubled (2.0f, 0, -1.0), silent (0.0f, 0, -1.0);
    for (auto* model : { &unity, &doubled, &silent })
        model->reset (testRate, testBlock);

    // A zero rate, a zero block size or an all-silent output each give an invalid result.
    EXPECT_FALSE (measureModelLoudness (unity, 0.0, testBlock).valid);
    EXPECT_FALSE (measureModelLoudness (unity, testRate, 0).valid);
    EXPECT_FALSE (measureModelLoudness (silent, testRate, testBlock).valid);

    const auto one = measureModelLoudness (unity, testRate, testBlock);
    const auto two = measureModelLoudness (doubled, testRate, testBlock);
    ASSERT_TRUE (one.valid && two.valid);
    // Doubling the gain adds 20*log10(2), about 6.0206 dB, to both loudness and peak.
    EXPECT_NEAR (two.loudnessDb - one.loudnessDb, 6.0206, 1e-3);
    EXPECT_NEAR (two.peakDb - one.peakDb, 6.0206, 1e-3);
    // At unity gain the output peak stays at the signal's -12 dB peak, and loudness sits below the
    // peak.
    EXPECT_LE (one.peakDb, -12.0 + 1e-6);
    EXPECT_LT (one.loudnessDb, one.peakDb);
}

TEST (BuiltInModelLoudnessTest, NamesAndGivenValues)
{
    EXPECT_STREQ (builtInModelLoudness.front().name, "gr G10 T5 BS1");
    EXPECT_STREQ (builtInModelLoudness.back().name, "rh_c4_g1_m2_p1");
    const auto* chime = findBuiltInLoudness ("voice_chime");
    ASSERT_NE (chime, nullptr);
    EXPECT_TRUE (chime->known);
    EXPECT_FLOAT_EQ (chime->loudnessDb, -24.314f);
    EXPECT_FLOAT_EQ (chime->peakDb, -7.682f);
    ASSERT_NE (findBuiltInLoudness ("voice_glass"), nullptr);
    // voice_glass has a row, but it is marked unknown; the embedded test relies on this to force a
    // measurement.
    EXPECT_FALSE (findBuiltInLoudness ("voice_glass")->known);
    // Name lookup is case-sensitive.
    EXPECT_EQ (findBuiltInLoudness ("Voice_Chime"), nullptr);
    EXPECT_EQ (engineModelSizes[2], 0.67);
}

class NamStageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration happens once however many tests call it; the counters restart so each test
        // sees only its own models.
        stagetest::registerProbeArchitecture();
        ProbeModel::resetCounters();
    }

    static std::unique_ptr<NamStage> makeStage (bool doubleBuffered)
    {
        auto stage = std::make_unique<NamStage>();
        // A double-buffered stage installs a loaded model only at handOverPendingModel; embedded
        // tests use false and see loads take effect without that call.
        stage->doubleBuffered = doubleBuffered;
        // The child tag under which the state tests read and write this stage.
        stage->stateTag = "NAM_A";
        stage->prepare (testRate, testBlock);
        return stage;
    }

    // Loads through the pending slot and plays the audio thread's part of the hand-over.
    static bool loadAndHandOver (NamStage& stage, const juce::File& file)
    {
        stage.setModelFile (file.getFullPathName());
        return stagetest::eventually ([&] {
            stage.handOverPendingModel();
            // All three must hold: a model is installed, none waits behind it and no build is
            // still running.
            return stage.hasModel() && ! stage.isHandOverWaiting() && ! stage.isLoading();
        });
    }

    // Output for a constant input of 1 once the gain glide has settled.
    static float settledOutput (NamStage& stage, int numSamples = 40000)
    {
        std::vector<float> block ((size_t) testBlock);
        for (int done = 0; done < numSamples; done += testBlock)
        {
            // The block is refilled each time because process works in place; with a probe of gain
            // g, the last sample is g times the stage's settled gain.
            std::fill (block.begin(), block.end(), 1.0f);
            stage.process (block.data(), testBlock);
        }
        return block.back();
    }

    // A fresh temporary folder for each test, deleted with the fixture.
    stagetest::ScratchFolder scratch;
};

TEST_F (NamStageTest, NormalisationRuleTable)
{
    struct Case
    {
        const char* what;
        float modelGain;
        juce::String config, metadata;
        float expectedGain;
    };
    // Measurement wins whenever it succeeds, even over metadata loudness. silent_samples of 24000
    // silences the probe for the whole 24000-sample test signal, so measurement fails and metadata
    // is used: -26 gives +8 dB, -50 is held at +12 and 0 at -12. No metadata leaves unity.
    const Case cases[] {
        { "measured, metadata ignored", 1.0f, "", "\"loudness\": -30", measuredGainFor (1.0f) },
        { "measured quieter model", 0.5f, "", "", measuredGainFor (0.5f) },
        { "measurement fails: metadata", 1.0f, "\"silent_samples\": 24000", "\"loudness\": -26", gainFromDb (8.0) },
        { "metadata limited to +12", 1.0f, "\"silent_samples\": 24000", "\"loudness\": -50", gainFromDb (12.0) },
        { "metadata limited to -12", 1.0f, "\"silent_samples\": 24000", "\"loudness\": 0", gainFromDb (-12.0) },
        { "nothing known: unity", 1.0f, "\"silent_samples\": 24000", "", 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto stage = makeStage (true);
        const auto file = stagetest::writeProbeFile (scratch.folder, "amp.nam", c.modelGain, c.config, c.metadata);
        ASSERT_TRUE (loadAndHandOver (*stage, file));
        // Output is model gain times stage gain; the tolerance scales with the expected gain.
        EXPECT_NEAR (settledOutput (*stage), c.modelGain * c.expectedGain, 1e-4 * c.expectedGain);
    }

    // A measured gain brings models of any level to the same loudness.
    EXPECT_NEAR (measuredGainFor (0.5f) * 0.5f, measuredGainFor (1.0f), 1e-4);
}

TEST_F (NamStageTest, EmbeddedNormalisationAndDisplay)
{
    auto stage = makeStage (false);
    // Index layout: slots 0 to 3 are the four built-in voices, with slot 3 empty; slot 4 is
    // voice_broken from the scan; slot 5 reuses slot 0's data with an empty name.
    auto models = builtInVoiceModels (stagetest::testResourceTable());
    const auto broken = scanEmbeddedModels (stagetest::testResourceTable());
    for (const auto& model : broken)
        if (model.name == "voice_broken")
            models.push_back (model);
    models.push_back ({ models[0].data, models[0].size, {} });
    stage->setEmbeddedModels (models);

    struct Case
    {
        int index;
        float expectedOutput;
        juce::String display;
    };
    const auto* chime = findBuiltInLoudness ("voice_chime");
    // Order matters: slot 5 loads before 4 and 3, so those failure rows check that slot 5 keeps
    // playing at its measured gain. Chime uses its table values, glass is measured, twang plays
    // its raw gain of 2 at unity, and the nameless slot shows as Voice.
    const Case cases[] {
        { 0, gainFromDb (loudnessGainDb (chime->loudnessDb, chime->peakDb)), "voice_chime" }, // table, not measured
        { 1, 0.5f * measuredGainFor (0.5f), "voice_glass" },                                  // row without values
        { 2, 2.0f, "voice_twang" },                                                            // nothing known
        { 5, 1.0f * measuredGainFor (1.0f), "Voice" },
        { 4, 1.0f * measuredGainFor (1.0f), "Voice  (load failed)" },                          // broken JSON keeps the model
        { 3, 1.0f * measuredGainFor (1.0f), "Voice  (load failed)" },                          // empty entry: nothing happens
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        stage->selectEmbeddedModel (c.index);
        ASSERT_TRUE (stagetest::eventually ([&] { return stage->getDisplayName() == c.display && ! stage->isLoading(); }));
        EXPECT_NEAR (settledOutput (*stage), c.expectedOutput, 1e-4 * c.expectedOutput);
    }
    // Neither the broken model nor the empty slot replaced slot 5 as the loaded index.
    EXPECT_EQ (stage->getLoadedEmbeddedIndex(), 5);
}

TEST_F (NamStageTest, DisplayTexts)
{
    const auto amp = stagetest::writeProbeFile (scratch.folder, "Plexi 1959.nam", 1.0f);
    const auto dotted = stagetest::writeProbeFile (scratch.folder, "my.amp.v2.nam", 1.0f);
    const auto hidden = stagetest::writeProbeFile (scratch.folder, ".hidden", 1.0f);
    const auto bad = scratch.folder.getChildFile ("bad.nam");
    bad.replaceWithText ("{ not json");

    struct Case
    {
        juce::String path;
        juce::String expected;
    };
    // Only the final extension is dropped: dotted names keep their inner dots, and a name starting
    // with a dot stays whole. A nonexistent file, a folder and a relative path all count as
    // missing, while unparsable JSON is a load failure. Two spaces separate the name from its
    // suffix.
    const Case cases[] {
        { {}, "No amp loaded" },
        { amp.getFullPathName(), "Plexi 1959" },
        { dotted.getFullPathName(), "my.amp.v2" },
        { hidden.getFullPathName(), ".hidden" },
        { scratch.folder.getChildFile ("gone.nam").getFullPathName(), "gone  (missing)" },
        { scratch.folder.getFullPathName(), scratch.folder.getFileName() + "  (missing)" },
        { "relative/amp.nam", "amp  (missing)" },
        { bad.getFullPathName(), "bad  (load failed)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        auto stage = makeStage (true);
        // An empty path leaves the stage untouched, so the default text shows.
        if (c.path.isNotEmpty())
            stage->setModelFile (c.path);
        EXPECT_TRUE (stagetest::eventually ([&] {
            stage->handOverPendingModel();
            return stage->getDisplayName() == c.expected && ! stage->isLoading();
        })) << stage->getDisplayName();
    }
}

TEST_F (NamStageTest, FailedLoadKeepsActiveModelAndAudio)
{
    auto stage = makeStage (true);
    ASSERT_TRUE (loadAndHandOver (*stage, stagetest::writeProbeFile (scratch.folder, "good.nam", 1.0f)));
    const auto playing = settledOutput (*stage);

    struct Case
    {
        const char* fileName;
        juce::String content;
        juce::String display;
    };
    // One failure at each step: bad JSON, an unsupported version, an unknown architecture, a
    // parser that throws through the probe's fail key, and no file at all.
    const Case cases[] {
        { "syntax.nam", "{\"version\": ", "syntax  (load failed)" },
        { "version.nam", R"({"version": "0.8.0", "architecture": "StageProbe", "config": {}, "weights": [1]})",
          "version  (load failed)" },
        { "arch.nam", R"({"version": "0.5.0", "architecture": "Transformer", "config": {}, "weights": [1]})",
          "arch  (load failed)" },
        { "throws.nam", R"({"version": "0.5.0", "architecture": "StageProbe", "config": {"fail": "probe: no"}, "weights": [1]})",
          "throws  (load failed)" },
        { "missing.nam", {}, "missing  (missing)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = scratch.folder.getChildFile (c.fileName);
        if (c.content.isNotEmpty())
            file.replaceWithText (c.content);
        stage->setModelFile (file.getFullPathName());
        ASSERT_TRUE (stagetest::eventually ([&] { return stage->getDisplayName() == c.display && ! stage->isLoading(); }));
        // A failed load queues nothing, so the hand-over that follows changes nothing and the old
        // model's output matches exactly.
        EXPECT_FALSE (stage->isHandOverWaiting());
        stage->handOverPendingModel();
        EXPECT_TRUE (stage->hasModel());
        EXPECT_EQ (settledOutput (*stage, testBlock), playing);
        // The reported path is the attempted file, even though the old model still plays.
        EXPECT_EQ (stage->getModelPath(), file.getFullPathName());
    }
    // None of the failed loads left a model alive; only the first good one remains.
    EXPECT_EQ (ProbeModel::live.load(), 1);
}

TEST_F (NamStageTest, NewerPendingModelReplacesOlderOnTheLoader)
{
    auto stage = makeStage (true);
    const auto first = stagetest::writeProbeFile (scratch.folder, "first.nam", 1.0f);
    const auto second = stagetest::writeProbeFile (scratch.folder, "second.nam", 0.5f, "\"silent_samples\": 24000");
    // Marks this thread as the audio thread, so any ProbeModel freed on it would be counted.
    ProbeModel::audioThread = std::this_thread::get_id();

    stage->setModelFile (first.getFullPathName());
    // The first model is built and waiting for its hand-over.
    ASSERT_TRUE (stagetest::eventually ([&] { return stage->isHandOverWaiting() && ! stage->isLoading(); }));
    stage->setModelFile (second.getFullPathName());
    // Two models built but only one alive: the waiting first model was freed when the second
    // replaced it, before any hand-over.
    ASSERT_TRUE (stagetest::eventually ([&] { return ProbeModel::constructed == 2 && ProbeModel::live == 1 && ! stage->isLoading(); }));

    ASSERT_TRUE (stagetest::eventually ([&] { stage->handOverPendingModel(); return stage->hasModel(); }));
    // The second model's silent samples span the measurement, so it gets unity gain and outputs
    // its raw 0.5.
    EXPECT_FLOAT_EQ (settledOutput (*stage), 0.5f); // unity gain: nothing known of the second model
    // Neither the replaced model nor anything else was freed on the marked audio thread.
    EXPECT_EQ (ProbeModel::destroyedOnAudioThread.load(), 0);
    // The rate comes from the sample_rate field that writeProbeFile puts in the file.
    EXPECT_DOUBLE_EQ (stage->getModelSampleRate(), 48000.0);
}

TEST_F (NamStageTest, ClearStopsTheModelAtTheNextHandOver)
{
    auto stage = makeStage (true);
    ASSERT_TRUE (loadAndHandOver (*stage, stagetest::writeProbeFile (scratch.folder, "amp.nam", 3.0f, "\"silent_samples\": 24000")));
    ProbeModel::audioThread = std::this_thread::get_id();

    stage->clearModel();
    // The display changes at once, but the model keeps playing until the hand-over.
    EXPECT_EQ (stage->getDisplayName(), "No amp loaded");
    ASSERT_TRUE (stagetest::eventually ([&] { return stage->isHandOverWaiting(); }));
    EXPECT_FLOAT_EQ (settledOutput (*stage, testBlock), 3.0f); // still playing until the hand-over

    stage->handOverPendingModel();
    EXPECT_FALSE (stage->hasModel());
    EXPECT_FALSE (stage->isHandOverWaiting());
    // With no model the stage passes input through: 1 in, 1 out.
    EXPECT_FLOAT_EQ (settledOutput (*stage, testBlock), 1.0f);
    // The retired model is freed later, off the audio thread.
    ASSERT_TRUE (stagetest::eventually ([] { return ProbeModel::live == 0; }));
    EXPECT_EQ (ProbeModel::destroyedOnAudioThread.load(), 0);
}

TEST_F (NamStageTest, LargerBlockReloadsAndOldLimitPassesDry)
{
    auto stage = makeStage (true);
    ASSERT_TRUE (loadAndHandOver (*stage, stagetest::writeProbeFile (scratch.folder, "amp.nam", 2.0f, "\"silent_samples\": 24000")));

    std::vector<float> big (2 * testBlock, 1.0f);
    {
        // Holding the build lock keeps the reload from finishing.
        const std::lock_guard<std::mutex> hold (modelBuildLock);
        // Preparing a larger block starts a rebuild, which the held lock stalls.
        stage->prepare (testRate, 2 * testBlock);
        // The old model cannot take this block size, so the block passes dry and stays at 1.
        stage->process (big.data(), 2 * testBlock);
        EXPECT_EQ (big.back(), 1.0f);
        // A block within the old limit still goes through the old model at gain 2; big.front() is
        // its first processed sample.
        stage->process (big.data(), testBlock);
        EXPECT_EQ (big.front(), 2.0f);
    }
    const auto installed = [&] (int models) {
        return stagetest::eventually ([&] {
            stage->handOverPendingModel();
            return ProbeModel::constructed == models && ! stage->isLoading() && ! stage->isHandOverWaiting();
        });
    };
    // Once the lock is released, the second build installs and accepts the large block.
    ASSERT_TRUE (installed (2));
    std::fill (big.begin(), big.end(), 1.0f);
    stage->process (big.data(), 2 * testBlock);
    EXPECT_EQ (big.back(), 2.0f);

    // A rate change forces a third build; the older models are then freed, leaving one that was
    // reset at the new rate.
    stage->prepare (2 * testRate, 2 * testBlock);
    ASSERT_TRUE (installed (3));
    ASSERT_TRUE (stagetest::eventually ([] { return ProbeModel::live == 1; }));
    EXPECT_DOUBLE_EQ (ProbeModel::newest.load()->lastResetRate, 2 * testRate);
}

TEST_F (NamStageTest, ModelSizeIsReadWhenTheModelIsBuilt)
{
    auto stage = makeStage (true);
    // engineModelSizes[2] is 0.67, as checked in the loudness table test.
    stage->modelSize = engineModelSizes[2];
    ASSERT_TRUE (loadAndHandOver (*stage, stagetest::writeProbeFile (scratch.folder, "amp.nam", 1.0f)));
    auto* built = ProbeModel::newest.load();
    ASSERT_NE (built, nullptr);
    EXPECT_DOUBLE_EQ (built->slimmableSize, 0.67);

    // Changing the size without a rebuild leaves the built model's size unchanged, even after
    // processing.
    stage->modelSize = engineModelSizes[3];
    settledOutput (*stage, testBlock);
    EXPECT_DOUBLE_EQ (built->slimmableSize, 0.67);
}

TEST_F (NamStageTest, GainGlidesToUnityWithoutNormalise)
{
    auto stage = makeStage (true);
    ASSERT_TRUE (loadAndHandOver (*stage, stagetest::writeProbeFile (scratch.folder, "amp.nam", 1.0f)));
    // With input 1 and model gain 1, the output equals the stage's normalising gain.
    const auto target = settledOutput (*stage);
    ASSERT_LT (std::abs (target - 1.0f), 0.9f);

    // Turning normalise off retargets the gain to unity without a reload.
    stage->normalise = false;
    std::vector<float> block ((size_t) testBlock, 1.0f);
    stage->process (block.data(), testBlock);
    auto expected = target;
    for (auto sample : block)
    {
        // Each sample first moves the gain 0.2% of the remaining distance toward 1 and then
        // applies it; for example, from 0.5 the first sample is 0.501.
        expected += (1.0f - expected) * 0.002f;
        ASSERT_FLOAT_EQ (sample, expected);
    }
    EXPECT_NEAR (settledOutput (*stage), 1.0f, 1e-4); // a float glide stalls within a few ulps
}

TEST_F (NamStageTest, StateChildren)
{
    const auto amp = stagetest::writeProbeFile (scratch.folder, "amp.nam", 1.0f);
    const auto missing = scratch.folder.getChildFile ("lost.nam").getFullPathName();

    struct Case
    {
        const char* what;
        juce::ValueTree child;
        juce::String expectedPath;
        bool loads;
    };
    // Children match by the stage tag or the bare NAM tag. Folder plus file is joined into a path.
    // A missing file's path is kept but nothing loads. An empty path or another stage's tag leaves
    // no path.
    const Case cases[] {
        { "path", juce::ValueTree ("NAM_A", { { "path", amp.getFullPathName() } }), amp.getFullPathName(), true },
        { "older NAM child", juce::ValueTree ("NAM", { { "path", amp.getFullPathName() } }), amp.getFullPathName(), true },
        { "folder and file", juce::ValueTree ("NAM_A", { { "folder", scratch.folder.getFullPathName() }, { "file", "amp.nam" } }),
          amp.getFullPathName(), true },
        { "missing file kept", juce::ValueTree ("NAM_A", { { "path", missing } }), missing, false },
        { "empty path", juce::ValueTree ("NAM_A", { { "path", "" } }), {}, false },
        { "other stage's child", juce::ValueTree ("NAM_B", { { "path", amp.getFullPathName() } }), {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto stage = makeStage (true);
        juce::ValueTree tree ("PARAMETERS");
        tree.appendChild (c.child.createCopy(), nullptr);
        stage->readState (tree);
        EXPECT_EQ (stage->getModelPath(), c.expectedPath);
        // Only cases that load are checked for a queued model.
        if (c.loads)
            EXPECT_TRUE (stagetest::eventually ([&] { return stage->isHandOverWaiting(); }));

        juce::ValueTree saved ("PARAMETERS");
        // A stale child under the same tag, which writeState must replace rather than add beside.
        saved.appendChild (juce::ValueTree ("NAM_A", { { "path", "old" } }), nullptr);
        stage->writeState (saved);
        ASSERT_EQ (saved.getNumChildren(), 1);
        // The saved path matches what was read, and is empty where nothing was read.
        EXPECT_EQ (saved.getChild (0).getProperty ("path").toString(), c.expectedPath);
    }
}

TEST_F (NamStageTest, ProcessAndHandOverAllocateNothing)
{
    // Skipped where allocation counting is unavailable.
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    auto stage = makeStage (true);
    ASSERT_TRUE (loadAndHandOver (*stage, stagetest::writeProbeFile (scratch.folder, "a.nam", 1.0f)));
    stage->setModelFile (stagetest::writeProbeFile (scratch.folder, "b.nam", 0.5f).getFullPathName());
    // a is playing and b is waiting, so the counted hand-over swaps models.
    ASSERT_TRUE (stagetest::eventually ([&] { return stage->isHandOverWaiting() && ! stage->isLoading(); }));

    std::vector<float> block ((size_t) testBlock, 0.25f);
    {
        testsupport::AllocationCounter counter;
        // The swap and 100 blocks of processing must not touch the heap.
        stage->handOverPendingModel();
        for (int i = 0; i < 100; ++i)
            stage->process (block.data(), testBlock);
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_TRUE (stage->hasModel());

    stage->clearModel();
    ASSERT_TRUE (stagetest::eventually ([&] { return stage->isHandOverWaiting(); }));
    ASSERT_TRUE (stagetest::eventually ([] { return ProbeModel::live == 1; })); // the retired one is freed
    {
        testsupport::AllocationCounter counter;
        // Handing over the cleared state allocates nothing either.
        stage->handOverPendingModel();
        stage->process (block.data(), testBlock);
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_FALSE (stage->hasModel());

    auto voice = makeStage (false);
    voice->setEmbeddedModels (builtInVoiceModels (stagetest::testResourceTable()));
    {
        testsupport::AllocationCounter counter;
        // Selecting an embedded slot, even the same one twice, allocates nothing on the calling
        // thread; the load completes later, as the wait below shows.
        voice->selectEmbeddedModel (1);
        voice->selectEmbeddedModel (1);
        EXPECT_EQ (counter.count(), 0u);
    }
    ASSERT_TRUE (stagetest::eventually ([&] { return voice->getLoadedEmbeddedIndex() == 1; }));
    {
        testsupport::AllocationCounter counter;
        voice->process (block.data(), testBlock);
        EXPECT_EQ (counter.count(), 0u);
    }
}

TEST_F (NamStageTest, DestroyedWhileABuildWaitsFreesEverything)
{
    auto stage = makeStage (true);
    const auto file = stagetest::writeProbeFile (scratch.folder, "amp.nam", 1.0f);
    {
        // The held lock stalls the build, so the stage is still loading when it is destroyed.
        std::unique_lock<std::mutex> hold (modelBuildLock);
        stage->setModelFile (file.getFullPathName());
        ASSERT_TRUE (stagetest::eventually ([&] { return stage->isLoading(); }));
        // Destruction runs on its own thread so this thread can release the lock while it is under
        // way; the 20 ms sleep lets the destructor start first.
        std::thread destroyer ([&] { stage.reset(); });
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        hold.unlock();
        destroyer.join();
    }
    // Nothing built during the teardown outlives it, and the lock is left free.
    EXPECT_EQ (ProbeModel::live.load(), 0);
    EXPECT_TRUE (modelBuildLock.try_lock());
    modelBuildLock.unlock();
}
