// A field of /proc/self/status in KiB (header-only, Linux), for the checks and
// probes that measure resident memory.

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

#endif // ZEPBASE_TESTS_PROCESSSTATUS_H
