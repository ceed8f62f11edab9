/*
 * Runs a WaveNet whose layer arrays can be narrowed to fewer channels while it runs. The config
 * object keeps the JSON; create() parses the generic WaveNet settings and each array's allowed
 * channel counts. For a requested size, SlimmableWavenet picks a count per array, derives reduced
 * settings, copies the kept weights with WeightSlicer and builds a new inner WaveNet. The control
 * thread passes that model through the atomic pending slot. process() adopts it and parks the old
 * model in retired, and the next control call frees it.
 */
#include "engine/wavenet/slimmable_wavenet.h"

#include "engine/model_loader.h"
#include "engine/wavenet/wavenet.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

namespace nam
{
namespace slimmable_wavenet
{
namespace
{
using wavenet::FiLMParams;
using wavenet::GatingMode;
using wavenet::LayerArrayParams;

// Any other method named in a config makes loading throw through unsupportedMethod.
const std::string supportedMethod = "slice_channels_uniform";

std::runtime_error unsupportedMethod (const std::string& method)
{
    return std::runtime_error ("SlimmableWavenet: unsupported slimmable method '" + method + "'");
}

// An array without a "slimmable" object gets an empty list and always runs at full width. If the
// supported method is given without allowed_channels, every count from 1 to channels is allowed;
// channels 4 gives {1, 2, 3, 4}.
std::vector<int> allowedChannelsOf (const nlohmann::json& array)
{
    const auto slimmable = array.find ("slimmable");
    if (slimmable == array.end() || ! slimmable->is_object())
        return {};
    // A slimmable section that names no method also fails this comparison and throws.
    const auto method = slimmable->value ("method", std::string());
    if (method != supportedMethod)
        throw unsupportedMethod (method);

    const auto kwargs = slimmable->find ("kwargs");
    if (kwargs != slimmable->end() && kwargs->contains ("allowed_channels"))
        return (*kwargs)["allowed_channels"].get<std::vector<int>>();

    std::vector<int> every ((size_t) array.at ("channels").get<int>());
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = (int) i + 1;
    return every;
}

void checkAllowedChannels (const std::vector<LayerArrayParams>& arrays, const std::vector<std::vector<int>>& allowed)
{
    if (allowed.size() != arrays.size())
        throw std::runtime_error ("SlimmableWavenet: per_array_allowed_channels size must match number of layer arrays");

    bool anyAllowed = false;
    for (size_t i = 0; i < arrays.size(); ++i)
    {
        const auto& list = allowed[i];
        if (list.empty())
            continue;
        anyAllowed = true;
        // A count below 1 would cut an array away entirely.
        if (list.front() < 1)
            throw std::runtime_error ("SlimmableWavenet: allowed_channels entries must be at least 1");
        // greater_equal finds any neighbouring pair that does not strictly rise, so duplicates
        // such as {2, 2, 4} are rejected as well.
        if (std::adjacent_find (list.begin(), list.end(), std::greater_equal<int>()) != list.end())
            throw std::runtime_error ("SlimmableWavenet: allowed_channels must be sorted ascending");
        // Because each list ends at the full count, size 1.0 in channelsForSize always selects
        // full width for every slimmable array.
        if (list.back() != arrays[i].channels)
            throw std::runtime_error (
                "SlimmableWavenet: last allowed_channels entry must equal the full channel count for that array");
    }
    if (! anyAllowed)
        throw std::runtime_error ("SlimmableWavenet: at least one layer array must have allowed_channels");
}

// WeightSlicer assumes dense weight blocks and a one-tap head, so this rejects any array whose
// stored weight layout would differ from that.
void checkSliceable (const LayerArrayParams& array)
{
    if (array.head_kernel_size != 1)
        throw std::runtime_error ("SlimmableWavenet: head rechannel kernel_size must be 1 (slimming with head "
                                  "kernel_size > 1 is not implemented)");
    if (array.groups_input != 1)
        throw std::runtime_error ("SlimmableWavenet: groups_input > 1 not supported");
    if (array.groups_input_mixin != 1)
        throw std::runtime_error ("SlimmableWavenet: groups_input_mixin > 1 not supported");
    if (array.layer1x1_params.active && array.layer1x1_params.groups != 1)
        throw std::runtime_error ("SlimmableWavenet: layer1x1 groups > 1 not supported");
    if (array.head1x1_params.active && array.head1x1_params.groups != 1)
        throw std::runtime_error ("SlimmableWavenet: head1x1 groups > 1 not supported");

    // A grouped FiLM stores fewer weights than its dense cut would read.
    for (const FiLMParams* film : { &array.conv_pre_film, &array.conv_post_film, &array.input_mixin_pre_film,
                                    &array.input_mixin_post_film, &array.activation_pre_film,
                                    &array.activation_post_film, &array.layer1x1_post_film, &array.head1x1_post_film })
        if (film->active && film->groups != 1)
            throw std::runtime_error ("SlimmableWavenet: FiLM groups > 1 not supported");
}

/** Copies the kept part of the full weights, convolution by convolution, in
    the generic WaveNet's order. Output rows come in equal blocks (the two
    halves of a gated layer, the scale and shift of a FiLM); the leading rows
    of every block are kept, so a gate keeps the gates of the kept channels. */
class WeightSlicer
{
public:
    // The slicer keeps only a reference to the full weights, so they must outlive it; sliceWeights
    // creates it as a local.
    explicit WeightSlicer (const std::vector<float>& weightsToSlice) : full (weightsToSlice) {}

