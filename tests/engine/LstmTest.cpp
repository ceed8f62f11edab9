/*
 * Checks the LSTM architecture against values worked out by hand and against its own load rules.
 * TinyLstm sets a one-cell model's weights one by one and turns them into a model file in the
 * loader's order. With every other weight at zero, each expected first output follows from sigmoid
 * and tanh alone. Further cases cover the weight count, load errors, the prewarm length, state
 * kept between blocks and allocation-free processing after a reset.
 */
#include "engine/lstm.h"
#include "engine/model_loader.h"

#include "support/AllocationCounter.h"
#include "support/ArchitectureModels.h"
#include "support/ModelRunner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using nam::json;

// Logistic function used to predict gate values; sigmoid(0) is 0.5, so a gate with zero weights
// and bias lets exactly half through.
float sigmoid (float v)
{
    return 1.0f / (std::exp (-v) + 1.0f);
}

// One layer, input size 1, hidden size 1, one output: W (4 x 2, row by row),
// b (input, forget, candidate, output), h0, c0, head weight, head bias.
struct TinyLstm
{
    std::vector<float> w = std::vector<float> (8, 0.0f);
    std::vector<float> b = std::vector<float> (4, 0.0f);
    float h0 = 0.0f;
    float c0 = 0.0f;
    float headWeight = 1.0f;
    float headBias = 0.0f;

    // Appends W, then b, then h0, c0, head weight and head bias, 8 + 4 + 4 = 16 values, which is
    // the count the layout case expects for shape {1, 1, 1, 1}.
    json file() const
    {
        auto weights = w;
        weights.insert (weights.end(), b.begin(), b.end());
        weights.insert (weights.end(), { h0, c0, headWeight, headBias });
        return testsupport::lstmModel ({ 1, 1, 1, 1 }, weights);
    }
};

TEST (LstmTest, ZeroWeightsHalveTheCellStateEverySample)
{
    TinyLstm lstm;
    lstm.c0 = 0.8f;
    lstm.headWeight = 2.0f;
    lstm.headBias = 0.25f;
    auto model = testsupport::loadUnwarmed (lstm.file());

    const auto output = testsupport::processInBlocks (*model, std::vector<float> (5, 1.0f), { 5 });
    // With zero weights every gate is 0.5 and the candidate is tanh(0) = 0, so c becomes 0.5 c and
    // h = 0.5 tanh(c); at sample 0, c = 0.4 and the output is 2 * 0.5 * tanh(0.4) + 0.25, about
    // 0.63.
    float cell = 0.8f;
    for (int t = 0; t < 5; ++t)
    {
        cell *= 0.5f;
        EXPECT_NEAR (output[(std::size_t) t], 2.0f * 0.5f * std::tanh (cell) + 0.25f, 1e-6f) << "sample " << t;
    }
}

