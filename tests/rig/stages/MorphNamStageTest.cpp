/*
 * Tests the morphing capture stage from grid parsing to playback. An eleven-entry in-memory table
 * of probe captures feeds scanEmbeddedVoices, and each capture's single weight sets that model's
 * gain. The tests check how names map to banks and grid positions, and that barycentric weights
 * inside a treble layer's triangle sum to one and rebuild the position. Through MorphPlayTest they
 * check the settled gain at corners, inside triangles, between sections and after a size change.
 * Two tests also count heap allocations during process.
 */
#include "rig/stages/MorphNamStage.h"

#include "ProbeModel.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A table of probe captures addressed by name, built in the test.
const char* probeJson (float gain)
{
    // Static so the returned pointers outlive the call; reserving 64 keeps earlier strings from
    // being moved by later pushes for the first 64 captures.
    static std::vector<std::string> texts;
    texts.reserve (64);
    texts.push_back ("{\"version\": \"0.5.0\", \"architecture\": \"StageProbe\", \"config\": {}, \"weights\": ["
                     + std::to_string (gain) + "], \"sample_rate\": 48000}");
    return texts.back().c_str();
}

const char* const captureFiles[] = { "gr G2 T5 BS1.nam", "gr G10 T5 BS1.nam", "gr G2 T5 BS5.nam", "gr G10 T7 BS4.nam",
                                     "hs V-4 T-6 B-4.nam", "pr 12.nam", "pr.nam", "pr abc.nam", "rh_c3_g1.nam", "rh_c5_g0.nam",
                                     "voice_jazzbox.nam" };
// Matches captureFiles by index: the four gr captures carry gains 1, 2, 4 and 8 and voice_jazzbox
// carries 3, so the playback tests can tell them apart by level.
const float captureGains[] = { 1.0f, 2.0f, 4.0f, 8.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 3.0f };
constexpr int captureCount = 11;

const char* lookupCapture (const char* name, int& size)
{
    static std::vector<const char*> data;
    // Built on the first lookup, so the JSON texts exist before any name is matched.
    if (data.empty())
        for (int i = 0; i < captureCount; ++i)
            data.push_back (probeJson (captureGains[i]));
    for (int i = 0; i < captureCount; ++i)
    {
        // Whole-name, case-sensitive match; a miss sets size to 0 and returns null.
        if (std::string (name) == captureFiles[i])
        {
            size = (int) std::strlen (data[(size_t) i]);
            return data[(size_t) i];
        }
    }
    size = 0;
    return nullptr;
}

const ResourceTable& captureTable()
{
    static const ResourceTable table { captureFiles, captureFiles, captureCount, lookupCapture };
    return table;
}

// Returns a pointer into bank.points, valid only while the bank is unchanged, or null when no
// point has all three grid indices.
const MorphPoint* findPoint (const MorphBank& bank, int gain, int treble, int bass)
{
    for (const auto& p : bank.points)
        if (p.gainIndex == gain && p.trebleIndex == treble && p.bassIndex == bass)
            return &p;
    return nullptr;
}
} // namespace

TEST (MorphNamStageTest, WithoutCapturesTheStageStaysDryAndAllocatesNothing)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    MorphNamStage stage;
    // With no table passed, every bank comes up empty.
    stage.scanEmbeddedVoices();
    stage.prepare (48000.0, 256);
    for (int b = 0; b < MorphNamStage::bankCount; ++b)
        EXPECT_TRUE (stage.getBank (b).points.empty());

    std::vector<float> block (256);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = std::sin (0.01f * (float) i);
    const auto dry = block;

    // Counting starts after prepare, so only allocations made by setTargets and process are
    // counted.
    testsupport::AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
    {
        stage.setTargets (0.3f, 0.5f, 0.5f, 0.4f, 256);
        stage.process (block.data(), 256);
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_FALSE (stage.isReady());
    // With nothing loaded, the stage must leave the block exactly dry.
    EXPECT_EQ (block, dry);
}

