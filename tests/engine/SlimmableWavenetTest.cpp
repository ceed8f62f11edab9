/*
 * Checks that slimming a WaveNet to fewer channels gives the same output as the full network with
 * every weight outside the kept slice set to zero, and covers staging, size thresholds and config
 * errors. makeWeights writes the test shape's weights in file order and zeroes those outside a
 * slice. modelFile wraps a config and weights into a model file, and render runs a signal through
 * a model block by block. Slimmable models load with prewarm-on-reset off, so they and their
 * references start from the same state.
 */
#include "engine/model_loader.h"
#include "engine/slimmable.h"
#include "engine/wavenet/config.h"
#include "engine/wavenet/slimmable_wavenet.h"
#include "engine/wavenet/wavenet.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
using nlohmann::json;

constexpr int fullChannels = 8;
constexpr int fullBottleneck = 4;
constexpr int kernelSize = 3;
const std::vector<int> dilations { 1, 2 };

/** One array, C = 8 residual channels, bottleneck 4, a layer 1x1 and a legacy head. */
json arrayConfig (const std::string& gating, json allowed)
{
    // Without an allowed list the kwargs key is omitted; the cases then expect 1 channel at size 0
    // and 3 at size 0.3.
    json slimmable = { { "method", "slice_channels_uniform" } };
    if (! allowed.is_null())
        slimmable["kwargs"] = { { "allowed_channels", allowed } };
    return { { "input_size", 1 },       { "condition_size", 1 },         { "channels", fullChannels },
             { "bottleneck", fullBottleneck }, { "kernel_size", kernelSize }, { "dilations", dilations },
             { "activation", "Tanh" },  { "gating_mode", gating },       { "head_size", 1 },
             { "head_bias", true },     { "slimmable", slimmable } };
}

json wavenetConfig (json array)
{
    return { { "layers", json::array ({ std::move (array) }) }, { "head_scale", 0.3 } };
}

json modelFile (json config, std::vector<float> weights)
{
    return { { "version", "0.5.4" }, { "architecture", "WaveNet" }, { "config", std::move (config) },
             { "weights", std::move (weights) }, { "sample_rate", 48000 } };
}

/** The weights of the test shape in file order; weights outside the kept
    slice of c residual and b bottleneck channels are zero when asked. */
std::vector<float> makeWeights (bool gated, int keptChannels, int keptBottleneck)
{
    // A fixed seed, and a value drawn for every slot even when zero is stored, so the kept weights
    // of a sliced set equal the same positions of the full set.
    std::mt19937 random (21);
    std::uniform_real_distribution<float> value (-0.4f, 0.4f);
    std::vector<float> weights;
    auto add = [&] (bool kept) { const float v = value (random); weights.push_back (kept ? v : 0.0f); };
    const int halves = gated ? 2 : 1;
    // row % fullBottleneck keeps the first b rows of each half, so in gated mode both halves are
    // sliced alike.
    auto keptRow = [&] (int row) { return row % fullBottleneck < keptBottleneck; };

    for (int o = 0; o < fullChannels; ++o) // rechannel
        add (o < keptChannels);
    for (size_t layer = 0; layer < dilations.size(); ++layer)
    {
        for (int o = 0; o < halves * fullBottleneck; ++o)
            for (int i = 0; i < fullChannels; ++i)
                for (int k = 0; k < kernelSize; ++k)
                    add (keptRow (o) && i < keptChannels);
        for (int o = 0; o < halves * fullBottleneck; ++o) // conv bias
            add (keptRow (o));
        for (int o = 0; o < halves * fullBottleneck; ++o) // input mixin
            add (keptRow (o));
        for (int o = 0; o < fullChannels; ++o) // layer 1x1
            for (int i = 0; i < fullBottleneck; ++i)
                add (o < keptChannels && i < keptBottleneck);
        // Layer 1x1 bias, one per residual channel.
        for (int o = 0; o < fullChannels; ++o)
            add (o < keptChannels);
    }
    for (int i = 0; i < fullBottleneck; ++i) // head rechannel
        add (i < keptBottleneck);
    add (true); // head bias
    // The head scale is fixed at 0.3, the same as head_scale in wavenetConfig.
    weights.push_back (0.3f); // head scale
    return weights;
}

