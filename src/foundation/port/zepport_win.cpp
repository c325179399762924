// Windows form of the platform port: an unnamed kernel mutex, which is recursive
// and reports a holder that ended without releasing it as abandoned.

#include "zepport_p.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace zepport {

MutexHandle createMutex()
{
    HANDLE h = CreateMutexW(nullptr, FALSE, nullptr);
    return h;
}

WaitResult waitMutex(MutexHandle mutex, uint32_t timeoutMs)
{
    if (!mutex)
        return WaitResult::Failed;
    const DWORD timeout = timeoutMs == kInfinite ? INFINITE : DWORD(timeoutMs);
    switch (WaitForSingleObject(static_cast<HANDLE>(mutex), timeout)) {
    case WAIT_OBJECT_0:
        return WaitResult::Obtained;
    case WAIT_ABANDONED:
        return WaitResult::Abandoned;
    case WAIT_TIMEOUT:
        return WaitResult::TimedOut;
    default:
        return WaitResult::Failed;
    }
}

void releaseMutex(MutexHandle mutex)
{
    if (mutex)
        ReleaseMutex(static_cast<HANDLE>(mutex));
}

void closeMutex(MutexHandle mutex)
{
    if (!mutex)
        return;
    while (ReleaseMutex(static_cast<HANDLE>(mutex))) { }
    CloseHandle(static_cast<HANDLE>(mutex));
}

uint32_t currentProcessId()
{
    return uint32_t(GetCurrentProcessId());
}

} // namespace zepport
