#include "tests/common/AllocationCounter.h"

namespace
{
// Initial-exec TLS of the program itself: reading it never allocates, so the counter may be
// touched from inside an allocator hook.
thread_local bool armed = false;
thread_local std::int64_t allocations = 0;
thread_local std::size_t refusedFrom = 0;   // 0: nothing is refused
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

AllocationCounter::Refusal::Refusal (std::size_t bytes) noexcept { refusedFrom = bytes > 0 ? bytes : 1; }
AllocationCounter::Refusal::~Refusal() { refusedFrom = 0; }

bool AllocationCounter::refuses (std::size_t bytes) noexcept
{
    return refusedFrom != 0 && bytes >= refusedFrom;
}
