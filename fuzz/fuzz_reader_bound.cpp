// The text reader's nesting bound and problem places on any text, with a bound of 1
// to 4 levels (the first byte picks it) so that short inputs reach it: no level past
// the bound is opened; each value past it is reported as TooDeep, logged once and
// handed on as a null value; levels open and close in pairs; every problem has a
// place in the text, and the item path of a problem holds one item for each open
// level and the item itself. Where a problem is an escape, the place is a "!" of the
// text: the outermost escape of those the problem's escape was written as. The first
// problem alone, placed when it comes, is the first of them all. Built on the internal
// library, which has the reader.

#include "FuzzSupport.h"

#include "marshalling/ZEPTextReader_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

int s_lines = 0;

void countLines(QtMsgType, const QMessageLogContext&, const QString&)
{
    ++s_lines;
}

[[noreturn]] void fail(int line, const char* what, const QString& text)
{
    std::fprintf(stderr, "line %d: %s\ninput: %s\n", line, what, fuzz::show(text).constData());
    std::abort();
}

#define CHECK(condition, text)                                                                                         \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            fail(__LINE__, #condition, text);                                                                          \
    } while (false)

// A problem as told, kept past the call.
struct Reported
{
    ZEPParseError::Kind kind;
    qsizetype offset;
    QStringList path;

    static Reported of(const zepreader::ReadProblem& problem)
    {
        Reported reported{problem.kind, problem.offset, QStringList()};
        for (int i = 0; i < problem.pathLength; ++i)
            reported.path.append(problem.path[i].key ? *problem.path[i].key : QStringLiteral("#"));
        return reported;
    }
    bool operator==(const Reported& other) const
    {
        return kind == other.kind && offset == other.offset && path == other.path;
    }
};

class BoundSink final : public zepreader::ReaderSink
{
public:
    BoundSink(const QString& text, int bound)
        : m_text(text)
        , m_bound(bound)
    {
    }

    void problem(const zepreader::ReadProblem& problem) override
    {
        if (problems.isEmpty())
            first = Reported::of(problem);
        problems.append(Reported::of(problem));
        CHECK(problem.offset >= 0 && problem.offset <= m_text.size(), m_text);
        CHECK(problem.pathLength == m_open + 1, m_text);
        if (problem.kind == ZEPParseError::TooDeep)
            ++m_tooDeepProblems;
        if (problem.kind == ZEPParseError::BadEscape || problem.kind == ZEPParseError::ShortEscape)
            CHECK(m_text.at(int(problem.offset)) == QLatin1Char('!'), m_text);
    }

    void openDictionary(int level, const zepreader::ItemText& item, QStringView text, bool) override
    {
        CHECK(level == m_open, m_text);
        CHECK(text.size() < item.valueText.size() && item.valueText.size() <= item.written.size(), m_text);
        ++m_open;
        CHECK(m_open < m_bound, m_text);
    }

    void closeDictionary(int level) override
    {
        CHECK(level == m_open, m_text);
        --m_open;
    }

    void value(int level, const zepreader::ItemText&, zepreader::ParsedValue& parsed) override
    {
        CHECK(level == m_open, m_text);
        if (parsed.tooDeep) {
            ++m_tooDeepValues;
            CHECK(parsed.type == eNull && level + 2 > m_bound, m_text);
        }
    }

    void finish(int lines) const
    {
        CHECK(m_open == 0, m_text);
        CHECK(m_tooDeepValues == m_tooDeepProblems, m_text);
        CHECK(lines >= m_tooDeepValues, m_text);
    }

    QList<Reported> problems;
    Reported first{ZEPParseError::NoError, -1, QStringList()};

private:
    const QString& m_text;
    const int m_bound;
    int m_open = 0;
    int m_tooDeepValues = 0;
    int m_tooDeepProblems = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(countLines);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int bound = 1 + data[0] % 4;
    const QString text = fuzz::textFromBytes(data + 1, size - 1);
    s_lines = 0;
    zepreader::ReadOptions every;
    every.problems = zepreader::ReadOptions::Problems::Every;
    every.maxDepth = bound;
    BoundSink sink(text, bound);
    zepreader::TextReader(sink, every).readDictionary(text);
    sink.finish(s_lines);

    // The first problem alone, placed when it comes by decoding the open levels once
    // more, is the first of them all, placed by the maps made as each level is read.
    zepreader::ReadOptions first = every;
    first.problems = zepreader::ReadOptions::Problems::First;
    BoundSink alone(text, bound);
    zepreader::TextReader(alone, first).readDictionary(text);
    CHECK(alone.problems.size() == (sink.problems.isEmpty() ? 0 : 1), text);
    CHECK(sink.problems.isEmpty() || alone.first == sink.first, text);
    return 0;
}
