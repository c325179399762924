/*
 * Turns UTF-8 and raw UTF-16 input into UTF-16 text objects, copies that text out into zeroed heap
 * blocks, and builds directory paths from it. UTF-8 passes through one decoder, which replaces
 * malformed input instead of failing. Raw UTF-16 goes in two steps: a heap-allocated handle
 * carries the text until a string object adopts and deletes it. No state is kept between calls;
 * the data root is looked up in the environment each time.
 */
#include <orvoutil/orvoutil.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The handle that str_from gives out and TStr(void* const&) adopts.
struct StrHandle
{
    std::u16string text;
};

// A sequence cut short gives one U+FFFD, and the byte that broke it is not consumed, so decoding
// resumes there. The terminating zero is no continuation byte, so a truncated tail cannot carry
// the read past the end.
void appendUtf8(std::u16string& out, const unsigned char* s)
{
    const char16_t replacement = 0xFFFD;
    while (*s) {
        unsigned char c = *s;
        uint32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out.push_back(replacement);
            ++s;
            continue;
        }
        ++s;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            if ((*s & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (*s & 0x3F);
            ++s;
        }
        // Smallest code point for each count of extra bytes. It rejects overlong forms: C0 80
        // decodes to 0, below 0x80, and becomes U+FFFD.
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(replacement);
        } else if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
}

std::u16string fromUtf8(const char* utf8)
{
    std::u16string text;
    if (utf8)
        appendUtf8(text, reinterpret_cast<const unsigned char*>(utf8));
    return text;
}

} // namespace

extern "C" {

void* memory_allocate(uint32_t size)
{
    if (size == 0)
        return nullptr;
    return std::calloc(size, 1);
}

void memory_free(void* block)
{
    std::free(block);
}

void* str_from(const void* data, uint32_t byteCount, int encoding)
{
    if (!data || encoding != 2)
        return nullptr;
    const auto* units = static_cast<const char16_t*>(data);
    std::size_t count = byteCount / 2;
    // The count takes in the terminating zero unit; the text stops at the first zero.
    std::size_t length = 0;
    while (length < count && units[length] != 0)
        ++length;
    return new StrHandle{std::u16string(units, length)};
}

} // extern "C"

TStr::TStr() = default;

TStr::TStr(void* const& handle)
{
    // Adoption frees the handle, so each one may be adopted only once.
    if (handle) {
        auto* h = static_cast<StrHandle*>(handle);
        m_text = std::move(h->text);
        delete h;
    }
}

TStr::TStr(char* utf8)
    : m_text(fromUtf8(utf8))
{
}

TStr::TStr(std::u16string text)
    : m_text(std::move(text))
{
}

TStr::TStr(const TStr& other) = default;
TStr& TStr::operator=(const TStr& other) = default;
TStr::~TStr() = default;

void TStr::setFromUtf8(const char* utf8)
{
    m_text = fromUtf8(utf8);
}

TStr TStr::operator+(const TStr& other) const
{
    return TStr(m_text + other.m_text);
}

unsigned short* TStr::toUtf16LE() const
{
    // c_str() keeps a terminating zero unit after the text.
    return reinterpret_cast<unsigned short*>(const_cast<char16_t*>(m_text.c_str()));
}

unsigned short* TStr::utf16le_alloc() const
{
    const std::size_t bytes = (m_text.size() + 1) * sizeof(char16_t);
    // The allocator takes a 32-bit size; a larger count would be cut by the cast and the copy
    // would overrun the block.
    if (bytes > UINT32_MAX)
        return nullptr;
    auto* buffer = static_cast<unsigned short*>(memory_allocate(uint32_t(bytes)));
    if (buffer)
        std::memcpy(buffer, m_text.c_str(), bytes);
    return buffer;
}

TPath::TPath(const char* utf8)
{
    setFromUtf8(utf8);
}

TPath::TPath(const TStr& text)
    : TStr(text)
{
}

TPath::~TPath() = default;

namespace OrvoUtil {

TStr getOrvoFileLocation(OrvoFileType type, const TStr& name)
{
    const char* root = std::getenv("ORVOUTIL_DATA_DIR");
    // The "." fallback also keeps prefix non-empty, which back() requires.
    std::string prefix = (root && *root) ? root : ".";
    if (prefix.back() != '/')
        prefix += '/';
    switch (type) {
    case eOrvoFileTypeTranslations:
        prefix += "translations/";
        break;
    case eOrvoFileTypeSettings:
        prefix += "settings/";
        break;
    case eOrvoFileTypeData:
    default:
        prefix += "data/";
        break;
    }
    std::string slash = "/";
    // The constructor takes a non-const char*, hence the mutable strings. Root "/srv" and name
    // "app" give "/srv/translations/app/" for translations.
    return TStr(&prefix[0]) + name + TStr(&slash[0]);
}

} // namespace OrvoUtil
