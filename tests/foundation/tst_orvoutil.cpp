// The utility-library stand-in: what zepbase relies on from it.

#include <orvoutil/orvoutil.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

// Collects units up to the first zero and gives an empty string for null. The caller has to pass
// terminated text, since there is no length to stop at.
std::u16string text(const unsigned short* units)
{
    std::u16string result;
    if (units) {
        for (; *units; ++units)
            result.push_back(char16_t(*units));
    }
    return result;
}

std::u16string text(const TStr& s)
{
    return text(s.toUtf16LE());
}

// A TStr made through the handle route: str_from, then TStr(void* const&).
TStr fromUtf16(const std::u16string& s)
{
    // The size is in bytes and includes the terminator: "kept" has 4 units, so (4 + 1) * 2 = 10
    // bytes are passed.
    void* handle = str_from(s.c_str(), uint32_t((s.size() + 1) * sizeof(char16_t)), 2);
    return TStr(handle);
}

TStr fromUtf8(const char* s)
{
    // The constructor is given a writable char*, so the literal is copied first. The copy ends
    // with this function while the result is read later, so the tests depend on the TStr holding
    // its own text. For an empty string &copy[0] points at the terminator.
    std::string copy(s);
    return TStr(&copy[0]);
}

// Sets or unsets ORVOUTIL_DATA_DIR for its lifetime, then restores it.
class DataDir
{
public:
    explicit DataDir(const char* value)
    {
        // The old value is copied into m_old before set() runs, because setenv() may invalidate
        // the pointer that getenv() returned.
        if (const char* old = std::getenv("ORVOUTIL_DATA_DIR")) {
            m_hadOld = true;
            m_old = old;
        }
        set(value);
    }
    ~DataDir() { set(m_hadOld ? m_old.c_str() : nullptr); }
    DataDir(const DataDir&) = delete;
    DataDir& operator=(const DataDir&) = delete;

    // Static, so a test can change the variable several times while one DataDir lives; the
    // destructor still restores what the constructor saved.
    static void set(const char* value)
    {
        if (value)
            setenv("ORVOUTIL_DATA_DIR", value, 1);
        else
            unsetenv("ORVOUTIL_DATA_DIR");
    }

private:
    // Tells a variable that was unset from one that was set to an empty text, as m_old is empty in
    // both cases.
    bool m_hadOld = false;
    std::string m_old;
};

// With the data directory "/opt/app" and the name "de_DE", this is expected to give
// "/opt/app/translations/de_DE/".
std::u16string translationsDir(const char* name)
{
    return text(OrvoUtil::getOrvoFileLocation(OrvoFileType(2), fromUtf8(name)));
}

} // namespace

static_assert(std::has_virtual_destructor<TStr>::value, "TStr is deleted through base pointers");
static_assert(std::is_base_of<TStr, TPath>::value, "a TPath is passed where a TStr is expected");

TEST(OrvoMemory, BlocksAreZeroFilledEvenWhenReused)
{
    for (uint32_t size : {1u, 2u, 17u, 4096u, 1u << 20}) {
        SCOPED_TRACE(size);
        // Dirty a block of the same size first, so that a reused block shows.
        auto* dirty = static_cast<unsigned char*>(memory_allocate(size));
        ASSERT_NE(dirty, nullptr);
        // Every byte is made non-zero, so a block handed out again without being cleared is
        // noticed wherever the check looks.
        std::memset(dirty, 0xFF, size);
        memory_free(dirty);

        auto* block = static_cast<unsigned char*>(memory_allocate(size));
        ASSERT_NE(block, nullptr);
        for (uint32_t i = 0; i < size; ++i)
            ASSERT_EQ(block[i], 0) << "at " << i;
        memory_free(block);
    }
}

TEST(OrvoMemory, ZeroSizeGivesNullAndNullIsFreedHarmlessly)
{
    EXPECT_EQ(memory_allocate(0), nullptr);
    memory_free(nullptr);
}

TEST(OrvoStr, HandleRouteKeepsTheText)
{
    // The astral character takes two UTF-16 units and must stay a pair, and the leading U+FEFF
    // must be kept as text and not dropped as a byte order mark.
    const std::u16string cases[] = {
        u"", u"plain", u"Caf\u00e9 100% done", u"\U0001F600 astral", u"\uFEFFmark first",
    };
    for (const std::u16string& s : cases) {
        SCOPED_TRACE(std::string(s.begin(), s.end()));
        const TStr str = fromUtf16(s);
        EXPECT_EQ(text(str), s);

        unsigned short* copy = str.utf16le_alloc();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(text(copy), s);
        // The allocated copy must be a block apart from the string's own buffer, because the
        // caller frees it with memory_free().
        EXPECT_NE(static_cast<void*>(copy), static_cast<void*>(str.toUtf16LE()));
        memory_free(copy);
    }
}

