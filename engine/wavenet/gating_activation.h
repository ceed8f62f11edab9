#pragma once

#include "engine/activations.h"

#include <Eigen/Dense>

#include <memory>

namespace nam
{
namespace wavenet
{
/** The gate of a gated layer: the primary activation of the first half of
    the rows times the secondary activation of the second half. */
class GatingActivation
{
public:
    /** Throws std::invalid_argument for channels below 1. */
    GatingActivation (std::shared_ptr<activations::Activation> primary,
                      std::shared_ptr<activations::Activation> secondary, int channels);

    /** input has 2 x channels rows; output (channels rows) may be its first half. */
    void apply (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Ref<Eigen::MatrixXf> output);

private:
    std::shared_ptr<activations::Activation> primary;
    std::shared_ptr<activations::Activation> secondary;
    int channels;
    Eigen::VectorXf activated;
    Eigen::VectorXf gate;
};
} // namespace wavenet
} // namespace nam
