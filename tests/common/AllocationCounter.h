#pragma once

#include <cstdint>

// Counts heap allocations made by the calling thread while armed. The global operator new is
// replaced in the test programs, so any allocation in code under test is seen.
namespace AllocationCounter
{
void arm() noexcept;
std::int64_t disarm() noexcept;   // returns the allocations since arm()

// Arms for the lifetime of the object; count() reads the allocations so far.
class Scope
{
public:
    Scope() noexcept { arm(); }
    ~Scope() { if (! done) disarm(); }
    std::int64_t count() noexcept;

private:
    bool done = false;
};
} // namespace AllocationCounter
