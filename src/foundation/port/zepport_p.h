// Internal, not API.
//
// The platform port: the only operating-system services the library uses. One
// implementation per platform (zepport_posix.cpp, zepport_win.cpp); no other file
// includes a platform header.

#ifndef ZEPBASE_ZEPPORT_P_H
#define ZEPBASE_ZEPPORT_P_H

#include <cstdint>
#include <string>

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

// Files, for the dictionary's loadFromFile() and saveToFile(). A path is in the
// platform's own form: bytes in the local 8-bit encoding (POSIX), UTF-16 (Windows).
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
using NativePath = std::basic_string<PathChar>;

// An open file; kNoFile for none.
using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;

enum class OpenResult {
    Opened,       // `*file` is open, `*size` its size in bytes
    Missing,      // nothing at the path, or a folder on the way is missing
    NotPermitted, // the caller may not read it
    NotRegular,   // a folder, a device, a pipe or a socket
    Failed,       // anything else
};

// Opens the file at `path` for reading, without waiting for a writer (a pipe or a
// device opened so would not block), and then looks at what was opened, not at the path
// again: only a regular file stays open. Symbolic links are followed.
OpenResult openForReading(const PathChar* path, FileHandle* file, int64_t* size);

// Reads up to `capacity` bytes from where the last read ended: the number read, 0 at
// the end of the file, -1 on a failure. An interrupted read is retried.
int64_t readFile(FileHandle file, void* buffer, int64_t capacity);

// Closes an open file; kNoFile is ignored.
void closeFile(FileHandle file);

// Who owns a file and its permission bits (POSIX mode & 07777), where the platform
// has them.
struct FileOwner
{
    bool known = false;
    uint32_t user = 0;
    uint32_t group = 0;
    uint32_t mode = 0;
};

enum class SaveTarget {
    Absent,       // nothing there: a new file is made at the path
    Regular,      // a regular file, the one at the end of the path's symbolic links
    NotRegular,   // a folder, a device, a pipe or a socket
    DanglingLink, // a symbolic link (or a chain of them) to nothing
    ForeignLink,  // a symbolic link owned neither by the caller nor by the folder's owner
    LinkLoop,     // more symbolic links in a row than the system follows
    Unknown,      // cannot be looked at (a folder on the way unreadable, ...)
};

// What a save to `path` would replace. Symbolic links at the end of the path are
// followed only as the kernel's protected_symlinks rule follows them in a sticky
// world-writable folder, whatever the folder and the kernel's setting: a link owned by
// the caller or by the owner of the folder holding it (on Windows: a reparse point, by
// the owners of the link and of its folder). For Absent and Regular, `*finalPath` is the
// path to replace (the end of the links) and `*owner` what owns it.
SaveTarget examineSaveTarget(const PathChar* path, NativePath* finalPath, FileOwner* owner);

// Gives the open file `fd` (a C runtime descriptor, as QFileDevice::handle() gives it)
// the owner, the group and then the mode of `owner`, as far as the caller may set them:
// what it may not set is left as it is. Nothing where the platform has no owners.
void keepOwner(int fd, const FileOwner& owner);

} // namespace zepport

#endif // ZEPBASE_ZEPPORT_P_H