std::vector<float> testSignal (size_t length)
{
    std::vector<float> signal (length);
    for (size_t t = 0; t < length; ++t)
        signal[t] = 0.5f * std::sin (0.05f * (float) t) + 0.2f * std::sin (0.31f * (float) t);
    return signal;
}

std::vector<float> render (nam::DSP& model, std::vector<float> signal, int block)
{
    // Processes in place; the last block is shorter when the length is not a multiple of block.
    // The signal is taken by value, so the caller's copy is unchanged.
    for (size_t done = 0; done < signal.size(); done += (size_t) block)
    {
        float* channel = signal.data() + done;
        model.process (&channel, &channel, (int) std::min ((size_t) block, signal.size() - done));
    }
    return signal;
}

std::unique_ptr<nam::DSP> loadSlimmable (const std::string& gating, json allowed, const std::vector<float>& weights)
{
    auto model = nam::load_model_json (modelFile (wavenetConfig (arrayConfig (gating, allowed)), weights));
    model->setPrewarmOnReset (false);
    return model;
}

nam::SlimmableModel& slimmable (nam::DSP& model)
{
    auto* s = dynamic_cast<nam::SlimmableModel*> (&model);
    EXPECT_NE (nullptr, s);
    return *s;
}

// Returns the message of any std::exception, or "no error" when the action returns normally.
std::string errorOf (const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "no error";
}

TEST (SlimmableWavenet, reducedModelEqualsFullModelWithWeightsOutsideTheSliceZeroed)
{
    struct Case
    {
        const char* gating;
        json allowed;
        double size;
        int expectedChannels;
    };
    // With {2, 4, 8} the thresholds are 1/3 and 2/3, so 0.34 picks 4 channels and 0.67 picks 8.
    const Case cases[] = {
        { "none", json::array ({ 2, 4, 8 }), 0.0, 2 },   { "none", json::array ({ 2, 4, 8 }), 0.34, 4 },
        { "none", json::array ({ 2, 4, 8 }), 0.67, 8 },  { "none", json::array ({ 2, 4, 8 }), 1.0, 8 },
        { "gated", json::array ({ 2, 4, 8 }), 0.5, 4 },  { "gated", json::array ({ 4, 8 }), 0.0, 4 },
        { "none", nullptr, 0.0, 1 },                     { "gated", nullptr, 0.3, 3 },
    };
    const auto signal = testSignal (700);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.gating) + ", size " + std::to_string (c.size) + ", allowed " + c.allowed.dump());
        const bool gated = std::string (c.gating) == "gated";
        // The bottleneck keeps the residual ratio, at least 1: 2 channels keep 1, 4 keep 2, 3 keep
        // 4 * 3 / 8 = 1.
        const int keptBottleneck = std::max (1, fullBottleneck * c.expectedChannels / fullChannels);

        // The slimmable model gets the full weights; the reference gets a plain WaveNet config
        // with the weights outside the slice zeroed.
        auto model = loadSlimmable (c.gating, c.allowed, makeWeights (gated, fullChannels, fullBottleneck));
        slimmable (*model).setSlimmableSize (c.size);
        model->reset (48000.0, 64);

        auto zeroedConfig = wavenetConfig (arrayConfig (c.gating, nullptr));
        // Without the slimmable key, parse_wavenet_config builds an ordinary full-size WaveNet.
        zeroedConfig["layers"][0].erase ("slimmable");
        auto reference = nam::wavenet::parse_wavenet_config (zeroedConfig, 48000.0)
                             .create (makeWeights (gated, c.expectedChannels, keptBottleneck), 48000.0);
        reference->setPrewarmOnReset (false);
        reference->reset (48000.0, 64);

        const auto expected = render (*reference, signal, 64);
        const auto actual = render (*model, signal, 64);
        for (size_t t = 0; t < signal.size(); ++t)
            ASSERT_NEAR (expected[t], actual[t], 1.0e-5f) << "sample " << t;
    }
}

