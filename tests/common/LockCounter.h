#pragma once

#include <cstdint>

// Counts the mutex locks (pthread_mutex_lock and pthread_mutex_trylock: std::mutex,
// juce::CriticalSection and every other lock built on them) taken by the calling thread while
// armed. The test programs define both functions and pass every call on to the C library, so a
// lock in code under test is seen wherever it sits.
namespace LockCounter
{
void arm() noexcept;
std::int64_t disarm() noexcept;   // returns the locks since arm()
} // namespace LockCounter