TEST (MorphNamStageTest, CaptureNamesBecomeGridPositions)
{
    stagetest::registerProbeArchitecture();
    MorphNamStage stage;
    stage.scanEmbeddedVoices (captureTable());

    const auto& gr = stage.getBank (0);
    const auto* high = findPoint (gr, 10, 7, 4);
    ASSERT_NE (high, nullptr);
    // G10 is the largest gain index, so it sits at 1; BS4 at 0.75 fits bass indices 1 to 5 mapped
    // as (4 − 1)/(5 − 1).
    EXPECT_FLOAT_EQ (high->gainPosition, 1.0f);
    EXPECT_FLOAT_EQ (high->bassPosition, 0.75f);
    ASSERT_EQ (gr.layers.size(), 2u);
    EXPECT_EQ (gr.layers[0].treble, 5);
    // The T5 layer has exactly three points, G2 BS1, G10 BS1 and G2 BS5, which form a single
    // triangle.
    EXPECT_EQ (gr.layers[0].triangles.size(), 1u);

    EXPECT_NE (findPoint (stage.getBank (1), 4, 6, 4), nullptr) << "hs names are read by their V-T-B form";
    // Of the three pr names only "pr 12" carries a number, which becomes treble index 12; "pr" and
    // "pr abc" add no point.
    ASSERT_EQ (stage.getBank (2).points.size(), 1u);
    EXPECT_EQ (stage.getBank (2).points[0].trebleIndex, 12);
    ASSERT_EQ (stage.getBank (4).points.size(), 1u) << "rh_c5 is out of range";

    struct Case
    {
        const char* name;
        int number;
    };
    // Extra spaces before the number and text after it are accepted; the name must start with pr,
    // and a missing or non-numeric number gives -1.
    const Case cases[] = { { "pr 12", 12 }, { "pr", -1 }, { "pr abc", -1 }, { "pr  7 x", 7 }, { "xpr 3", -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (MorphNamStage::parsePresetNumber (c.name), c.number);
    }
}

TEST (MorphNamStageTest, WeightsInsideATriangleSumToOneAndReproduceThePosition)
{
    stagetest::registerProbeArchitecture();
    MorphNamStage stage;
    stage.scanEmbeddedVoices (captureTable());
    const auto& bank = stage.getBank (0);
    // Layer 0 is the T5 layer, whose triangle spans (0, 0), (1, 0) and (0, 1) in gain and bass
    // position.
    const auto& layer = bank.layers[0];

    struct Case
    {
        float x, y;
        bool outside;
    };
    const Case cases[] = { { 0.0f, 0.0f, false }, { 1.0f, 0.0f, false }, { 0.0f, 1.0f, false },
                           { 0.2f, 0.3f, false }, { 0.5f, 0.5f, false }, { 0.9f, 0.9f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.x << ", " << c.y);
        NeighbourList weights;
        bool outside = false;
        barycentricWeights (bank, layer, c.x, c.y, weights, outside);
        EXPECT_EQ (outside, c.outside);
        EXPECT_NEAR (weights.total(), 1.0f, 1.0e-5f);

        // Rebuilds the position as the weighted sum of the chosen points' coordinates.
        float x = 0.0f, y = 0.0f;
        for (int i = 0; i < weights.count; ++i)
        {
            const auto& p = bank.points[(size_t) weights.items[(size_t) i].capture];
            x += weights.items[(size_t) i].weight * p.gainPosition;
            y += weights.items[(size_t) i].weight * p.bassPosition;
        }
        // (0.9, 0.9) lies past the long edge, since x + y = 1.8, so it is reported outside and
        // mapped onto the edge where x + y = 1.
        if (! c.outside)
        {
            EXPECT_NEAR (x, c.x, 1.0e-5f);
            EXPECT_NEAR (y, c.y, 1.0e-5f);
        }
        else
        {
            EXPECT_NEAR (x + y, 1.0f, 1.0e-5f) << "falls back to the nearest edge";
        }
    }
}

class MorphPlayTest : public ::testing::Test
{
protected:
    static constexpr int block = 64;

    void SetUp() override
    {
        stagetest::registerProbeArchitecture();
        stage.scanEmbeddedVoices (captureTable());
        // Drive and normalising are off, so the output level is just the mix of capture gains.
        stage.morphDrive = 0.0f;
        stage.normalise = false;
        stage.snapRequest = true;
        stage.prepare (8000.0, block);
    }

    // Runs constant blocks at fixed knobs until the mix has settled (about
    // 16 s of audio at 8 kHz, with pauses so the loader can build) and
    // returns output over input.
    float settledGain (float gain, float bass, float character)
    {
        std::vector<float> samples (block);
        for (int b = 0; b < 2000; ++b)
        {
            stage.setTargets (gain, 0.0f, bass, character, block);
            std::fill (samples.begin(), samples.end(), 0.25f);
            stage.process (samples.data(), block);
            if (b % 50 == 0)
                juce::Thread::sleep (1);
        }
        // The block was filled with 0.25, so its last sample divided by 0.25 is the stage's
        // settled gain.
        return samples.back() / 0.25f;
    }

    MorphNamStage stage;
};

TEST_F (MorphPlayTest, CornersPlayTheirCapturesAndInsideBlendsByEqualPower)
{
    // Character 6/7 plays the gr section alone. Its T5 layer: G2 BS1 (gain 1)
    // at (0, 0), G10 BS1 (gain 2) at (1, 0), G2 BS5 (gain 4) at (0, 1).
    struct Case
    {
        float x, y;
        float expected;
    };
    // At (0.25, 0.25) the weights are 0.5, 0.25 and 0.25; equal power divides the weighted gain
    // sum 2 by √(0.25 + 0.0625 + 0.0625) = √0.375, giving about 3.27.
    const float inside = (0.5f * 1.0f + 0.25f * 2.0f + 0.25f * 4.0f) / std::sqrt (0.25f + 0.0625f + 0.0625f);
    const Case cases[] = { { 0.0f, 0.0f, 1.0f }, { 1.0f, 0.0f, 2.0f }, { 0.0f, 1.0f, 4.0f }, { 0.25f, 0.25f, inside } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.x << ", " << c.y);
        stage.snapRequest = true;
        EXPECT_NEAR (settledGain (c.x, c.y, 6.0f / 7.0f), c.expected, c.expected * 0.01f);
        EXPECT_TRUE (stage.isReady());
    }
}