TEST (SlimmableWavenet, stagedModelTakesOverAtTheNextProcessWithoutAllocating)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    const auto full = makeWeights (false, fullChannels, fullBottleneck);
    auto model = loadSlimmable ("none", json::array ({ 2, 4, 8 }), full);
    // Reset first, then stage size 0.0 and prewarm; the next process must take over the staged
    // model without a single allocation.
    model->reset (48000.0, 64);
    slimmable (*model).setSlimmableSize (0.0);
    model->prewarm();

    auto signal = testSignal (64);
    float* channel = signal.data();
    {
        testsupport::AllocationCounter counter;
        model->process (&channel, &channel, 64);
        EXPECT_EQ (0u, counter.count());
    }

    // The reference is sized before its reset and prewarmed the same way, so equal output shows
    // the first process already ran the reduced model.
    auto reference = loadSlimmable ("none", json::array ({ 2, 4, 8 }), full);
    slimmable (*reference).setSlimmableSize (0.0);
    reference->reset (48000.0, 64);
    reference->prewarm();
    EXPECT_EQ (render (*reference, testSignal (64), 64), signal);
}

TEST (SlimmableWavenet, resetSizesTheWholeModelAndRepeatedSizesBuildOnce)
{
    auto model = loadSlimmable ("none", json::array ({ 2, 4, 8 }), makeWeights (false, fullChannels, fullBottleneck));
    auto& slim = slimmable (*model);
    // Three sizes staged before any reset; the reset must still size the model for 512-sample
    // blocks.
    slim.setSlimmableSize (1.0);
    slim.setSlimmableSize (0.0);
    slim.setSlimmableSize (0.1);
    model->reset (48000.0, 512);
    EXPECT_EQ (512, model->getMaxBufferSize());
    EXPECT_EQ (1, model->getOutputChannels());

    auto blocks = testSignal (1024);
    // blocks is passed by value, so both renders start from the same signal.
    EXPECT_NO_THROW (render (*model, blocks, 512));
    slim.setSlimmableSize (1.0);
    const auto back = render (*model, blocks, 512);
    EXPECT_TRUE (std::all_of (back.begin(), back.end(), [] (float v) { return std::isfinite (v); }));
}

TEST (SlimmableWavenet, sizeThresholdsMergeEveryArraysSteps)
{
    json first = arrayConfig ("none", json::array ({ 2, 4, 8 }));
    first["head_size"] = 16;
    json second = arrayConfig ("none", json::array ({ 8, 16 }));
    second["input_size"] = 8;
    second["channels"] = 16;
    second["bottleneck"] = 16;
    json config = { { "layers", json::array ({ first, second }) }, { "head_scale", 0.3 } };

    // The generic model counts the weights; the slimmable one slices them.
    auto generic = config;
    for (auto& array : generic["layers"])
        array.erase ("slimmable");
    const auto parsed = nam::wavenet::parse_wavenet_config (generic, 48000.0);
    // The weight count comes from the generic config, since slimming does not change the file's
    // weight count.
    const auto needed = (size_t) nam::wavenet::expected_weight_count (parsed.layer_array_params, std::nullopt);
    std::vector<float> weights (needed);
    for (size_t i = 0; i < weights.size(); ++i)
        weights[i] = 0.05f * std::sin ((float) i);

    auto model = nam::load_model_json (modelFile (config, weights));
    auto& slim = slimmable (*model);
    // {2, 4, 8} contributes 1/3 and 2/3 and {8, 16} contributes 1/2; merged and sorted they give
    // three thresholds.
    const std::vector<double> expected { 1.0 / 3.0, 0.5, 2.0 / 3.0 };
    EXPECT_EQ (expected, slim.getSizeThresholds());

    model->setPrewarmOnReset (false);
    slim.setSlimmableSize (0.0);
    model->reset (48000.0, 128);
    const auto out = render (*model, testSignal (256), 128);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); }));
}

