/*
 * Runs a slimmable WaveNet on an audio thread while the main thread keeps staging new sizes, and
 * checks that every output sample stays finite. slimmableFile() builds a one-array WaveNet with
 * four channels and a deterministic sine pattern of weights.
 */
#include "engine/model_loader.h"
#include "engine/slimmable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using nlohmann::json;

json slimmableFile()
{
    json array = { { "input_size", 1 },  { "condition_size", 1 }, { "channels", 4 },
                   { "bottleneck", 4 },  { "kernel_size", 3 },    { "dilations", { 1, 2 } },
                   { "activation", "Tanh" }, { "head_size", 1 },  { "head_bias", true },
                   { "slimmable", { { "method", "slice_channels_uniform" } } } };
    // rechannel 4, per layer conv 4x4x3 + 4 bias, mixin 4, layer 1x1 16 + 4; head 4 + 1; head scale
    const size_t count = 4 + 2 * (48 + 4 + 4 + 20) + 5 + 1;
    // 4 + 2 x 76 + 5 + 1 = 162 weights.
    std::vector<float> weights (count);
    for (size_t i = 0; i < count; ++i)
        weights[i] = 0.2f * std::sin (0.7f * (float) i);
    return { { "version", "0.5.4" },
             { "architecture", "WaveNet" },
             { "config", { { "layers", json::array ({ array }) }, { "head_scale", 0.5 } } },
             { "weights", weights } };
}

// The loader stages new sizes while the audio thread keeps processing: the
// hand-over must be race-free and the audio thread must never see a torn model.
TEST (SlimmableWavenetStress, sizeChangesWhileProcessing)
{
    auto model = nam::load_model_json (slimmableFile());
    // Prewarm is turned off before reset, so reset does not prewarm.
    model->setPrewarmOnReset (false);
    model->reset (48000.0, 64);
    auto& slim = dynamic_cast<nam::SlimmableModel&> (*model);

    std::atomic<bool> done { false };
    std::atomic<bool> allFinite { true };
    std::thread audio ([&] {
        std::vector<float> block (64);
        float* channel = block.data();
        // Keeps going until the main thread is done and at least 200 blocks have run, processing
        // in place on a single buffer.
        for (int b = 0; ! done.load() || b < 200; ++b)
        {
            for (size_t t = 0; t < block.size(); ++t)
                block[t] = 0.3f * std::sin (0.01f * (float) (b * 64 + (int) t));
            model->process (&channel, &channel, 64);
            for (float v : block)
                if (! std::isfinite (v))
                    allFinite = false;
        }
    });

    const double sizes[] = { 0.0, 0.3, 0.6, 1.0, 0.6, 0.0 };
    // Three hundred changes cycle through six sizes, up to full and back down to 0.0, with no
    // pause between them.
    for (int round = 0; round < 300; ++round)
        slim.setSlimmableSize (sizes[round % 6]);
    done = true;
    audio.join();
    EXPECT_TRUE (allFinite.load());
}
} // namespace
