// The lock trap: the counter, and in ordinary builds (VELQUORIN_LOCK_TRAP) the pthread lock calls
// interposed. A definition in the program comes before libc's in symbol lookup, so every call of
// the program and of the shared libraries it loads lands here first and is passed on to libc's
// own function (found with RTLD_NEXT).

#include "tests/common/LockTrap.h"

#include <dlfcn.h>
#include <pthread.h>

namespace
{
// Initial-exec TLS of the program itself: reading it never allocates or locks.
thread_local bool armed = false;
thread_local std::int64_t calls = 0;
thread_local const void* firstCallers[LockTrap::maxCallers] {};

[[maybe_unused]] void note (const void* caller) noexcept
{
    if (! armed)
        return;
    if (calls < LockTrap::maxCallers)
        firstCallers[calls] = caller;
    ++calls;
}
} // namespace

void LockTrap::arm() noexcept
{
    calls = 0;
    armed = true;
}

std::int64_t LockTrap::disarm() noexcept
{
    armed = false;
    return calls;
}

std::int64_t LockTrap::Scope::count() const noexcept
{
    return calls;
}

int LockTrap::callers (const void* (&out)[maxCallers]) noexcept
{
    const int n = calls < maxCallers ? (int) calls : maxCallers;
    for (int i = 0; i < n; ++i)
        out[i] = firstCallers[i];
    return n;
}

#if VELQUORIN_LOCK_TRAP

bool LockTrap::available() noexcept { return true; }

namespace
{
// libc's function of that name, looked up once (the first lock of the process may come before
// any constructor of ours has run).
template <typename Fn>
Fn real (Fn& slot, const char* name) noexcept
{
    if (slot == nullptr)
        slot = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
    return slot;
}

using MutexLock = int (*) (pthread_mutex_t*);
using MutexTimedLock = int (*) (pthread_mutex_t*, const timespec*);
using MutexClockLock = int (*) (pthread_mutex_t*, clockid_t, const timespec*);
using RwLock = int (*) (pthread_rwlock_t*);

MutexLock realMutexLock = nullptr;
MutexTimedLock realMutexTimedLock = nullptr;
MutexClockLock realMutexClockLock = nullptr;
RwLock realReadLock = nullptr;
RwLock realWriteLock = nullptr;
} // namespace

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    note (__builtin_return_address (0));
    return real (realMutexLock, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_timedlock (pthread_mutex_t* mutex, const timespec* until)
{
    note (__builtin_return_address (0));
    return real (realMutexTimedLock, "pthread_mutex_timedlock") (mutex, until);
}

int pthread_mutex_clocklock (pthread_mutex_t* mutex, clockid_t clock, const timespec* until)
{
    note (__builtin_return_address (0));
    return real (realMutexClockLock, "pthread_mutex_clocklock") (mutex, clock, until);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    note (__builtin_return_address (0));
    return real (realReadLock, "pthread_rwlock_rdlock") (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    note (__builtin_return_address (0));
    return real (realWriteLock, "pthread_rwlock_wrlock") (lock);
}
}

#else

bool LockTrap::available() noexcept { return false; }

#endif
