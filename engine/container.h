#pragma once

#include "engine/dsp.h"
#include "engine/model_config.h"
#include "engine/slimmable.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace nam
{
namespace container
{
/** One complete model of a container, active for sizes below maxValue. */
struct Submodel
{
    double maxValue;
    std::unique_ptr<DSP> model;
};

/** Several complete models of increasing size, of which exactly one runs.
    setSlimmableSize() resets the chosen one before it becomes active, so a
    concurrent process() runs either the old model or the fully prepared new
    one. reset() must not run concurrently with process(). */
class ContainerModel : public DSP, public SlimmableModel
{
public:
    /** Throws unless there are submodels, sorted by strictly ascending max
        value, the last at least 1.0, each mono and at the container's rate. */
    ContainerModel (std::vector<Submodel> submodels, double expectedSampleRate);

    void prewarm() override;
    void process (float** input, float** output, int numFrames) override;
    int getPrewarmSamples() override;

    /** Prepares the active submodel only; the container does not prewarm itself. */
    void reset (double sampleRate, int maxBufferSize) override;
    void setPrewarmOnReset (bool shouldPrewarm) override;

    /** Picks the first submodel whose max value exceeds size (else the last). */
    void setSlimmableSize (double size) override;
    std::vector<double> getSizeThresholds() const override;

private:
    DSP& activeModel() const;
    std::size_t indexForSize (double size) const;

    std::vector<Submodel> submodels;
    std::atomic<std::size_t> activeIndex { 0 };
    std::mutex resetMutex;
};

class ContainerConfig : public ModelConfig
{
public:
    ContainerConfig (json config, double expectedSampleRate);

    /** Builds every submodel from the config; the weights are not used. */
    std::unique_ptr<DSP> create (std::vector<float> weights, double expectedSampleRate) override;

private:
    json config;
    double expectedSampleRate;
};

std::unique_ptr<ModelConfig> create_config (const json& config, double expectedSampleRate);
} // namespace container
} // namespace nam
