// Windows form of the platform port: an unnamed kernel mutex, which is recursive
// and reports a holder that ended without releasing it as abandoned; and the calls
// behind the dictionary's files, where what is refused is a device (or a pipe) and a
// reparse point (a symbolic link, a junction) that others planted.

#include "zepport_p.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// GetFinalPathNameByHandleW: Windows Vista and later.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <windows.h>

#include <aclapi.h>

#include <vector>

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

namespace {

bool isMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

// Opens without following a reparse point at the end of the path (`link`), or following
// it; folders too. No access is asked beyond `access`.
HANDLE openExisting(const PathChar* path, DWORD access, bool link)
{
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (link ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

// A regular file: on a disk, not a folder.
bool isRegular(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information;
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information)
        && !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The owner of an open file or folder, in `buffer`; null when it cannot be read.
PSID ownerOf(HANDLE file, PSECURITY_DESCRIPTOR* descriptor)
{
    PSID owner = nullptr;
    *descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, descriptor)
        != ERROR_SUCCESS)
        return nullptr;
    return owner;
}

// Whether `sid` is the caller: its user, or the owner its files get (the
// Administrators group for an elevated administrator).
bool isCaller(PSID sid)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    bool caller = false;
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        DWORD size = 0;
        GetTokenInformation(token, kind, nullptr, 0, &size);
        std::vector<char> information(size ? size : 1);
        if (!GetTokenInformation(token, kind, information.data(), size, &size))
            continue;
        const PSID tokenSid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid
                                                : reinterpret_cast<TOKEN_OWNER*>(information.data())->Owner;
        caller = caller || EqualSid(sid, tokenSid);
    }
    CloseHandle(token);
    return caller;
}

NativePath folderOf(const NativePath& path)
{
    const size_t separator = path.find_last_of(L"\\/");
    if (separator == NativePath::npos)
        return NativePath(L".");
    return path.substr(0, separator + (separator == 0 || path[separator - 1] == L':' ? 1 : 0));
}

// The reparse point at `path` is the caller's or its folder owner's.
bool linkAllowed(const PathChar* path)
{
    const HANDLE link = openExisting(path, READ_CONTROL, true);
    if (link == INVALID_HANDLE_VALUE)
        return false;
    PSECURITY_DESCRIPTOR linkDescriptor = nullptr;
    const PSID linkOwner = ownerOf(link, &linkDescriptor);
    CloseHandle(link);
    bool allowed = linkOwner && isCaller(linkOwner);
    if (linkOwner && !allowed) {
        const HANDLE folder = openExisting(folderOf(path).c_str(), READ_CONTROL, false);
        if (folder != INVALID_HANDLE_VALUE) {
            PSECURITY_DESCRIPTOR folderDescriptor = nullptr;
            const PSID folderOwner = ownerOf(folder, &folderDescriptor);
            allowed = folderOwner && EqualSid(folderOwner, linkOwner);
            LocalFree(folderDescriptor);
            CloseHandle(folder);
        }
    }
    LocalFree(linkDescriptor);
    return allowed;
}

// The path of an open file without the "\\?\" that GetFinalPathNameByHandleW puts
// first.
bool finalPathOf(HANDLE file, NativePath* path)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = GetFinalPathNameByHandleW(file, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetFinalPathNameByHandleW(file, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    }
    if (length == 0 || length >= buffer.size())
        return false;
    NativePath result(buffer.data(), length);
    if (result.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        result = L"\\" + result.substr(7);
    else if (result.compare(0, 4, L"\\\\?\\") == 0)
        result = result.substr(4);
    *path = result;
    return true;
}

} // namespace

OpenResult openForReading(const PathChar* path, FileHandle* file, int64_t* size)
{
    *file = kNoFile;
    const HANDLE handle
        = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (isMissing(error))
            return OpenResult::Missing;
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
            return OpenResult::NotPermitted;
        if (error == ERROR_PIPE_BUSY)
            return OpenResult::NotRegular;
        return OpenResult::Failed;
    }
    LARGE_INTEGER bytes;
    if (!isRegular(handle) || !GetFileSizeEx(handle, &bytes)) {
        const bool regular = isRegular(handle);
        CloseHandle(handle);
        return regular ? OpenResult::Failed : OpenResult::NotRegular;
    }
    *file = reinterpret_cast<FileHandle>(handle);
    *size = int64_t(bytes.QuadPart);
    return OpenResult::Opened;
}

int64_t readFile(FileHandle file, void* buffer, int64_t capacity)
{
    DWORD read = 0;
    const DWORD asked = capacity > 0x40000000 ? DWORD(0x40000000) : DWORD(capacity);
    if (!ReadFile(reinterpret_cast<HANDLE>(file), buffer, asked, &read, nullptr))
        return -1;
    return int64_t(read);
}

void closeFile(FileHandle file)
{
    if (file != kNoFile)
        CloseHandle(reinterpret_cast<HANDLE>(file));
}

SaveTarget examineSaveTarget(const PathChar* path, NativePath* finalPath, FileOwner* owner)
{
    *owner = FileOwner();
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!isMissing(GetLastError()))
            return SaveTarget::Unknown;
        *finalPath = path;
        return SaveTarget::Absent;
    }
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (link && !linkAllowed(path))
        return SaveTarget::ForeignLink;
    const HANDLE target = openExisting(path, 0, false);
    if (target == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (link && isMissing(error))
            return SaveTarget::DanglingLink;
        if (error == ERROR_CANT_RESOLVE_FILENAME)
            return SaveTarget::LinkLoop;
        return SaveTarget::Unknown;
    }
    const bool regular = isRegular(target);
    const bool named = !link || finalPathOf(target, finalPath);
    CloseHandle(target);
    if (!regular)
        return SaveTarget::NotRegular;
    if (!named)
        return SaveTarget::Unknown;
    if (!link)
        *finalPath = path;
    return SaveTarget::Regular;
}

void keepOwner(int, const FileOwner&) { }

} // namespace zepport
