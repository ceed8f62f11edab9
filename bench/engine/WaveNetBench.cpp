// Block cost of the WaveNet models at 48 kHz: the A2 fast model, the generic
// WaveNet of the same shape and the slimmable WaveNet at each engine size.
// Counters: time_per_block, rtf (audio seconds per CPU second), macs_per_s.
// The machine may be busy: run with --benchmark_repetitions=N and read "min".

#include "engine/slimmable.h"
#include "engine/wavenet/a2_fast.h"
#include "engine/wavenet/config.h"
#include "engine/wavenet/slimmable_wavenet.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <xmmintrin.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using nlohmann::json;

constexpr double sampleRate = 48000.0;
// One entry per layer, 23 in each list. They stay the same length because a2Config passes both
// lists together and builds one activation per kernel size, while macsPerSample counts layers from
// kernelSizes alone.
const std::vector<int> kernelSizes { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
const std::vector<int> dilations { 1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239,
                                   1, 13, 1, 3, 7, 17, 41, 101, 239 };

// Builds a single layer array with channels used both as the channel count and as the bottleneck,
// a LeakyReLU on every layer and a 16-tap head. It is wrapped with a head_scale of 0.5.
json a2Config (int channels)
{
    json activations = json::array();
    for (size_t l = 0; l < kernelSizes.size(); ++l)
        activations.push_back ({ { "type", "LeakyReLU" }, { "negative_slope", 0.01 } });
    json array = { { "input_size", 1 },
                   { "condition_size", 1 },
                   { "channels", channels },
                   { "bottleneck", channels },
                   { "kernel_sizes", kernelSizes },
                   { "dilations", dilations },
                   { "activation", activations },
                   { "layer1x1", { { "active", true }, { "groups", 1 } } },
                   { "head", { { "out_channels", 1 }, { "kernel_size", 16 }, { "bias", true } } } };
    return { { "layers", json::array ({ array }) }, { "head_scale", 0.5 } };
}

/** Multiply-adds per sample of the A2 layers at c channels with a head of headTaps taps. */
double macsPerSample (int c, int headTaps = 16)
{
    // Worked example for c = 3 with the default head: 3 + 16*3 = 51. The kernel sizes sum to 156,
    // so the layers add 9*156 + 23*(3 + 9) = 1680, for 1731 in total.
    double macs = c + (double) headTaps * c;
    for (int k : kernelSizes)
        macs += (double) k * c * c + c + (double) c * c;
    return macs;
}

std::vector<float> randomWeights (size_t count)
{
    // A fixed seed makes every case and every run use identical weights for a given count.
    std::mt19937 random (1);
    std::uniform_real_distribution<float> value (-0.15f, 0.15f);
    std::vector<float> weights (count);
    for (auto& w : weights)
        w = value (random);
    return weights;
}

size_t a2WeightCount (int c)
{
    // Only 8 is singled out; every other channel count, 3 included, gets the second count.
    return (size_t) (c == 8 ? 12146 : 1871);
}

using ModelFactory = std::function<std::unique_ptr<nam::DSP> (int blockSize)>;

void runBlocks (benchmark::State& state, const ModelFactory& makeModel, double macs)
{
    // The rig runs its models with denormals flushed.
    _mm_setcsr (_mm_getcsr() | 0x8040);
    // The block size comes from the Arg(64) and Arg(512) registered in registerCase.
    const int blockSize = (int) state.range (0);
    // The model is built and reset once per benchmark run, outside the timed loop, so construction
    // is not part of the reported time.
    auto model = makeModel (blockSize);

    // A different seed from the weights, and fixed, so input blocks match across cases.
    std::mt19937 random (2);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
    std::vector<float> input ((size_t) blockSize), output ((size_t) blockSize);
    for (auto& x : input)
        x = noise (random);
    float* in = input.data();
    float* out = output.data();

    for (auto _ : state)
    {
        model->process (&in, &out, blockSize);
        // Keeping the first output sample and clobbering memory stops the compiler from discarding
        // process() as having no effect.
        benchmark::DoNotOptimize (out[0]);
        benchmark::ClobberMemory();
    }

    using Counter = benchmark::Counter;
    // Summed over iterations and divided by time, 1.0 becomes blocks per second; kInvert turns
    // that into seconds per block.
    state.counters["time_per_block"] = Counter (1.0, Counter::kIsIterationInvariantRate | Counter::kInvert);
    // Each iteration counts blockSize / 48000 audio seconds, so a 512-sample block (≈ 0.0107 s)
    // processed in 1 µs gives an rtf of about 10667.
    state.counters["rtf"] = Counter (blockSize / sampleRate, Counter::kIsIterationInvariantRate);
    // kIs1000 makes the reported unit prefixes use powers of 1000.
    state.counters["macs_per_s"] = Counter (macs * blockSize, Counter::kIsIterationInvariantRate, Counter::kIs1000);
}

std::unique_ptr<nam::DSP> prepared (std::unique_ptr<nam::DSP> model, int blockSize)
{
    // Prewarm is switched off before reset() so the reset prepares the model without also
    // prewarming it.
    model->setPrewarmOnReset (false);
    model->reset (sampleRate, blockSize);
    return model;
}

void registerCase (const std::string& name, ModelFactory factory, double macs)
{
    // factory and macs are captured by copy because the registered lambda is called long after
    // registerCase returns. The "min" statistic only appears when repetitions are requested.
    benchmark::RegisterBenchmark (name.c_str(), [factory, macs] (benchmark::State& state) { runBlocks (state, factory, macs); })
        ->Arg (64)
        ->Arg (512)
        ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); });
}

