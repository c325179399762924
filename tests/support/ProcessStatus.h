// Fields of /proc/self/status in KiB and the growth of the peak resident set
// (header-only, Linux), for the checks and probes that measure resident memory.

#ifndef ZEPBASE_TESTS_PROCESSSTATUS_H
#define ZEPBASE_TESTS_PROCESSSTATUS_H

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The value of the field named `field` ("VmRSS:", "VmHWM:"), or -1 when there is none.
inline long processStatusKiB(const char* field)
{
    long kib = -1;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, field, length) == 0)
                kib = std::strtol(line + length, nullptr, 10);
        }
        std::fclose(status);
    }
    return kib;
}

// Defined in a build under AddressSanitizer or ThreadSanitizer, whose own memory is in
// the resident set and whose allocators keep what is freed.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEPBASE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZEPBASE_TEST_SANITIZED 1
#endif
#endif

// The growth of the resident set from construction to its peak since then (the peak
// is reset through /proc/self/clear_refs). -1 when it cannot be measured, or means
// little (a sanitizer build).
class PeakGrowth
{
public:
    PeakGrowth()
    {
#ifndef ZEPBASE_TEST_SANITIZED
        // "5" starts the peak afresh from what is resident now.
        std::FILE* reset = std::fopen("/proc/self/clear_refs", "w");
        const bool cleared = reset && std::fputs("5", reset) >= 0;
        if (reset)
            std::fclose(reset);
        m_start = cleared ? processStatusKiB("VmRSS:") : -1;
#endif
    }
    long kib() const
    {
        return m_start < 0 ? -1 : processStatusKiB("VmHWM:") - m_start;
    }
    // The growth of the resident set itself, from construction to now.
    long residentKiB() const
    {
        return m_start < 0 ? -1 : processStatusKiB("VmRSS:") - m_start;
    }

private:
    long m_start = -1;
};

#endif // ZEPBASE_TESTS_PROCESSSTATUS_H