    // The full output rows of a convolution split into blocks equal groups; the first kept rows of
    // each group survive.
    struct Rows
    {
        int blocks;
        int full;
        int kept;
    };

    // Walks one convolution's weights in block, output row, input, tap order, then its bias per
    // block and row. An entry is kept only when its row is below kept and its input below
    // keptInputs. For example, blocks 2, full 4 and kept 2 keep rows 0-1 and 4-5 of 8.
    void cut (Rows rows, int inputs, int keptInputs, int taps, bool bias)
    {
        for (int b = 0; b < rows.blocks; ++b)
            for (int o = 0; o < rows.full; ++o)
                for (int i = 0; i < inputs; ++i)
                    for (int k = 0; k < taps; ++k)
                        take (o < rows.kept && i < keptInputs);
        if (bias)
            for (int b = 0; b < rows.blocks; ++b)
                for (int o = 0; o < rows.full; ++o)
                    take (o < rows.kept);
    }

    void copy (size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            take (true);
    }

    // Whatever follows the sliced arrays in the full vector is carried over unchanged.
    void copyRest() { copy (full.size() - position); }

    // Moves the sliced vector out, so call it once, after the last cut.
    std::vector<float> result() { return std::move (sliced); }

private:
    void take (bool keep)
    {
        // at() throws std::out_of_range if the walk runs past the end of the full weights.
        const float value = full.at (position++);
        if (keep)
            sliced.push_back (value);
    }

