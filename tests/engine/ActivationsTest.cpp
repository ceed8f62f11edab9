/*
 * Checks the activation functions that get_activation builds from parsed configs: each registered
 * name against a scalar formula over −10 to 10, exact values at edges and symmetry, name spellings
 * and object fields, error messages for bad entries, and PReLU's per-channel slopes.
 * parse_activation_config turns a JSON string or object into a config, and get_activation builds
 * or shares the function from it.
 */
#include "engine/activations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace
{
using namespace nam::activations;
using nlohmann::json;

// Reinterprets raw bits as a float through memcpy, giving exact constants without decimal
// rounding.
float from_bits (uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

float apply_one (Activation& activation, float x)
{
    activation.apply (&x, 1L);
    return x;
}

// The numerator is x times an even function of x and the denominator is even, so the reference is
// odd. The exact antisymmetry check below expects the same of the library version.
float fast_tanh_reference (float x)
{
    const float a = std::abs (x);
    const float n0 = from_bits (0x401D2709), n2 = from_bits (0x3F64AAB6), n3 = from_bits (0x3F523BE9);
    const float d0 = from_bits (0x401C7BF8), d2 = from_bits (0x3F508C6D);
    return x * (n0 + n0 * a + x * x * (n2 + n3 * a)) / (d0 + a * (1.0f + d2 * a) * (x * x + d0));
}

TEST (ActivationsTest, RegisteredFunctionsFollowTheirFormulas)
{
    struct Case
    {
        const char* name;
        float (*formula) (float);
    };
    const Case cases[] = {
        { "Tanh", [] (float x) { return std::tanh (x); } },
        { "Hardtanh", [] (float x) { return std::min (1.0f, std::max (-1.0f, x)); } },
        { "Fasttanh", fast_tanh_reference },
        { "ReLU", [] (float x) { return std::max (x, 0.0f); } },
        { "LeakyReLU", [] (float x) { return x > 0.0f ? x : x * 0.01f; } },
        { "Sigmoid", [] (float x) { return 1.0f / (std::exp (-x) + 1.0f); } },
        { "SiLU", [] (float x) { return x * (1.0f / (std::exp (-x) + 1.0f)); } },
        { "Hardswish",
          [] (float x) { return std::min (6.0f, std::max (0.0f, x + 3.0f)) * x * from_bits (0x3E2AAAAB); } },
        { "LeakyHardtanh",
          [] (float x) { return x < -1.0f ? (x + 1.0f) * 0.01f - 1.0f : x > 1.0f ? (x - 1.0f) * 0.01f + 1.0f : x; } },
        { "PReLU", [] (float x) { return x > 0.0f ? x : x * 0.01f; } },
        { "Softsign", [] (float x) { return x / (std::abs (x) + 1.0f); } },
    };
    std::vector<float> inputs;
    // 81 inputs from −10 to 10 in steps of 0.25, so clipping regions and both sides of zero are
    // covered.
    for (int i = -40; i <= 40; ++i)
        inputs.push_back ((float) i * 0.25f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto activation = get_activation (parse_activation_config (json (c.name)));
        ASSERT_NE (activation, nullptr);
        std::vector<float> data = inputs;
        activation->apply (data.data(), (long) data.size());
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_FLOAT_EQ (data[i], c.formula (inputs[i])) << "x = " << inputs[i];
    }
}

TEST (ActivationsTest, ExactValuesAtTheEdges)
{
    auto hardswish = get_activation (parse_activation_config ("Hardswish"));
    // At x = −3 the clamp gives 0, so the result is exactly zero; at 3 the clamp reaches its top
    // of 6.
    EXPECT_EQ (apply_one (*hardswish, -3.0f), 0.0f);
    EXPECT_EQ (apply_one (*hardswish, 3.0f), 3.0f * 6.0f * 0.16666667f);
    EXPECT_EQ (apply_one (*get_activation (parse_activation_config ("Hardtanh")), 5.0f), 1.0f);
    EXPECT_EQ (apply_one (*get_activation (parse_activation_config ("LeakyReLU")), 0.0f), 0.0f);

    auto fastTanh = get_activation (parse_activation_config ("Fasttanh"));
    EXPECT_EQ (apply_one (*fastTanh, 0.0f), 0.0f);
    for (float x : { 0.1f, 0.7f, 1.5f, 4.0f, 30.0f })
        EXPECT_EQ (apply_one (*fastTanh, -x), -apply_one (*fastTanh, x)) << x;
}

TEST (ActivationsTest, NamesAndObjectsParse)
{
    // Both capitalisations of the H parse to the same type, yet the all-lowercase name is rejected
    // below, so matching is not fully case-insensitive.
    EXPECT_EQ (*parse_activation_config ("LeakyHardTanh").type, ActivationType::LeakyHardtanh);
    EXPECT_EQ (*parse_activation_config ("LeakyHardtanh").type, ActivationType::LeakyHardtanh);

    // A bare name is the shared singleton; an object always carries its slope and makes a new one.
    EXPECT_EQ (get_activation (parse_activation_config ("LeakyReLU")),
               get_activation (parse_activation_config ("LeakyReLU")));
    const auto objectDefault = parse_activation_config (json { { "type", "LeakyReLU" } });
    ASSERT_TRUE (objectDefault.negative_slope.has_value());
    EXPECT_FLOAT_EQ (*objectDefault.negative_slope, 0.01f);
    EXPECT_NE (get_activation (objectDefault), get_activation (parse_activation_config ("LeakyReLU")));

    auto steep = get_activation (parse_activation_config (json { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } }));
    EXPECT_FLOAT_EQ (apply_one (*steep, -1.0f), -0.2f);

    const auto prelu = parse_activation_config (
        json { { "type", "PReLU" }, { "negative_slope", 0.1 }, { "negative_slopes", { 0.2, 0.3 } } });
    // When both the single slope and the slope list are given, the single slope wins and the list
    // is dropped.
    EXPECT_FLOAT_EQ (*prelu.negative_slope, 0.1f);
    EXPECT_FALSE (prelu.negative_slopes.has_value());

    auto leakyHard = get_activation (parse_activation_config (json {
        { "type", "LeakyHardTanh" }, { "min_val", -2.0 }, { "max_val", 0.5 }, { "min_slope", 0.5 }, { "max_slope", 0.25 } }));
    // Below min_val: (−4 − (−2)) × 0.5 + (−2) = −3. Above max_val: (2.5 − 0.5) × 0.25 + 0.5 = 1.
    // 0.25 lies inside the range and passes through unchanged.
    EXPECT_FLOAT_EQ (apply_one (*leakyHard, -4.0f), -3.0f);
    EXPECT_FLOAT_EQ (apply_one (*leakyHard, 2.5f), 1.0f);
    EXPECT_FLOAT_EQ (apply_one (*leakyHard, 0.25f), 0.25f);

    // A default config has no type and yields no function rather than throwing.
    EXPECT_EQ (get_activation (ActivationConfig()), nullptr);
}

TEST (ActivationsTest, BadEntriesThrowTheirMessages)
{
    struct Case
    {
        json spec;
        const char* message;
    };
    const Case cases[] = {
        { "leakyhardtanh", "Unknown activation type: leakyhardtanh" },
        { json { { "type", "Gelu" } }, "Unknown activation type: Gelu" },
        { 3, "Invalid activation config: expected string or object" },
        { json::array ({ "Tanh" }), "Invalid activation config: expected string or object" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.spec.dump());
        try
        {
            parse_activation_config (c.spec);
            FAIL() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), c.message);
        }
    }
    // A slope of the wrong JSON type surfaces as nlohmann's type_error, not as a runtime_error
    // with a message.
    EXPECT_THROW (parse_activation_config (json { { "type", "LeakyReLU" }, { "negative_slope", "steep" } }),
                  nlohmann::json::type_error);
}

