#pragma once

#include "engine/dsp.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace testsupport
{
/** Runs a mono model in place over input, cutting it into blocks whose
    lengths cycle through blockSizes, and returns the output. */
std::vector<float> processInBlocks (nam::DSP& model, std::vector<float> input, const std::vector<int>& blockSizes);

/** The message of the exception that loading the model object throws, or
    "no error" when it loads. */
std::string loadError (const nlohmann::json& model);

/** Loads the model object and resets it for 48 kHz and blocks of up to
    maxBufferSize, with no prewarm at the reset. */
std::unique_ptr<nam::DSP> loadUnwarmed (const nlohmann::json& model, int maxBufferSize = 64);

/** The heap allocations made while the model processes `blocks` blocks of a
    constant level in place, their lengths cycling through blockSizes. */
std::size_t allocationsWhileProcessing (nam::DSP& model, const std::vector<int>& blockSizes, int blocks, float level);

/** A unit impulse followed by length - 1 zeros. */
std::vector<float> impulse (int length);
} // namespace testsupport
