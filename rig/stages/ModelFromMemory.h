#pragma once

#include "engine/dsp.h"

#include <memory>

/** Turns a model's JSON text held in memory into a model, not prewarmed:
    the text is parsed first and only the build holds modelBuildLock.
    Throws what the parser and the engine throw; the engine may return null. */
std::unique_ptr<nam::DSP> buildModelFromMemory (const char* data, int size);
