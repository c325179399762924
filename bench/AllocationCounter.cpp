#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

#if defined(__GLIBC__)

// glibc's own entry points, exported for exactly this kind of wrapper.
extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;
void __libc_free(void* block) noexcept;
}

namespace {
std::atomic<bool> g_counting{false};
std::atomic<std::uint64_t> g_count{0};

inline void noteAllocation()
{
    if (g_counting.load(std::memory_order_relaxed))
        g_count.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

// Defined in the executable, these take precedence over libc's for every shared
// library of the process, libzepbase and Qt included.
extern "C" {
void* malloc(std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc(block, size);
}
void free(void* block) noexcept
{
    __libc_free(block);
}
}

namespace bench {
bool allocationCountingAvailable()
{
    return true;
}
void setAllocationCounting(bool on)
{
    g_counting.store(on, std::memory_order_relaxed);
}
std::uint64_t allocationCount()
{
    return g_count.load(std::memory_order_relaxed);
}
} // namespace bench

#else

namespace bench {
bool allocationCountingAvailable()
{
    return false;
}
void setAllocationCounting(bool) { }
std::uint64_t allocationCount()
{
    return 0;
}
} // namespace bench

#endif
