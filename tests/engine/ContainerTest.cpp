/*
 * Tests for the slimmable container model: it picks one submodel by a size value, reports its
 * switch points, clears a submodel's history only when it becomes active again, refuses
 * configurations it cannot run, and processes without allocating after a switch. The helpers build
 * containers of gain models whose gain is one more than their index. They load and reset them at
 * 48000 Hz with blocks of 16, and find the running submodel by pushing a single 1.0 sample
 * through.
 */
#include "engine/container.h"
#include "engine/model_loader.h"

#include "support/AllocationCounter.h"
#include "support/ArchitectureModels.h"
#include "support/ModelRunner.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using nam::json;

// Submodel i multiplies by i + 1, so the output names the one that runs.
json gainContainer (const std::vector<double>& maxValues, std::optional<double> rate = 48000.0)
{
    std::vector<std::pair<double, json>> submodels;
    // Pairs maxValues[i] with a gain of i + 1, and the same rate goes to every submodel and to the
    // container, so no rate mismatch arises.
    for (std::size_t i = 0; i < maxValues.size(); ++i)
        submodels.emplace_back (maxValues[i], testsupport::gainModel ((float) i + 1.0f, rate));
    return testsupport::containerModel (submodels, rate);
}

std::unique_ptr<nam::DSP> loadReset (const json& file)
{
    auto model = nam::load_model_json (file);
    model->reset (48000.0, 16);
    return model;
}

nam::SlimmableModel& slimmable (nam::DSP& model)
{
    // A reference cast throws std::bad_cast when the loaded model is not slimmable, which fails
    // the test instead of touching a null pointer.
    return dynamic_cast<nam::SlimmableModel&> (model);
}

int activeSubmodel (nam::DSP& model)
{
    // One sample of 1.0 comes out multiplied by the active gain, so submodel 2 (gain 3) gives 3.0
    // and the helper returns 2.
    return (int) testsupport::processInBlocks (model, { 1.0f }, { 1 })[0] - 1;
}

