/*
 * Implements a slimmable model made of several complete mono submodels, of which one is active and
 * processes audio. The constructor validates the submodels and starts on the largest. Processing,
 * prewarming and reset all go to the active one. setSlimmableSize resets the newly chosen submodel
 * under a mutex with the stored rate and buffer size before switching the atomic index to it.
 * ContainerConfig builds the submodels from the "submodels" array of a model file, registered as
 * "SlimmableContainer".
 */
#include "engine/container.h"

#include "engine/model_loader.h"

#include <sstream>
#include <stdexcept>

namespace nam
{
namespace container
{
namespace
{
// A rate of -1 means unknown, and the rate check is skipped when either side has it.
constexpr double unknownSampleRate = -1.0;

void checkSubmodels (const std::vector<Submodel>& submodels, double expectedSampleRate)
{
    if (submodels.empty())
        throw std::runtime_error ("ContainerModel: no submodels provided");

    for (std::size_t i = 1; i < submodels.size(); ++i)
        if (! (submodels[i - 1].maxValue < submodels[i].maxValue))
            throw std::runtime_error ("ContainerModel: submodels must be sorted by ascending max_value");

    if (submodels.back().maxValue < 1.0)
        throw std::runtime_error ("ContainerModel: last submodel max_value must be >= 1.0");

    for (const auto& submodel : submodels)
    {
        const double rate = submodel.model->getExpectedSampleRate();
        if (rate != expectedSampleRate && rate != unknownSampleRate && expectedSampleRate != unknownSampleRate)
        {
            std::ostringstream message;
            message << "ContainerModel: submodel sample rate mismatch (expected " << expectedSampleRate << ", got " << rate << ")";
            throw std::runtime_error (message.str());
        }
    }

    // The container is mono: a submodel with more channels would read and
    // write channel pointers the caller never passed.
    for (const auto& submodel : submodels)
        if (submodel.model->getInputChannels() != 1 || submodel.model->getOutputChannels() != 1)
            throw std::runtime_error ("ContainerModel: submodels must have one input and one output channel");
}

struct RegisterContainer
{
    // The static object below registers the parser during static initialisation, before any model
    // is loaded.
    RegisterContainer() { ConfigParserRegistry::instance().registerParser ("SlimmableContainer", create_config); }
} registerContainer;
} // namespace

ContainerModel::ContainerModel (std::vector<Submodel> submodelsToUse, double expectedSampleRate)
    : DSP (1, 1, expectedSampleRate),
      submodels (std::move (submodelsToUse))
{
    checkSubmodels (submodels, expectedSampleRate);
    // The container starts on the last submodel, the one with the largest max value.
    activeIndex = submodels.size() - 1;
}

DSP& ContainerModel::activeModel() const
{
    return *submodels[activeIndex.load()].model;
}

void ContainerModel::prewarm()
{
    activeModel().prewarm();
}

void ContainerModel::process (float** input, float** output, int numFrames)
{
    activeModel().process (input, output, numFrames);
}

int ContainerModel::getPrewarmSamples()
{
    return activeModel().getPrewarmSamples();
}

void ContainerModel::reset (double sampleRate, int maxBufferSize)
{
    const std::lock_guard<std::mutex> lock (resetMutex);
    // The rate and buffer size are stored so that setSlimmableSize can later reset a different
    // submodel with the same values. Only the active submodel is reset here.
    mExternalSampleRate = sampleRate;
    mHaveExternalSampleRate = true;
    DSP::setMaxBufferSize (maxBufferSize);
    activeModel().reset (sampleRate, maxBufferSize);
}

void ContainerModel::setPrewarmOnReset (bool shouldPrewarm)
{
    DSP::setPrewarmOnReset (shouldPrewarm);
    for (auto& submodel : submodels)
        submodel.model->setPrewarmOnReset (shouldPrewarm);
}

std::size_t ContainerModel::indexForSize (double size) const
{
    // With max values 0.5 and 1.0, a size of 0.3 picks index 0, 0.5 picks index 1 (the test is
    // strict) and 2.0 falls through to the last.
    for (std::size_t i = 0; i < submodels.size(); ++i)
        if (submodels[i].maxValue > size)
            return i;
    return submodels.size() - 1;
}

void ContainerModel::setSlimmableSize (double size)
{
    const auto index = indexForSize (size);
    // Checked once without the lock so an unchanged size costs no locking; it is checked again
    // after locking in case another caller switched in between.
    if (index == activeIndex.load())
        return;

    const std::lock_guard<std::mutex> lock (resetMutex);
    if (index == activeIndex.load())
        return;

    // Before any reset() call, the model's own expected rate is used.
    const double rate = mHaveExternalSampleRate ? mExternalSampleRate : mExpectedSampleRate;
    submodels[index].model->reset (rate, mMaxBufferSize);
    activeIndex = index;
}

std::vector<double> ContainerModel::getSizeThresholds() const
{
    std::vector<double> thresholds;
    // The last max value is left out, so n submodels give n - 1 thresholds.
    for (std::size_t i = 0; i + 1 < submodels.size(); ++i)
        thresholds.push_back (submodels[i].maxValue);
    return thresholds;
}

ContainerConfig::ContainerConfig (json configToUse, double rate)
    : config (std::move (configToUse)),
      expectedSampleRate (rate)
{
}

// The weights and rate arguments are ignored; each submodel is built from its own model entry and
// the rate given at construction.
std::unique_ptr<DSP> ContainerConfig::create (std::vector<float>, double)
{
    const auto entries = config.find ("submodels");
    if (entries == config.end() || ! entries->is_array() || entries->empty())
        throw std::runtime_error ("SlimmableContainer: 'submodels' must be a non-empty array");

    std::vector<Submodel> submodels;
    for (const auto& entry : *entries)
        submodels.push_back ({ entry.at ("max_value").get<double>(), load_model_json (entry.at ("model")) });

    // Ordering, channel counts and rates are checked only after every submodel has loaded.
    return std::make_unique<ContainerModel> (std::move (submodels), expectedSampleRate);
}

std::unique_ptr<ModelConfig> create_config (const json& config, double expectedSampleRate)
{
    return std::make_unique<ContainerConfig> (config, expectedSampleRate);
}
} // namespace container
} // namespace nam
