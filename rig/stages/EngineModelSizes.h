#pragma once

#include <array>

/** Slimmable model size for each "engine" choice: Eco, Low, High, Full. */
constexpr std::array<double, 4> engineModelSizes { 0.0, 0.34, 0.67, 1.0 };
