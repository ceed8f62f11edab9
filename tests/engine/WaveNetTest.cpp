/*
 * Drives WaveNet models end to end through load_model_json. Tiny one-channel networks are checked
 * against hand-computed outputs, along with weight-count and shape-chaining errors, prewarm
 * length, and a post-stack head with two outputs. A rich model with a condition model, gating,
 * FiLMs and two arrays checks that output does not depend on block splitting, in-place buffers or
 * oversized blocks, and that process allocates nothing after reset. The helpers load a model,
 * reset it with prewarm off, and render a signal block by block through process.
 */
#include "WaveNetJson.h"

#include "engine/model_loader.h"
#include "engine/wavenet/wavenet.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
using namespace wavenettest;

// Prewarm is turned off before reset so hand computations start from all-zero history; maxBlock is
// the largest block promised to reset.
std::unique_ptr<nam::DSP> load (const json& config, const std::vector<float>& weights, int maxBlock = 64)
{
    auto dsp = nam::load_model_json (model (config, weights));
    dsp->setPrewarmOnReset (false);
    dsp->reset (48000.0, maxBlock);
    return dsp;
}

// Feeds the signal in consecutive blocks of blockSize, the last one shorter when the size does not
// divide the length, and writes into matching slices of one output vector. The const_cast is
// needed because process takes non-const channel pointers.
std::vector<float> render (nam::DSP& dsp, const std::vector<float>& signal, int blockSize)
{
    std::vector<float> output (signal.size());
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        const int frames = (int) std::min ((size_t) blockSize, signal.size() - start);
        float* in = const_cast<float*> (signal.data() + start);
        float* out = output.data() + start;
        dsp.process (&in, &out, frames);
    }
    return output;
}

// Asserting on size stops the comparison before it indexes past the shorter vector.
void expect_near (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance = 1e-6f)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "sample " << i;
}

// Weight order: rechannel, conv taps (oldest first), conv bias, input mixin,
// layer 1x1 weight and bias, head rechannel, head scale.
TEST (WaveNetTest, OneLayerKernelTwoMatchesHandComputation)
{
    json array = layer_array();
    // With x = -1, -1, 2, 0.5 the rechannel gives R = -2, -2, 4, 1. Then z[2] = 0.5(-2) - 4 + 0.25
    // + 6 = 1.25, so 0.75 x 1.25 = 0.9375; z[3] = 2 - 1 + 0.25 + 1.5 = 2.75, giving 2.0625. The
    // layer 1x1 weights 7 and 9 do not reach the output here.
    const std::vector<float> weights { 2.0f, 0.5f, -1.0f, 0.25f, 3.0f, 7.0f, 9.0f, 1.5f, 0.5f };
    auto dsp = load (config_with (array), weights);
    // R = 2x; z[t] = 0.5 R[t-1] - R[t] + 0.25 + 3x[t]; out = 0.5 x 1.5 x ReLU(z)
    expect_near (render (*dsp, { -1.0f, -1.0f, 2.0f, 0.5f }, 4), { 0.0f, 0.0f, 0.9375f, 2.0625f });
}

TEST (WaveNetTest, GatedLayerMatchesHandComputation)
{
    json array = layer_array();
    array["activation"] = "Hardtanh";
    array["gating_mode"] = "gated";
    array["secondary_activation"] = "Hardtanh";
    // Dilation 2 makes the older tap read two samples back.
    array["dilations"] = { 2 };
    // conv rows: z0 taps (0.5, 1), z1 taps (0, 0.5), biases (0, 0.1); mixin (0, 0.2)
    const std::vector<float> weights { 1, 0.5f, 1, 0, 0.5f, 0, 0.1f, 0, 0.2f, 1, 0, 2, 0.5f };
    auto dsp = load (config_with (array), weights);
    // z0 = 0.5 x[t-2] + x[t]; z1 = 0.7 x[t] + 0.1; out = clip(z0) x clip(z1)
    expect_near (render (*dsp, { 0.2f, 0.4f, -0.6f, 1.0f }, 4), { 0.048f, 0.152f, 0.16f, 0.8f });
}

