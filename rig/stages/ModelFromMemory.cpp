/*
 * Parses the bytes as JSON with no lock held, then builds the model while holding modelBuildLock.
 */
#include "rig/stages/ModelFromMemory.h"

#include "rig/stages/ModelBuildLock.h"

#include "engine/model_loader.h"

std::unique_ptr<nam::DSP> buildModelFromMemory (const char* data, int size)
{
    const auto json = nam::json::parse (data, data + size);
    const std::lock_guard<std::mutex> build (modelBuildLock);
    return nam::load_model_json (json, false);
}
