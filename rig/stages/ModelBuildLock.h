#pragma once

#include <mutex>

/** Serialises every turn of model text into a model, process-wide: held for
    the parse and build only, never while preparing or measuring. */
extern std::mutex modelBuildLock;