TEST(OrvoStr, HandleRouteStopsAtTheCountOrTheFirstZero)
{
    // The array has 8 units, 16 bytes, with the closing zero. A size of 2 * 2 = 4 bytes covers
    // just "ab", while the full size takes in "def", which the zero in the middle cuts off.
    const char16_t units[] = u"abc\0def";
    // A count short of the terminator keeps only what it covers.
    EXPECT_EQ(text(TStr(str_from(units, 2 * sizeof(char16_t), 2))), u"ab");
    // An embedded zero ends the text.
    EXPECT_EQ(text(TStr(str_from(units, sizeof(units), 2))), u"abc");
    // A handle that cannot be made gives the empty text.
    EXPECT_EQ(str_from(nullptr, 4, 2), nullptr);
    EXPECT_EQ(str_from(units, sizeof(units), 1), nullptr);
    // The variable's type selects the handle constructor; a bare nullptr would also fit the one
    // taking char*.
    void* none = nullptr;
    EXPECT_EQ(text(TStr(none)), u"");
}

TEST(OrvoStr, CopyFromUtf16OutlivesTheString)
{
    unsigned short* copy = nullptr;
    {
        const TStr str = fromUtf16(u"kept");
        copy = str.utf16le_alloc();
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(text(copy), u"kept");
    memory_free(copy);
}

TEST(OrvoStr, Utf8ConstructorsDecode)
{
    struct Case
    {
        const char* utf8;
        std::u16string expected;
    };
    // One broken sequence gives one U+FFFD: the lead byte c3 before "(" is replaced and the
    // bracket stays, and the three bytes of an encoded surrogate become a single mark. The
    // overlong c0 af must not turn into "/". The "a\xff" literal is split because the "b" would
    // otherwise be read as another hex digit of the escape.
    const Case cases[] = {
        {"", u""},
        {"de_DE.qm", u"de_DE.qm"},
        {"Caf\xc3\xa9", u"Caf\u00e9"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xf0\x9f\x98\x80!", u"\U0001F600!"},
        // Malformed input becomes U+FFFD and does not swallow what follows.
        {"a\xff"
         "b",
         u"a\uFFFDb"},
        {"\xc3(", u"\uFFFD("},
        {"end\xe2\x82", u"end\uFFFD"},
        {"\xed\xa0\x80x", u"\uFFFDx"},
        {"\xc0\xaf", u"\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(text(fromUtf8(c.utf8)), c.expected);
        EXPECT_EQ(text(TPath(c.utf8)), c.expected);
    }
    char* none = nullptr;
    EXPECT_EQ(text(TStr(none)), u"");
}

TEST(OrvoStr, PlusJoinsInOrderAndLeavesBothAlone)
{
    const TStr location = fromUtf8("/data/translations/de/");
    const TPath file("zep_de.qm");
    // The operator adds no separator, so the slash between directory and file comes from the left
    // operand.
    const TStr joined = location + file;
    EXPECT_EQ(text(joined), u"/data/translations/de/zep_de.qm");
    EXPECT_EQ(text(location), u"/data/translations/de/");
    EXPECT_EQ(text(file), u"zep_de.qm");
    EXPECT_EQ(text(TPath(joined)), u"/data/translations/de/zep_de.qm");
    EXPECT_EQ(text(TStr() + TStr()), u"");
}

TEST(OrvoLocation, TranslationsUnderTheDataDirOrTheCurrentDirectory)
{
    struct Case
    {
        const char* dataDir; // null: unset
        const char* name;
        std::u16string expected;
    };
    // Unset and empty both fall back to the current directory, and a slash already at the end of
    // the data directory is not doubled.
    const Case cases[] = {
        {nullptr, "de_DE", u"./translations/de_DE/"},
        {"", "de_DE", u"./translations/de_DE/"},
        {"/opt/app", "de_DE", u"/opt/app/translations/de_DE/"},
        {"/opt/app/", "fr", u"/opt/app/translations/fr/"},
        {"relative/dir", "pt_BR", u"relative/dir/translations/pt_BR/"},
        {"/d\xc3\xa9j\xc3\xa0", "caf\xc3\xa9", u"/d\u00e9j\u00e0/translations/caf\u00e9/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataDir ? c.dataDir : "(unset)");
        DataDir dir(c.dataDir);
        EXPECT_EQ(translationsDir(c.name), c.expected);
    }
}

TEST(OrvoLocation, DataDirIsReadAtEachCall)
{
    DataDir dir("/first");
    EXPECT_EQ(translationsDir("de"), u"/first/translations/de/");
    // Fails if the location is cached after the first call, as "/first" would then come back
    // again.
    DataDir::set("/second");
    EXPECT_EQ(translationsDir("de"), u"/second/translations/de/");
    DataDir::set(nullptr);
    EXPECT_EQ(translationsDir("de"), u"./translations/de/");
}
