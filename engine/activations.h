#pragma once

#include <nlohmann/json.hpp>

#include <Eigen/Dense>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nam
{
namespace activations
{
/** An activation function: transforms float data in place. One object may
    serve several models on several threads: apply() touches nothing but the
    data it is given. */
class Activation
{
public:
    virtual ~Activation() = default;

    /** Transforms count consecutive floats. */
    virtual void apply (float* data, long count) { (void) data; (void) count; }

    /** A whole matrix, transformed as its contiguous column-major storage. */
    virtual void apply (Eigen::MatrixXf& matrix) { apply (matrix.data(), (long) matrix.size()); }

    /** A contiguous column-major block of rows x cols values. */
    virtual void apply (float* data, int rows, int cols) { apply (data, (long) rows * cols); }

    /** The per-channel form (rows are channels), used by gated and blended layers. */
    virtual void applyPerChannel (float* data, int rows, int cols) { apply (data, (long) rows * cols); }
};

class ActivationTanh : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) override;
};

class ActivationHardTanh : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) override;
};

/** A rational approximation of tanh that vectorises. */
class ActivationFastTanh : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) override;
};

class ActivationReLU : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) override;
};

class ActivationLeakyReLU : public Activation
{
public:
    explicit ActivationLeakyReLU (float negativeSlope);
    using Activation::apply;
    void apply (float* data, long count) override;

private:
    float negativeSlope;
};

/** Leaky ReLU with one slope per channel. The flat form cycles through the
    slopes, so a channels x frames matrix with one slope per channel gets its
    channel's slope; the per-channel form uses the last slope for rows beyond
    the list. */
class ActivationPReLU : public Activation
{
public:
    explicit ActivationPReLU (float slope);
    explicit ActivationPReLU (std::vector<float> slopes);
    using Activation::apply;
    void apply (float* data, long count) override;
    void applyPerChannel (float* data, int rows, int cols) override;

private:
    std::vector<float> negativeSlopes;
};

class ActivationSigmoid : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) override;
};

/** SiLU: x times its sigmoid. */
class ActivationSwish : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) override;
};

class ActivationHardSwish : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) override;
};

/** Identity between the two values, straight lines of the given slopes outside. */
class ActivationLeakyHardTanh : public Activation
{
public:
    ActivationLeakyHardTanh (float minValue, float maxValue, float minSlope, float maxSlope);
    using Activation::apply;
    void apply (float* data, long count) override;

private:
    float minValue, maxValue, minSlope, maxSlope;
};

class ActivationSoftsign : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) override;
};

enum class ActivationType
{
    Tanh,
    Hardtanh,
    Fasttanh,
    ReLU,
    LeakyReLU,
    PReLU,
    Sigmoid,
    SiLU,
    Hardswish,
    LeakyHardtanh,
    Softsign
};

/** A parsed activation entry of a model file: a type and the parameters the file gave.
    A default-constructed config has no type (a layer without a gate). */
struct ActivationConfig
{
    ActivationConfig() = default;
    explicit ActivationConfig (ActivationType activationType) : type (activationType) {}

    std::optional<ActivationType> type;
    std::optional<float> negative_slope;
    std::optional<std::vector<float>> negative_slopes;
    std::optional<float> min_val;
    std::optional<float> max_val;
    std::optional<float> min_slope;
    std::optional<float> max_slope;
};

/** Reads a bare name ("Tanh") or an object ({"type": "LeakyReLU", ...}). */
ActivationConfig parse_activation_config (const nlohmann::json& spec);

/** The shared instance for parameterless types, a new one where parameters
    are given; empty for a config without a type. */
std::shared_ptr<Activation> get_activation (const ActivationConfig& config);
} // namespace activations
} // namespace nam
