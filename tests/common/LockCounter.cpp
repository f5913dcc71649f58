/*
 * Defines the two pthread lock functions in the program itself, adds to a per-thread count when
 * that thread is armed, and forwards each call to the C library. The library's addresses are
 * shared by all threads and cached in atomics.
 */
#include "tests/common/LockCounter.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
using MutexFunction = int (*) (pthread_mutex_t*);

thread_local bool armed = false;
thread_local std::int64_t locks = 0;

// The C library's own functions, looked up on first use. No function-local static: its guard
// could itself lock.
std::atomic<MutexFunction> libraryLock { nullptr }, libraryTryLock { nullptr };

MutexFunction next (std::atomic<MutexFunction>& slot, const char* name) noexcept
{
    auto function = slot.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        // RTLD_NEXT skips this program's own definition, which would otherwise call itself without
        // end. Threads racing here store the same address, so repeating the lookup does no harm.
        function = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
        slot.store (function, std::memory_order_release);
    }
    return function;
}
} // namespace

void LockCounter::arm() noexcept
{
    locks = 0;
    armed = true;
}

std::int64_t LockCounter::disarm() noexcept
{
    armed = false;
    return locks;
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (armed)
        ++locks;
    return next (libraryLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (armed)
        ++locks;
    return next (libraryTryLock, "pthread_mutex_trylock") (mutex);
}