TEST (ContainerTest, SizeSelectsTheFirstSubmodelWhoseMaxValueExceedsIt)
{
    struct Case
    {
        std::vector<double> maxValues;
        double size;
        int expected;
    };
    // Selection is strict: with max values 0.5 and 1.0, size 0.49 picks index 0 but 0.5 itself
    // picks index 1. Sizes past the last max value stay on the last submodel, and negative sizes
    // fall to the first.
    const Case cases[] = {
        { { 0.5, 1.0 }, 0.0, 0 },        { { 0.5, 1.0 }, 0.49, 0 },       { { 0.5, 1.0 }, 0.5, 1 },
        { { 0.5, 1.0 }, 1.0, 1 },        { { 0.5, 1.0 }, 2.0, 1 },        { { 0.34, 0.67, 1.0 }, 0.2, 0 },
        { { 0.34, 0.67, 1.0 }, 0.34, 1 }, { { 0.34, 0.67, 1.0 }, 0.67, 2 }, { { 0.34, 0.67, 1.0 }, -1.0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("size " + std::to_string (c.size) + " of " + std::to_string (c.maxValues.size()));
        auto model = loadReset (gainContainer (c.maxValues));
        EXPECT_EQ (activeSubmodel (*model), (int) c.maxValues.size() - 1) << "a new container runs its largest model";
        slimmable (*model).setSlimmableSize (c.size);
        EXPECT_EQ (activeSubmodel (*model), c.expected);
    }
}

TEST (ContainerTest, ThresholdsAreEveryMaxValueButTheLast)
{
    EXPECT_EQ (slimmable (*loadReset (gainContainer ({ 0.5, 1.0 }))).getSizeThresholds(), (std::vector<double> { 0.5 }));
    EXPECT_EQ (slimmable (*loadReset (gainContainer ({ 0.34, 0.67, 1.0 }))).getSizeThresholds(),
               (std::vector<double> { 0.34, 0.67 }));
    EXPECT_TRUE (slimmable (*loadReset (gainContainer ({ 1.0 }))).getSizeThresholds().empty());
}

// One-sample delays show whether a submodel was reset: a reset one has
// forgotten the last input.
TEST (ContainerTest, OnlyASwitchResetsTheChosenSubmodel)
{
    // Taps 0 and 1 with no bias make the output the previous input, so after a 1.0 the next silent
    // sample reads 1.0 unless the history was cleared.
    const auto delay = testsupport::linearModel ({ 0.0f, 1.0f }, std::nullopt, "direct");
    auto model = loadReset (testsupport::containerModel ({ { 0.5, delay }, { 1.0, delay } }));
    auto& sizes = slimmable (*model);

    testsupport::processInBlocks (*model, { 1.0f }, { 1 });
    // 0.9 is still at or above 0.5, so the container keeps submodel 1 and the 1.0 it remembers.
    sizes.setSlimmableSize (0.9);
    EXPECT_EQ (testsupport::processInBlocks (*model, { 0.0f }, { 1 })[0], 1.0f) << "same submodel: no reset";

    testsupport::processInBlocks (*model, { 1.0f }, { 1 });
    // Going to 0.1 and straight back to 1.0 with nothing processed between still counts as a
    // switch, so submodel 1 comes back with its history cleared.
    sizes.setSlimmableSize (0.1);
    sizes.setSlimmableSize (1.0);
    EXPECT_EQ (testsupport::processInBlocks (*model, { 0.0f }, { 1 })[0], 0.0f) << "switched back: reset";
}

TEST (ContainerTest, RejectsSubmodelsItCannotRunSafely)
{
    struct Case
    {
        json file;
        const char* message;
    };
    auto stereo = testsupport::gainModel (1.0f);
    // Two output channels make this gain model unusable inside the container, which needs one
    // channel in and one out.
    stereo["config"]["out_channels"] = 2;
    auto notArray = gainContainer ({ 1.0 });
    notArray["config"]["submodels"] = 1;
    // Equal max values fail the ascending check, so the order must be strictly increasing.
    const Case cases[] = {
        { gainContainer ({ 1.0, 0.5 }), "ContainerModel: submodels must be sorted by ascending max_value" },
        { gainContainer ({ 0.5, 0.5 }), "ContainerModel: submodels must be sorted by ascending max_value" },
        { gainContainer ({ 0.3, 0.9 }), "ContainerModel: last submodel max_value must be >= 1.0" },
        { testsupport::containerModel ({ { 0.5, testsupport::gainModel (1.0f, 48000.0) }, { 1.0, testsupport::gainModel (1.0f, 44100.0) } }),
          "ContainerModel: submodel sample rate mismatch (expected 48000, got 44100)" },
        { testsupport::containerModel ({ { 1.0, stereo } }), "ContainerModel: submodels must have one input and one output channel" },
        { testsupport::containerModel ({}), "SlimmableContainer: 'submodels' must be a non-empty array" },
        { notArray, "SlimmableContainer: 'submodels' must be a non-empty array" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        EXPECT_EQ (testsupport::loadError (c.file), c.message);
    }

    auto withoutWeights = gainContainer ({ 1.0 });
    withoutWeights.erase ("weights");
    // The container file itself must carry a weights key, and the loader reports its absence with
    // its own message.
    EXPECT_EQ (testsupport::loadError (withoutWeights), "Corrupted model file is missing weights.");

    try
    {
        // Building the class directly, without going through the JSON checks, still rejects an
        // empty submodel list.
        nam::container::ContainerModel model ({}, 48000.0);
        FAIL() << "expected an exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "ContainerModel: no submodels provided");
    }
}

TEST (ContainerTest, AnUnknownRateMatchesAnyRate)
{
    const auto at44100 = testsupport::gainModel (1.0f, 44100.0);
    const auto withoutRate = testsupport::gainModel (1.0f, std::nullopt);
    // A container without a rate accepts a 44100 Hz submodel, and a submodel without a rate fits a
    // 48000 Hz container.
    EXPECT_NO_THROW (nam::load_model_json (testsupport::containerModel ({ { 1.0, at44100 } }, std::nullopt)));
    EXPECT_NO_THROW (nam::load_model_json (testsupport::containerModel ({ { 1.0, withoutRate } }, 48000.0)));
}

TEST (ContainerTest, ProcessAllocatesNothingAfterASwitch)
{
    SKIP_WITHOUT_ALLOCATION_COUNTER();
    // A 64-tap and a 1024-tap random linear model with different seeds; size 0.0 moves from the
    // large default to the small one before counting begins.
    const auto small = testsupport::randomLinearModel (64, 1);
    const auto large = testsupport::randomLinearModel (1024, 2);
    auto model = nam::load_model_json (testsupport::containerModel ({ { 0.5, small }, { 1.0, large } }));
    model->reset (48000.0, 128);
    slimmable (*model).setSlimmableSize (0.0);
    EXPECT_EQ (testsupport::allocationsWhileProcessing (*model, { 128 }, 50, 0.1f), 0u);
}
} // namespace
