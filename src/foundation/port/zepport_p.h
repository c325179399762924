// Internal, not API.
//
// The platform port: the only operating-system services the library uses. One
// implementation per platform (zepport_posix.cpp, zepport_win.cpp); no other file
// includes a platform header.

#ifndef ZEPBASE_ZEPPORT_P_H
#define ZEPBASE_ZEPPORT_P_H

#include <cstdint>

namespace zepport {

// An unnamed recursive mutex, owned by the thread that obtains it. Opaque.
using MutexHandle = void*;

// A wait without limit.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult {
    Obtained,  // the caller now holds the mutex
    TimedOut,  // the caller does not hold the mutex
    Failed,    // the wait failed (for instance a null handle); the caller does not hold it
    Abandoned, // the previous holder ended while holding it; the caller now holds it
};

// A new mutex that no thread holds, or null when one cannot be made.
MutexHandle createMutex();

// Waits at most `timeoutMs` milliseconds (kInfinite: without limit) for the mutex.
// The thread that holds it obtains it again at once; each success is matched by one
// releaseMutex.
WaitResult waitMutex(MutexHandle mutex, uint32_t timeoutMs);

// Releases the mutex once. No effect when the calling thread does not hold it or
// when the handle is null.
void releaseMutex(MutexHandle mutex);

// Gives up every hold that the calling thread has on the mutex, then destroys it.
// Null is ignored.
void closeMutex(MutexHandle mutex);

// The id of the current process.
uint32_t currentProcessId();

} // namespace zepport

#endif // ZEPBASE_ZEPPORT_P_H
