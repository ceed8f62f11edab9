/*
 * Tests for the two convolution building blocks: the dilated causal Conv1D with its input history,
 * and the per-frame Conv1x1 channel mixer. They check tap timing across block boundaries, weight
 * order for dense, grouped and depthwise layouts, shape validation messages, and that processing
 * allocates nothing. run_mono feeds a signal through a Conv1D block by block and joins the output
 * columns.
 */
#include "engine/conv1d.h"
#include "engine/conv1x1.h"
#include "engine/ring_buffer.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <vector>

namespace
{
using nam::Conv1D;
using nam::Conv1x1;

// Returns count consecutive values from start, so count 3 gives 1, 2, 3.
std::vector<float> sequence (int count, float start = 1.0f)
{
    std::vector<float> values ((size_t) count);
    std::iota (values.begin(), values.end(), start);
    return values;
}

// Runs a mono signal through the convolution in blocks of the given size.
std::vector<float> run_mono (Conv1D& conv, const std::vector<float>& signal, int blockSize)
{
    std::vector<float> result;
    // The matrix is sized once. A short last block overwrites only its first frames, and process
    // is told how many columns are valid.
    Eigen::MatrixXf block (1, blockSize);
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        const int frames = (int) std::min ((size_t) blockSize, signal.size() - start);
        for (int t = 0; t < frames; ++t)
            block (0, t) = signal[start + (size_t) t];
        conv.process (block, frames);
        for (int t = 0; t < frames; ++t)
            result.push_back (conv.getOutput() (0, t));
    }
    return result;
}

TEST (ConvolutionTest, DilatedImpulseArrivesAtEveryTapDelayAcrossBlocksAndRewinds)
{
    for (int blockSize : { 1, 3, 4, 7, 16 })
    {
        SCOPED_TRACE (blockSize);
        Conv1D conv;
        const std::vector<float> ones (3, 1.0f);
        auto it = ones.cbegin();
        // Arguments are in, out, kernel, dilation, bias flag, groups and the weight iterator,
        // which moves past every weight it reads. Kernel 3 with dilation 2 puts taps at delays 0,
        // 2 and 4.
        conv.setSizeAndWeights (1, 1, 3, 2, false, 1, it);
        EXPECT_EQ (it, ones.cend());
        conv.setMaxBufferSize (blockSize);

        // Several impulses, so the history rewinds many times with echoes in flight.
        std::vector<float> signal (120, 0.0f);
        // The impulses are far enough apart that their echoes never overlap, and the last one at
        // 111 still has all its echoes inside 120 samples.
        for (size_t at : { 5, 37, 70, 111 })
            signal[at] = 1.0f;
        const auto output = run_mono (conv, signal, blockSize);

        std::vector<float> expected (signal.size(), 0.0f);
        for (size_t at : { 5, 37, 70, 111 })
            for (size_t delay : { 0, 2, 4 })
                if (at + delay < expected.size())
                    expected[at + delay] += 1.0f;
        // Sums of 1.0 are exact in float, so plain equality is enough.
        EXPECT_EQ (output, expected);
    }
}

TEST (ConvolutionTest, TapZeroIsTheOldestInputAndHistoryStartsSilent)
{
    Conv1D conv;
    const std::vector<float> weights { 10.0f, 1.0f, 0.5f }; // tap 0, tap 1, bias
    auto it = weights.cbegin();
    // Kernel 2, dilation 3, with bias: tap 0 weights the sample three steps back and tap 1 the
    // current one.
    conv.setSizeAndWeights (1, 1, 2, 3, true, 1, it);
    conv.setMaxBufferSize (8);
    // y[t] = 10 x[t-3] + x[t] + 0.5
    const auto output = run_mono (conv, sequence (6), 4);
    // For input 1 to 6, the first three outputs see only silent history, so 1 + 0.5 = 1.5. At t =
    // 3 the oldest tap reaches input 1, giving 10 + 4 + 0.5 = 14.5. Blocks of 4 make t = 4 and t =
    // 5 read history left by the previous block.
    EXPECT_EQ (output, (std::vector<float> { 1.5f, 2.5f, 3.5f, 14.5f, 25.5f, 36.5f }));
}

