/*
 * Implements the activation functions and turns model-file activation entries into instances.
 * parse_activation_config reads a bare name or an object into an ActivationConfig. get_activation
 * then hands back either a shared static object from the registry or a new object carrying the
 * parsed parameters. name_table maps file names to ActivationType and accepts two spellings of
 * LeakyHardtanh, while the registry holds one default-parameter object per name. Each apply()
 * rewrites contiguous floats in place, mostly as Eigen array expressions over a map of the
 * caller's buffer.
 */
#include "engine/activations.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace nam
{
namespace activations
{
namespace
{
using ArrayMap = Eigen::Map<Eigen::ArrayXf>;

// Written as hexadecimal floats so the values are exactly the float bit
// patterns the trained models were fitted with.
constexpr float fastTanhN0 = 0x1.3a4e12p+1f; // 2.4555075, bits 401D2709
constexpr float fastTanhN2 = 0x1.c9556cp-1f; // 0.89322984, bits 3F64AAB6
constexpr float fastTanhN3 = 0x1.a477d2p-1f; // 0.82122666, bits 3F523BE9
constexpr float fastTanhD0 = 0x1.38f7f0p+1f; // 2.4450665, bits 401C7BF8
constexpr float fastTanhD2 = 0x1.a118dap-1f; // 0.8146427, bits 3F508C6D
constexpr float oneSixth = 0x1.555556p-3f;   // 0.16666667, bits 3E2AAAAB

// This slope is the default wherever a file omits a slope: the registry's LeakyReLU, PReLU and
// LeakyHardtanh objects, the parser and get_activation.
constexpr float defaultLeakySlope = 0.01f;

template <typename T>
std::shared_ptr<Activation> make_singleton_ptr (T& singleton)
{
    // The deleter does nothing, so no shared_ptr copy ever tries to delete the function-local
    // static it points at.
    return std::shared_ptr<Activation> (&singleton, [] (Activation*) {});
}

// The singletons and the map are function-local statics, built once on the first call; C++ makes
// that first initialisation thread-safe.
const std::unordered_map<std::string, std::shared_ptr<Activation>>& registry()
{
    static ActivationTanh tanhSingleton;
    static ActivationHardTanh hardTanhSingleton;
    static ActivationFastTanh fastTanhSingleton;
    static ActivationReLU reluSingleton;
    static ActivationLeakyReLU leakyReluSingleton (defaultLeakySlope);
    static ActivationSigmoid sigmoidSingleton;
    static ActivationSwish swishSingleton;
    static ActivationHardSwish hardSwishSingleton;
    static ActivationLeakyHardTanh leakyHardTanhSingleton (-1.0f, 1.0f, defaultLeakySlope, defaultLeakySlope);
    static ActivationPReLU preluSingleton (defaultLeakySlope);
    static ActivationSoftsign softsignSingleton;

    static const std::unordered_map<std::string, std::shared_ptr<Activation>> entries {
        { "Tanh", make_singleton_ptr (tanhSingleton) },
        { "Hardtanh", make_singleton_ptr (hardTanhSingleton) },
        { "Fasttanh", make_singleton_ptr (fastTanhSingleton) },
        { "ReLU", make_singleton_ptr (reluSingleton) },
        { "LeakyReLU", make_singleton_ptr (leakyReluSingleton) },
        { "Sigmoid", make_singleton_ptr (sigmoidSingleton) },
        { "SiLU", make_singleton_ptr (swishSingleton) },
        { "Hardswish", make_singleton_ptr (hardSwishSingleton) },
        { "LeakyHardtanh", make_singleton_ptr (leakyHardTanhSingleton) },
        { "PReLU", make_singleton_ptr (preluSingleton) },
        { "Softsign", make_singleton_ptr (softsignSingleton) },
    };
    return entries;
}

// Fills the registry before main, so no audio or loader thread builds it.
[[maybe_unused]] const bool registryBuilt = ! registry().empty();

// Lookup is exact and case-sensitive, so "tanh" is rejected, while both "LeakyHardtanh" and
// "LeakyHardTanh" are accepted.
const std::unordered_map<std::string, ActivationType>& name_table()
{
    static const std::unordered_map<std::string, ActivationType> table {
        { "Tanh", ActivationType::Tanh },
        { "Hardtanh", ActivationType::Hardtanh },
        { "Fasttanh", ActivationType::Fasttanh },
        { "ReLU", ActivationType::ReLU },
        { "LeakyReLU", ActivationType::LeakyReLU },
        { "PReLU", ActivationType::PReLU },
        { "Sigmoid", ActivationType::Sigmoid },
        { "SiLU", ActivationType::SiLU },
        { "Hardswish", ActivationType::Hardswish },
        { "LeakyHardtanh", ActivationType::LeakyHardtanh },
        { "LeakyHardTanh", ActivationType::LeakyHardtanh },
        { "Softsign", ActivationType::Softsign },
    };
    return table;
}

ActivationType type_from_name (const std::string& name)
{
    const auto& table = name_table();
    const auto found = table.find (name);
    if (found == table.end())
        throw std::runtime_error ("Unknown activation type: " + name);
    return found->second;
}

std::shared_ptr<Activation> registered (const char* name)
{
    // at() throws std::out_of_range for a name missing from the registry; get_activation only
    // passes names listed there.
    return registry().at (name);
}

float leaky (float x, float slope)
{
    // Strictly greater than zero, so 0 maps to 0 * slope and NaN also takes the slope branch.
    return x > 0.0f ? x : x * slope;
}
} // namespace

void ActivationTanh::apply (float* data, long count)
{
    for (long i = 0; i < count; ++i)
        data[i] = std::tanh (data[i]);
}

void ActivationHardTanh::apply (float* data, long count)
{
    ArrayMap values (data, count);
    // Clamps to [-1, 1]; for example, 2.5 becomes 1 and -0.3 is unchanged.
    values = values.max (-1.0f).min (1.0f);
}

void ActivationFastTanh::apply (float* data, long count)
{
    ArrayMap x (data, count);
    // Both the top and the bottom depend only on |x| and x², so the result is odd in x and exactly
    // 0 at 0. For large |x| it tends to ±N3/D2, about 1.008 rather than 1.
    x = x
        * (fastTanhN0 + fastTanhN0 * x.abs() + x.square() * (fastTanhN2 + fastTanhN3 * x.abs()))
        / (fastTanhD0 + x.abs() * (1.0f + fastTanhD2 * x.abs()) * (x.square() + fastTanhD0));
}

void ActivationReLU::apply (float* data, long count)
{
    ArrayMap values (data, count);
    values = values.max (0.0f);
}

ActivationLeakyReLU::ActivationLeakyReLU (float slope) : negativeSlope (slope) {}

void ActivationLeakyReLU::apply (float* data, long count)
{
    ArrayMap x (data, count);
    // Both branches are evaluated for every element and select keeps one; 0 is not above zero and
    // becomes 0 * slope = 0.
    x = (x > 0.0f).select (x, x * negativeSlope);
}

ActivationPReLU::ActivationPReLU (float slope) : negativeSlopes { slope } {}

ActivationPReLU::ActivationPReLU (std::vector<float> slopes) : negativeSlopes (std::move (slopes)) {}

void ActivationPReLU::apply (float* data, long count)
{
    const long slopeCount = (long) negativeSlopes.size();
    // With no slopes, the data is left unchanged.
    if (slopeCount == 0)
        return;
    // For column-major channels x frames data with one slope per channel, i % slopeCount is the
    // row. For example, with 3 channels, i = 4 is row 1 of column 1, and 4 % 3 = 1.
    for (long i = 0; i < count; ++i)
        data[i] = leaky (data[i], negativeSlopes[(size_t) (i % slopeCount)]);
}

void ActivationPReLU::applyPerChannel (float* data, int rows, int cols)
{
    if (negativeSlopes.empty())
        return;
    for (int row = 0; row < rows; ++row)
    {
        // Rows past the list reuse the last slope, so with 2 slopes and 4 rows, rows 2 and 3 both
        // take slope[1].
        const float slope = negativeSlopes[std::min ((size_t) row, negativeSlopes.size() - 1)];
        for (int col = 0; col < cols; ++col)
            data[(long) col * rows + row] = leaky (data[(long) col * rows + row], slope);
    }
}

void ActivationSigmoid::apply (float* data, long count)
{
    // For very negative x, exp overflows to infinity and the result becomes 0 rather than NaN.
    for (long i = 0; i < count; ++i)
        data[i] = 1.0f / (std::exp (-data[i]) + 1.0f);
}

void ActivationSwish::apply (float* data, long count)
{
    for (long i = 0; i < count; ++i)
        data[i] = data[i] * (1.0f / (std::exp (-data[i]) + 1.0f));
}

void ActivationHardSwish::apply (float* data, long count)
{
    ArrayMap x (data, count);
    // Computes x * clamp(x + 3, 0, 6) / 6. For example, x = 1 gives 4 / 6 ≈ 0.667; x ≥ 3 returns x
    // and x ≤ -3 returns 0.
    x = (x + 3.0f).max (0.0f).min (6.0f) * x * oneSixth;
}

ActivationLeakyHardTanh::ActivationLeakyHardTanh (float minV, float maxV, float minS, float maxS)
    : minValue (minV), maxValue (maxV), minSlope (minS), maxSlope (maxS)
{
}

void ActivationLeakyHardTanh::apply (float* data, long count)
{
    ArrayMap x (data, count);
    // With the defaults (-1, 1, 0.01, 0.01), x = -3 gives (-3 + 1) * 0.01 - 1 = -1.02.
    x = (x < minValue).select ((x - minValue) * minSlope + minValue,
                               (x > maxValue).select ((x - maxValue) * maxSlope + maxValue, x));
}

void ActivationSoftsign::apply (float* data, long count)
{
    ArrayMap x (data, count);
    // The output stays in (-1, 1); for example, 3 becomes 0.75.
    x = x / (x.abs() + 1.0f);
}

ActivationConfig parse_activation_config (const nlohmann::json& spec)
{
    // A bare name carries no parameters, so get_activation falls back to the defaults for it.
    if (spec.is_string())
        return ActivationConfig (type_from_name (spec.get<std::string>()));

    if (! spec.is_object())
        throw std::runtime_error ("Invalid activation config: expected string or object");

    // at() throws if the object has no "type" key.
    ActivationConfig config (type_from_name (spec.at ("type").get<std::string>()));
    switch (*config.type)
    {
        case ActivationType::PReLU:
            // If both keys are present, negative_slope wins and negative_slopes is ignored.
            if (spec.contains ("negative_slope"))
                config.negative_slope = spec["negative_slope"].get<float>();
            else if (spec.contains ("negative_slopes"))
                config.negative_slopes = spec["negative_slopes"].get<std::vector<float>>();
            break;
        case ActivationType::LeakyReLU:
            // value() fills in the default, so an object-form LeakyReLU always has a slope and
            // get_activation builds a fresh instance for it. Only the bare-name form gets the
            // shared one.
            config.negative_slope = spec.value ("negative_slope", defaultLeakySlope);
            break;
        case ActivationType::LeakyHardtanh:
            config.min_val = spec.value ("min_val", -1.0f);
            config.max_val = spec.value ("max_val", 1.0f);
            config.min_slope = spec.value ("min_slope", defaultLeakySlope);
            config.max_slope = spec.value ("max_slope", defaultLeakySlope);
            break;
        default:
            break;
    }
    return config;
}

std::shared_ptr<Activation> get_activation (const ActivationConfig& config)
{
    // A config without a type yields an empty pointer, which callers read as no activation.
    if (! config.type.has_value())
        return {};

    switch (*config.type)
    {
        case ActivationType::Tanh: return registered ("Tanh");
        case ActivationType::Hardtanh: return registered ("Hardtanh");
        case ActivationType::Fasttanh: return registered ("Fasttanh");
        case ActivationType::ReLU: return registered ("ReLU");
        case ActivationType::Sigmoid: return registered ("Sigmoid");
        case ActivationType::SiLU: return registered ("SiLU");
        case ActivationType::Hardswish: return registered ("Hardswish");
        case ActivationType::Softsign: return registered ("Softsign");
        case ActivationType::LeakyReLU:
            if (config.negative_slope.has_value())
                return std::make_shared<ActivationLeakyReLU> (*config.negative_slope);
            return registered ("LeakyReLU");
        case ActivationType::PReLU:
            if (config.negative_slopes.has_value())
                return std::make_shared<ActivationPReLU> (*config.negative_slopes);
            // PReLU is always a new object, so slopes are never shared between models.
            return std::make_shared<ActivationPReLU> (config.negative_slope.value_or (defaultLeakySlope));
        case ActivationType::LeakyHardtanh:
            // Missing bounds and slopes fall back to -1, 1 and the default slope, the same values
            // the registry's instance uses.
            return std::make_shared<ActivationLeakyHardTanh> (config.min_val.value_or (-1.0f),
                                                              config.max_val.value_or (1.0f),
                                                              config.min_slope.value_or (defaultLeakySlope),
                                                              config.max_slope.value_or (defaultLeakySlope));
    }
    // Reached only if the type holds a value outside the listed enumerators.
    return {};
}
} // namespace activations
} // namespace nam