/** The A2 layers at 8 channels that may run on 2, 4, 6 or 8 (the four engine
    sizes). Slicing needs a one-tap head, so the head is the legacy form. */
json slimmableA2Config()
{
    // Starts from the 8-channel A2 config and swaps the 16-tap head for the legacy head_size form
    // with one output and a bias.
    auto config = a2Config (8);
    auto& array = config["layers"][0];
    array.erase ("head");
    array["head_size"] = 1;
    array["head_bias"] = true;
    array["slimmable"] = { { "method", "slice_channels_uniform" },
                          { "kwargs", { { "allowed_channels", { 2, 4, 6, 8 } } } } };
    return config;
}

// Runs during static initialisation, so every case is registered before the benchmark main lists
// or runs them.
const bool registered = [] {
    for (int channels : { 8, 3 })
    {
        // Weights are generated once per channel count and copied into both factories, so A2Fast
        // and GenericWaveNet run on the same values.
        const auto weights = randomWeights (a2WeightCount (channels));
        const auto suffix = std::to_string (channels) + "ch";
        registerCase ("A2Fast/" + suffix, [channels, weights] (int block) {
            return prepared (nam::wavenet::a2_fast::create_a2_fast_config (a2Config (channels), sampleRate)
                                 ->create (weights, sampleRate),
                             block);
        }, macsPerSample (channels));
        registerCase ("GenericWaveNet/" + suffix, [channels, weights] (int block) {
            return prepared (nam::wavenet::parse_wavenet_config (a2Config (channels), sampleRate).create (weights, sampleRate),
                             block);
        }, macsPerSample (channels));
    }

    // 15 * 8 is the same amount by which macsPerSample(8, 16) exceeds macsPerSample(8, 1). That is
    // the drop from 16 head taps to 1 at 8 channels.
    const auto weights = randomWeights (a2WeightCount (8) - 15 * 8);
    const struct
    {
        double size;
        int channels;
    } sizes[] = { { 0.0, 2 }, { 0.34, 4 }, { 0.67, 6 }, { 1.0, 8 } };
    for (const auto& s : sizes)
        registerCase ("SlimmableWaveNet/size" + std::to_string (s.size).substr (0, 4),
                      [size = s.size, weights] (int block) {
                          auto model = nam::slimmable_wavenet::create_slimmable_config (slimmableA2Config(), sampleRate)
                                           ->create (weights, sampleRate);
                          // The reference dynamic_cast throws std::bad_cast if the created model
                          // is not a SlimmableModel.
                          dynamic_cast<nam::SlimmableModel&> (*model).setSlimmableSize (size);
                          return prepared (std::move (model), block);
                      },
                      macsPerSample (s.channels, 1));
    return true;
}();
} // namespace
