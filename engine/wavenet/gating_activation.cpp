/*
 * Gating nonlinearity, applied one frame (column) at a time. Each frame's first channels rows go
 * through the primary activation and the next channels rows through the secondary. Their
 * elementwise product becomes the output frame. The two scratch vectors are sized once in the
 * constructor and reused for every column.
 */
#include "engine/wavenet/gating_activation.h"

#include <stdexcept>

namespace nam
{
namespace wavenet
{
GatingActivation::GatingActivation (std::shared_ptr<activations::Activation> primaryActivation,
                                    std::shared_ptr<activations::Activation> secondaryActivation, int numChannels)
    : primary (std::move (primaryActivation)), secondary (std::move (secondaryActivation)), channels (numChannels)
{
    // Rejecting zero or negative counts here keeps the scratch vectors and row slices below
    // non-empty.
    if (channels < 1)
        throw std::invalid_argument ("GatingActivation: number of input channels must be positive");
    activated.resize (channels);
    gate.resize (channels);
}

void GatingActivation::apply (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Ref<Eigen::MatrixXf> output)
{
    // Each column is copied out before it is written, so output may alias input.
    for (Eigen::Index t = 0; t < output.cols(); ++t)
    {
        activated = input.col (t).head (channels);
        primary->applyPerChannel (activated.data(), channels, 1);
        // The gate rows start at row channels: with channels 8, rows 0–7 are activated and rows
        // 8–15 gate them.
        gate = input.col (t).segment (channels, channels);
        secondary->applyPerChannel (gate.data(), channels, 1);
        output.col (t) = activated.cwiseProduct (gate);
    }
}
} // namespace wavenet
} // namespace nam
