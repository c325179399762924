#ifndef ORVOUTIL_ORVOUTIL_H
#define ORVOUTIL_ORVOUTIL_H

// Stand-in for the host product's utility library: zero-filled memory blocks,
// a UTF-16 string class and its path subclass, and the data-location lookup.
// Only what zepbase calls is offered.

#include <orvoutil/orvoutil_export.h>

#include <cstdint>
#include <string>

extern "C" {

// A block of `size` bytes, all zero, or null when none can be had (a size of 0
// gives null as well). Released with memory_free.
ORVOUTIL_EXPORT void* memory_allocate(uint32_t size);

// Releases a block from memory_allocate, or a buffer from TStr::utf16le_alloc.
// Null is ignored.
ORVOUTIL_EXPORT void memory_free(void* block);

// Makes a string handle from `byteCount` bytes at `data` in the given encoding
// (2: UTF-16LE; the count includes the terminating zero unit, which is not part
// of the text). The handle is adopted by TStr(void* const&). Null for an unknown
// encoding or a null `data`.
ORVOUTIL_EXPORT void* str_from(const void* data, uint32_t byteCount, int encoding);

} // extern "C"

// A text held as UTF-16.
class ORVOUTIL_EXPORT TStr
{
public:
    TStr();
    // Adopts a handle from str_from; a null handle gives the empty text.
    explicit TStr(void* const& handle);
    // Zero-terminated UTF-8; malformed sequences become U+FFFD. Null gives the empty text.
    TStr(char* utf8);
    TStr(const TStr& other);
    TStr& operator=(const TStr& other);
    virtual ~TStr();

    // The two texts joined, this one first.
    TStr operator+(const TStr& other) const;

    // The text as zero-terminated UTF-16LE, owned by this object and valid while
    // it lives and is not changed.
    unsigned short* toUtf16LE() const;

    // A new zero-terminated UTF-16LE copy that the caller owns and releases with
    // memory_free. Null when no memory can be had.
    unsigned short* utf16le_alloc() const;

protected:
    explicit TStr(std::u16string text);
    void setFromUtf8(const char* utf8);

private:
    std::u16string m_text;
};

// A file-system path; usable wherever a TStr is expected.
class ORVOUTIL_EXPORT TPath : public TStr
{
public:
    TPath(const char* utf8);
    explicit TPath(const TStr& text);
    ~TPath() override;
};

// Kinds of data location known to OrvoUtil::getOrvoFileLocation.
enum OrvoFileType {
    eOrvoFileTypeData = 0,
    eOrvoFileTypeSettings = 1,
    eOrvoFileTypeTranslations = 2,
};

namespace OrvoUtil {

// The directory that holds files of `type` for `name`, with a trailing "/".
// Translations (type 2) live in "<root>/translations/<name>/", where <root> is the
// environment variable ORVOUTIL_DATA_DIR, read at each call, or "." when it is
// unset or empty. Other types answer "<root>/data/<name>/" and "<root>/settings/<name>/".
ORVOUTIL_EXPORT TStr getOrvoFileLocation(OrvoFileType type, const TStr& name);

} // namespace OrvoUtil

#endif // ORVOUTIL_ORVOUTIL_H
