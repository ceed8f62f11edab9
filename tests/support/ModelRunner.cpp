#include "support/ModelRunner.h"

#include "engine/model_loader.h"

#include <algorithm>
#include <exception>

namespace testsupport
{
std::vector<float> processInBlocks (nam::DSP& model, std::vector<float> input, const std::vector<int>& blockSizes)
{
    std::size_t start = 0;
    for (std::size_t block = 0; start < input.size(); ++block)
    {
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

std::vector<float> impulse (int length)
{
    std::vector<float> signal ((std::size_t) length, 0.0f);
    signal[0] = 1.0f;
    return signal;
}
} // namespace testsupport