TEST_F (MorphPlayTest, ProcessWithLoadedModelsAllocatesNothing)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    // Settles at the same inside point, about 3.27, so the allocation check runs with models
    // already loaded.
    ASSERT_NEAR (settledGain (0.25f, 0.25f, 6.0f / 7.0f), 2.0f / std::sqrt (0.375f), 0.05f);

    std::vector<float> samples (block, 0.1f);
    testsupport::AllocationCounter counter;
    for (int b = 0; b < 200; ++b)
    {
        const float sweep = 0.5f + 0.5f * std::sin (0.05f * (float) b);
        // Gain and bass always sum to 1, so the sweep walks the triangle's long edge and keeps
        // blending captures during the counted blocks.
        stage.setTargets (sweep, 0.0f, 1.0f - sweep, 6.0f / 7.0f, block);
        stage.process (samples.data(), block);
    }
    EXPECT_EQ (counter.count(), 0u);
}

TEST_F (MorphPlayTest, BetweenSectionsBothPlayWithEqualPowerAndATrim)
{
    // Section 6 is the gr bank (gain 1 at its first corner), section 7 the
    // single voice "voice_jazzbox" (gain 3). Halfway both get weight 1/2.
    struct Case
    {
        float character, compensation, expected;
        int lower, upper;
    };
    // Halfway, both sections get weight 1/2, giving (0.5 × 1 + 0.5 × 3)/√0.5 ≈ 2.83; with
    // compensation 1 the cases expect that divided by 1.5, about 1.89.
    const float halfway = (0.5f * 1.0f + 0.5f * 3.0f) / std::sqrt (0.5f);
    const Case cases[] = {
        { 6.0f / 7.0f, 1.0f, 1.0f, 6, 6 },
        { 6.5f / 7.0f, 0.0f, halfway, 6, 7 },
        { 6.5f / 7.0f, 1.0f, halfway / 1.5f, 6, 7 },
        { 1.0f, 1.0f, 3.0f, 7, 7 },
    };
    for (const auto& c : cases)
    {
        // Character × 7 is the section position, so 6.5 lies halfway between sections 6 and 7.
        SCOPED_TRACE (c.character * 7.0f);
        stage.crossfadeCompensation = c.compensation;
        stage.snapRequest = true;
        EXPECT_NEAR (settledGain (0.0f, 0.0f, c.character), c.expected, c.expected * 0.01f);
        EXPECT_EQ (stage.getDisplay().lowerSection.load(), c.lower);
        EXPECT_EQ (stage.getDisplay().upperSection.load(), c.upper);
    }
}

TEST_F (MorphPlayTest, ASizeChangeFreesEverySlotAndRebuildsAtTheNewSize)
{
    // (1, 0) is the G10 BS1 corner, with gain 2.
    ASSERT_NEAR (settledGain (1.0f, 0.0f, 6.0f / 7.0f), 2.0f, 0.02f);

    stage.setModelSize (0.67);
    EXPECT_FALSE (stage.isReady()) << "every slot is freed at once";
    std::vector<float> samples (block, 0.25f);
    stage.process (samples.data(), block);
    EXPECT_LT (samples.back(), 0.25f * 2.0f * 0.999f) << "the wet signal fades out";

    EXPECT_NEAR (settledGain (1.0f, 0.0f, 6.0f / 7.0f), 2.0f, 0.02f);
    auto* newest = stagetest::ProbeModel::newest.load();
    ASSERT_NE (newest, nullptr);
    // The most recently built probe must carry the new size, showing the rebuild used it.
    EXPECT_DOUBLE_EQ (newest->slimmableSize, 0.67);
}
