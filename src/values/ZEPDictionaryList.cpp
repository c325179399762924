#include <zepbase/ZEPDictionaryList.h>

#include <zepbase/ZEPDictionaryBase.h>
#include <zepbase/ZEPTranslatorCache.h>

#include "foundation/ZEPBase_p.h"
#include "foundation/ZEPText_p.h"
#include "localization/ZEPTranslatorCache_p.h"

#include <QtCore/QSet>
#include <QtCore/QStringView>

#include <algorithm>
#include <limits>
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

// The number of "%{name}" placeholders in `text`, found as a left-to-right search for
// the pattern finds them.
qsizetype countPlaceholders(const QString& text)
{
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype count = 0;
    qsizetype at = 0;
    while ((at = text.indexOf(QLatin1Char('%'), at)) >= 0) {
        ++at;
        if (at >= size || data[at] != QLatin1Char('{'))
            continue;
        qsizetype end = at + 1;
        while (end < size && isNameCharacter(data[end].unicode()))
            ++end;
        if (end > at + 1 && end < size && data[end] == QLatin1Char('}')) {
            ++count;
            at = end + 1;
        }
    }
    return count;
}

// max(threshold, factor x count), negative inputs taken as 0, saturating.
qsizetype scaledLimit(qsizetype threshold, qsizetype factor, qsizetype count)
{
    threshold = std::max<qsizetype>(threshold, 0);
    factor = std::max<qsizetype>(factor, 0);
    const qsizetype most = std::numeric_limits<qsizetype>::max();
    const qsizetype scaled = (count > 0 && factor > most / count) ? most : factor * count;
    return std::max(threshold, scaled);
}

// The dictionary lookups that a list of one entry can make within the other two
// limits: each placeholder it is asked about is filled (at most `replacements`, and
// one more that a limit refuses), or stays in the text, which never holds more than
// `length` characters, at 4 characters or more. Saturating.
qsizetype lookupLimitWithin(qsizetype replacements, qsizetype length)
{
    const qsizetype most = std::numeric_limits<qsizetype>::max();
    const qsizetype rest = length / 4 + 1;
    return replacements > most - rest ? most : replacements + rest;
}

// Whether each entry of a list, by position, was added by appendLiteral(); entries
// past the end are not. A type of this file, so that no container code of it is
// exported with the library.
struct EntryMark
{
    bool literal;
};
using EntryMarks = std::vector<EntryMark>;

// Fills placeholders in one forward pass. What is still to be scanned is a stack of
// segments: a replacement lies on top of the unread rest of the text it was put
// into, so "search again from the start of the replacement" is reading the stack
// top-down, and a placeholder may begin in one segment and end in one below it.
// Scanned text goes to the output once, so the work is linear in what is read.
//
// Without a guard, a replacement that leads back to its own name, directly or
// through others, would be filled forever. Every piece of text carries the chain of
// names whose replacements produced it; a placeholder whose name is in the chain of
// the text it starts in is copied through unchanged. The chain of the top segment is
// kept as one stack of names, and each segment records how much of it is its own:
// a segment's chain always extends the chain of every segment below it.
//
// Memory is the output and the open segments with their chain; nothing is kept per
// replacement once its segment is read.
class Interpolator
{
public:
    // `marks` may be null: no entry is literal.
    Interpolator(const QList<ZEPDictionaryBase*>& dictionaries, const EntryMarks* marks, QTranslator* translator, int n,
                 const ZEPInterpolationLimits& limits)
        : m_dictionaries(dictionaries)
        , m_marks(marks)
        , m_translator(translator)
        , m_n(n)
        , m_limits(limits)
    {
    }

