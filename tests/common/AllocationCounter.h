#pragma once

#include <cstddef>
#include <cstdint>

// Counts heap allocations made by the calling thread while armed. Every allocation in code
// under test is seen: in ordinary builds the test programs replace the global operator new
// (AllocationCounterNew.cpp); in sanitizer builds, whose runtimes own operator new and malloc,
// a malloc hook of the sanitizer counts instead (AllocationCounterHook.cpp), which also sees
// plain malloc calls.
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

// Called for every allocation by whichever counting back end the program is linked with.
// [any thread; must not allocate]
void noteAllocation() noexcept;

// While a Refusal lives, every operator new of at least `bytes` made by the calling thread
// throws std::bad_alloc, as when memory runs out. Only the ordinary builds' back end can refuse
// (canRefuse()); the sanitizer runtimes own operator new.
class Refusal
{
public:
    explicit Refusal (std::size_t bytes) noexcept;
    ~Refusal();
};
bool canRefuse() noexcept;
// [back end, must not allocate] Whether an allocation of `bytes` on this thread is refused.
bool refuses (std::size_t bytes) noexcept;
} // namespace AllocationCounter