TEST (WaveNetTest, SecondArrayChainsResidualAndHeadSum)
{
    json first = layer_array();
    first["kernel_size"] = 1;
    first["activation"] = "Hardtanh";
    json second = first;
    json config = config_with (first);
    config["layers"].push_back (second);
    // array 0: r 1, conv 0.5, bias 0, mixin 0, layer1x1 2 + 0.1, head 3
    // array 1: r 1, conv 0.25, bias 0, mixin 0.5, layer1x1 1 + 0, head 1; head scale 2
    const std::vector<float> weights { 1, 0.5f, 0, 0, 2, 0.1f, 3, 1, 0.25f, 0, 0.5f, 1, 0, 1, 2 };
    auto dsp = load (config, weights);
    // x 0.4: A0 0.2, residual 0.9, head0 0.6; A1 0.25 x 0.9 + 0.2 = 0.425; out 2 x (0.6 + 0.425)
    expect_near (render (*dsp, { 0.4f, -0.2f }, 2), { 2.05f, -0.95f });
}

TEST (WaveNetTest, ImpulseThroughDilatedLayerArrivesAtTapDelays)
{
    json array = layer_array();
    array["kernel_size"] = 3;
    array["dilations"] = { 4 };
    array["activation"] = "Hardtanh";
    // taps 0.1 (oldest), 0.2, 0.3; no bias, no mixin
    const std::vector<float> weights { 1, 0.1f, 0.2f, 0.3f, 0, 0, 1, 0, 1, 1 };
    // Block sizes 1, 5 and 64 put the delayed taps across different block boundaries, so the conv
    // history must carry over between process calls.
    for (int blockSize : { 1, 5, 64 })
    {
        SCOPED_TRACE (blockSize);
        auto dsp = load (config_with (array), weights);
        std::vector<float> signal (40, 0.0f);
        signal[13] = 1.0f;
        std::vector<float> expected (40, 0.0f);
        expected[13] = 0.3f;
        expected[17] = 0.2f;
        expected[21] = 0.1f;
        expect_near (render (*dsp, signal, blockSize), expected);
    }
}

TEST (WaveNetTest, HeadScaleIsTheLastWeight)
{
    json config = config_with (layer_array());
    // The config's head_scale of 100 has no effect: the output matches the first test, so the
    // scale comes from the final weight, 0.5.
    config["head_scale"] = 100.0;
    const std::vector<float> weights { 2.0f, 0.5f, -1.0f, 0.25f, 3.0f, 7.0f, 9.0f, 1.5f, 0.5f };
    auto dsp = load (config, weights);
    expect_near (render (*dsp, { -1.0f, -1.0f, 2.0f, 0.5f }, 4), { 0.0f, 0.0f, 0.9375f, 2.0625f });
}

TEST (WaveNetTest, WeightCountIsCheckedBeforeReading)
{
    const json config = config_with (layer_array());
    const size_t needed = weight_count (config);
    ASSERT_EQ (needed, 9u);
    struct Case
    {
        size_t provided;
        std::string message;
    };
    // Extra weights and missing weights have different messages, and the short case reports only
    // how many were provided.
    const Case cases[] = {
        { needed + 1, "Weight mismatch: assigned 9 weights, but 10 were provided." },
        { needed - 1, "Weight mismatch: provided 8 weights, but the model expects more." },
        { 0, "Weight mismatch: provided 0 weights, but the model expects more." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.provided);
        try
        {
            nam::load_model_json (model (config, std::vector<float> (c.provided, 0.0f)));
            FAIL() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), c.message);
        }
    }
    EXPECT_NO_THROW (nam::load_model_json (model (config, std::vector<float> (needed, 0.0f))));

    // A huge shape with a short list fails before anything is sized.
    json huge = config_with (layer_array (1, 200000));
    huge["layers"][0]["layer1x1"] = { { "active", false }, { "groups", 1 } };
    EXPECT_THROW (nam::load_model_json (model (huge, std::vector<float> (10, 0.0f))), std::runtime_error);
}

TEST (WaveNetTest, ShapesThatDoNotChainAreRejected)
{
    struct Case
    {
        const char* what;
        std::function<void (json& config)> change;
        std::string message;
    };
    // Each case breaks one chaining rule between the WaveNet input, consecutive arrays and their
    // head paths.
    const Case cases[] = {
        { "first input size", [] (json& c) { c["layers"][0]["input_size"] = 2; },
          "input_size of layer 0 (2) doesn't match input channels of WaveNet (1)" },
        { "condition size", [] (json& c) { c["layers"][0]["condition_size"] = 3; },
          "condition_size of layer 0 (3) doesn't match input channels of WaveNet (1)" },
        { "second channels",
          [] (json& c) {
              c["layers"][0]["head_size"] = 2;
              c["layers"].push_back (layer_array (1, 1, 1));
          },
          "channels of layer 1 (1) doesn't match head_size of preceding layer (2!\n" },
        { "second input size",
          [] (json& c) {
              c["layers"][0]["channels"] = 2;
              c["layers"].push_back (layer_array (1, 1, 1));
          },
          "input_size of layer 1 (1) doesn't match channels of preceding layer (2)" },
        { "second head input",
          [] (json& c) {
              json second = layer_array (1, 1, 1);
              second["head1x1"] = { { "active", true }, { "out_channels", 3 }, { "groups", 1 } };
              c["layers"].push_back (second);
          },
          "head input channels of layer 1 (3) don't match head_size of preceding layer (1)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        json config = config_with (layer_array());
        c.change (config);
        try
        {
            // These small configs need far fewer than 1000 weights, so getting the shape message
            // shows that shape chaining is checked before the weight count.
            nam::load_model_json (model (config, std::vector<float> (1000, 0.0f)));
            FAIL() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), c.message);
        }
    }
}

