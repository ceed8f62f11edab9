/*
 * Defines the single process-wide mutex that every model build shares.
 */
#include "rig/stages/ModelBuildLock.h"

std::mutex modelBuildLock;
