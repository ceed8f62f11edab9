/*
 * Tests a fast implementation of one fixed 23-layer WaveNet layout against the generic WaveNet
 * built from the same config and weights. a2Config builds the JSON config, A2Weights lays out and
 * randomises the weights in the flat order both builders read, and render feeds a signal through a
 * model in cycling block sizes. The tests cover sample-level agreement for many block splits, the
 * loader choosing the fast model, exact impulse delays, weight-count errors, which configs the
 * shape test accepts, blocks longer than prepared, and processing without allocation.
 */
#include "engine/model_loader.h"
#include "engine/wavenet/a2_fast.h"
#include "engine/wavenet/config.h"
#include "engine/wavenet/wavenet.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
using nlohmann::json;

// Layers 14 and 15 are the only 15-tap convolutions; the rest use 6 taps. Both lists hold
// numLayers entries, and the shape test rejects a change to either.
const std::vector<int> a2KernelSizes { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
const std::vector<int> a2Dilations { 1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239,
                                     1, 13, 1, 3, 7, 17, 41, 101, 239 };
constexpr int numLayers = 23;

// Builds a config with a single layer array whose bottleneck equals its channel count, a LeakyReLU
// object with slope 0.01 per layer, an active layer1x1 and a 16-tap biased head, plus a top-level
// head_scale. shapeTestAcceptsOnlyTheA2Layout edits each of these to see which changes still count
// as A2.
json a2Config (int channels)
{
    json activations = json::array();
    for (int l = 0; l < numLayers; ++l)
        activations.push_back ({ { "type", "LeakyReLU" }, { "negative_slope", 0.01 } });
    json array = { { "input_size", 1 },
                   { "condition_size", 1 },
                   { "channels", channels },
                   { "bottleneck", channels },
                   { "kernel_sizes", a2KernelSizes },
                   { "dilations", a2Dilations },
                   { "activation", activations },
                   { "layer1x1", { { "active", true }, { "groups", 1 } } },
                   { "head", { { "out_channels", 1 }, { "kernel_size", 16 }, { "bias", true } } } };
    return { { "layers", json::array ({ array }) }, { "head_scale", 0.5 } };
}

/** The weights of an A2 model by role, flattened in file order. */
struct A2Weights
{
    // Every weight starts at zero, so a test can set a few single entries and know that every
    // other weight is zero.
    explicit A2Weights (int channelCount) : C (channelCount)
    {
        rechannel.assign ((size_t) C, 0.0f);
        for (int l = 0; l < numLayers; ++l)
            layers.push_back ({ std::vector<float> ((size_t) (C * C * a2KernelSizes[(size_t) l]), 0.0f),
                                std::vector<float> ((size_t) C, 0.0f), std::vector<float> ((size_t) C, 0.0f),
                                std::vector<float> ((size_t) (C * C), 0.0f), std::vector<float> ((size_t) C, 0.0f) });
        head.assign ((size_t) (C * 16), 0.0f);
    }

    struct Layer
    {
        std::vector<float> conv; // [out][in][tap]
        std::vector<float> convBias, mixin;
        std::vector<float> layer1x1; // [out][in]
        std::vector<float> layer1x1Bias;
    };

    // Index of a convolution weight in the [out][in][tap] layout. For example, with 8 channels on
    // layer 0 (6 taps), out 7, in 0, tap 0 gives ((7 × 8 + 0) × 6 + 0) = 336.
    float& conv (int layer, int out, int in, int tap)
    {
        return layers[(size_t) layer].conv[(size_t) ((out * C + in) * a2KernelSizes[(size_t) layer] + tap)];
    }

    // Fills every role from one seeded generator in a fixed order. The same seed therefore gives
    // identical weights, and both models built from one flatten() see the same numbers.
    void randomise (unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> small (-1.0f, 1.0f);
        const float convScale = 0.6f / std::sqrt ((float) C * 6.0f);
        auto fill = [&] (std::vector<float>& values, float scale) {
            for (auto& v : values)
                v = small (random) * scale;
        };
        fill (rechannel, 1.0f);
        for (auto& layer : layers)
        {
            fill (layer.conv, convScale);
            fill (layer.convBias, 0.1f);
            fill (layer.mixin, 0.5f);
            fill (layer.layer1x1, 0.3f / std::sqrt ((float) C));
            fill (layer.layer1x1Bias, 0.05f);
        }
        fill (head, 0.1f);
        headBias = 0.01f;
        headScale = 0.7f;
    }

    // The order is rechannel, then for each layer the conv, conv bias, mixin, layer1x1 and
    // layer1x1 bias, then the head, head bias and head scale. The weight-count test checks the
    // total this gives.
    std::vector<float> flatten() const
    {
        std::vector<float> flat (rechannel);
        auto append = [&] (const std::vector<float>& values) { flat.insert (flat.end(), values.begin(), values.end()); };
        for (const auto& layer : layers)
        {
            append (layer.conv);
            append (layer.convBias);
            append (layer.mixin);
            append (layer.layer1x1);
            append (layer.layer1x1Bias);
        }
        append (head);
        flat.push_back (headBias);
        flat.push_back (headScale);
        return flat;
    }

    int C;
    std::vector<float> rechannel;
    std::vector<Layer> layers;
    std::vector<float> head; // [in][tap]
    float headBias = 0.0f;
    float headScale = 1.0f;
};

// Goes straight through the A2 config builder, which throws if the config does not have the A2
// shape.
std::unique_ptr<nam::DSP> makeFastModel (int channels, const std::vector<float>& weights)
{
    return nam::wavenet::a2_fast::create_a2_fast_config (a2Config (channels), 48000.0)->create (weights, 48000.0);
}

// Reference model: the general WaveNet parser and builder applied to the same config and weights.
std::unique_ptr<nam::DSP> makeGenericModel (int channels, const std::vector<float>& weights)
{
    auto config = nam::wavenet::parse_wavenet_config (a2Config (channels), 48000.0);
    return config.create (weights, 48000.0);
}

/** Runs the signal through the model in blocks whose sizes cycle through the pattern. */
std::vector<float> render (nam::DSP& model, const std::vector<float>& signal, const std::vector<int>& blocks)
{
    // Processing is in place on a copy of the signal, and the last block is cut to what remains.
    // For example, 9000 samples in blocks of 64 make 140 full blocks and one block of 40.
    std::vector<float> out (signal);
    size_t done = 0;
    for (size_t b = 0; done < out.size(); ++b)
    {
        const int n = (int) std::min (out.size() - done, (size_t) blocks[b % blocks.size()]);
        float* channel = out.data() + done;
        model.process (&channel, &channel, n);
        done += (size_t) n;
    }
    return out;
}

std::vector<float> testSignal (size_t length)
{
    // Fixed seed, so every call gives the same signal; its peaks stay within 0.4 + 0.15 = 0.55.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> signal (length);
    for (size_t t = 0; t < length; ++t)
        signal[t] = 0.4f * std::sin (0.013f * (float) t) + noise (random) * 0.3f;
    return signal;
}

void expectClose (const std::vector<float>& expected, const std::vector<float>& actual)
{
    ASSERT_EQ (expected.size(), actual.size());
    for (size_t t = 0; t < expected.size(); ++t)
        ASSERT_NEAR (expected[t], actual[t], 2.0e-4f * std::max (1.0f, std::fabs (expected[t]))) << "sample " << t;
}

void prepare (nam::DSP& model, int maxBlock)
{
    // Prewarm is switched off before reset, so each model starts processing from its reset state;
    // the sample-exact comparisons and impulse positions rely on this.
    model.setPrewarmOnReset (false);
    model.reset (48000.0, maxBlock);
}

TEST (A2FastModel, equalsGenericWaveNetForEveryBlockSplit)
{
    struct Case
    {
        int channels;
        int maxBlock;
        std::vector<int> blocks;
    };
    // In every split the block sizes stay within maxBlock, including odd sizes, single samples and
    // a truncated tail, while the reference always runs in full maxBlock blocks.
    const Case cases[] = { { 8, 64, { 64 } },        { 8, 512, { 512 } },        { 8, 512, { 1, 7, 64, 511, 3, 128 } },
                           { 3, 64, { 64 } },        { 3, 512, { 512, 100 } },   { 3, 37, { 37, 1, 36, 5 } },
                           { 8, 4096, { 4096, 13 } } };
    const auto signal = testSignal (9000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("channels " + std::to_string (c.channels) + ", max block " + std::to_string (c.maxBlock));
        A2Weights weights (c.channels);
        weights.randomise ((unsigned) c.channels);
        auto fast = makeFastModel (c.channels, weights.flatten());
        auto generic = makeGenericModel (c.channels, weights.flatten());
        prepare (*fast, c.maxBlock);
        prepare (*generic, c.maxBlock);

        const auto reference = render (*generic, signal, { c.maxBlock });
        const auto actual = render (*fast, signal, c.blocks);
        const float peak = std::fabs (*std::max_element (reference.begin(), reference.end(),
                                                        [] (float a, float b) { return std::fabs (a) < std::fabs (b); }));
        // Guards against two near-silent outputs passing the comparison trivially.
        ASSERT_GT (peak, 1.0e-3f);
        expectClose (reference, actual);
    }
}

TEST (A2FastModel, loaderBuildsTheFastModelForA2Files)
{
    for (int channels : { 3, 8 })
    {
        SCOPED_TRACE (channels);
        A2Weights weights (channels);
        weights.randomise (11);
        const json file = { { "version", "0.5.4" }, { "architecture", "WaveNet" }, { "config", a2Config (channels) },
                            { "weights", weights.flatten() }, { "sample_rate", 48000 } };
        auto loaded = nam::load_model_json (file);
        // The loaded model is not a generic WaveNet, so the loader chose another implementation
        // for this config; its output is then checked against the generic model.
        EXPECT_EQ (nullptr, dynamic_cast<nam::wavenet::WaveNet*> (loaded.get()));
        // For comparison, the (K − 1) × dilation reaches of the 23 layers sum to 6331 and the
        // 16-tap head adds 15, so 6347 is 6346 + 1.
        EXPECT_EQ (6347, loaded->getPrewarmSamples());
        EXPECT_EQ (48000.0, loaded->getExpectedSampleRate());

        auto generic = makeGenericModel (channels, weights.flatten());
        prepare (*loaded, 256);
        prepare (*generic, 256);
        const auto signal = testSignal (3000);
        expectClose (render (*generic, signal, { 256 }), render (*loaded, signal, { 256 }));
    }
}

TEST (A2FastModel, singleConvolutionWeightDelaysAnImpulseByItsReceptiveOffset)
{
    struct Case
    {
        int channels;
        int layer;
        int tap;
        int headTap;
        int maxBlock;
    };
    const Case cases[] = { { 8, 0, 0, 15, 64 },  { 8, 6, 0, 15, 64 },  { 8, 14, 0, 15, 512 }, { 8, 15, 0, 15, 64 },
                           { 8, 22, 0, 15, 33 }, { 8, 22, 3, 15, 64 }, { 3, 5, 0, 0, 64 },    { 3, 15, 0, 15, 7 },
                           { 3, 22, 0, 9, 512 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("channels " + std::to_string (c.channels) + ", layer " + std::to_string (c.layer) + ", tap "
                      + std::to_string (c.tap) + ", head tap " + std::to_string (c.headTap));
        const int K = a2KernelSizes[(size_t) c.layer];
        // Worked case: layer 22, tap 3, head tap 15 gives (6 − 1 − 3) × 239 + 0 = 478, so the
        // impulse at 1500 must come out at 1978. Layer 15 with tap 0 gives 14 × 13 = 182.
        const int expectedDelay = (K - 1 - c.tap) * a2Dilations[(size_t) c.layer] + (15 - c.headTap);

        A2Weights weights (c.channels);
        // Only three weights are nonzero: input into channel 0, one convolution tap from channel 0
        // to the last channel of the chosen layer, and one head tap reading that last channel.
        // With head scale 1, the output must be exactly a single 1.
        weights.rechannel[0] = 1.0f;
        weights.conv (c.layer, c.channels - 1, 0, c.tap) = 1.0f;
        weights.head[(size_t) ((c.channels - 1) * 16 + c.headTap)] = 1.0f;
        weights.headScale = 1.0f;
        auto model = makeFastModel (c.channels, weights.flatten());
        prepare (*model, c.maxBlock);

        std::vector<float> impulse (8000, 0.0f);
        const size_t at = 1500;
        impulse[at] = 1.0f;
        const auto out = render (*model, impulse, { c.maxBlock });
        for (size_t t = 0; t < out.size(); ++t)
            ASSERT_EQ (t == at + (size_t) expectedDelay ? 1.0f : 0.0f, out[t]) << "sample " << t;
    }
}

TEST (A2FastModel, weightStreamMustHoldExactlyTheModelsWeights)
{
    struct Case
    {
        int channels;
        size_t expectedCount;
    };
    // Worked count for 3 channels: rechannel 3; each 6-tap layer 54 + 3 + 3 + 9 + 3 = 72 (× 21 =
    // 1512); each 15-tap layer 135 + 3 + 3 + 9 + 3 = 153 (× 2 = 306); head 48; plus head bias and
    // head scale, giving 1871.
    for (const auto& c : { Case { 3, 1871 }, Case { 8, 12146 } })
    {
        SCOPED_TRACE (c.channels);
        const auto exact = A2Weights (c.channels).flatten();
        EXPECT_EQ (c.expectedCount, exact.size());
        EXPECT_NO_THROW (makeFastModel (c.channels, exact));
        EXPECT_NO_THROW (makeGenericModel (c.channels, exact));

        // Only the fast builder is checked for these exact messages. It must throw runtime_error,
        // and returning normally fails the test.
        auto expectError = [&] (std::vector<float> weights, const char* message) {
            try
            {
                makeFastModel (c.channels, weights);
                FAIL() << "no error";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ (message, e.what());
            }
        };
        auto shortStream = exact;
        shortStream.pop_back();
        expectError (shortStream, "A2FastModel: weight stream exhausted");
        expectError ({}, "A2FastModel: weight stream exhausted");
        auto longStream = exact;
        longStream.push_back (0.0f);
        expectError (longStream, "A2FastModel: weight stream has 1 trailing bytes");
    }
}

TEST (A2FastModel, shapeTestAcceptsOnlyTheA2Layout)
{
    using Edit = std::function<void (json&)>;
    struct Case
    {
        const char* name;
        Edit edit;
        bool isA2;
    };
    auto array = [] (json& config) -> json& { return config["layers"][0]; };
    // Notable boundaries: a slope off by 5e-8 still matches but one off by 2e-7 does not. Gating,
    // secondary activations, head1x1 and FiLM entries match only when absent or explicitly off,
    // and an empty FiLM object counts as active.
    const Case cases[] = {
        { "unchanged", [] (json&) {}, true },
        { "no bottleneck", [&] (json& c) { array (c).erase ("bottleneck"); }, false },
        { "bottleneck differs", [&] (json& c) { array (c)["bottleneck"] = 4; }, false },
        { "16 channels", [&] (json& c) { array (c)["channels"] = 16; array (c)["bottleneck"] = 16; }, false },
        { "22 kernel sizes", [&] (json& c) { array (c)["kernel_sizes"].erase (0); }, false },
        { "24 kernel sizes", [&] (json& c) { array (c)["kernel_sizes"].push_back (6); }, false },
        { "floating kernel size", [&] (json& c) { array (c)["kernel_sizes"][0] = 6.0; }, false },
        { "single kernel_size", [&] (json& c) { array (c).erase ("kernel_sizes"); array (c)["kernel_size"] = 6; }, false },
        { "other dilation", [&] (json& c) { array (c)["dilations"][3] = 18; }, false },
        { "activation names", [&] (json& c) { array (c)["activation"] = json::array(); for (int l = 0; l < numLayers; ++l) array (c)["activation"].push_back ("LeakyReLU"); }, false },
        { "slope 0.0100002", [&] (json& c) { array (c)["activation"][4]["negative_slope"] = 0.0100002; }, false },
        { "slope 0.01000005", [&] (json& c) { array (c)["activation"][4]["negative_slope"] = 0.01000005; }, true },
        { "gated false", [&] (json& c) { array (c)["gated"] = false; }, true },
        { "gated true", [&] (json& c) { array (c)["gated"] = true; }, false },
        { "gating none", [&] (json& c) { array (c)["gating_mode"] = std::vector<std::string> (numLayers, "none"); }, true },
        { "one gated layer", [&] (json& c) { auto modes = std::vector<std::string> (numLayers, "none"); modes[2] = "gated"; array (c)["gating_mode"] = modes; }, false },
        { "null secondaries", [&] (json& c) { array (c)["secondary_activation"] = std::vector<json> (numLayers, nullptr); }, true },
        { "head1x1 inactive", [&] (json& c) { array (c)["head1x1"] = { { "active", false } }; }, true },
        { "head1x1 active", [&] (json& c) { array (c)["head1x1"] = { { "active", true }, { "out_channels", 8 }, { "groups", 1 } }; }, false },
        { "layer1x1 without active", [&] (json& c) { array (c)["layer1x1"] = { { "groups", 1 } }; }, false },
        { "head kernel 15", [&] (json& c) { array (c)["head"]["kernel_size"] = 15; }, false },
        { "head without bias", [&] (json& c) { array (c)["head"]["bias"] = false; }, false },
        { "film inactive object", [&] (json& c) { array (c)["conv_pre_film"] = { { "active", false } }; }, true },
        { "film false", [&] (json& c) { array (c)["head1x1_post_film"] = false; }, true },
        { "film number", [&] (json& c) { array (c)["conv_pre_film"] = 0; }, false },
        { "film empty object is active", [&] (json& c) { array (c)["activation_post_film"] = json::object(); }, false },
        { "grouped input", [&] (json& c) { array (c)["groups_input"] = 2; }, false },
        { "slimmable", [&] (json& c) { array (c)["slimmable"] = { { "method", "slice_channels_uniform" } }; }, false },
        { "two arrays", [&] (json& c) { c["layers"].push_back (c["layers"][0]); }, false },
        { "post-stack head", [&] (json& c) { c["head"] = json::object(); }, false },
        { "no head_scale", [&] (json& c) { c.erase ("head_scale"); }, false },
        { "two input channels", [&] (json& c) { c["in_channels"] = 2; }, false },
    };
    for (int channels : { 3, 8 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + ", channels " + std::to_string (channels));
            auto config = a2Config (channels);
            c.edit (config);
            int found = -1;
            // On a match, matches_a2_shape reports the channel count through found; on every
            // rejection here, found stays −1.
            EXPECT_EQ (c.isA2, nam::wavenet::a2_fast::matches_a2_shape (config, found));
            EXPECT_EQ (c.isA2 ? channels : -1, found);
        }

    int untouched = -1;
    // A non-object config simply returns false, but a wrongly typed field inside a real config
    // throws json type_error instead of returning false.
    EXPECT_FALSE (nam::wavenet::a2_fast::matches_a2_shape (json::array(), untouched));
    auto wrongType = a2Config (8);
    wrongType["layers"][0]["channels"] = "8";
    EXPECT_THROW (nam::wavenet::a2_fast::matches_a2_shape (wrongType, untouched), json::type_error);

    auto notA2 = a2Config (8);
    // 4 channels with the bottleneck still at 8 breaks the shape, so the direct builder must
    // refuse it with this message.
    notA2["layers"][0]["channels"] = 4;
    try
    {
        nam::wavenet::a2_fast::create_a2_fast_config (notA2, 48000.0);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ ("create_a2_fast_config: config does not match A2 shape", e.what());
    }
}

TEST (A2FastModel, longerBlockThanPreparedResizesAndClearsHistory)
{
    A2Weights weights (8);
    weights.randomise (3);
    auto model = makeFastModel (8, weights.flatten());
    auto fresh = makeFastModel (8, weights.flatten());
    // model is prepared for 64 and fed 640 samples of history before a 200-sample block; fresh is
    // prepared for 200 and has processed nothing.
    prepare (*model, 64);
    prepare (*fresh, 200);

    render (*model, testSignal (640), { 64 });
    const auto signal = testSignal (200);
    // Exact equality means the oversized block both grew the model to 200 samples and cleared the
    // history it had built up.
    EXPECT_EQ (render (*fresh, signal, { 200 }), render (*model, signal, { 200 }));
    EXPECT_EQ (200, model->getMaxBufferSize());
}

TEST (A2FastModel, processAllocatesNothing)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    for (int channels : { 3, 8 })
    {
        SCOPED_TRACE (channels);
        A2Weights weights (channels);
        weights.randomise (5);
        auto model = makeFastModel (channels, weights.flatten());
        // reset with the largest block happens before the counter starts, so only process calls
        // are counted; blocks alternate between 512 and 17.
        model->reset (48000.0, 512);
        auto signal = testSignal (512);
        float* channel = signal.data();

        testsupport::AllocationCounter counter;
        for (int block = 0; block < 20; ++block)
            model->process (&channel, &channel, block % 2 == 0 ? 512 : 17);
        EXPECT_EQ (0u, counter.count());
    }
}
} // namespace