    const std::vector<float>& full;
    size_t position = 0;
    std::vector<float> sliced;
};

// A FiLM with shift stores scale rows and shift rows, which doubles its blocks.
int filmFactor (const FiLMParams& film)
{
    return film.shift ? 2 : 1;
}

// Follows the per-layer order conv, input mixin, layer 1x1, head 1x1, then the FiLMs, and ends
// with the head rechannel. Each FiLM is a 1x1 from the condition with bias, so its cs inputs are
// all kept and only its rows are cut.
void sliceArray (WeightSlicer& slicer, const LayerArrayParams& full, const LayerArrayParams& cut)
{
    checkSliceable (full);
    const int C = full.channels, c = cut.channels;
    const int B = full.bottleneck, b = cut.bottleneck;
    const int cs = full.condition_size;
    const int headOut = full.head1x1_params.out_channels;

    auto film = [&] (const FiLMParams& params, int blocks, int fullDim, int keptDim) {
        if (params.active)
            slicer.cut ({ filmFactor (params) * blocks, fullDim, keptDim }, cs, cs, 1, true);
    };
    // A FiLM whose modulated size does not shrink is copied whole: factor x rows x (cs weights + 1
    // bias).
    auto filmCopied = [&] (const FiLMParams& params, int rows) {
        if (params.active)
            slicer.copy ((size_t) (filmFactor (params) * rows) * (size_t) (cs + 1));
    };

    // The rechannel has no bias; for later arrays, cut.input_size is the previous array's kept
    // channel count.
    slicer.cut ({ 1, C, c }, full.input_size, cut.input_size, 1, false);
    for (size_t l = 0; l < full.dilations.size(); ++l)
    {
        // Gated and blended layers produce two bottleneck blocks, so m = 2 doubles the rows of the
        // conv, the mixin and the FiLMs that act on them.
        const int m = full.gating_modes[l] == GatingMode::none ? 1 : 2;
        slicer.cut ({ m, B, b }, C, c, full.kernel_sizes[l], true);
        slicer.cut ({ m, B, b }, cs, cs, 1, false);
        if (full.layer1x1_params.active)
            slicer.cut ({ 1, C, c }, B, b, 1, true);
        // The head 1x1 keeps all of its outputs; only its bottleneck inputs shrink.
        if (full.head1x1_params.active)
            slicer.cut ({ 1, headOut, headOut }, B, b, 1, true);
        film (full.conv_pre_film, 1, C, c);
        film (full.conv_post_film, m, B, b);
        filmCopied (full.input_mixin_pre_film, cs);
        film (full.input_mixin_post_film, m, B, b);
        film (full.activation_pre_film, m, B, b);
        film (full.activation_post_film, 1, B, b);
        if (full.layer1x1_params.active)
            film (full.layer1x1_post_film, 1, C, c);
        if (full.head1x1_params.active)
            filmCopied (full.head1x1_post_film, headOut);
    }
    // The head rechannel reads the head 1x1 outputs when that layer is active, and the bottleneck
    // rows otherwise.
    const int headInputs = full.head1x1_params.active ? headOut : B;
    const int keptHeadInputs = full.head1x1_params.active ? headOut : b;
    // cut.head_size was set to the next array's kept channels in reducedParams, so the head rows
    // shrink to match.
    slicer.cut ({ 1, full.head_size, cut.head_size }, headInputs, keptHeadInputs, 1, full.head_bias);
}
} // namespace

// A slimmable section whose method is empty is skipped here; only a named unsupported method
// throws.
bool is_slimmable_config (const nlohmann::json& config)
{
    if (! config.is_object() || ! config.contains ("layers") || ! config["layers"].is_array())
        return false;
    for (const auto& array : config["layers"])
    {
        if (! array.is_object() || ! array.contains ("slimmable") || ! array["slimmable"].is_object())
            continue;
        const auto method = array["slimmable"].value ("method", std::string());
        if (method == supportedMethod)
            return true;
        if (! method.empty())
            throw unsupportedMethod (method);
    }
    return false;
}

std::unique_ptr<ModelConfig> create_slimmable_config (const nlohmann::json& config, double expectedSampleRate)
{
    return std::make_unique<SlimmableWavenetConfig> (config, expectedSampleRate);
}

SlimmableWavenetConfig::SlimmableWavenetConfig (nlohmann::json configToKeep, double rate)
    : config (std::move (configToKeep)), expectedSampleRate (rate)
{
}

std::unique_ptr<DSP> SlimmableWavenetConfig::create (std::vector<float> weights, double rate)
{
    // Accepts the WaveNet settings either under "model" or at the top level.
    const auto& wavenetConfig = config.is_object() && config.contains ("model") ? config["model"] : config;
    auto parsed = wavenet::parse_wavenet_config (wavenetConfig, rate);

    std::vector<std::vector<int>> allowed;
    for (const auto& array : wavenetConfig["layers"])
        allowed.push_back (allowedChannelsOf (array));

    const auto condition = wavenetConfig.find ("condition_dsp");
    // A missing or null condition_dsp becomes a null json, which buildInnerModel treats as having
    // no condition model.
    auto conditionJson = condition != wavenetConfig.end() && ! condition->is_null() ? *condition : nlohmann::json();

    return std::make_unique<SlimmableWavenet> (std::move (parsed.layer_array_params), std::move (allowed),
                                               parsed.in_channels, parsed.head_scale, parsed.with_head,
                                               std::move (conditionJson), std::move (weights), rate);
}

SlimmableWavenet::SlimmableWavenet (std::vector<LayerArrayParams> params, std::vector<std::vector<int>> allowed,
                                    int inputChannels, float scale, bool head, nlohmann::json condition,
                                    std::vector<float> weights, double expectedSampleRate)
    : DSP (inputChannels, params.empty() ? 1 : params.back().head_size, expectedSampleRate),
      layerArrayParams (std::move (params)),
      allowedChannels (std::move (allowed)),
      inChannels (inputChannels),
      headScale (scale),
      withHead (head),
      conditionJson (std::move (condition)),
      fullWeights (std::move (weights))
{
    checkAllowedChannels (layerArrayParams, allowedChannels);
    if (withHead)
        throw std::runtime_error ("SlimmableWavenet: post-stack head is not supported");

    std::vector<int> fullChannels;
    for (const auto& array : layerArrayParams)
        fullChannels.push_back (array.channels);
    // Builds the full-width model now, so active and controlActive are never null once
    // construction finishes.
    applyChannels (fullChannels);
}

SlimmableWavenet::~SlimmableWavenet()
{
    // A staged model that process() has not adopted is owned only through pending, so it is
    // deleted here.
    delete pending.exchange (nullptr);
    freeRetired();
}

std::vector<int> SlimmableWavenet::channelsForSize (double size) const
{
    std::vector<int> channels;
    for (size_t i = 0; i < layerArrayParams.size(); ++i)
    {
        const auto& list = allowedChannels[i];
        if (list.empty())
        {
            channels.push_back (layerArrayParams[i].channels);
            continue;
        }
        // For example, with list {4, 8, 16}, size 0.5 gives index 1 and picks 8, 0.7 gives index 2
        // and picks 16, and 1.0 gives index 3, which is capped at 2.
        const double clamped = std::clamp (size, 0.0, 1.0);
        const auto step = (size_t) std::floor ((double) list.size() * clamped);
        channels.push_back (list[std::min (list.size() - 1, step)]);
    }
    return channels;
}

std::vector<LayerArrayParams> SlimmableWavenet::reducedParams (const std::vector<int>& channels) const
{
    std::vector<LayerArrayParams> reduced = layerArrayParams;
    for (size_t i = 0; i < reduced.size(); ++i)
    {
        auto& array = reduced[i];
        const int fullChannels = array.channels;
        array.channels = channels[i];
        // With a layer 1x1, the bottleneck scales with the channels and is at least 1; bottleneck
        // 16, full 32 and kept 8 gives 4. Without one, the bottleneck equals the kept channel
        // count.
        array.bottleneck = array.layer1x1_params.active
                               ? std::max (1, (array.bottleneck * channels[i]) / fullChannels)
                               : channels[i];
        if (i > 0)
            array.input_size = channels[i - 1];
        // Each array's input_size and head_size follow the kept channels of the arrays on either
        // side of it.
        if (i + 1 < reduced.size())
            array.head_size = channels[i + 1];
    }
    return reduced;
}

std::vector<float> SlimmableWavenet::sliceWeights (const std::vector<LayerArrayParams>& reduced) const
{
    WeightSlicer slicer (fullWeights);
    for (size_t i = 0; i < reduced.size(); ++i)
        sliceArray (slicer, layerArrayParams[i], reduced[i]);
    slicer.copyRest();
    return slicer.result();
}

std::unique_ptr<SlimmableWavenet::StagedSlimModel> SlimmableWavenet::buildInnerModel (const std::vector<int>& channels) const
{
    bool isFull = true;
    for (size_t i = 0; i < channels.size(); ++i)
        isFull = isFull && channels[i] == layerArrayParams[i].channels;

    // At full width, the stored settings and weights are used without slicing.
    auto params = isFull ? layerArrayParams : reducedParams (channels);
    auto weights = isFull ? fullWeights : sliceWeights (params);
    std::unique_ptr<DSP> condition;
    // Every inner model loads its own condition model from the kept JSON.
    if (! conditionJson.is_null())
        condition = load_model_json (conditionJson);

    // Before the first reset, sampleRate is 0, so the expected rate is used.
    const double rate = sampleRate > 0.0 ? sampleRate : mExpectedSampleRate;
    auto staged = std::make_unique<StagedSlimModel>();
    staged->model = std::make_shared<wavenet::WaveNet> (inChannels, params, headScale, withHead, std::nullopt,
                                                        std::move (weights), std::move (condition), rate);
    staged->model->setPrewarmOnReset (mPrewarmOnReset);
    staged->channels = channels;
    return staged;
}

// Replaces active directly, with no handover through pending, so it fits times when process()
// cannot run, such as the constructor.
void SlimmableWavenet::applyChannels (const std::vector<int>& channels)
{
    if (active && active->channels == channels)
        return;
    delete pending.exchange (nullptr);
    active = buildInnerModel (channels);
    controlActive = active.get();
    lastStaged = nullptr;
    // If reset has already run, the new model gets the same rate and buffer size.
    if (maxBufferSize > 0)
        active->model->reset (sampleRate, maxBufferSize);
}

std::unique_ptr<SlimmableWavenet::StagedSlimModel> SlimmableWavenet::takePending()
{
    // Once the slot is empty the audio thread cannot swap, so the active model
    // stays put until the control side stages again. An empty slot after a
    // staging means process() adopted that model.
    std::unique_ptr<StagedSlimModel> taken (pending.exchange (nullptr, std::memory_order_acq_rel));
    if (! taken && lastStaged != nullptr)
        controlActive = lastStaged;
    // The caller now owns any model it took, and must stage it again to hand it over.
    lastStaged = nullptr;
    return taken;
}

void SlimmableWavenet::stage (std::unique_ptr<StagedSlimModel> staged)
{
    // lastStaged is recorded before the release store, so a later takePending can tell whether
    // process() adopted this model.
    lastStaged = staged.get();
    pending.store (staged.release(), std::memory_order_release);
}

void SlimmableWavenet::freeRetired()
{
    delete retired.exchange (nullptr, std::memory_order_acq_rel);
}

void SlimmableWavenet::setSlimmableSize (double size)
{
    // Freeing the parked model first lets process() adopt a newly staged model on its next call.
    freeRetired();
    const auto channels = channelsForSize (size);
    auto earlier = takePending();
    // If these counts already run, any pending model for other counts is discarded when earlier
    // goes out of scope.
    if (controlActive->channels == channels)
        return;
    if (earlier && earlier->channels == channels)
    {
        stage (std::move (earlier));
        return;
    }

    std::unique_ptr<StagedSlimModel> staged;
    try
    {
        staged = buildInnerModel (channels);
        if (maxBufferSize > 0)
            staged->model->reset (sampleRate, maxBufferSize);
    }
    catch (...)
    {
        // Restaging the earlier model before rethrowing leaves the active and staged models as
        // they were.
        if (earlier)
            stage (std::move (earlier));
        throw;
    }
    stage (std::move (staged));
}

std::vector<double> SlimmableWavenet::getSizeThresholds() const
{
    std::vector<double> thresholds;
    for (const auto& list : allowedChannels)
        for (size_t j = 1; j < list.size(); ++j)
            thresholds.push_back ((double) j / (double) list.size());
    std::sort (thresholds.begin(), thresholds.end());
    thresholds.erase (std::unique (thresholds.begin(), thresholds.end()), thresholds.end());
    return thresholds;
}

void SlimmableWavenet::process (float** input, float** output, int numFrames)
{
    // The replaced model is parked, never freed here; until the control side
    // has collected it, a newer staged model waits.
    if (retired.load (std::memory_order_acquire) == nullptr)
        if (auto* staged = pending.exchange (nullptr, std::memory_order_acq_rel))
        {
            // The old model is parked before the staged one is adopted, so the audio thread never
            // deletes a model.
            retired.store (active.release(), std::memory_order_release);
            active.reset (staged);
        }
    active->model->process (input, output, numFrames);
}

void SlimmableWavenet::prewarm()
{
    freeRetired();
    // Taking the pending model stops process() from swapping while it is prewarmed; staging it
    // again hands it back afterwards.
    auto staged = takePending();
    controlActive->model->prewarm();
    if (staged)
    {
        staged->model->prewarm();
        stage (std::move (staged));
    }
}

void SlimmableWavenet::reset (double rate, int bufferSize)
{
    sampleRate = rate;
    maxBufferSize = bufferSize;
    mExternalSampleRate = rate;
    mHaveExternalSampleRate = true;
    DSP::setMaxBufferSize (bufferSize);

    freeRetired();
    // reset never runs beside process, so a staged model can take over here and
    // the model it replaces is freed on this thread instead of the audio thread.
    if (auto staged = takePending())
        active = std::move (staged);
    // Nothing is pending after takePending, so the control view matches the running model.
    controlActive = active.get();
    active->model->reset (rate, bufferSize);
}

void SlimmableWavenet::setPrewarmOnReset (bool shouldPrewarm)
{
    DSP::setPrewarmOnReset (shouldPrewarm);
    freeRetired();
    auto staged = takePending();
    // The active model and any staged model both get the flag, and models built later read it from
    // mPrewarmOnReset in buildInnerModel.
    controlActive->model->setPrewarmOnReset (shouldPrewarm);
    if (staged)
    {
        staged->model->setPrewarmOnReset (shouldPrewarm);
        stage (std::move (staged));
    }
}
} // namespace slimmable_wavenet
} // namespace nam
