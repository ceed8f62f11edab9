/*
 * Defines the C allocation functions so that each one adds to a per-thread tally before forwarding
 * to glibc's internal entry points. AllocationCounter reports that tally as the difference from
 * its value at construction. Allocations are tallied only while at least one counter is alive on
 * the calling thread, and free is not wrapped, so only acquisitions count.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers supply their own malloc, so interposing is turned off here and isAvailable returns
// false.
#define ZANTHO_COUNTING_MALLOC 0
#else
#define ZANTHO_COUNTING_MALLOC 1
#endif

namespace
{
thread_local std::size_t allocationsOnThisThread = 0;
thread_local int activeCounters = 0;

void noteAllocation()
{
    // Nested counters share one tally, and each reads its own difference from its starting value.
    if (activeCounters > 0)
        ++allocationsOnThisThread;
}
} // namespace

#if ZANTHO_COUNTING_MALLOC
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    // This forwards to the memalign entry point with the same arguments.
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    void* pointer = __libc_memalign (alignment, size);
    // On failure the error is reported by the return value and *result is left untouched.
    if (pointer == nullptr)
        return 12; // ENOMEM
    *result = pointer;
    return 0;
}
}
#endif

namespace testsupport
{
AllocationCounter::AllocationCounter() : startCount (allocationsOnThisThread)
{
    ++activeCounters;
}

AllocationCounter::~AllocationCounter()
{
    --activeCounters;
}

std::size_t AllocationCounter::count() const
{
    return allocationsOnThisThread - startCount;
}

bool AllocationCounter::isAvailable()
{
    return ZANTHO_COUNTING_MALLOC != 0;
}
} // namespace testsupport