    QString run(const QString& text)
    {
        m_text = &text;
        m_length = text.size();
        m_lengthLimit = scaledLimit(m_limits.resultLengthThreshold, m_limits.resultLengthFactor, text.size());
        m_replacementLimit = std::max<qsizetype>(m_limits.replacementThreshold, 0);
        m_lookupLimit = lookupLimitWithin(m_replacementLimit, std::max(m_lengthLimit, m_length));
        m_output.reserve(text.size());
        m_stack.push_back(Segment{text, 0, 0});
        while (!m_stack.empty()) {
            Segment& top = m_stack.back();
            const qsizetype size = top.text.size();
            const qsizetype percent = top.pos < size ? top.text.indexOf(QLatin1Char('%'), top.pos) : -1;
            if (percent < 0) {
                m_output.append(top.text.constData() + top.pos, size - top.pos);
                m_stack.pop_back();
                trimChain();
                continue;
            }
            m_output.append(top.text.constData() + top.pos, percent - top.pos);
            top.pos = percent;
            if (!handlePercentSign()) {
                consumeTo(Cursor{-1, 0}, true);
                break;
            }
        }
        return m_output;
    }

private:
    struct Segment
    {
        QString text;
        qsizetype pos;   // first unread character
        qsizetype chain; // how many names of m_chain enclose this text
    };

    // A name in the chain. `text` shares the string the name was read from (or holds
    // the name itself when it was read across segments), so `name` stays valid after
    // the segment that held it is gone.
    struct ChainName
    {
        QString text;
        QStringView name;
    };

    // A reading position: an index into m_stack (-1: past the end of all input) and
    // an offset into that segment's text.
    struct Cursor
    {
        qsizetype segment;
        qsizetype offset;
    };

    // Chains up to this length are searched name by name; names further down a longer
    // chain are also kept in a set, so a chain through many names costs no more per
    // placeholder than a short one.
    static constexpr qsizetype kShortChain = 8;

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
    // The chain is left as it is; the caller trims or extends it.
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

    // Copies through what the cursor passed over: no placeholder to fill there.
    void skipTo(const Cursor& end)
    {
        consumeTo(end, true);
        trimChain();
    }

    bool inChain(QStringView name) const
    {
        const qsizetype size = qsizetype(m_chain.size());
        const qsizetype searched = std::min(size, kShortChain);
        for (qsizetype i = 0; i < searched; ++i) {
            if (m_chain[size_t(i)].name == name)
                return true;
        }
        return size > kShortChain && m_longChain.contains(name);
    }

    void pushChain(ChainName entry)
    {
        m_chain.push_back(std::move(entry));
        if (qsizetype(m_chain.size()) > kShortChain)
            m_longChain.insert(m_chain.back().name);
    }

    // Drops the names that no open segment is enclosed by any more.
    void trimChain()
    {
        const qsizetype keep = m_stack.empty() ? 0 : m_stack.back().chain;
        while (qsizetype(m_chain.size()) > keep) {
            if (qsizetype(m_chain.size()) > kShortChain)
                m_longChain.remove(m_chain.back().name);
            m_chain.pop_back();
        }
    }

    qsizetype replacementLimit()
    {
        if (!m_placeholdersCounted) {
            // Counted only once the threshold is in reach: most calls never get there.
            m_placeholdersCounted = true;
            m_replacementLimit
                = scaledLimit(m_limits.replacementThreshold, m_limits.replacementFactor, countPlaceholders(*m_text));
        }
        return m_replacementLimit;
    }

    qsizetype lookupLimit()
    {
        if (!m_lookupsCounted) {
            m_lookupsCounted = true;
            m_lookupLimit = lookupLimitWithin(replacementLimit(), std::max(m_lengthLimit, qsizetype(m_text->size())));
        }
        return m_lookupLimit;
    }

    void logLimit(QLatin1String what, qsizetype limit)
    {
        QString line = QLatin1String("interpolateString stopped at its ") + what + QLatin1String(" limit (");
        zeptext::appendDecimal(line, limit);
        line += QLatin1String("); the placeholders not yet filled are left as they stand");
        ZEPBase::logError(line);
    }

