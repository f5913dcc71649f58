#include "tests/common/AllocationCounter.h"

namespace
{
// Initial-exec TLS of the program itself: reading it never allocates, so the counter may be
// touched from inside an allocator hook.
thread_local bool armed = false;
thread_local std::int64_t allocations = 0;
} // namespace

void AllocationCounter::arm() noexcept
{
    allocations = 0;
    armed = true;
}

std::int64_t AllocationCounter::disarm() noexcept
{
    armed = false;
    return allocations;
}

std::int64_t AllocationCounter::Scope::count() noexcept
{
    return allocations;
}

void AllocationCounter::noteAllocation() noexcept
{
    if (armed)
        ++allocations;
}
