#pragma once

#include <cstdint>

// Counts the blocking lock calls (pthread mutex and reader-writer locks: juce::CriticalSection,
// std::mutex, the waits of juce::WaitableEvent and std::condition_variable, which lock first) made
// by the calling thread while armed. Try-locks do not count: they never wait. In ordinary builds
// the test programs interpose those pthread calls; in sanitizer builds the sanitizer runtime owns
// them (its own interceptors track every lock), so there the trap sees nothing and available()
// is false.
namespace LockTrap
{
bool available() noexcept;

void arm() noexcept;
std::int64_t disarm() noexcept;   // the blocking lock calls since arm()

// The return addresses of the first calls counted since arm() (at most maxCallers), for the
// message of a test that found one: `addr2line -f -C -e <test program> <address>` names the
// function.
constexpr int maxCallers = 4;
int callers (const void* (&out)[maxCallers]) noexcept;

// Arms for the lifetime of the object.
class Scope
{
public:
    Scope() noexcept { arm(); }
    ~Scope() { disarm(); }
    std::int64_t count() const noexcept;
};
} // namespace LockTrap
