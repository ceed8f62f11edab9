#pragma once

#include "engine/dsp.h"

#include <nlohmann/json.hpp>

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

/** A unit impulse followed by length - 1 zeros. */
std::vector<float> impulse (int length);
} // namespace testsupport
