// The dictionary's getters with a caller's default, its size, own-path writes for
// layered settings (a child over a parent of defaults) and the deep copy.

#include <zepbase/ZEPDictionary.h>

#include "ZEPDictionary_p.h"

#include <QtCore/QHash>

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
    // A copy first: `value` may live in an entry that a step below replaces.
    const ZEPValue stored = value;
    ZEPDictionary* current = this;
    // The dictionary that the parent chain holds at the path walked so far, the parent
    // that a nested dictionary made at this point takes.
    ZEPDictionary* inherited = m_parent;
    const QChar separator(Private::kStepSeparator);
    qsizetype stepStart = 0;
    for (qsizetype dot = path.indexOf(separator); dot >= 0; dot = path.indexOf(separator, stepStart)) {
        const QString step = path.mid(stepStart, dot - stepStart);
        stepStart = dot + 1;
        if (inherited) {
            const ZEPValue* found = Private::findForGetter(*inherited, step, Private::kindBit(eDictionary));
            inherited = found ? found->asDictionary() : nullptr;
        }
        ZEPValue* own = Private::entryOf(current->m_entries, step);
        // A nested dictionary that the parent chain holds too is not this dictionary's
        // own to write into, even where an own entry shares it.
        if (own && own->type() == eDictionary && own->asDictionary() != inherited) {
            current = own->asDictionary();
            continue;
        }
        ZEPDictionary* made = new ZEPDictionary(inherited);
        current->m_entries[step].set(made);
        made->release();
        current = made;
    }
    current->m_entries[path.mid(stepStart)] = stored;
}

ZEPRef<ZEPDictionary> ZEPDictionary::deepCopy() const
{
    // A work list instead of recursion, so that no depth of nesting overflows the stack.
    struct Open
    {
        const ZEPDictionary* source;
        ZEPDictionary* copy;
        const_iterator at;
    };
    ZEPRef<ZEPDictionary> top = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary(m_parent));
    // Every source dictionary copied so far, those still open included.
    QHash<const ZEPDictionary*, ZEPDictionary*> copies;
    copies.insert(this, top.get());
    std::vector<Open> open{Open{this, top.get(), begin()}};
    while (!open.empty()) {
        Open& current = open.back();
        if (current.at == current.source->end()) {
            open.pop_back();
            continue;
        }
        const Entry entry = *current.at++;
        // Keys come in key order, so each goes to the end of the copy's entries.
        Private::Entries& into = current.copy->m_entries;
        if (entry.value.type() != eDictionary) {
            into.insert(into.constEnd(), entry.key, entry.value);
            continue;
        }
        ZEPValue& stored = *into.insert(into.constEnd(), entry.key, ZEPValue());
        const ZEPDictionary* nested = entry.value.asDictionary();
        if (ZEPDictionary* copied = copies.value(nested)) {
            const bool inside = std::any_of(open.cbegin(), open.cend(),
                                            [nested](const Open& outer) { return outer.source == nested; });
            ZEPDictionary* const held = inside ? new ZEPDictionary(nested->m_parent) : copied;
            stored.set(held);
            if (inside)
                held->release();
            continue;
        }
        ZEPDictionary* const copy = new ZEPDictionary(nested->m_parent);
        stored.set(copy);
        copy->release();
        copies.insert(nested, copy);
        // `current` is not used again: the push may move it.
        open.push_back(Open{nested, copy, nested->begin()});
    }
    return top;
}
