/*
 * Tests for the linear FIR model in its direct and partitioned-FFT forms. They cover impulse
 * responses, how the receptive field sets the FFT block size and partition count, when the
 * automatic choice moves to FFT, and how implementation names are parsed. They also check that the
 * two forms agree under any block split, that reset clears history, how channels are handled,
 * weight counts, and that processing allocates nothing.
 */
#include "engine/linear.h"
#include "engine/model_loader.h"

#include "support/AllocationCounter.h"
#include "support/ModelRunner.h"
#include "support/ArchitectureModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
using nam::json;
using nam::linear::LinearImplementation;

bool usesFft (nam::DSP& model)
{
    // Throws std::bad_cast when the model is not Linear, which fails the test.
    return dynamic_cast<nam::Linear&> (model).usesFft();
}

TEST (LinearTest, ThreeTapImpulseGivesTheTapsPlusBiasInBothForms)
{
    for (const char* implementation : { "direct", "fft" })
    {
        SCOPED_TRACE (implementation);
        // Tap 0 weights the current sample. The impulse gives 0.5 + 0.1 = 0.6 at t = 0, then -0.25
        // and 0.125 plus the bias, then only the bias 0.1.
        auto model = testsupport::loadUnwarmed (testsupport::linearModel ({ 0.5f, -0.25f, 0.125f }, 0.1f, implementation), 4);
        const auto output = testsupport::processInBlocks (*model, testsupport::impulse (6), { 4 });
        const std::vector<float> expected { 0.6f, -0.15f, 0.225f, 0.1f, 0.1f, 0.1f };
        for (std::size_t t = 0; t < expected.size(); ++t)
            EXPECT_NEAR (output[t], expected[t], 1e-7f) << "sample " << t;
    }
}

TEST (LinearTest, PartitionsFollowTheReceptiveField)
{
    struct Case
    {
        int receptiveField;
        int blockSize;
        int directTaps;
        int partitions;
    };
    // In these cases the direct taps are the receptive field capped at the block size, and
    // partitions cover the rest in block-sized pieces, rounded up. 2049 at block 512 leaves 1537,
    // which needs 4; 20000 at 1024 leaves 18976, which needs 19. The block size is 256 up to 2048
    // taps, 512 up to 8192 and 1024 from 8193.
    const Case cases[] = {
        { 100, 256, 100, 0 },   { 256, 256, 256, 0 },   { 257, 256, 256, 1 },    { 2048, 256, 256, 7 },
        { 2049, 512, 512, 4 },  { 8192, 512, 512, 15 }, { 8193, 1024, 1024, 8 }, { 20000, 1024, 1024, 19 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.receptiveField);
        const auto partitioning = nam::linear::partition_for (c.receptiveField);
        EXPECT_EQ (partitioning.blockSize, c.blockSize);
        EXPECT_EQ (partitioning.directTaps, c.directTaps);
        EXPECT_EQ (partitioning.partitions, c.partitions);
    }
}

TEST (LinearTest, AutoSwitchesToFftFrom257Taps)
{
    // Auto stays direct up to 256 taps and uses FFT from 257, the first receptive field that gets
    // a partition. An explicit name overrides the choice either way.
    auto shorter = nam::load_model_json (testsupport::randomLinearModel (256, 1));
    auto longer = nam::load_model_json (testsupport::randomLinearModel (257, 1));
    auto forcedFft = nam::load_model_json (testsupport::randomLinearModel (100, 1, "fft"));
    auto forcedDirect = nam::load_model_json (testsupport::randomLinearModel (4000, 1, "direct"));
    EXPECT_FALSE (usesFft (*shorter));
    EXPECT_TRUE (usesFft (*longer));
    EXPECT_TRUE (usesFft (*forcedFft));
    EXPECT_FALSE (usesFft (*forcedDirect));
}

TEST (LinearTest, ImplementationNamesIgnoreCase)
{
    struct Case
    {
        const char* name;
        LinearImplementation expected;
    };
    // Matching ignores case, and several aliases map to each form, including both the hyphen and
    // underscore spellings of partitioned FFT.
    const Case cases[] = {
        { "auto", LinearImplementation::Auto },          { "AUTO", LinearImplementation::Auto },
        { "direct", LinearImplementation::Direct },      { "Legacy", LinearImplementation::Direct },
        { "old", LinearImplementation::Direct },         { "FFT", LinearImplementation::Fft },
        { "Partitioned-FFT", LinearImplementation::Fft }, { "partitioned_fft", LinearImplementation::Fft },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (nam::linear::parse_implementation (c.name), c.expected);
    }

    // An unknown name fails the load, and the message repeats the name as given.
    EXPECT_EQ (testsupport::loadError (testsupport::linearModel ({ 1.0f }, std::nullopt, "Fast")),
               "Unsupported Linear implementation: Fast");
}