TEST (ActivationsTest, PReLUUsesOneSlopePerChannel)
{
    ActivationPReLU prelu (std::vector<float> { 0.1f, 0.2f });
    std::vector<float> flat { -1.0f, -1.0f, -1.0f, -1.0f };
    // apply on a flat array cycles the two slopes by index, so the four values alternate between
    // 0.1 and 0.2.
    prelu.apply (flat.data(), 4L);
    EXPECT_EQ (flat, (std::vector<float> { -0.1f, -0.2f, -0.1f, -0.2f }));

    // Three rows but two slopes: the last slope covers the extra row, nothing past the list is read.
    std::vector<float> matrix (6, -1.0f);
    prelu.applyPerChannel (matrix.data(), 3, 2);
    // With 3 rows and 2 columns, each column's 3 values get slopes 0.1, 0.2 and 0.2 in turn.
    EXPECT_EQ (matrix, (std::vector<float> { -0.1f, -0.2f, -0.2f, -0.1f, -0.2f, -0.2f }));

    auto single = get_activation (parse_activation_config ("PReLU"));
    float value = -2.0f;
    // The bare name PReLU has one slope of 0.01, so −2 becomes −0.02.
    single->applyPerChannel (&value, 1, 1);
    EXPECT_FLOAT_EQ (value, -0.02f);
}
} // namespace
