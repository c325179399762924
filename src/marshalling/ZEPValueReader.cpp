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
        m_levels.append({outermost, QString(), false});
    }

    ~DictionaryBuilder() override
    {
        // Only a read that stopped half-way (an allocation failure) leaves levels open.
        for (int level = 1; level < m_levels.size(); ++level)
            m_levels[level].dictionary->release();
    }

    bool wantsProblems() const override { return m_error && m_error->kind == ZEPParseError::NoError; }
    bool wantsFirstProblemOnly() const override { return true; }

    void problem(const zepreader::ReadProblem& problem) override
    {
        if (wantsProblems())
            fill(*m_error, problem);
    }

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

    void openDictionary(int, const zepreader::ItemText& item, QStringView) override
    {
        m_levels.append({new ZEPDictionary(), item.key, item.keyHasDot});
    }

    void closeDictionary(int level) override
    {
        const Level nested = m_levels.back();
        m_levels.removeLast();
        ZEPDictionary& around = *m_levels[level - 1].dictionary;
        if (nested.keyHasDot) {
            *ZEPDictionaryPrivate::entryToSet(around, nested.key, nullptr, false) = ZEPValue(nested.dictionary);
        } else {
            ZEPDictionaryPrivate::Entries& entries = ZEPDictionaryPrivate::entriesOf(around);
            entries.insert(entries.constEnd(), nested.key, ZEPValue())->set(nested.dictionary);
        }
        nested.dictionary->release();
    }

    void value(int level, const zepreader::ItemText& item, ParsedValue& parsed) override
    {
        ZEPDictionary& dictionary = *m_levels[level].dictionary;
        if (item.keyHasDot) {
            // Where a key path goes is set()'s decision; a key that the text cannot carry is
            // not logged while it is read (the writer says so when it leaves it out).
            *ZEPDictionaryPrivate::entryToSet(dictionary, item.key, nullptr, false)
                = parsed.isList ? listValue(item.valueText) : made(parsed);
            return;
        }
        ZEPDictionaryPrivate::Entries& entries = ZEPDictionaryPrivate::entriesOf(dictionary);
        if (parsed.isList) {
            const ZEPValue list = listValue(item.valueText);
            *entries.insert(entries.constEnd(), item.key, ZEPValue()) = list;
            return;
        }
        store(*entries.insert(entries.constEnd(), item.key, ZEPValue()), parsed);
    }

private:
    struct Level
    {
        ZEPDictionary* dictionary; // the nested ones hold one reference, the builder's
        QString key;
        bool keyHasDot;
    };

    static ZEPValue made(ParsedValue& parsed)
    {
        ZEPValue value;
        store(value, parsed);
        return value;
    }

    // A string list. Only ZEPValue::unmarshal can make such a value, and it takes a
    // QString: the value text goes into `m_scratch`, which keeps its room from one
    // item to the next.
    ZEPValue listValue(QStringView valueText)
    {
        m_scratch.resize(zepcoding::stringSize(valueText.size()));
        std::copy(valueText.utf16(), valueText.utf16() + valueText.size(),
                  reinterpret_cast<char16_t*>(m_scratch.data()));
        return ZEPValue::unmarshal(m_scratch);
    }

    ZEPParseError* const m_error;
    // The dictionaries being filled, the outermost first. Most texts nest a few
    // levels, which fit without a block of their own.
    QVarLengthArray<Level, 8> m_levels;
    QString m_scratch;
};

// A sink for a value text that is not a dictionary: there are no items.
class ValueSink final : public zepreader::ReaderSink
{
public:
    explicit ValueSink(ZEPParseError* error)
        : m_error(error)
    {
    }

    bool wantsProblems() const override { return m_error && m_error->kind == ZEPParseError::NoError; }
    bool wantsFirstProblemOnly() const override { return true; }

    void problem(const zepreader::ReadProblem& problem) override
    {
        if (wantsProblems())
            fill(*m_error, problem);
    }

    void openDictionary(int, const zepreader::ItemText&, QStringView) override { }
    void closeDictionary(int) override { }
    void value(int, const zepreader::ItemText&, ParsedValue&) override { }

private:
    ZEPParseError* const m_error;
};

// A value text that is not a dictionary, read for its first problem as well.
ParsedValue readReporting(const QString& text, ZEPParseError* error)
{
    ValueSink sink(error);
    return zepreader::TextReader(sink).readValue(text);
}

void reset(ZEPParseError* error)
{
    if (error)
        *error = ZEPParseError();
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
        zepreader::TextReader(builder).readValueDictionary(text);
        // The value holds the only reference once the guard gives the read's back.
        result.set(dictionary.dictionary);
        return result;
    }
    ParsedValue parsed = error ? readReporting(text, error) : zepreader::readValue(text);
    if (parsed.isList) {
        // Held as it stands; it is read as a list only when converted. Decoded here,
        // logged as the plain read logs it.
        auto* body = new QString(zepcoding::decode(QStringView(text).mid(1)));
        result.m_type = eStringList;
        result.m_payload.s = body;
        return result;
    }
    store(result, parsed);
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
        zepreader::TextReader(builder).readDictionary(text);
    }
    return std::exchange(dictionary.dictionary, nullptr);
}

bool ZEPDictionary::unmarshalItem(const QString& item)
{
    DictionaryBuilder builder(this, nullptr);
    return zepreader::TextReader(builder).readItem(item);
}