    // The top segment's next character is "%": reads one placeholder, or the part
    // that shows it is none, and fills it. False when a limit stops the call; the
    // placeholder is then left unread.
    bool handlePercentSign()
    {
        Cursor cursor{qsizetype(m_stack.size()) - 1, m_stack.back().pos + 1};
        if (!settle(cursor)) {
            skipTo(Cursor{-1, 0});
            return true;
        }
        if (at(cursor) != QLatin1Char('{')) {
            // The character after "%" may start a placeholder itself ("%%{a}").
            skipTo(cursor);
            return true;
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
                skipTo(Cursor{-1, 0});
                return true;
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
            skipTo(cursor);
            return true;
        }
        ++cursor.offset;

        ZEPDictionaryBase* holder = nullptr;
        bool literal = false;
        if (!inChain(name) && !findHolder(name, &holder, &literal)) {
            logLimit(QLatin1String("lookup"), m_lookupLimit);
            return false;
        }
        if (!holder) {
            skipTo(cursor);
            return true;
        }
        if (m_replacements >= m_replacementLimit && m_replacements >= replacementLimit()) {
            logLimit(QLatin1String("replacement"), m_replacementLimit);
            return false;
        }
        // A value of a counted line that is no plural message keeps its translation.
        const QString replacement = zeplocalization::localize(holder->get(name), m_translator, m_n,
                                                              zeplocalization::SingularForMessagesWithout);
        const qsizetype placeholderLength = name.size() + 3;
        const qsizetype length = m_length - placeholderLength + replacement.size();
        if (replacement.size() > placeholderLength && length > m_lengthLimit) {
            logLimit(QLatin1String("result length"), m_lengthLimit);
            return false;
        }
        ++m_replacements;
        m_length = length;
        // The replacement and the name as they are, as one arg() call with both would
        // put them in: a "%1" in the replacement is not filled with the name.
        m_line.resize(0);
        m_line.append(QLatin1String("found rep: ")).append(replacement).append(QLatin1String(" for ")).append(name);
        ZEPBase::logDebug(m_line);

        consumeTo(cursor, false);
        if (literal || replacement.isEmpty()) {
            // Nothing of a literal entry's value is read again.
            m_output.append(replacement);
            trimChain();
            return true;
        }
        // The replacement's chain: its own name after the chain of the text the
        // placeholder started in, which the chain still is.
        ChainName entry;
        if (cursor.segment == top) {
            // The whole placeholder lay in the top segment, which consumeTo() kept.
            entry.text = m_stack[size_t(top)].text;
            entry.name = QStringView(entry.text).mid(nameStart, name.size());
        } else {
            entry.text = name;
            entry.name = QStringView(entry.text);
        }
        pushChain(std::move(entry));
        m_stack.push_back(Segment{replacement, 0, qsizetype(m_chain.size())});
        return true;
    }

    // Sets `*holder` to the first entry that holds `name`, or to null, and `*literal` to
    // whether that entry is literal. Every entry asked counts against the lookup limit;
    // false when the limit stops the call first.
    bool findHolder(const QString& name, ZEPDictionaryBase** holder, bool* literal)
    {
        size_t index = 0;
        for (ZEPDictionaryBase* dictionary : m_dictionaries) {
            if (m_lookups >= m_lookupLimit && m_lookups >= lookupLimit())
                return false;
            ++m_lookups;
            if (dictionary->contains(name)) {
                *holder = dictionary;
                *literal = m_marks && index < m_marks->size() && (*m_marks)[index].literal;
                return true;
            }
            ++index;
        }
        return true;
    }

    const QList<ZEPDictionaryBase*>& m_dictionaries;
    const EntryMarks* m_marks;
    QTranslator* m_translator;
    const int m_n;
    const ZEPInterpolationLimits m_limits;
    const QString* m_text = nullptr;
    // The length of the text as it stands: output plus everything still unread.
    qsizetype m_length = 0;
    qsizetype m_lengthLimit = 0;
    qsizetype m_replacements = 0;
    qsizetype m_replacementLimit = 0;
    bool m_placeholdersCounted = false;
    qsizetype m_lookups = 0;
    qsizetype m_lookupLimit = 0;
    bool m_lookupsCounted = false;
    QString m_output;
    QString m_name;
    QString m_line;
    std::vector<Segment> m_stack;
    std::vector<ChainName> m_chain;
    QSet<QStringView> m_longChain;
};