// The FFT form must reproduce the direct convolution for any way the host
// cuts the stream, including blocks of one sample and blocks that straddle
// the FFT block boundaries.
TEST (LinearTest, FftFormMatchesDirectFormUnderEveryBlockSplit)
{
    const std::vector<std::vector<int>> splits { { 1 }, { 64 }, { 1024 }, { 7, 300, 1, 1000, 33, 512 } };
    const auto input = testsupport::randomWeights (24000, 5, 1.0f);

    // 257, 2049 and 8193 are the first sizes at each FFT block size, so every partition layout is
    // covered.
    for (const int receptiveField : { 257, 2049, 8193 })
    {
        // The direct form, run in 1024-sample blocks, is the reference, and each FFT run below
        // gets a fresh model with the same seed.
        auto direct = testsupport::loadUnwarmed (testsupport::randomLinearModel (receptiveField, 11, "direct"), 1024);
        const auto expected = testsupport::processInBlocks (*direct, input, { 1024 });

        for (const auto& split : splits)
        {
            SCOPED_TRACE ("receptive field " + std::to_string (receptiveField) + ", first block " + std::to_string (split[0]));
            auto fft = testsupport::loadUnwarmed (testsupport::randomLinearModel (receptiveField, 11, "fft"), 1024);
            const auto output = testsupport::processInBlocks (*fft, input, split);
            float worst = 0.0f;
            for (std::size_t t = 0; t < input.size(); ++t)
                worst = std::max (worst, std::abs (output[t] - expected[t]));
            // The worst absolute difference over the whole 24000-sample input must stay below
            // 1e-5.
            EXPECT_LT (worst, 1e-5f);
        }
    }
}

TEST (LinearTest, ResetStartsBothFormsFromSilence)
{
    for (const char* implementation : { "direct", "fft" })
    {
        SCOPED_TRACE (implementation);
        auto model = testsupport::loadUnwarmed (testsupport::randomLinearModel (600, 3, implementation), 256);
        testsupport::processInBlocks (*model, testsupport::randomWeights (5000, 9, 1.0f), { 256 });

        // Reset comes after 5000 samples of noise; any history left over would show up as a noise
        // tail in the impulse response below.
        model->reset (48000.0, 256);
        const auto response = testsupport::processInBlocks (*model, testsupport::impulse (700), { 256 });

        // The test relies on the same seed giving back the model's weights: the last entry is the
        // bias and the rest are taps.
        const auto weights = testsupport::randomLinearModel (600, 3)["weights"].get<std::vector<float>>();
        const float bias = weights.back();
        for (std::size_t m = 0; m < 700; ++m)
            EXPECT_NEAR (response[m], bias + (m < 600 ? weights[m] : 0.0f), 1e-6f) << "sample " << m;
    }
}

TEST (LinearTest, FiltersOnlyTheChannelsBothSidesHave)
{
    struct Case
    {
        int inChannels;
        int outChannels;
    };
    for (const auto& c : { Case { 2, 1 }, Case { 1, 2 } })
    {
        SCOPED_TRACE (std::to_string (c.inChannels) + " in, " + std::to_string (c.outChannels) + " out");
        for (const char* implementation : { "direct", "fft" })
        {
            // Taps 0 and 2 give y[t] = 2 x[t-1], so inputs 1, 3, 0, 0 become 0, 2, 6, 0 on channel
            // 0.
            auto file = testsupport::linearModel ({ 0.0f, 2.0f }, std::nullopt, implementation);
            file["config"]["in_channels"] = c.inChannels;
            file["config"]["out_channels"] = c.outChannels;
            auto model = testsupport::loadUnwarmed (file, 4);

            std::vector<std::vector<float>> channels { { 1.0f, 3.0f, 0.0f, 0.0f }, { 5.0f, 5.0f, 5.0f, 5.0f } };
            float* pointers[] = { channels[0].data(), channels[1].data() };
            model->process (pointers, pointers, 4);

            EXPECT_EQ (channels[0], (std::vector<float> { 0.0f, 2.0f, 6.0f, 0.0f })) << implementation;
            // With two outputs the second has no matching input and must come out zeroed. With two
            // inputs the second input of 5s must not change channel 0.
            if (c.outChannels == 2)
                EXPECT_EQ (channels[1], (std::vector<float> (4, 0.0f))) << implementation;
        }
    }
}

TEST (LinearTest, RejectsWeightListsThatDoNotMatchTheTaps)
{
    auto file = testsupport::linearModel ({ 1.0f, 2.0f, 3.0f, 4.0f }, std::nullopt);
    // Four values no longer match the count the config expects once the bias flag is set.
    file["config"]["bias"] = true;
    EXPECT_EQ (testsupport::loadError (file), "Params vector does not match expected size based on architecture parameters");

    // The bias flag must be a JSON boolean, so the integer 1 raises the JSON library's type error.
    file["config"]["bias"] = 1;
    EXPECT_THROW (nam::load_model_json (file), json::type_error);

    // An empty weight list is rejected as well.
    auto empty = testsupport::linearModel ({}, std::nullopt);
    EXPECT_THROW (nam::load_model_json (empty), std::runtime_error);
}

TEST (LinearTest, ProcessAllocatesNothingAfterReset)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    for (const char* implementation : { "direct", "fft" })
    {
        SCOPED_TRACE (implementation);
        auto model = testsupport::loadUnwarmed (testsupport::randomLinearModel (2049, 2, implementation), 512);
        // Blocks of 512, 37 and 37 mix a full block with short ones for both forms.
        EXPECT_EQ (testsupport::allocationsWhileProcessing (*model, { 512, 37, 37 }, 200, 0.25f), 0u);
    }
}
} // namespace
