#include <zepbase/ZEPDictionaryList.h>

#include <zepbase/ZEPDictionaryBase.h>
#include <zepbase/ZEPTranslatorCache.h>

#include "foundation/ZEPText_p.h"

#include <deque>
#include <utility>
#include <vector>

namespace {

QList<ZEPDictionaryBase*> retainedEntries(const QList<ZEPDictionaryBase*>& list)
{
    QList<ZEPDictionaryBase*> entries;
    entries.reserve(list.size());
    for (ZEPDictionaryBase* dictionary : list) {
        if (!dictionary)
            continue;
        dictionary->retain();
        entries.append(dictionary);
    }
    return entries;
}

void releaseEntries(const QList<ZEPDictionaryBase*>& entries)
{
    for (ZEPDictionaryBase* dictionary : entries)
        dictionary->release();
}

bool isNameCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

// One name whose replacement encloses a piece of text, linked to the names whose
// replacements enclose that replacement in turn. The name is seen in the segment
// that held its whole placeholder: that segment lies below the replacement and so
// outlives every segment whose chain leads here. A placeholder read across segments
// keeps its name in `spanned`.
struct Enclosing
{
    QStringView name;
    const Enclosing* outer;
    QString spanned;
};

bool isEnclosedBy(const Enclosing* enclosing, QStringView name)
{
    for (; enclosing; enclosing = enclosing->outer) {
        if (enclosing->name == name)
            return true;
    }
    return false;
}

// Fills placeholders in one forward pass. What is still to be scanned is a stack of
// segments: a replacement lies on top of the unread rest of the text it was put
// into, so "search again from the start of the replacement" is reading the stack
// top-down, and a placeholder may begin in one segment and end in one below it.
// Scanned text goes to the output once, so the work is linear in what is read.
//
// Without a guard, a replacement that leads back to its own name, directly or
// through others, would be filled forever. A placeholder that starts inside a
// replacement and names that replacement's name, or the name of any replacement
// enclosing it, is therefore copied through unchanged.
class Interpolator
{
public:
    Interpolator(const QList<ZEPDictionaryBase*>& dictionaries, QTranslator* translator, int n)
        : m_dictionaries(dictionaries)
        , m_translator(translator)
        , m_n(n)
    {
    }

    QString run(const QString& text)
    {
        m_output.reserve(text.size());
        m_stack.push_back(Segment{text, 0, nullptr});
        while (!m_stack.empty()) {
            Segment& top = m_stack.back();
            const qsizetype size = top.text.size();
            if (top.pos >= size) {
                m_stack.pop_back();
                continue;
            }
            const qsizetype percent = top.text.indexOf(QLatin1Char('%'), top.pos);
            if (percent < 0) {
                m_output.append(top.text.constData() + top.pos, size - top.pos);
                m_stack.pop_back();
                continue;
            }
            m_output.append(top.text.constData() + top.pos, percent - top.pos);
            top.pos = percent;
            handlePercentSign();
        }
        return m_output;
    }

private:
    struct Segment
    {
        QString text;
        qsizetype pos;              // first unread character
        const Enclosing* enclosing; // names whose replacements hold this text; null for the caller's text
    };

    // A reading position: an index into m_stack (-1: past the end of all input) and
    // an offset into that segment's text.
    struct Cursor
    {
        qsizetype segment;
        qsizetype offset;
    };

    // Moves a cursor that stands at the end of its segment to the first unread
    // character below it. False when the input is exhausted.
    bool settle(Cursor& cursor) const
    {
        while (cursor.offset >= m_stack[size_t(cursor.segment)].text.size()) {
            if (--cursor.segment < 0)
                return false;
            cursor.offset = m_stack[size_t(cursor.segment)].pos;
        }
        return true;
    }

    QChar at(const Cursor& cursor) const { return m_stack[size_t(cursor.segment)].text.at(cursor.offset); }

    // Marks everything before `end` as read, appending it to the output when `copy`.
    void consumeTo(const Cursor& end, bool copy)
    {
        while (qsizetype(m_stack.size()) - 1 > end.segment) {
            Segment& top = m_stack.back();
            if (copy)
                m_output.append(top.text.constData() + top.pos, top.text.size() - top.pos);
            m_stack.pop_back();
        }
        if (end.segment < 0)
            return;
        Segment& top = m_stack.back();
        if (copy)
            m_output.append(top.text.constData() + top.pos, end.offset - top.pos);
        top.pos = end.offset;
    }

