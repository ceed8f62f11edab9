/*
 * Tests for the dilated convolution network: a hand-traced two-block impulse response, batch norm
 * reduced to a scale and offset, exact weight counts, config validation, prewarm length,
 * independence from the block split and allocation-free processing. Models come from shape
 * descriptions with either given or seeded random weights, and the shared helpers run them block
 * by block.
 */
#include "engine/convnet.h"
#include "engine/model_loader.h"

#include "support/AllocationCounter.h"
#include "support/ArchitectureModels.h"
#include "support/ModelRunner.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using nam::json;

TEST (ConvNetTest, TwoBlocksGiveTheHandComputedImpulseResponse)
{
    // Block 0 (dilation 1): relu (0.5 x[t-1] + 2 x[t] + 0.1).
    // Block 1 (dilation 2): relu (y[t-2] - 0.5 y[t]), with silence before the start.
    // Head: 2 z - 0.1.
    testsupport::ConvNetShape shape;
    shape.channels = 1;
    shape.activation = "ReLU";
    // Weights in order: block 0 taps 0.5 and 2.0 with bias 0.1; block 1 taps 1.0 and -0.5 with
    // bias 0.0; head 2.0 and -0.1.
    const auto file = testsupport::convnetModel (shape, { 0.5f, 2.0f, 0.1f, 1.0f, -0.5f, 0.0f, 2.0f, -0.1f });
    // Traced for an impulse, block 0 gives 2.1, 0.6 and then 0.1. At t = 2 block 1 gives relu (2.1
    // - 0.05) = 2.05, and the head gives 4.1 - 0.1 = 4.0. Before t = 2 block 1 is clipped to 0, so
    // the head outputs -0.1.
    const std::vector<float> expected { -0.1f, -0.1f, 4.0f, 1.0f, 0.0f, 0.0f, 0.0f };

    for (const auto& split : std::vector<std::vector<int>> { { 7 }, { 1 }, { 4, 3 } })
    {
        SCOPED_TRACE (split.size());
        // A fresh model per split keeps the state of one split out of the next.
        auto model = testsupport::loadUnwarmed (file, 8);
        const auto output = testsupport::processInBlocks (*model, testsupport::impulse (7), split);
        for (std::size_t t = 0; t < expected.size(); ++t)
            EXPECT_NEAR (output[t], expected[t], 1e-6f) << "sample " << t;
    }
}

TEST (ConvNetTest, BatchNormIsFoldedIntoScaleAndOffset)
{
    struct Case
    {
        float mean, variance, weight, bias, epsilon;
        float expected; // for an input of 0.8 through an identity tap
    };
    // Second case: (0.8 - 1) / sqrt (4) = -0.1, times weight 2 plus bias 0.5 gives 0.3. Third
    // case: epsilon 0.01 lifts the variance to 1, so 0.8 x 3 = 2.4.
    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.8f },
        { 1.0f, 4.0f, 2.0f, 0.5f, 0.0f, 0.3f },
        { 0.0f, 0.99f, 3.0f, 0.0f, 0.01f, 2.4f },
    };
    testsupport::ConvNetShape shape;
    shape.channels = 1;
    shape.dilations = { 1 };
    shape.batchnorm = true;
    shape.activation = "ReLU";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        // Taps 0 and 1 pass the current sample unchanged. Then come mean, variance, weight, bias
        // and epsilon, then a head of 1 and 0. With batch norm on, this list has no convolution
        // bias.
        auto model = testsupport::loadUnwarmed (testsupport::convnetModel (shape, { 0.0f, 1.0f, c.mean, c.variance, c.weight, c.bias, c.epsilon, 1.0f, 0.0f }));
        EXPECT_NEAR (testsupport::processInBlocks (*model, { 0.8f }, { 1 })[0], c.expected, 1e-6f);
    }
}

TEST (ConvNetTest, WeightListMustMatchTheLayoutExactly)
{
    struct Case
    {
        bool batchnorm;
        std::size_t weights;
    };
    for (const auto& c : { Case { false, 19 }, Case { true, 33 } })
    {
        SCOPED_TRACE (c.weights);
        testsupport::ConvNetShape shape; // one input, two channels, dilations 1 and 2, one output
        shape.batchnorm = c.batchnorm;
        // Checks the expected count first, so the exact-length file below really is exact.
        ASSERT_EQ (testsupport::convnetWeightCount (shape), c.weights);

        const auto exact = testsupport::randomConvnetModel (shape, 6);
        EXPECT_NO_THROW (nam::load_model_json (exact));

        auto shorter = exact;
        // One weight short and one weight extra fail with different messages, so both ends of the
        // count are covered.
        shorter["weights"].erase (shorter["weights"].size() - 1);
        EXPECT_EQ (testsupport::loadError (shorter), "ConvNet: the weight list is shorter than the layout needs");

        auto longer = exact;
        longer["weights"].push_back (0.0f);
        EXPECT_EQ (testsupport::loadError (longer), "Didn't touch all the weights when initializing ConvNet");
    }
}

