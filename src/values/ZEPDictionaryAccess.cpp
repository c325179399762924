// The dictionary's getters with a caller's default, its size, own-path writes for
// layered settings (a child over a parent of defaults) and the deep copy.

#include <zepbase/ZEPDictionary.h>

#include "ZEPDictionary_p.h"
#include "foundation/ZEPBase_p.h"
#include "foundation/ZEPVisitGuard_p.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <vector>

namespace {

using Private = ZEPDictionaryPrivate;

// The value that the converting getters answer from, or null where they answer their
// default.
const ZEPValue* convertingGetterValue(const ZEPDictionary& dictionary, const QString& key)
{
    return Private::findForGetter(dictionary, key, Private::kAnyKind);
}

} // namespace

bool ZEPDictionary::getBool(const QString& key, bool defaultValue) const
{
    const ZEPValue* value = convertingGetterValue(*this, key);
    return value ? value->asBool() : defaultValue;
}

qint32 ZEPDictionary::getLong(const QString& key, qint32 defaultValue) const
{
    const ZEPValue* value = convertingGetterValue(*this, key);
    return value ? value->asLong() : defaultValue;
}

double ZEPDictionary::getDouble(const QString& key, double defaultValue) const
{
    const ZEPValue* value = convertingGetterValue(*this, key);
    return value ? value->asDouble() : defaultValue;
}

QString ZEPDictionary::getString(const QString& key, const QString& defaultValue) const
{
    const ZEPValue* value = convertingGetterValue(*this, key);
    return value ? value->asString() : defaultValue;
}

QStringList ZEPDictionary::getStringList(const QString& key, const QStringList& defaultValue) const
{
    const ZEPValue* value = convertingGetterValue(*this, key);
    return value ? value->asStringList() : defaultValue;
}

qsizetype ZEPDictionary::count() const
{
    return m_entries.size();
}

bool ZEPDictionary::isEmpty() const
{
    return m_entries.isEmpty();
}

void ZEPDictionary::setOwn(const QString& path, const ZEPValue& value)
{
    Private::noteKey(path, QLatin1String("setOwn"));
    Private::setOwnAt(*this, path.split(QChar(Private::kStepSeparator)), value);
}

ZEPDictionary* ZEPDictionaryPrivate::inheritedDictionary(const ZEPDictionary& dictionary, const QString& step)
{
    zepguard::ChainLoopGuard<ZEPDictionary> guard(&dictionary);
    for (const ZEPDictionary* holder = &dictionary;;) {
        const ZEPValue* found = ownEntry(*holder, step);
        if (found && found->type() == eDictionary)
            return found->asDictionary();
        holder = holder->m_parent;
        if (!holder || guard.loopsAt(holder))
            return nullptr;
    }
}

void ZEPDictionaryPrivate::setOwnAt(ZEPDictionary& dictionary, const QStringList& steps, const ZEPValue& value)
{
    // A copy first: `value` may live in an entry that a step below replaces.
    const ZEPValue stored = value;
    // Whether the parent chain reaches a dictionary, through parents and nested
    // dictionaries. One that only the entry being walked holds (its one reference) can be
    // reached only through the dictionary that holds the entry, and the walk never stands
    // in one that the chain reaches; so the chain is searched, once per call, only for a
    // dictionary that is held elsewhere too.
    QSet<const ZEPDictionary*> reached;
    bool searched = false;
    const auto reachedByParents = [&](const ZEPDictionary* nested) {
        if (ZEPBasePrivate::get(*nested)->referenceCount.load(std::memory_order_relaxed) == 1)
            return false;
        if (!searched) {
            searched = true;
            QVarLengthArray<const ZEPDictionary*, 16> pending;
            pending.append(dictionary.m_parent);
            while (!pending.isEmpty()) {
                const ZEPDictionary* next = pending.last();
                pending.removeLast();
                if (!next || reached.contains(next))
                    continue;
                reached.insert(next);
                pending.append(next->m_parent);
                for (const ZEPValue& held : next->m_entries) {
                    if (held.type() == eDictionary)
                        pending.append(held.asDictionary());
                }
            }
        }
        return reached.contains(nested);
    };
    ZEPDictionary* current = &dictionary;
    // The dictionary that the parent chain holds at the path walked so far, the parent
    // that a nested dictionary made at this point takes.
    ZEPDictionary* inherited = dictionary.m_parent;
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        const QString& step = steps.at(i);
        if (inherited)
            inherited = inheritedDictionary(*inherited, step);
        ZEPValue* own = ownEntry(*current, step);
        // A nested dictionary that the parent chain holds too is not this dictionary's
        // own to write into, even where an own entry shares it: the one at this path is
        // overlaid below, any other is written in a copy of its own.
        if (own && own->type() == eDictionary && own->asDictionary() != inherited) {
            ZEPDictionary* nested = own->asDictionary();
            if (reachedByParents(nested)) {
                ZEPDictionary* copy = new ZEPDictionary(*nested);
                own->set(copy);
                copy->release();
                nested = copy;
            }
            current = nested;
            continue;
        }
        ZEPDictionary* made = new ZEPDictionary(inherited);
        ownEntryToSet(*current, step).set(made);
        made->release();
        current = made;
    }
    ownEntryToSet(*current, steps.last()) = stored;
}

