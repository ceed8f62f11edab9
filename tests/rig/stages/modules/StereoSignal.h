#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace testsignal
{
/** Two channels of samples that a stereo module processes in place. */
struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;

    explicit Stereo (int samples) : left ((size_t) samples, 0.0f), right ((size_t) samples, 0.0f) {}
};

/** Calls process (channel pointers, sample count) for consecutive blocks of the signal. */
template <typename Process>
void inBlocks (Stereo& signal, int blockSize, Process&& process)
{
    for (size_t start = 0; start < signal.left.size(); start += (size_t) blockSize)
    {
        const auto count = (int) std::min ((size_t) blockSize, signal.left.size() - start);
        float* channels[] = { signal.left.data() + start, signal.right.data() + start };
        process (channels, count);
    }
}

/** Sum of squares of x[from] .. x[to - 1]. */
inline double energy (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return sum;
}
} // namespace testsignal