TEST (ConvNetTest, RejectsMalformedConfigs)
{
    struct Case
    {
        const char* key;
        json value;
        const char* message;
    };
    // Type errors come from the JSON library with extra text around them, so every message is
    // matched as a substring.
    const Case cases[] = {
        { "dilations", 3, "type must be array, but is number" },
        { "batchnorm", "yes", "type must be boolean, but is string" },
        { "dilations", json::array(), "ConvNet: 'dilations' must not be empty" },
        { "dilations", { 1, 0 }, "ConvNet: dilation 0 is out of range" },
        { "dilations", { -4 }, "ConvNet: dilation -4 is out of range" },
        { "groups", 3, "in_channels (1) must be divisible by numGroups (3)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        // Each case starts from the default shape with valid random weights and breaks only one
        // key.
        auto file = testsupport::randomConvnetModel ({}, 1);
        file["config"][c.key] = c.value;
        EXPECT_NE (testsupport::loadError (file).find (c.message), std::string::npos) << testsupport::loadError (file);
    }
}

TEST (ConvNetTest, PrewarmCoversEveryDilation)
{
    testsupport::ConvNetShape shape;
    shape.dilations = { 1, 2, 4, 8 };
    auto model = nam::load_model_json (testsupport::randomConvnetModel (shape, 2));
    // Four dilations summing to 15 give 16 prewarm samples.
    EXPECT_EQ (model->getPrewarmSamples(), 16);
}

TEST (ConvNetTest, OutputDoesNotDependOnTheBlockSplit)
{
    testsupport::ConvNetShape shape;
    shape.channels = 4;
    shape.dilations = { 1, 2, 4, 8, 16 };
    shape.batchnorm = true;
    shape.groups = 2;
    // Four channels in two groups, batch norm, a LeakyReLU with a slope parameter and two input
    // channels cover the less common paths.
    shape.activation = { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } };
    shape.inChannels = 2;
    const auto file = testsupport::randomConvnetModel (shape, 12);
    const auto input = testsupport::randomWeights (3000, 7, 1.0f);

    // Two input channels: the second carries the first scaled by -0.5.
    auto run = [&] (const std::vector<int>& split) {
        auto model = testsupport::loadUnwarmed (file, 256);
        auto first = input;
        std::vector<float> second (input.size());
        std::size_t start = 0;
        for (std::size_t block = 0; start < input.size(); ++block)
        {
            // The split pattern repeats until the input runs out, and the last block is cut to
            // what remains: {37, 256, 3} gives 37, 256, 3, 37 and so on.
            const int length = (int) std::min<std::size_t> ((std::size_t) split[block % split.size()], input.size() - start);
            for (int t = 0; t < length; ++t)
                second[start + (std::size_t) t] = -0.5f * first[start + (std::size_t) t];
            float* channels[] = { first.data() + start, second.data() + start };
            model->process (channels, channels, length);
            start += (std::size_t) length;
        }
        return first;
    };

    // One 256-sample block per call is the reference, and the other splits must match it within
    // 1e-5.
    const auto reference = run ({ 256 });
    for (const auto& split : std::vector<std::vector<int>> { { 1 }, { 37, 256, 3 } })
    {
        const auto output = run (split);
        for (std::size_t t = 0; t < reference.size(); ++t)
            ASSERT_NEAR (output[t], reference[t], 1e-5f) << "sample " << t;
    }
}

TEST (ConvNetTest, ProcessAllocatesNothingAfterReset)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    testsupport::ConvNetShape shape;
    shape.channels = 8;
    shape.dilations = { 1, 2, 4, 8, 16, 32 };
    shape.batchnorm = true;
    auto model = nam::load_model_json (testsupport::randomConvnetModel (shape, 3), false);
    // With prewarm off, reset runs no blocks, so the counted calls are the model's first real
    // ones.
    model->setPrewarmOnReset (false);
    model->reset (48000.0, 128);
    // Alternating 128-sample and 5-sample blocks checks that blocks shorter than the reset size
    // also allocate nothing.
    EXPECT_EQ (testsupport::allocationsWhileProcessing (*model, { 128, 5 }, 300, 0.1f), 0u);
}
} // namespace
