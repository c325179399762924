#include "ZEPSettingsLeaves_p.h"

#include "foundation/ZEPTextFormat_p.h"
#include "values/ZEPDictionary_p.h"

#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPRef.h>

#include <QtCore/QLatin1String>
#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zepleaves {

namespace {

using Private = ZEPDictionaryPrivate;

// Both sides of a comparison walked together, in key order, with a stack of the groups
// open on each side instead of recursion. Groups are entered as deep as the text format
// nests (a deeper one, or one open further up its own side, counts as a leaf), so the
// walk ends on any dictionary, cycles included.
class Walk
{
public:
    explicit Walk(bool firstOnly)
        : m_firstOnly(firstOnly)
    {
    }

    Changes run(const ZEPDictionary* from, const ZEPDictionary* to)
    {
        open(from, to, false);
        walkOpen();
        return std::move(m_changes);
    }

    Changes runAt(const QStringList& at, const ZEPValue* from, const ZEPValue* to)
    {
        m_path = at.mid(0, at.size() - 1);
        if (compare(at.last(), from, to, int(at.size()) + 1))
            walkOpen();
        return std::move(m_changes);
    }

private:
    struct Frame
    {
        const ZEPDictionary* from;
        const ZEPDictionary* to;
        ZEPDictionary::const_iterator fromAt, fromEnd, toAt, toEnd;
        // The frame's key is the last step of the path while it is open.
        bool ownsStep;
    };

    bool done() const { return m_firstOnly && !m_changes.isEmpty(); }

    void open(const ZEPDictionary* from, const ZEPDictionary* to, bool ownsStep)
    {
        Frame frame{from, to, {}, {}, {}, {}, ownsStep};
        if (from) {
            frame.fromAt = from->begin();
            frame.fromEnd = from->end();
        }
        if (to) {
            frame.toAt = to->begin();
            frame.toEnd = to->end();
        }
        m_open.push_back(frame);
    }

    // A dictionary with entries, at `level` (the outermost dictionary being 1), that is
    // entered as a group.
    bool isGroup(const ZEPValue* value, int level, bool fromSide) const
    {
        if (!value || value->type() != eDictionary || level > zepformat::kMaxNesting)
            return false;
        const ZEPDictionary* dictionary = value->asDictionary();
        if (dictionary->isEmpty())
            return false;
        return std::none_of(m_open.cbegin(), m_open.cend(),
                            [&](const Frame& frame) { return (fromSide ? frame.from : frame.to) == dictionary; });
    }

    void report(const QString& key, const ZEPValue* to)
    {
        QStringList steps = m_path;
        steps.append(key);
        m_changes.append(Change{std::move(steps), to != nullptr, to ? *to : ZEPValue()});
    }

    // Compares the values under `key` of the groups open; true when it opened a frame for
    // them, which then owns `key` as the path's last step.
    bool compare(const QString& key, const ZEPValue* from, const ZEPValue* to, int level)
    {
        const bool fromGroup = isGroup(from, level, true);
        const bool toGroup = isGroup(to, level, false);
        if (!fromGroup && !toGroup) {
            if (!sameLeaf(from, to))
                report(key, to);
            return false;
        }
        if (!fromGroup && from)
            report(key, nullptr);
        else if (!toGroup && to)
            report(key, to);
        if (done())
            return false;
        m_path.append(key);
        open(fromGroup ? from->asDictionary() : nullptr, toGroup ? to->asDictionary() : nullptr, true);
        return true;
    }

    void walkOpen()
    {
        while (!m_open.empty() && !done()) {
            Frame& frame = m_open.back();
            const bool fromLeft = frame.from && frame.fromAt != frame.fromEnd;
            const bool toLeft = frame.to && frame.toAt != frame.toEnd;
            if (!fromLeft && !toLeft) {
                const bool ownsStep = frame.ownsStep;
                m_open.pop_back();
                if (ownsStep)
                    m_path.removeLast();
                continue;
            }
            int order = 0;
            if (!fromLeft)
                order = 1;
            else if (!toLeft)
                order = -1;
            else
                order = (*frame.fromAt).key.compare((*frame.toAt).key);
            // Borrowed from the maps, which do not change during the walk; `frame` may
            // move when compare() opens another.
            const ZEPValue* from = nullptr;
            const ZEPValue* to = nullptr;
            const QString* key = nullptr;
            if (order <= 0) {
                const ZEPDictionary::Entry entry = *frame.fromAt++;
                from = &entry.value;
                key = &entry.key;
            }
            if (order >= 0) {
                const ZEPDictionary::Entry entry = *frame.toAt++;
                to = &entry.value;
                key = &entry.key;
            }
            compare(*key, from, to, int(m_open.size()) + 1);
        }
    }

