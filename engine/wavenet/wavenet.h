#pragma once

#include "engine/dsp.h"
#include "engine/wavenet/config.h"
#include "engine/wavenet/head.h"
#include "engine/wavenet/layer_array.h"

#include <Eigen/Dense>

#include <memory>
#include <optional>
#include <vector>

namespace nam
{
namespace wavenet
{
/** How many weights a WaveNet of these shapes reads, the head scale included.
    Pure arithmetic (in double, so absurd shapes cannot overflow): lets a
    loader reject a short weight list before any matrix is sized. */
double expected_weight_count (const std::vector<LayerArrayParams>& layerArrays,
                              const std::optional<HeadParams>& head);

/** The generic WaveNet: layer arrays chained through their residual outputs
    and head sums, a head scale, an optional post-stack head and an optional
    condition model that turns the input into the layers' condition. */
class WaveNet : public DSP
{
public:
    /** Builds and loads the whole model; throws on inconsistent shapes and on
        a weight list of the wrong length. */
    WaveNet (int inChannels, const std::vector<LayerArrayParams>& layerArrayParams, float headScale, bool withHead,
             std::optional<HeadParams> headParams, std::vector<float> weights, std::unique_ptr<DSP> conditionDsp,
             double expectedSampleRate);

    void process (float** input, float** output, int numFrames) override;
    int getPrewarmSamples() override { return prewarmSamples; }
    void setPrewarmOnReset (bool shouldPrewarm) override;
    void setMaxBufferSize (int maxBufferSize) override;

    virtual void computeCondition (int numFrames);
    virtual void setInput (float** input, int numFrames);
    virtual int getConditionChannels() const { return mInputChannels; }

    /** Loads every parameter in file order; the last weight is the head scale. */
    void setWeights (const std::vector<float>& weights);

private:
    void processBlock (float** input, float** output, int numFrames);
    long countBuiltWeights() const;
    int computePrewarmSamples() const;

    Eigen::MatrixXf input;
    Eigen::MatrixXf condition;
    std::unique_ptr<DSP> conditionDsp;
    std::vector<std::vector<float>> conditionInputBuffers;
    std::vector<std::vector<float>> conditionOutputBuffers;
    std::vector<float*> conditionInputPointers;
    std::vector<float*> conditionOutputPointers;
    std::vector<LayerArray> layerArrays;
    float headScale;
    std::unique_ptr<Head> head;
    Eigen::MatrixXf headInput;
    int prewarmSamples = 0;
    std::vector<float*> chunkInputPointers;
    std::vector<float*> chunkOutputPointers;
};
} // namespace wavenet
} // namespace nam