    // The top segment's next character is "%": reads one placeholder, or the part
    // that shows it is none.
    void handlePercentSign()
    {
        Cursor cursor{qsizetype(m_stack.size()) - 1, m_stack.back().pos + 1};
        if (!settle(cursor)) {
            consumeTo(Cursor{-1, 0}, true);
            return;
        }
        if (at(cursor) != QLatin1Char('{')) {
            // The character after "%" may start a placeholder itself ("%%{a}").
            consumeTo(cursor, true);
            return;
        }
        ++cursor.offset;

        const qsizetype top = qsizetype(m_stack.size()) - 1;
        const qsizetype nameStart = cursor.offset;
        // One buffer for every placeholder's name: the dictionaries and the log line
        // only read it.
        QString& name = m_name;
        name.resize(0);
        for (;;) {
            if (!settle(cursor)) {
                consumeTo(Cursor{-1, 0}, true);
                return;
            }
            const Segment& segment = m_stack[size_t(cursor.segment)];
            const QChar* data = segment.text.constData();
            const qsizetype size = segment.text.size();
            qsizetype end = cursor.offset;
            while (end < size && isNameCharacter(data[end].unicode()))
                ++end;
            name.append(data + cursor.offset, end - cursor.offset);
            cursor.offset = end;
            if (end < size)
                break;
        }
        // Neither "{" nor a name character is "%", so no placeholder starts before
        // the character that ends this one.
        if (name.isEmpty() || at(cursor) != QLatin1Char('}')) {
            consumeTo(cursor, true);
            return;
        }
        ++cursor.offset;

        const Enclosing* enclosing = m_stack.back().enclosing;
        ZEPDictionaryBase* holder = isEnclosedBy(enclosing, name) ? nullptr : firstHolder(name);
        if (!holder) {
            consumeTo(cursor, true);
            return;
        }
        const QString replacement = ZEPTranslatorCache::localizeString(holder->get(name), m_translator, nullptr, m_n);
        zeptext::fillTwoMarkers(m_line, QLatin1String("found rep: "), replacement, QLatin1String(" for "), name);
        ZEPBase::logDebug(m_line);
        consumeTo(cursor, false);
        if (replacement.isEmpty())
            return;
        if (cursor.segment == top) {
            // The whole placeholder lay in the top segment, which stays below the
            // replacement: consumeTo() pops only the segments above the cursor's.
            m_enclosings.push_back(
                Enclosing{QStringView(m_stack[size_t(top)].text).mid(nameStart, name.size()), enclosing, QString()});
        } else {
            m_enclosings.push_back(Enclosing{QStringView(), enclosing, name});
            m_enclosings.back().name = m_enclosings.back().spanned;
        }
        m_stack.push_back(Segment{replacement, 0, &m_enclosings.back()});
    }

    ZEPDictionaryBase* firstHolder(const QString& name) const
    {
        for (ZEPDictionaryBase* dictionary : m_dictionaries) {
            if (dictionary->contains(name))
                return dictionary;
        }
        return nullptr;
    }

    const QList<ZEPDictionaryBase*>& m_dictionaries;
    QTranslator* m_translator;
    const int m_n;
    QString m_output;
    QString m_name;
    QString m_line;
    std::vector<Segment> m_stack;
    // Stable addresses: segments point into it.
    std::deque<Enclosing> m_enclosings;
};

} // namespace

ZEPDictionaryList::ZEPDictionaryList() = default;

ZEPDictionaryList::ZEPDictionaryList(const ZEPDictionaryList& other)
    : ZEPBase()
    , dictionaries(retainedEntries(other.dictionaries))
{
}

ZEPDictionaryList::ZEPDictionaryList(const QList<ZEPDictionaryBase*>& list)
    : dictionaries(retainedEntries(list))
{
}

ZEPDictionaryList::~ZEPDictionaryList()
{
    releaseEntries(dictionaries);
}

ZEPDictionaryList& ZEPDictionaryList::operator=(const ZEPDictionaryList& other)
{
    return *this = other.dictionaries;
}

ZEPDictionaryList& ZEPDictionaryList::operator=(const QList<ZEPDictionaryBase*>& list)
{
    // The new entries are retained before the old ones are released, so a dictionary
    // held by both (or `list` being this list's own entries) never drops to zero.
    QList<ZEPDictionaryBase*> previous = retainedEntries(list);
    previous.swap(dictionaries);
    releaseEntries(previous);
    return *this;
}

void ZEPDictionaryList::append(ZEPDictionaryBase* dictionary)
{
    if (!dictionary)
        return;
    dictionary->retain();
    dictionaries.append(dictionary);
}

ZEPValue ZEPDictionaryList::search(const QString& name, ZEPDictionaryBase** foundIn)
{
    for (ZEPDictionaryBase* dictionary : std::as_const(dictionaries)) {
        if (dictionary->contains(name)) {
            if (foundIn)
                *foundIn = dictionary;
            return dictionary->getValue(name);
        }
    }
    if (foundIn)
        *foundIn = nullptr;
    return ZEPValue();
}

QString ZEPDictionaryList::interpolateString(const QString& text, QTranslator* translator) const
{
    return interpolateString(text, translator, -1);
}

QString ZEPDictionaryList::interpolateString(const QString& text, QTranslator* translator, int n) const
{
    if (dictionaries.isEmpty() || !text.contains(QLatin1Char('%')))
        return text;
    return Interpolator(dictionaries, translator, n).run(text);
}