TEST (LstmTest, GatesAndWeightsFollowTheFileOrder)
{
    struct Case
    {
        const char* name;
        TinyLstm lstm;
        float input;
        float expected; // the first output
    };
    auto withBias = [] (std::vector<float> b, float c0) {
        TinyLstm lstm;
        lstm.b = std::move (b);
        lstm.c0 = c0;
        return lstm;
    };
    auto withWeight = [] (int index, float value, float h0) {
        TinyLstm lstm;
        lstm.w[(std::size_t) index] = value;
        lstm.h0 = h0;
        return lstm;
    };
    // Forget gate sigmoid(-1) times c0 = 0.6, plus input gate sigmoid(2) times candidate
    // tanh(0.5); with input and h0 at zero only the biases drive the gates, so swapping any two
    // biases changes the result.
    const float c1 = sigmoid (-1.0f) * 0.6f + sigmoid (2.0f) * std::tanh (0.5f);
    // W has four rows (input, forget, candidate, output) of two columns (input, hidden), so index
    // 4 is the candidate's input weight and index 5 its hidden weight, while every gate stays at
    // 0.5.
    const Case cases[] = {
        { "gate biases in input, forget, candidate, output order", withBias ({ 2.0f, -1.0f, 0.5f, 1.5f }, 0.6f), 0.0f,
          sigmoid (1.5f) * std::tanh (c1) },
        { "candidate row, input column", withWeight (4, 1.0f, 0.0f), 1.0f, 0.5f * std::tanh (0.5f * std::tanh (1.0f)) },
        { "candidate row, hidden column", withWeight (5, 1.0f, 0.7f), 0.0f, 0.5f * std::tanh (0.5f * std::tanh (0.7f)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = testsupport::loadUnwarmed (c.lstm.file());
        const auto output = testsupport::processInBlocks (*model, { c.input }, { 1 });
        EXPECT_NEAR (output[0], c.expected, 1e-6f);
    }
}

TEST (LstmTest, WeightCountFollowsTheLayout)
{
    struct Case
    {
        testsupport::LstmShape shape;
        std::size_t weights;
    };
    // For {2, 1, 3, 1}: the first layer needs 12 x 4 + 12 biases + 3 h0 + 3 c0 = 66, the second,
    // fed by 3 hidden values, 12 x 6 + 12 + 6 = 90, and the head 3 + 1 = 4.
    const Case cases[] = {
        { { 1, 1, 1, 1 }, 16 },
        { { 2, 1, 3, 1 }, 66 + 90 + 4 },
        { { 1, 2, 2, 3 }, 4 * 2 * 4 + 8 + 4 + 3 * 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.weights);
        ASSERT_EQ (testsupport::lstmWeightCount (c.shape), c.weights);
        // One value more than the layout needs: the exact list and one extra value both load,
        // while one short must fail.
        const auto weights = testsupport::randomWeights (c.weights + 1, 4);

        EXPECT_NO_THROW (nam::load_model_json (testsupport::lstmModel (c.shape, { weights.begin(), weights.end() - 1 })));
        EXPECT_NO_THROW (nam::load_model_json (testsupport::lstmModel (c.shape, weights)));
        EXPECT_EQ (testsupport::loadError (testsupport::lstmModel (c.shape, { weights.begin(), weights.end() - 2 })),
                   "LSTM: the weight list is shorter than the layout needs");
    }
}

TEST (LstmTest, RejectsLayoutsTheInputCannotFit)
{
    struct Case
    {
        const char* key;
        int value;
        const char* message;
    };
    // A hidden_size of 1 << 30 must fail only as a weight list too short for the layout.
    const Case cases[] = {
        { "in_channels", 2, "LSTM: in_channels (2) exceed input_size (1)" },
        { "hidden_size", 0, "LSTM: num_layers, input_size and hidden_size must be positive" },
        { "num_layers", 0, "LSTM: num_layers, input_size and hidden_size must be positive" },
        { "hidden_size", 1 << 30, "LSTM: the weight list is shorter than the layout needs" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        auto file = testsupport::randomLstmModel ({ 1, 1, 2, 1 }, 1);
        file["config"][c.key] = c.value;
        EXPECT_EQ (testsupport::loadError (file), c.message);
    }
}

TEST (LstmTest, PrewarmsForHalfASecond)
{
    struct Case
    {
        std::optional<double> rate;
        int samples;
    };
    // Half a second is 24000 samples at 48 kHz and 22050 at 44.1 kHz; a file without a sample rate
    // prewarms one sample.
    for (const auto& c : { Case { 48000.0, 24000 }, Case { 44100.0, 22050 }, Case { std::nullopt, 1 } })
    {
        auto model = nam::load_model_json (testsupport::randomLstmModel ({ 1, 1, 2, 1 }, 1, c.rate));
        EXPECT_EQ (model->getPrewarmSamples(), c.samples);
    }
}

TEST (LstmTest, StateCarriesAcrossBlocks)
{
    const auto file = testsupport::randomLstmModel ({ 2, 1, 5, 1 }, 8);
    const auto input = testsupport::randomWeights (64, 2, 1.0f);

    auto whole = testsupport::loadUnwarmed (file);
    auto sampleBySample = testsupport::loadUnwarmed (file);
    // Whole-block and sample-by-sample runs must match exactly, which needs the recurrent state to
    // persist between process calls.
    EXPECT_EQ (testsupport::processInBlocks (*whole, input, { 64 }), testsupport::processInBlocks (*sampleBySample, input, { 1 }));
}

TEST (LstmTest, ProcessAllocatesNothingAfterReset)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    auto model = nam::load_model_json (testsupport::randomLstmModel ({ 2, 1, 16, 1 }, 3));
    model->reset (48000.0, 256);
    EXPECT_EQ (testsupport::allocationsWhileProcessing (*model, { 256 }, 20, 0.1f), 0u);
}
} // namespace
