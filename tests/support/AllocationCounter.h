#pragma once

#include <cstddef>

namespace testsupport
{
/** Counts every heap allocation (malloc family, so operator new and Eigen's
    aligned allocations too) made on the constructing thread while it lives.
    Sanitizer builds own malloc themselves, so there the counter is inactive
    and tests that need it skip. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    std::size_t count() const;

    /** False where the malloc family cannot be interposed (sanitizer builds). */
    static bool isAvailable();

private:
    std::size_t startCount;
};
} // namespace testsupport

/** Skips the current test where allocations cannot be counted. */
#define SKIP_WITHOUT_ALLOCATION_COUNTER()                                  \
    do {                                                                   \
        if (! testsupport::AllocationCounter::isAvailable())               \
            GTEST_SKIP() << "allocation counting needs the plain malloc";  \
    } while (false)
