/*
 * Benchmarks the LSTM and linear engine models with Google Benchmark. Each case builds a model
 * from generated weights, and runBlocks prepares it at 48 kHz for the case's block size, then
 * processes the same random input block once per iteration. The LSTM cases cross hidden size with
 * blocks of 64 and 512 samples. The linear cases cross tap count with the same block sizes, once
 * for the direct implementation and once for the FFT one.
 */
#include "engine/linear.h"
#include "engine/lstm.h"
#include "tools/modelgen/model_file.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

// Runs one block per iteration: the reported time is per block, and
// "realtime" is audio seconds per CPU second.
void runBlocks (benchmark::State& state, nam::DSP& model, int blockSize)
{
    model.setPrewarmOnReset (false);
    model.reset (sampleRate, blockSize);
    auto input = modelgen::random_weights ((std::size_t) blockSize, 1, 0.5f);
    std::vector<float> output ((std::size_t) blockSize);
    float* in = input.data();
    float* out = output.data();

    for (auto _ : state)
    {
        model.process (&in, &out, blockSize);
        benchmark::DoNotOptimize (out[0]);
        benchmark::ClobberMemory();
    }
    // kIsRate divides by elapsed time. For example, 1000 iterations of 512-sample blocks count
    // 512000 / 48000 ≈ 10.67 audio seconds over the measured seconds.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}

std::size_t lstmWeightCount (int hiddenSize)
{
    const auto h = (std::size_t) hiddenSize;
    // For hiddenSize 16: 4*16*17 + 6*16 + 17 = 1088 + 96 + 17 = 1201 weights.
    return 4 * h * (1 + h) + 6 * h + (h + 1);
}

void lstm (benchmark::State& state)
{
    const int hiddenSize = (int) state.range (0);
    nam::lstm::LSTM model (1, 1, 1, 1, hiddenSize, modelgen::random_weights (lstmWeightCount (hiddenSize), 2, 0.3f), sampleRate);
    runBlocks (state, model, (int) state.range (1));
}

void linear (benchmark::State& state, nam::linear::LinearImplementation implementation)
{
    const int taps = (int) state.range (0);
    // One weight per tap plus one more, so 2048 taps take 2049 generated values.
    nam::Linear model (1, 1, taps, true, modelgen::random_weights ((std::size_t) taps + 1, 3, 0.01f), sampleRate, implementation);
    runBlocks (state, model, (int) state.range (1));
}
} // namespace

BENCHMARK (lstm)->ArgsProduct ({ { 16, 24 }, { 64, 512 } })->ArgNames ({ "hidden", "block" });
BENCHMARK_CAPTURE (linear, direct, nam::linear::LinearImplementation::Direct)
    ->ArgsProduct ({ { 2048, 8192 }, { 64, 512 } })
    ->ArgNames ({ "taps", "block" });
BENCHMARK_CAPTURE (linear, fft, nam::linear::LinearImplementation::Fft)
    ->ArgsProduct ({ { 2048, 8192 }, { 64, 512 } })
    ->ArgNames ({ "taps", "block" });
