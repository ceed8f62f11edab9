#pragma once

#include "engine/model_config.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace nam
{
namespace wavenet
{
namespace a2_fast
{
/** True when a WaveNet "config" has the fixed A2 layout (one array of 23
    LeakyReLU layers, 3 or 8 channels, an active layer 1x1 and a 16-tap head);
    then stores the channel count, which is left untouched otherwise. A key of
    the wrong JSON type raises the reader's type error. */
bool matches_a2_shape (const nlohmann::json& config, int& channels);

/** The config of the specialised model; throws when the config is not of the A2 shape. */
std::unique_ptr<ModelConfig> create_a2_fast_config (const nlohmann::json& config, double expectedSampleRate);

/** A "gating_mode" array of 23 strings that are all "none". */
bool all_gating_none (const nlohmann::json& gatingModes);

/** A "secondary_activation" array of 23 nulls. */
bool all_secondary_null (const nlohmann::json& secondaryActivations);

/** A FiLM key of a layer array that adds no stage: absent, null, false, or an
    object whose "active" is false. */
bool film_inactive (const nlohmann::json& layerArray, const std::string& key);
} // namespace a2_fast
} // namespace wavenet
} // namespace nam