TEST (WaveNetTest, PrewarmSamplesCoverTheReceptiveField)
{
    json array = layer_array();
    array["kernel_size"] = 3;
    const json config = config_with (array);
    auto plain = nam::load_model_json (model (config, std::vector<float> (weight_count (config), 0.0f)));
    // One kernel-3 layer at dilation 1 gives a prewarm length of 3, the kernel's span.
    EXPECT_EQ (plain->getPrewarmSamples(), 3);

    json conditionArray = layer_array();
    conditionArray["kernel_size"] = 100;
    const json conditionConfig = config_with (conditionArray);
    json conditioned = config;
    conditioned["condition_dsp"] = model (conditionConfig, std::vector<float> (weight_count (conditionConfig), 0.0f));
    auto withCondition = nam::load_model_json (model (conditioned, std::vector<float> (weight_count (config), 0.0f)));
    // A condition model with kernel 100 raises the prewarm length to 102, which is 100 + 3 - 1.
    EXPECT_EQ (withCondition->getPrewarmSamples(), 102);
}

TEST (WaveNetTest, PostStackHeadSetsTheOutputChannels)
{
    json config = config_with (layer_array());
    config["head"] = { { "channels", 4 }, { "out_channels", 2 }, { "kernel_sizes", { 1 } }, { "activation", "ReLU" } };
    // head conv 1 -> 2: weights 2, -3; biases 0.5, 0
    std::vector<float> weights { 2.0f, 0.5f, -1.0f, 0.25f, 3.0f, 7.0f, 9.0f, 1.5f, 2.0f, -3.0f, 0.5f, 0.0f, 0.5f };
    auto dsp = nam::load_model_json (model (config, weights));
    ASSERT_EQ (dsp->getOutputChannels(), 2);
    dsp->setPrewarmOnReset (false);
    dsp->reset (48000.0, 4);
    std::vector<float> x { -1.0f, -1.0f, 2.0f, 0.5f }, y0 (4), y1 (4);
    float* in = x.data();
    float* outs[] = { y0.data(), y1.data() };
    dsp->process (&in, outs, 4);
    // head input = 0.5 x 1.5 x ReLU(z) = (0, 0, 0.9375, 2.0625); then ReLU, then the head conv
    expect_near (y0, { 0.5f, 0.5f, 2.375f, 4.625f });
    expect_near (y1, { 0.0f, 0.0f, -2.8125f, -6.1875f });
}

// A model that exercises every path: a condition model, gated and blended
// layers, FiLMs, head 1x1, two arrays and a post-stack head.
json rich_config()
{
    // Shapes chain as the loader requires. The second array's input_size 6 equals the first
    // array's channels, and its channels 4 equal the first array's head out_channels.
    // condition_size 2 matches the condition model's head_size of 2.
    json first = layer_array (1, 6, 4);
    first["bottleneck"] = 4;
    first["kernel_size"] = 3;
    first["dilations"] = { 1, 2, 4, 8 };
    first["gating_mode"] = { "gated", "blended", "none", "gated" };
    first["activation"] = { "Tanh", "Fasttanh", { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.2 } } }, "SiLU" };
    first["condition_size"] = 2;
    first["head1x1"] = { { "active", true }, { "out_channels", 3 }, { "groups", 1 } };
    first["conv_pre_film"] = json::object();
    first["activation_post_film"] = { { "shift", false } };
    first["layer1x1_post_film"] = json::object();
    first["head1x1_post_film"] = json::object();
    first.erase ("head_size");
    first.erase ("head_bias");
    first["head"] = { { "out_channels", 4 }, { "kernel_size", 2 }, { "bias", true } };
    json second = layer_array (6, 4, 2);
    second["dilations"] = { 1, 3 };
    second["condition_size"] = 2;
    second["activation"] = "LeakyReLU";
    json config { { "layers", { first, second } }, { "head_scale", 0.5 } };
    config["head"] = { { "channels", 3 }, { "out_channels", 1 }, { "kernel_sizes", { 2, 1 } }, { "activation", "Tanh" } };

    json conditionArray = layer_array (1, 2, 2);
    conditionArray["layer1x1"] = { { "active", false }, { "groups", 1 } };
    const json conditionConfig = config_with (conditionArray);
    // Fixed seeds make the random weights, and so every comparison below, repeatable.
    config["condition_dsp"] = model (conditionConfig, random_weights (weight_count (conditionConfig), 7));
    return config;
}

