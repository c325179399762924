#ifndef ZEPBASE_BENCH_ALLOCATIONCOUNTER_H
#define ZEPBASE_BENCH_ALLOCATIONCOUNTER_H

#include <cstdint>

// Counts the heap blocks the whole process takes (malloc, calloc, realloc and
// everything built on them: operator new, Qt's string and container data) while
// counting is switched on. The benchmark binary replaces the C allocator's entry
// points and forwards them to glibc; where that is not available the count stays 0
// and allocationCountingAvailable() says so.
namespace bench {

bool allocationCountingAvailable();
void setAllocationCounting(bool on);
std::uint64_t allocationCount();

// Counts the blocks taken by the code in its scope.
class AllocationScope
{
public:
    AllocationScope()
        : m_start(allocationCount())
    {
        setAllocationCounting(true);
    }
    ~AllocationScope() { setAllocationCounting(false); }
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
    std::uint64_t count() const { return allocationCount() - m_start; }

private:
    std::uint64_t m_start;
};

} // namespace bench

#endif // ZEPBASE_BENCH_ALLOCATIONCOUNTER_H