    const bool m_firstOnly;
    std::vector<Frame> m_open;
    QStringList m_path;
    Changes m_changes;
};

// True for text without the characters that can keep it from reading back as it was
// written: U+0000, surrogates (lone ones have no UTF-8 form), a byte-order mark (dropped
// at the start of a file) and, with `isKey`, the item separators "," and "=".
bool plainText(const QString& text, bool isKey)
{
    const QChar* const chars = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = chars[i].unicode();
        if (unit == 0 || QChar::isSurrogate(unit) || unit == 0xfeff)
            return false;
        if (isKey && (unit == zepformat::kItemSeparator || unit == zepformat::kKeyValueSeparator))
            return false;
    }
    return true;
}

// True when a file carries `key` as it stands: an item of it, through UTF-8 and back,
// reads back whole, under that key.
bool keyCarried(const QString& key)
{
    if (plainText(key, true))
        return true;
    ZEPParseError error;
    const QString item = QString::fromUtf8(QString(key + QLatin1String("=b")).toUtf8());
    const ZEPRef<ZEPDictionary> back = ZEPRef<ZEPDictionary>::adopt(ZEPDictionary::unmarshal(item, &error));
    return error.kind == ZEPParseError::NoError && back->count() == 1 && (*back->begin()).key == key;
}

// The own value at `steps`, with the dictionaries on the way, the outermost first.
using Chain = QVarLengthArray<ZEPDictionary*, 8>;
ZEPValue* ownValueAt(ZEPDictionary& top, const QStringList& steps, Chain& chain)
{
    chain.append(&top);
    for (qsizetype i = 0;; ++i) {
        ZEPValue* found = Private::ownEntry(*chain.last(), steps.at(i));
        if (!found || i + 1 == steps.size())
            return found;
        if (found->type() != eDictionary)
            return nullptr;
        chain.append(found->asDictionary());
    }
}

bool removeLeaf(ZEPDictionary& target, const QStringList& steps, bool prune)
{
    Chain chain;
    if (!ownValueAt(target, steps, chain))
        return false;
    Private::removeOwn(*chain.last(), steps.last());
    // chain[i] is held by chain[i - 1] under steps[i - 1].
    for (qsizetype i = chain.size() - 1; prune && i > 0 && chain.at(i)->isEmpty(); --i)
        Private::removeOwn(*chain.at(i - 1), steps.at(i - 1));
    return true;
}

} // namespace

Changes differences(const ZEPDictionary* from, const ZEPDictionary* to, bool firstOnly)
{
    return Walk(firstOnly).run(from, to);
}

Changes differencesAt(const QStringList& at, const ZEPValue* from, const ZEPValue* to)
{
    return Walk(false).runAt(at, from, to);
}

bool apply(ZEPDictionary& target, const Changes& changes, Apply how)
{
    bool changed = false;
    for (const Change& change : changes) {
        if (!change.present) {
            changed |= removeLeaf(target, change.steps, how == Apply::Merging);
            continue;
        }
        const ZEPValue* existing = Private::valueAt(target, change.steps, false);
        const ZEPDictionary* dictionary = change.value.asDictionary();
        if (dictionary && dictionary->isEmpty()) {
            if (existing && existing->type() == eDictionary
                && (how == Apply::Merging || existing->asDictionary()->isEmpty()))
                continue;
            ZEPDictionary* const made = new ZEPDictionary;
            Private::setOwnAt(target, change.steps, ZEPValue(made));
            made->release();
            changed = true;
            continue;
        }
        if (existing && sameLeaf(existing, &change.value))
            continue;
        Private::setOwnAt(target, change.steps, change.value);
        changed = true;
    }
    return changed;
}

bool removeAt(ZEPDictionary& target, const QStringList& steps)
{
    return removeLeaf(target, steps, true);
}

bool sameLeaf(const ZEPValue* a, const ZEPValue* b)
{
    if (!a || !b)
        return a == b;
    if (a->type() == eDictionary && b->type() == eDictionary) {
        const ZEPDictionary* first = a->asDictionary();
        const ZEPDictionary* second = b->asDictionary();
        return first == second || (first->isEmpty() && second->isEmpty());
    }
    if (a->type() == eDouble && b->type() == eDouble && std::isnan(a->asDouble()) && std::isnan(b->asDouble()))
        return true;
    return *a == *b;
}

bool storedForm(Change& change)
{
    if (!std::all_of(change.steps.cbegin(), change.steps.cend(), keyCarried))
        return false;
    if (!change.present)
        return true;
    switch (change.value.type()) {
    case eObject:
    case ePointer:
        return false;
    case eDictionary:
        return change.value.asDictionary()->isEmpty();
    case eNull:
    case eEmpty:
    case eBool:
    case eLong:
        return true;
    case eString:
        if (plainText(change.value.asString(), false))
            return true;
        break;
    default:
        break;
    }
    ZEPValue written = change.value;
    ZEPParseError error;
    ZEPValue back = ZEPValue::unmarshal(written.marshal(), &error);
    // Text after a U+0000 and lone surrogates are lost on the way; a double keeps the
    // precision that the format writes.
    if (error.kind != ZEPParseError::NoError || (back.type() != eDouble && !sameLeaf(&back, &change.value)))
        return false;
    change.value = back;
    return true;
}

} // namespace zepleaves
