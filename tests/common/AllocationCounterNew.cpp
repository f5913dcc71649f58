// The allocation counter's back end for ordinary builds: the global operator new and delete are
// replaced, so every C++ allocation of the program passes here.

#include "tests/common/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
void* allocate (std::size_t size)
{
    // Counting comes before the refusal check, so a request that is turned down still counts while
    // the thread is armed.
    AllocationCounter::noteAllocation();
    if (AllocationCounter::refuses (size))
        throw std::bad_alloc();
    // malloc may answer a zero-byte request with null, which would be mistaken below for exhausted
    // memory; asking for one byte gives operator new the non-null pointer it owes its caller.
    if (size == 0)
        size = 1;
    if (auto* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    AllocationCounter::noteAllocation();
    if (AllocationCounter::refuses (size))
        throw std::bad_alloc();
    auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 64 become (100 + 63) / 64 * 64 = 128. A size of zero stays zero here
    // and is replaced by one full alignment unit in the call.
    size = (size + align - 1) / align * align;
    if (auto* p = std::aligned_alloc (align, size == 0 ? align : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

bool AllocationCounter::canRefuse() noexcept { return true; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms go through the same counting and refusal, then turn the exception into the
// null result their callers test for.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// Memory from malloc and from aligned_alloc is released alike with free, so the deletes ignore
// size and alignment.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
