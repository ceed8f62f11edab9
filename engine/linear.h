#pragma once

#include "engine/buffer.h"
#include "engine/model_config.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/FFT>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nam
{
namespace linear
{
enum class LinearImplementation
{
    Auto = 0,
    Direct = 1,
    Fft = 2
};

/** Case-insensitive: "auto"; "direct", "legacy", "old"; "fft",
    "partitioned_fft", "partitioned-fft". Throws for any other name. */
LinearImplementation parse_implementation (const std::string& name);

/** How the FFT form splits an impulse response of receptiveField taps: the
    first directTaps are convolved directly, the rest in partitions of
    blockSize taps, each an FFT of twice that size. */
struct FftPartitioning
{
    int blockSize;
    int directTaps;
    int partitions;
};

FftPartitioning partition_for (int receptiveField);

class LinearConfig : public ModelConfig
{
public:
    LinearConfig (int receptiveField, bool bias, int inChannels, int outChannels, LinearImplementation implementation);

    std::unique_ptr<DSP> create (std::vector<float> weights, double expectedSampleRate) override;

private:
    int receptiveField;
    bool bias;
    int inChannels;
    int outChannels;
    LinearImplementation implementation;
};

std::unique_ptr<ModelConfig> create_config (const json& config, double expectedSampleRate);
} // namespace linear

/** A plain FIR filter: each of the first min(in, out) channels is convolved
    with the same impulse response, plus a bias. Long responses run as a
    uniformly partitioned FFT convolution whose first block of taps is still
    computed directly, so the output has no added latency. */
class Linear : public Buffer
{
public:
    /** weights: the taps in order of delay, then the bias when there is one. */
    Linear (int inChannels,
            int outChannels,
            int receptiveField,
            bool bias,
            const std::vector<float>& weights,
            double expectedSampleRate,
            linear::LinearImplementation implementation = linear::LinearImplementation::Auto);
    ~Linear() override;

    void process (float** input, float** output, int numFrames) override;

    /** Sizes the input history for blocks of maxBufferSize and, in the FFT
        form, rebuilds the FFT state from silence. */
    void setMaxBufferSize (int maxBufferSize) override;

    /** Allocates every FFT buffer and plan the FFT form needs. */
    void setupFft();

    bool usesFft() const { return chosenImplementation == linear::LinearImplementation::Fft; }

private:
    struct FftChannelState
    {
        std::vector<float> inputBlock;
        Eigen::MatrixXcf inputSpectra; // one column per past block, a ring
        std::vector<float> outputRing;
        int fillCount = 0;
        int historyIndex = 0;
    };

    struct FftState
    {
        Eigen::FFT<float> fft;
        linear::FftPartitioning partitioning {};
        int fftSize = 0;
        int ringLength = 0;
        std::int64_t sampleCounter = 0;
        Eigen::MatrixXcf partitionSpectra; // one column per partition
        std::vector<FftChannelState> channels;
        Eigen::VectorXcf accumulator;
        std::vector<float> scratch;
    };

    void processDirect (int numFrames, float** output);
    void processFft (int numFrames, float** output);
    void runBlockStep (FftChannelState& channel, std::int64_t sampleIndex);
    void zeroUnfilteredOutputs (float** output, int numFrames) const;
    float dotWithRecentInput (const std::vector<float>& kernel, int channel, int frame) const;
    int filteredChannels() const;

    std::vector<float> kernel;
    std::vector<float> headKernel;
    float bias = 0.0f;
    std::vector<float> taps;
    linear::LinearImplementation requestedImplementation;
    linear::LinearImplementation chosenImplementation;
    std::unique_ptr<FftState> fftState;
};
} // namespace nam
