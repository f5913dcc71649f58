// The allocation counter's back end for sanitizer builds. The sanitizer runtimes define operator
// new and malloc themselves (a replacement here would clash with theirs or blind them), and
// they call an installed hook for every allocation, whether from new or from malloc.

#include "tests/common/AllocationCounter.h"

#include <sanitizer/allocator_interface.h>

namespace
{
void onMalloc (const volatile void*, std::size_t) { AllocationCounter::noteAllocation(); }
void onFree (const volatile void*) {}

// Installed before main, so every test sees it.
[[maybe_unused]] const int installed = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace

// The hook only watches: the sanitizer's allocator cannot be made to fail from here.
bool AllocationCounter::canRefuse() noexcept { return false; }