TEST (ConvolutionTest, KernelSizeOneIsAPerFrameProduct)
{
    Conv1D conv;
    const std::vector<float> weights { 2.0f };
    auto it = weights.cbegin();
    // With one tap there is no history, so each output is twice its input, including in the
    // three-frame final block.
    conv.setSizeAndWeights (1, 1, 1, 1, false, 1, it);
    conv.setMaxBufferSize (4);
    const auto input = sequence (11);
    const auto output = run_mono (conv, input, 4);
    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_EQ (output[i], 2.0f * input[i]);
}

TEST (ConvolutionTest, GroupedWeightsLandInTheirBlocks)
{
    // 4 in, 4 out, groups 2, kernel 1: weights (g, i, j) in order.
    Conv1D conv;
    const auto weights = sequence (8);
    auto it = weights.cbegin();
    // Each group maps 2 inputs to 2 outputs, so only 2 x 2 x 2 = 8 weights are read, against 16
    // for a dense 4 x 4.
    conv.setSizeAndWeights (4, 4, 1, 1, false, 2, it);
    conv.setMaxBufferSize (1);
    EXPECT_EQ (conv.getNumWeights(), 8);

    Eigen::MatrixXf response (4, 4);
    for (int j = 0; j < 4; ++j)
    {
        Eigen::MatrixXf unit = Eigen::MatrixXf::Zero (4, 1);
        unit (j, 0) = 1.0f;
        conv.process (unit, 1);
        // A unit input on channel j yields column j of the effective weight matrix.
        response.col (j) = conv.getOutput().col (0);
    }
    Eigen::MatrixXf expected (4, 4);
    // Group 0's weights 1 to 4 fill the top-left block row by row (output row, then input column),
    // and group 1's weights 5 to 8 fill the bottom-right. Entries across groups stay 0.
    expected << 1, 2, 0, 0, //
        3, 4, 0, 0,         //
        0, 0, 5, 6,         //
        0, 0, 7, 8;
    EXPECT_EQ (response, expected);
}

TEST (ConvolutionTest, DepthwiseFormReadsChannelByChannel)
{
    // Groups equal to the channel count: channel 0 tap 0, channel 0 tap 1, channel 1 tap 0, ..., then 4 biases.
    Conv1D conv;
    const std::vector<float> weights { 1, 2, 3, 4, 5, 6, 7, 8, 0.5f, 0.25f, 0.125f, 0.0625f };
    auto it = weights.cbegin();
    // Four channels, kernel 2, bias, four groups: each channel is filtered only by its own taps.
    conv.setSizeAndWeights (4, 4, 2, 1, true, 4, it);
    EXPECT_EQ (it, weights.cend());
    EXPECT_TRUE (conv.isDepthwise());
    conv.setMaxBufferSize (2);

    Eigen::MatrixXf input (4, 2);
    input << 1, 10, //
        1, 10,      //
        1, 10,      //
        1, 10;
    conv.process (input, 2);
    // Column 1: tap 0 x previous (1) + tap 1 x current (10) + bias.
    Eigen::MatrixXf expected (4, 2);
    // Column 0 has only silent history, so channel 0 gives 0 + 2 x 1 + 0.5 = 2.5.
    expected << 2.5f, 1 + 20 + 0.5f, //
        4.25f, 3 + 40 + 0.25f,       //
        6.125f, 5 + 60 + 0.125f,     //
        8.0625f, 7 + 80 + 0.0625f;
    EXPECT_EQ (conv.getOutput(), expected);
}

