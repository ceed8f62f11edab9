#pragma once

#include "engine/activations.h"

#include <Eigen/Dense>

#include <memory>

namespace nam
{
namespace wavenet
{
/** The blend of a blended layer: the second half of the rows, through the
    secondary activation, mixes between the raw first half and its primary
    activation. */
class BlendingActivation
{
public:
    BlendingActivation (std::shared_ptr<activations::Activation> primary,
                        std::shared_ptr<activations::Activation> secondary, int channels);

    /** input has 2 x channels rows; output (channels rows) may be its first half. */
    void apply (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Ref<Eigen::MatrixXf> output);

private:
    std::shared_ptr<activations::Activation> primary;
    std::shared_ptr<activations::Activation> secondary;
    int channels;
    Eigen::VectorXf raw;
    Eigen::VectorXf activated;
    Eigen::VectorXf alpha;
};
} // namespace wavenet
} // namespace nam