// What a list keeps beside its entries, in its base's private record when it is not
// the default: the interpolation limits, and which entries are literal.
class ListExtension : public ZEPBaseExtension
{
public:
    ZEPInterpolationLimits limits;
    EntryMarks marks;
};

// Only ZEPDictionaryList puts an extension into a list's record.
const ListExtension* extensionOf(const ZEPBase& list)
{
    return static_cast<const ListExtension*>(ZEPBasePrivate::get(list)->extension.get());
}

// Gives `list` the limits and the literal marks, keeping no record of the defaults.
void setExtension(ZEPBase& list, const ZEPInterpolationLimits& limits, EntryMarks marks)
{
    std::unique_ptr<ZEPBaseExtension>& extension = ZEPBasePrivate::get(list)->extension;
    if (limits == ZEPInterpolationLimits() && marks.empty()) {
        extension.reset();
        return;
    }
    if (!extension)
        extension = std::make_unique<ListExtension>();
    auto* own = static_cast<ListExtension*>(extension.get());
    own->limits = limits;
    own->marks = std::move(marks);
}

} // namespace

ZEPDictionaryList::ZEPDictionaryList() = default;

ZEPDictionaryList::ZEPDictionaryList(const ZEPDictionaryList& other)
    : ZEPBase()
    , dictionaries(retainedEntries(other.dictionaries))
{
    const ListExtension* theirs = extensionOf(other);
    if (theirs)
        setExtension(*this, theirs->limits, theirs->marks);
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
    // Copied first: `other` may be this list, whose marks the plain assignment drops.
    const ListExtension* theirs = extensionOf(other);
    EntryMarks marks = theirs ? theirs->marks : EntryMarks();
    const ZEPInterpolationLimits limits = other.interpolationLimits();
    *this = other.dictionaries;
    setExtension(*this, limits, std::move(marks));
    return *this;
}

ZEPDictionaryList& ZEPDictionaryList::operator=(const QList<ZEPDictionaryBase*>& list)
{
    // The new entries are retained before the old ones are released, so a dictionary
    // held by both (or `list` being this list's own entries) never drops to zero.
    QList<ZEPDictionaryBase*> previous = retainedEntries(list);
    previous.swap(dictionaries);
    releaseEntries(previous);
    setExtension(*this, interpolationLimits(), EntryMarks());
    return *this;
}

void ZEPDictionaryList::append(ZEPDictionaryBase* dictionary)
{
    if (!dictionary)
        return;
    dictionary->retain();
    dictionaries.append(dictionary);
}

void ZEPDictionaryList::appendLiteral(ZEPDictionaryBase* dictionary)
{
    if (!dictionary)
        return;
    std::unique_ptr<ZEPBaseExtension>& extension = ZEPBasePrivate::get(*this)->extension;
    if (!extension)
        extension = std::make_unique<ListExtension>();
    EntryMarks& marks = static_cast<ListExtension*>(extension.get())->marks;
    marks.resize(size_t(dictionaries.size()), EntryMark{false});
    marks.push_back(EntryMark{true});
    append(dictionary);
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
    const ListExtension* own = extensionOf(*this);
    return Interpolator(dictionaries, own ? &own->marks : nullptr, translator, n,
                        own ? own->limits : ZEPInterpolationLimits())
        .run(text);
}

ZEPInterpolationLimits ZEPDictionaryList::interpolationLimits() const
{
    const ListExtension* own = extensionOf(*this);
    return own ? own->limits : ZEPInterpolationLimits();
}

void ZEPDictionaryList::setInterpolationLimits(const ZEPInterpolationLimits& limits)
{
    const ListExtension* own = extensionOf(*this);
    setExtension(*this, limits, own ? own->marks : EntryMarks());
}