TEST (ConvolutionTest, Conv1x1MixesChannelsAndAddsBias)
{
    // 2 inputs, 3 outputs, with bias: six weights in output-row order, then three biases.
    Conv1x1 dense (2, 3, true);
    const std::vector<float> weights { 1, 2, 3, 4, 5, 6, 0.5f, -0.5f, 1.0f };
    auto it = weights.cbegin();
    dense.setWeights (it);
    EXPECT_EQ (it, weights.cend());
    EXPECT_EQ (dense.getNumWeights(), 9);
    dense.setMaxBufferSize (4);
    Eigen::MatrixXf input (2, 4);
    input << 1, 0, 2, 9, //
        0, 1, 1, 9;
    dense.process (input, 3);
    Eigen::MatrixXf expected (3, 3);
    // Column 2 has input (2, 1), so row 0 gives 1 x 2 + 2 x 1 + 0.5 = 4.5. Only three frames are
    // processed, so the fourth input column (9, 9) is left out of the comparison.
    expected << 1.5f, 2.5f, 4.5f, //
        2.5f, 3.5f, 9.5f,         //
        6.0f, 7.0f, 17.0f;
    EXPECT_EQ (dense.getOutput().leftCols (3), expected);

    // Two groups over two channels leave one weight per channel, which acts as that channel's
    // scale.
    Conv1x1 depthwise (2, 2, false, 2);
    const std::vector<float> scales { 3.0f, -2.0f };
    auto scaleIt = scales.cbegin();
    depthwise.setWeights (scaleIt);
    depthwise.setMaxBufferSize (4);
    depthwise.process (input, 2);
    Eigen::MatrixXf expectedDepthwise (2, 2);
    expectedDepthwise << 3, 0, //
        0, -2;
    EXPECT_EQ (depthwise.getOutput().leftCols (2), expectedDepthwise);
}

TEST (ConvolutionTest, InvalidShapesAreRejected)
{
    struct Case
    {
        int in, out, kernel, dilation, groups;
        const char* message;
    };
    // setSize takes in, out, kernel, bias flag, dilation and groups, so the bias flag comes before
    // dilation, unlike in setSizeAndWeights. The last case fails because kernel 3 at dilation 1 <<
    // 20 reaches back too far.
    const Case cases[] = {
        { 6, 4, 1, 1, 4, "in_channels (6) must be divisible by numGroups (4)" },
        { 4, 6, 1, 1, 4, "out_channels (6) must be divisible by numGroups (4)" },
        { 4, 4, 1, 1, 0, "numGroups (0) must be positive" },
        { -1, 4, 1, 1, 1, "Convolution channel counts must not be negative (in -1, out 4)" },
        { 1, 1, 0, 1, 1, "Conv1D: kernel size (0) must be at least 1" },
        { 1, 1, 2, 0, 1, "Conv1D: dilation (0) must be at least 1" },
        { 1, 1, 3, 1 << 20, 1, "Conv1D: kernel size (3) and dilation (1048576) reach further back than 1048576 samples" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        try
        {
            Conv1D conv;
            conv.setSize (c.in, c.out, c.kernel, true, c.dilation, c.groups);
            FAIL() << "no exception";
        }
        catch (const std::exception& e)
        {
            EXPECT_STREQ (e.what(), c.message);
        }
    }
    // Conv1x1 checks that groups divide the channel counts in its constructor.
    EXPECT_THROW (Conv1x1 (6, 4, false, 4), std::runtime_error);
}

TEST (ConvolutionTest, ProcessAllocatesNothing)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    Conv1D conv;
    // No weights are loaded here, because only allocations are measured.
    conv.setSize (16, 16, 3, true, 8, 1);
    conv.setMaxBufferSize (512);
    Conv1x1 mix (16, 16, true);
    mix.setMaxBufferSize (512);
    const Eigen::MatrixXf input = Eigen::MatrixXf::Random (16, 512);

    // The counter is created after all setup, so only the process calls below are counted.
    testsupport::AllocationCounter counter;
    for (int block = 0; block < 20; ++block)
    {
        // Blocks alternate between full size and 77 frames, and the mixer reads all 512 output
        // columns each time.
        conv.process (input, block % 2 == 0 ? 512 : 77);
        mix.process (conv.getOutput(), 512);
    }
    EXPECT_EQ (counter.count(), 0u);
}
} // namespace