class RichWaveNetTest : public ::testing::Test
{
protected:
    // Each call builds a fresh model with identical weights, so instances differ only in how they
    // are driven; prewarm is left at its default here.
    std::unique_ptr<nam::DSP> make (int maxBlock)
    {
        const json config = rich_config();
        auto dsp = nam::load_model_json (model (config, random_weights (weight_count (config), 3)));
        dsp->reset (48000.0, maxBlock);
        return dsp;
    }

    // A 700-sample mix of two sines, long enough to span many blocks of each tested size.
    std::vector<float> signal = [] {
        std::vector<float> s (700);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = 0.6f * std::sin (0.05f * (float) i) + 0.3f * std::sin (0.31f * (float) i);
        return s;
    }();
};

TEST_F (RichWaveNetTest, OutputDoesNotDependOnHowTheSignalIsSplit)
{
    auto reference = make (128);
    const auto whole = render (*reference, signal, 128);
    // Every block size stays within the 128 announced to reset.
    for (int blockSize : { 1, 7, 64, 100 })
    {
        SCOPED_TRACE (blockSize);
        auto dsp = make (128);
        expect_near (render (*dsp, signal, blockSize), whole, 1e-5f);
    }
    float peak = 0.0f;
    for (float v : whole)
        peak = std::max (peak, std::abs (v));
    // Guards against a model whose output is near silence, which would make the comparisons
    // meaningless.
    EXPECT_GT (peak, 1e-3f);
}

TEST_F (RichWaveNetTest, InPlaceProcessingEqualsSeparateBuffers)
{
    auto separate = make (64);
    auto inPlace = make (64);
    const auto expected = render (*separate, signal, 64);
    std::vector<float> buffer = signal;
    for (size_t start = 0; start < buffer.size(); start += 64)
    {
        float* channel = buffer.data() + start;
        inPlace->process (&channel, &channel, (int) std::min<size_t> (64, buffer.size() - start));
    }
    // Exact equality: sharing one buffer for input and output must not change a single bit.
    EXPECT_EQ (buffer, expected);
}

TEST_F (RichWaveNetTest, ProcessAllocatesNothingAfterReset)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    auto dsp = make (256);
    std::vector<float> input (256, 0.25f), output (256);
    float* in = input.data();
    float* out = output.data();
    testsupport::AllocationCounter counter;
    for (int block = 0; block < 30; ++block)
        dsp->process (&in, &out, block % 3 == 0 ? 256 : 1 + block);
    EXPECT_EQ (counter.count(), 0u);
}

TEST_F (RichWaveNetTest, BlocksLongerThanAnnouncedAreRunInPieces)
{
    auto announced = make (64);
    auto overrun = make (64);
    const auto expected = render (*announced, signal, 64);
    // Blocks of 200 exceed the announced 64, yet the output must still match the 64-sample run.
    expect_near (render (*overrun, signal, 200), expected, 1e-5f);

    const json config = rich_config();
    auto neverReset = nam::load_model_json (model (config, random_weights (weight_count (config), 3)));
    std::vector<float> input (8, 0.5f), output (8, 9.0f);
    float* in = input.data();
    float* out = output.data();
    // Calling process before any reset writes zeros over the output rather than leaving the old
    // 9.0 values.
    neverReset->process (&in, &out, 8);
    EXPECT_EQ (output, std::vector<float> (8, 0.0f));
}

TEST_F (RichWaveNetTest, ZeroFramesWritesNothing)
{
    auto dsp = make (64);
    float sample = 0.5f, output = 123.0f;
    float* in = &sample;
    float* out = &output;
    // A zero-frame call must leave the output untouched.
    dsp->process (&in, &out, 0);
    EXPECT_EQ (output, 123.0f);
}
} // namespace