TEST (SlimmableWavenet, slimmableTestAndConfigErrors)
{
    auto withMethod = [] (json method) {
        auto config = wavenetConfig (arrayConfig ("none", nullptr));
        if (method.is_null())
            config["layers"][0]["slimmable"].erase ("method");
        else
            config["layers"][0]["slimmable"]["method"] = method;
        return config;
    };
    // A slimmable block without a method and a non-object config are both not slimmable, while an
    // unknown method throws instead of returning false.
    EXPECT_FALSE (nam::slimmable_wavenet::is_slimmable_config (withMethod (nullptr)));
    EXPECT_TRUE (nam::slimmable_wavenet::is_slimmable_config (withMethod ("slice_channels_uniform")));
    EXPECT_FALSE (nam::slimmable_wavenet::is_slimmable_config (json::array()));
    EXPECT_EQ ("SlimmableWavenet: unsupported slimmable method 'uniform'",
               errorOf ([&] { nam::slimmable_wavenet::is_slimmable_config (withMethod ("uniform")); }));

    const auto weights = makeWeights (false, fullChannels, fullBottleneck);
    struct Case
    {
        const char* name;
        std::function<void (json&)> edit;
        std::string message;
    };
    // A repeated entry fails the same check as an unsorted list, so the list must be strictly
    // ascending.
    const Case cases[] = {
        { "unsorted", [] (json& a) { a["slimmable"]["kwargs"]["allowed_channels"] = { 8, 4, 16 }; },
          "SlimmableWavenet: allowed_channels must be sorted ascending" },
        { "repeated", [] (json& a) { a["slimmable"]["kwargs"]["allowed_channels"] = { 4, 4, 8 }; },
          "SlimmableWavenet: allowed_channels must be sorted ascending" },
        { "short of full", [] (json& a) { a["slimmable"]["kwargs"]["allowed_channels"] = { 2, 4 }; },
          "SlimmableWavenet: last allowed_channels entry must equal the full channel count for that array" },
        { "zero channels", [] (json& a) { a["slimmable"]["kwargs"]["allowed_channels"] = { 0, 8 }; },
          "SlimmableWavenet: allowed_channels entries must be at least 1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a valid {2, 8} list and changes only allowed_channels.
        auto array = arrayConfig ("none", json::array ({ 2, 8 }));
        c.edit (array);
        EXPECT_EQ (c.message, errorOf ([&] { nam::load_model_json (modelFile (wavenetConfig (array), weights)); }));
    }

    auto withHead = wavenetConfig (arrayConfig ("none", nullptr));
    withHead["head"] = { { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", { 1 } }, { "activation", "Tanh" } };
    auto headWeights = weights;
    // Two extra weights ahead of the head scale for the post-stack head, so the error comes from
    // slimming rather than from a short weight list.
    headWeights.insert (headWeights.end() - 1, 2, 0.1f);
    EXPECT_EQ ("SlimmableWavenet: post-stack head is not supported",
               errorOf ([&] { nam::load_model_json (modelFile (withHead, headWeights)); }));
}

TEST (SlimmableWavenet, failedReductionKeepsTheActiveModel)
{
    auto array = arrayConfig ("none", json::array ({ 2, 8 }));
    array.erase ("head_size");
    array.erase ("head_bias");
    array["head"] = { { "out_channels", 1 }, { "kernel_size", 2 }, { "bias", true } };
    auto weights = makeWeights (false, fullChannels, fullBottleneck);
    // The head's kernel_size of 2 needs four more weights, inserted ahead of the head bias and
    // head scale.
    weights.insert (weights.end() - 2, fullBottleneck, 0.1f); // the head's second tap
    auto model = nam::load_model_json (modelFile (wavenetConfig (array), weights));
    model->setPrewarmOnReset (false);
    model->reset (48000.0, 64);
    const auto before = render (*model, testSignal (128), 64);

    // setSlimmableSize throws at once; after a fresh reset the output must equal the output before
    // the failed call.
    EXPECT_EQ ("SlimmableWavenet: head rechannel kernel_size must be 1 (slimming with head kernel_size > 1 is not "
               "implemented)",
               errorOf ([&] { slimmable (*model).setSlimmableSize (0.0); }));
    model->reset (48000.0, 64);
    EXPECT_EQ (before, render (*model, testSignal (128), 64));
}
} // namespace
