/*
 * Drives loaded models through in-place processing in cycling block sizes, captures load errors as
 * text, loads models with prewarm disabled, and counts heap allocations during processing. Each
 * call to process uses the one-channel pointer form and passes the same buffer as both input and
 * output.
 */
#include "support/ModelRunner.h"

#include "engine/model_loader.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <exception>

namespace testsupport
{
std::vector<float> processInBlocks (nam::DSP& model, std::vector<float> input, const std::vector<int>& blockSizes)
{
    std::size_t start = 0;
    for (std::size_t block = 0; start < input.size(); ++block)
    {
        // The last block is cut to what remains: 10 samples with sizes {4} run as 4, 4, 2. Every
        // entry must be positive, since a zero length would not advance start.
        const auto length = std::min ((std::size_t) blockSizes[block % blockSizes.size()], input.size() - start);
        float* channel = input.data() + start;
        model.process (&channel, &channel, (int) length);
        start += length;
    }
    return input;
}

std::string loadError (const nlohmann::json& model)
{
    try
    {
        nam::load_model_json (model);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "no error";
}

std::unique_ptr<nam::DSP> loadUnwarmed (const nlohmann::json& model, int maxBufferSize)
{
    auto dsp = nam::load_model_json (model);
    // Prewarm is disabled before reset, so reset itself does not prewarm.
    dsp->setPrewarmOnReset (false);
    dsp->reset (48000.0, maxBufferSize);
    return dsp;
}

std::size_t allocationsWhileProcessing (nam::DSP& model, const std::vector<int>& blockSizes, int blocks, float level)
{
    const auto longest = *std::max_element (blockSizes.begin(), blockSizes.end());
    // The buffer is sized once, to the longest block, before the counter starts, so its own
    // allocation is not counted.
    std::vector<float> block ((std::size_t) longest, level);
    float* channel = block.data();

    const AllocationCounter counter;
    for (int i = 0; i < blocks; ++i)
        model.process (&channel, &channel, blockSizes[(std::size_t) i % blockSizes.size()]);
    return counter.count();
}

std::vector<float> impulse (int length)
{
    std::vector<float> signal ((std::size_t) length, 0.0f);
    // length must be at least 1.
    signal[0] = 1.0f;
    return signal;
}
} // namespace testsupport
