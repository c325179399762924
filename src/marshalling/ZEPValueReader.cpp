// The reading half of the text form of values and dictionaries (see
// foundation/ZEPTextFormat_p.h): the library's sink of the text reader (ZEPTextReader_p.h),
// which builds the dictionaries that a text holds, and the members that read.

#include <zepbase/ZEPBase.h>
#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPValue.h>

#include "ZEPStringCoding_p.h"
#include "ZEPTextReader_p.h"
#include "foundation/ZEPTextFormat_p.h"
#include "values/ZEPDictionary_p.h"

#include <QtCore/QStringView>
#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <utility>

namespace {

using zepreader::ParsedValue;
using zepreader::ReadOptions;
using zepreader::store;

// Fills the first problem of a read into a ZEPParseError.
void fill(ZEPParseError& error, const zepreader::ReadProblem& problem)
{
    error.kind = problem.kind;
    error.offset = problem.offset;
    error.itemPath.clear();
    for (int i = 0; i < problem.pathLength; ++i) {
        if (problem.path[i].key)
            error.itemPath.append(*problem.path[i].key);
    }
}

// What a read reports into `error`: its first problem, or nothing without one.
ReadOptions optionsFor(const ZEPParseError* error)
{
    ReadOptions options;
    if (error)
        options.problems = ReadOptions::Problems::First;
    return options;
}

// Builds the dictionaries of a text: the outermost is given, each nested one is made
// when its item is met and stored into the dictionary around it, as set() would
// store it, once it has been read. Texts written by marshal() hold their items in key
// order, so a new single-step key goes to the end of the entries, where the insertion
// looks first.
class DictionaryBuilder final : public zepreader::ReaderSink
{
public:
    DictionaryBuilder(ZEPDictionary* outermost, ZEPParseError* error)
        : m_error(error)
    {
        m_levels.append({outermost, QString(), false, {}});
    }

    ~DictionaryBuilder() override
    {
        // Only a read that stopped half-way (an allocation failure) leaves levels open.
        for (int level = 1; level < m_levels.size(); ++level)
            m_levels[level].dictionary->release();
    }

    void problem(const zepreader::ReadProblem& problem) override { fill(*m_error, problem); }

    // Once the text has been read: the outermost dictionary's index (each nested one has
    // its own when it closes).
    void finish() { ZEPDictionaryPrivate::indexRead(*m_levels[0].dictionary, &m_levels[0].pending); }

    int landingLevel(int level, const QString& key, bool keyHasDot) override
    {
        if (!keyHasDot)
            return level;
        qsizetype lastStep = 0;
        if (!ZEPDictionaryPrivate::walk(*m_levels[level].dictionary, key, nullptr, &lastStep, true))
            return level;
        const auto steps = std::count(key.utf16(), key.utf16() + lastStep, ZEPDictionaryPrivate::kStepSeparator);
        return level + int(std::min<qsizetype>(steps, zepformat::kMaxNesting));
    }

    void openDictionary(int, const zepreader::ItemText& item, QStringView, bool) override
    {
        m_levels.append({new ZEPDictionary(), item.key, item.keyHasDot, {}});
    }

    void closeDictionary(int level) override
    {
        ZEPDictionary* const nested = m_levels.back().dictionary;
        ZEPDictionaryPrivate::indexRead(*nested, &m_levels.back().pending);
        const QString key = m_levels.back().key;
        const bool keyHasDot = m_levels.back().keyHasDot;
        m_levels.removeLast();
        Level& around = m_levels[level - 1];
        if (keyHasDot) {
            *ZEPDictionaryPrivate::entryToSet(*around.dictionary, key, nullptr, false) = ZEPValue(nested);
        } else {
            ZEPDictionaryPrivate::entryToRead(*around.dictionary, key, &around.pending).set(nested);
        }
        nested->release();
    }

    void value(int level, const zepreader::ItemText& item, ParsedValue& parsed) override
    {
        ZEPDictionary& dictionary = *m_levels[level].dictionary;
        if (item.keyHasDot) {
            // Where a key path goes is set()'s decision; a key that the text cannot carry is
            // not logged while it is read (the writer says so when it leaves it out).
            store(*ZEPDictionaryPrivate::entryToSet(dictionary, item.key, nullptr, false), parsed);
            return;
        }
        store(ZEPDictionaryPrivate::entryToRead(dictionary, item.key, &m_levels[level].pending), parsed);
    }

private:
    struct Level
    {
        ZEPDictionary* dictionary; // the nested ones hold one reference, the builder's
        QString key;
        bool keyHasDot;
        // Its entries, for its index once it has been read.
        ZEPDictionaryPrivate::Pending pending;
    };

    ZEPParseError* const m_error;
    // The dictionaries being filled, the outermost first. Most texts nest a few
    // levels, which fit without a block of their own.
    QVarLengthArray<Level, 8> m_levels;
};

// The first problem of a lone value text, into a ZEPParseError: there are no items.
class FirstProblem final : public zepreader::ProblemTarget
{
public:
    explicit FirstProblem(ZEPParseError& error)
        : m_error(error)
    {
    }

    void report(ZEPParseError::Kind kind, qsizetype at, QStringView, qsizetype) override
    {
        m_error.kind = kind;
        m_error.offset = at;
        stop();
    }

private:
    ZEPParseError& m_error;
};

void reset(ZEPParseError* error)
{
    if (error)
        zepreader::clearError(*error);
}

// Gives a dictionary's reference back unless the read that fills it returns: an
// allocation failure on the way leaves nothing behind.
struct ReleaseUnlessKept
{
    ZEPDictionary* dictionary;
    ~ReleaseUnlessKept()
    {
        if (dictionary)
            dictionary->release();
    }
};

} // namespace

ZEPValue ZEPValue::unmarshal(const QString& text)
{
    return unmarshal(text, nullptr);
}

ZEPValue ZEPValue::unmarshal(const QString& text, ZEPParseError* error)
{
    reset(error);
    ZEPValue result;
    if (!text.isEmpty() && text.at(0) == QLatin1Char(zepformat::kTagDictionary)) {
        const ReleaseUnlessKept dictionary{new ZEPDictionary()};
        DictionaryBuilder builder(dictionary.dictionary, error);
        zepreader::TextReader(builder, optionsFor(error)).readValueDictionary(text);
        builder.finish();
        // The value holds the only reference once the guard gives the read's back.
        result.set(dictionary.dictionary);
        return result;
    }
    if (error) {
        FirstProblem first(*error);
        ParsedValue parsed = zepreader::parseValue(text, 0, &first);
        store(result, parsed);
    } else {
        ParsedValue parsed = zepreader::parseValue(text);
        store(result, parsed);
    }
    return result;
}

ZEPDictionary* ZEPDictionary::unmarshal(const QString& text)
{
    return unmarshal(text, nullptr);
}

ZEPDictionary* ZEPDictionary::unmarshal(const QString& text, ZEPParseError* error)
{
    reset(error);
    ReleaseUnlessKept dictionary{new ZEPDictionary()};
    {
        DictionaryBuilder builder(dictionary.dictionary, error);
        zepreader::TextReader(builder, optionsFor(error)).readDictionary(text);
        builder.finish();
    }
    return std::exchange(dictionary.dictionary, nullptr);
}

bool ZEPDictionary::unmarshalItem(const QString& item)
{
    DictionaryBuilder builder(this, nullptr);
    const bool stored = zepreader::TextReader(builder).readItem(item);
    builder.finish();
    return stored;
}