const ZEPValue* ZEPDictionaryPrivate::valueAt(const ZEPDictionary& dictionary, const QStringList& steps, bool inherit)
{
    const ZEPDictionary* current = &dictionary;
    for (qsizetype i = 0;; ++i) {
        const QString& step = steps.at(i);
        const ZEPValue* found = inherit ? current->_internalGetValue(step, true) : ownEntry(*current, step);
        if (!found || i + 1 == steps.size())
            return found;
        if (found->type() != eDictionary)
            return nullptr;
        current = found->asDictionary();
    }
}

ZEPRef<ZEPDictionary> ZEPDictionary::deepCopy() const
{
    ZEPRef<ZEPDictionary> top = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary(m_parent));
    Private::copyInto(*top, *this, false);
    return top;
}

void ZEPDictionaryPrivate::copyInto(ZEPDictionary& target, const ZEPDictionary& source, bool inheritedParents)
{
    // A work list instead of recursion, so that no depth of nesting overflows the stack.
    struct Open
    {
        const ZEPDictionary* source;
        ZEPDictionary* copy;
        ZEPDictionary::const_iterator at;
        Pending pending;
    };
    // Every source dictionary copied so far, those still open included.
    QHash<const ZEPDictionary*, ZEPDictionary*> copies;
    copies.insert(&source, &target);
    std::vector<Open> open;
    open.push_back(Open{&source, &target, source.begin(), {}});
    while (!open.empty()) {
        Open& current = open.back();
        if (current.at == current.source->end()) {
            indexRead(*current.copy, &current.pending);
            open.pop_back();
            continue;
        }
        const ZEPDictionary::Entry entry = *current.at++;
        // Keys come in key order, so each goes to the end of the copy's entries, as a
        // reader puts them there.
        ZEPValue& stored = entryToRead(*current.copy, entry.key, &current.pending);
        if (entry.value.type() != eDictionary) {
            stored = entry.value;
            continue;
        }
        const ZEPDictionary* nested = entry.value.asDictionary();
        ZEPDictionary* parent = nested->m_parent;
        if (inheritedParents) {
            ZEPDictionary* const outer = current.copy->m_parent;
            parent = outer ? inheritedDictionary(*outer, entry.key) : nullptr;
        }
        if (ZEPDictionary* copied = copies.value(nested)) {
            const bool inside = std::any_of(open.cbegin(), open.cend(),
                                            [nested](const Open& outer) { return outer.source == nested; });
            ZEPDictionary* const held = inside ? new ZEPDictionary(parent) : copied;
            stored.set(held);
            if (inside)
                held->release();
            continue;
        }
        ZEPDictionary* const copy = new ZEPDictionary(parent);
        stored.set(copy);
        copy->release();
        copies.insert(nested, copy);
        // `current` is not used again: the push may move it.
        open.push_back(Open{nested, copy, nested->begin(), {}});
    }
}
