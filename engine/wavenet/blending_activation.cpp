/*
 * Mixes each column between its raw first half and that half through the primary activation,
 * weighting per channel by the second half through the secondary activation.
 */
#include "engine/wavenet/blending_activation.h"

#include <stdexcept>

namespace nam
{
namespace wavenet
{
BlendingActivation::BlendingActivation (std::shared_ptr<activations::Activation> primaryActivation,
                                        std::shared_ptr<activations::Activation> secondaryActivation, int numChannels)
    : primary (std::move (primaryActivation)), secondary (std::move (secondaryActivation)), channels (numChannels)
{
    // At least one channel is required.
    if (channels < 1)
        throw std::invalid_argument ("BlendingActivation: number of input channels must be positive");
    raw.resize (channels);
    activated.resize (channels);
    alpha.resize (channels);
}

// Each column is copied into raw and alpha before output is written, so output may share rows with
// input. Alpha 0 keeps raw and alpha 1 gives activated; alpha 0.25 gives 0.75 x raw + 0.25 x
// activated.
void BlendingActivation::apply (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Ref<Eigen::MatrixXf> output)
{
    for (Eigen::Index t = 0; t < output.cols(); ++t)
    {
        raw = input.col (t).head (channels);
        activated = raw;
        primary->applyPerChannel (activated.data(), channels, 1);
        alpha = input.col (t).segment (channels, channels);
        secondary->applyPerChannel (alpha.data(), channels, 1);
        output.col (t) = (1.0f - alpha.array()) * raw.array() + alpha.array() * activated.array();
    }
}
} // namespace wavenet
} // namespace nam
