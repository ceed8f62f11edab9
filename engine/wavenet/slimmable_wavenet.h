#pragma once

#include "engine/dsp.h"
#include "engine/model_config.h"
#include "engine/slimmable.h"
#include "engine/wavenet/config.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <vector>

namespace nam
{
namespace slimmable_wavenet
{
/** True when a layer array of the config carries a "slimmable" section with
    the supported method; throws for any other named method. */
bool is_slimmable_config (const nlohmann::json& config);

/** Keeps the config and parses it when the model is built. */
std::unique_ptr<ModelConfig> create_slimmable_config (const nlohmann::json& config, double expectedSampleRate);

class SlimmableWavenetConfig : public ModelConfig
{
public:
    SlimmableWavenetConfig (nlohmann::json config, double expectedSampleRate);

    std::unique_ptr<DSP> create (std::vector<float> weights, double expectedSampleRate) override;

private:
    nlohmann::json config;
    double expectedSampleRate;
};

/** A WaveNet whose layer arrays can run on fewer channels: it always runs one
    generic WaveNet inside, built at full size first. setSlimmableSize() builds
    a smaller one from the leading channels of the full weights on the calling
    thread and stages it; the next process() swaps it in with one atomic
    exchange, or reset() does, since it never runs beside process().

    The audio thread frees nothing: the model it replaces is parked and freed
    by the next control call (setSlimmableSize, reset, prewarm,
    setPrewarmOnReset) or the destructor. While a parked model waits, a newer
    staged one waits too. */
class SlimmableWavenet : public DSP, public SlimmableModel
{
public:
    struct StagedSlimModel
    {
        std::shared_ptr<DSP> model;
        std::vector<int> channels; // one count per layer array
    };

    /** Throws std::runtime_error for allowed lists that are unsorted, do not
        end at the full count or name no array, and for a post-stack head. */
    SlimmableWavenet (std::vector<wavenet::LayerArrayParams> layerArrayParams,
                      std::vector<std::vector<int>> allowedChannels, int inChannels, float headScale, bool withHead,
                      nlohmann::json conditionJson, std::vector<float> weights, double expectedSampleRate);
    ~SlimmableWavenet() override;

    void prewarm() override;
    void process (float** input, float** output, int numFrames) override;
    void reset (double sampleRate, int maxBufferSize) override;
    void setPrewarmOnReset (bool shouldPrewarm) override;

    /** Builds and stages the model for a size of 0.0 (smallest) to 1.0 (full);
        on failure the active and any staged model stay as they were. */
    void setSlimmableSize (double size) override;
    std::vector<double> getSizeThresholds() const override;

private:
    std::vector<int> channelsForSize (double size) const;
    std::unique_ptr<StagedSlimModel> buildInnerModel (const std::vector<int>& channels) const;
    std::vector<wavenet::LayerArrayParams> reducedParams (const std::vector<int>& channels) const;
    std::vector<float> sliceWeights (const std::vector<wavenet::LayerArrayParams>& reduced) const;
    void applyChannels (const std::vector<int>& channels);
    std::unique_ptr<StagedSlimModel> takePending();
    void stage (std::unique_ptr<StagedSlimModel> staged);
    void freeRetired();

    std::vector<wavenet::LayerArrayParams> layerArrayParams;
    std::vector<std::vector<int>> allowedChannels;
    int inChannels;
    float headScale;
    bool withHead;
    nlohmann::json conditionJson;
    std::vector<float> fullWeights;
    std::unique_ptr<StagedSlimModel> active; // touched by process() only, once running
    std::atomic<StagedSlimModel*> pending { nullptr };
    std::atomic<StagedSlimModel*> retired { nullptr };
    // The control side's view: the model that runs once nothing is pending,
    // and the last model it staged, to tell whether process() adopted it.
    StagedSlimModel* controlActive = nullptr;
    StagedSlimModel* lastStaged = nullptr;
    int maxBufferSize = 0;
    double sampleRate = 0.0;
};
} // namespace slimmable_wavenet
} // namespace nam
