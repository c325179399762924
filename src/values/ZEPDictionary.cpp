#include <zepbase/ZEPDictionary.h>

#include "ZEPDictionary_p.h"
#include "foundation/ZEPBase_p.h"
#include "foundation/ZEPVisitGuard_p.h"

#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <utility>

namespace {

using Private = ZEPDictionaryPrivate;
using Entries = Private::Entries;
// Assignment can make a parent chain that comes back on itself.
using ChainLoopGuard = zepguard::ChainLoopGuard<ZEPDictionary>;

// Where the step that begins at `from` ends: the index of the next ".", or `size`.
qsizetype stepEndAt(const QChar* chars, qsizetype from, qsizetype size)
{
    while (from < size && chars[from] != QChar(Private::kStepSeparator))
        ++from;
    return from;
}

// The steps of one key path as map keys over the path's own characters, so that a
// path lookup allocates nothing. A step's key is valid until the next one is made and
// is for lookups only: a copy would share the borrowed characters, so none is made.
class StepKeys
{
public:
    StepKeys()
    {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        // Qt 5's fromRawData() allocates a header for each string. The key's header lives
        // here instead, marked static as QStringLiteral's are, so that it is never
        // counted or freed; alloc 0 marks the characters as not the string's own.
        m_header.ref.atomic.storeRelaxed(-1);
        m_header.alloc = 0;
        m_header.capacityReserved = 0;
#endif
    }
    StepKeys(const StepKeys&) = delete;
    StepKeys& operator=(const StepKeys&) = delete;

    const QString& operator()(const QChar* chars, qsizetype size)
    {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        m_header.size = int(size);
        m_header.offset = qptrdiff(quintptr(chars) - quintptr(&m_header));
#else
        m_key = QString::fromRawData(chars, size);
#endif
        return m_key;
    }

private:
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QStringData m_header{};
    QString m_key{QStringDataPtr{&m_header}};
#else
    QString m_key;
#endif
};

// Dictionaries on this thread whose getValue() has passed the question on to their
// parent. A parent chain that comes back to one of them ends the search instead of
// recursing forever. Only consulted when a lookup moves to a parent: an answer found
// in the dictionary asked never touches it.
struct AskingParentVisit
{
};
using AskingParent = zepguard::ThreadFrame<AskingParentVisit, const ZEPDictionary*>;

// The references that dictionaries being destroyed on this thread have still to give
// back: the nested dictionaries their entries held and their parents. A destructor
// puts its own on the list instead of releasing them, and the outermost destruction
// gives them back one at a time; a dictionary that one of them destroys puts its own
// on the list in turn. So no depth of nesting and no length of a parent chain makes
// the destructors recurse. The last one on the list is given back first, and each
// destructor puts its own on it in reverse, so that the order is the one recursion
// gives: the entries' dictionaries in key order, each with everything it alone held,
// then the parent.
using PendingReleases = QVarLengthArray<ZEPDictionary*, 32>;

struct ReleaseWork
{
    // The outermost destruction's list; null when no dictionary is being destroyed.
    PendingReleases* pending = nullptr;
    // True while a destructor clears its entries: releaseHeld() then defers.
    bool collecting = false;
};

thread_local ReleaseWork t_releaseWork;

// Puts `dictionary` on the list; false when there is no room left for it.
bool defer(PendingReleases& pending, ZEPDictionary* dictionary) noexcept
{
    try {
        pending.append(dictionary);
        return true;
    } catch (...) {
        return false;
    }
}

// Clears every value as clear() does, the references to their dictionaries put on the
// list in key order.
void clearEntryValues(Entries& entries, ReleaseWork& work)
{
    const bool wasCollecting = work.collecting;
    work.collecting = true;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        it->clear();
    work.collecting = wasCollecting;
}

// Gives back every reference on the list, last first, with those that the
// destructions it causes put on it in turn.
void releaseAll(PendingReleases& pending)
{
    while (!pending.isEmpty()) {
        ZEPDictionary* const next = pending.last();
        pending.removeLast();
        next->release();
    }
}

} // namespace

namespace {

using Index = ZEPDictionaryIndex;

// Only this class puts an extension into a dictionary's record.
std::unique_ptr<ZEPBaseExtension>& indexHolder(const ZEPDictionary& dictionary)
{
    return ZEPBasePrivate::get(dictionary)->extension;
}

Index* indexIn(const ZEPDictionary& dictionary)
{
    return static_cast<Index*>(indexHolder(dictionary).get());
}

// The index with room for one more entry, grown if it is full; null when it had to be
// given up.
Index* withRoom(std::unique_ptr<ZEPBaseExtension>& holder, Index* index)
{
    if (index->hasRoom())
        return index;
    std::unique_ptr<Index> grown = index->resized(true);
    Index* const result = grown->isRefusal() ? nullptr : grown.get();
    holder = std::move(grown);
    return result;
}

} // namespace

const ZEPDictionaryIndex* ZEPDictionaryPrivate::indexOf(const ZEPDictionary& dictionary)
{
    return indexIn(dictionary);
}

namespace {

// Out of line, so that a search of a small dictionary's map pays for none of it.
Q_NEVER_INLINE ZEPValue* indexedEntry(const Index& index, const ZEPDictionaryIndex::Key& key)
{
    Index::Entry entry;
    return index.find(key.text(), key.hash(), &entry) ? &entry.value() : nullptr;
}

} // namespace

ZEPValue* ZEPDictionaryPrivate::ownEntry(const ZEPDictionary& dictionary, const Key& key)
{
    const Index* const index = indexIn(dictionary);
    if (index && index->serves(dictionary.m_entries))
        return indexedEntry(*index, key);
    const auto it = dictionary.m_entries.constFind(key.text());
    return it == dictionary.m_entries.constEnd() ? nullptr : const_cast<ZEPValue*>(&it.value());
}

ZEPDictionaryIndex* ZEPDictionaryPrivate::indexToChange(ZEPDictionary& dictionary)
{
    std::unique_ptr<ZEPBaseExtension>& holder = indexHolder(dictionary);
    Index* const index = static_cast<Index*>(holder.get());
    Entries& entries = dictionary.m_entries;
    if (!index || index->isRefusal())
        return nullptr;
    if (entries.isDetached() && index->serves(entries))
        return index;
    // A snapshot shares the map, whose entries become copies of their own on the first
    // change; or the map was replaced behind the index's back.
    holder.reset();
    entries.detach();
    holder = Index::build(entries);
    Index* const built = indexIn(dictionary);
    return built->isRefusal() ? nullptr : built;
}

ZEPValue& ZEPDictionaryPrivate::entryToWrite(ZEPDictionary& dictionary, const QString& key, bool reading,
                                             Pending* pending)
{
    std::unique_ptr<ZEPBaseExtension>& holder = indexHolder(dictionary);
    Entries& entries = dictionary.m_entries;
    Index* index = holder ? indexToChange(dictionary) : nullptr;
    if (index)
        index = withRoom(holder, index);
    if (index) {
        const quint32 hash = Index::hashOf(key.constData(), key.size());
        Index::Entry entry;
        Index::Place place;
        if (index->find(key, hash, &entry, &place)) {
            if (reading)
                entry.value().clear();
            return entry.value();
        }
        entry = reading ? entries.insert(entries.constEnd(), key, ZEPValue()) : entries.insert(key, ZEPValue());
        if (!index->insert(place, entry))
            holder = Index::refusal();
        return entry.value();
    }
    // Without an index (or with one given up). The insertion at the end replaces a
    // repeated key's value with an eNull one.
    if (reading) {
        const qsizetype before = entries.size();
        const Index::Entry entry = entries.insert(entries.constEnd(), key, ZEPValue());
        if (pending && entries.size() != before)
            pending->add(Index::hashOf(key.constData(), key.size()), entry);
        return entry.value();
    }
    // Nodes stay where they are while others are added, so the entry outlives the
    // building of the index.
    ZEPValue& value = entries[key];
    if (!holder && entries.size() >= Index::kIndexFrom)
        holder = Index::build(entries);
    return value;
}

ZEPValue& ZEPDictionaryPrivate::ownEntryToSet(ZEPDictionary& dictionary, const QString& key)
{
    return entryToWrite(dictionary, key, false, nullptr);
}

ZEPValue& ZEPDictionaryPrivate::entryToRead(ZEPDictionary& dictionary, const QString& key, Pending* pending)
{
    return entryToWrite(dictionary, key, true, pending);
}

void ZEPDictionaryPrivate::indexRead(ZEPDictionary& dictionary, const Pending* pending)
{
    std::unique_ptr<ZEPBaseExtension>& holder = indexHolder(dictionary);
    Entries& entries = dictionary.m_entries;
    if (holder || entries.size() < Index::kIndexFrom)
        return;
    // A map shared since the pending entries were taken has other nodes now.
    if (pending && entries.isDetached() && pending->holdsAll(entries.size())) {
        holder = Index::build(entries, *pending);
        return;
    }
    entries.detach();
    holder = Index::build(entries);
}

bool ZEPDictionaryPrivate::removeOwn(ZEPDictionary& dictionary, const QString& key)
{
    Entries& entries = dictionary.m_entries;
    Index* const index = indexToChange(dictionary);
    Index::Entry entry;
    if (index) {
        if (!index->take(key, Index::hashOf(key.constData(), key.size()), &entry))
            return false;
    } else {
        entry = entries.find(key);
        if (entry == entries.end())
            return false;
    }
    entry.value().clear();
    entries.erase(entry);
    if (!index)
        return true;
    std::unique_ptr<ZEPBaseExtension>& holder = indexHolder(dictionary);
    if (index->size() < Index::kIndexFrom / 2) {
        holder.reset();
    } else if (index->isSparse()) {
        if (std::unique_ptr<Index> smaller = index->resized(false))
            holder = std::move(smaller);
    }
    return true;
}

void ZEPDictionaryPrivate::dropIndex(ZEPDictionary& dictionary)
{
    indexHolder(dictionary).reset();
}

std::unique_ptr<ZEPBaseExtension> ZEPDictionaryPrivate::takeIndex(ZEPDictionary& dictionary) noexcept
{
    return std::move(indexHolder(dictionary));
}

void ZEPDictionaryPrivate::giveIndex(ZEPDictionary& dictionary, std::unique_ptr<ZEPBaseExtension> index) noexcept
{
    indexHolder(dictionary) = std::move(index);
}

ZEPDictionary::ZEPDictionary(ZEPDictionary* parent)
    : m_parent(parent)
{
    if (m_parent)
        m_parent->retain();
}

ZEPDictionary::ZEPDictionary(const ZEPDictionary& other)
    : ZEPDictionaryBase(other)
    , m_parent(other.m_parent)
{
    if (m_parent)
        m_parent->retain();
    const QStringList sourceKeys = other.keys();
    Private::Pending pending;
    for (const QString& key : sourceKeys) {
        const ZEPValue* value = Private::ownEntry(other, key);
        if (!value && other.m_parent)
            value = other.m_parent->_internalGetValue(key, true);
        // A key listed by a derived class's keys() that nobody holds is skipped. Each is
        // stored under the very key, a dotted one too: a walk would write into a nested
        // dictionary that the source shares.
        if (value)
            Private::entryToRead(*this, key, &pending) = *value;
    }
    Private::indexRead(*this, &pending);
}

ZEPDictionary& ZEPDictionary::operator=(const ZEPDictionary& other)
{
    if (&other == this)
        return *this;
    // `other` may be kept alive only by one of this dictionary's entries, so clear()
    // can destroy it: its entries and parent are held here first and `other` is not
    // touched again.
    const Entries sourceEntries = other.m_entries;
    ZEPDictionary* const newParent = other.m_parent;
    if (newParent)
        newParent->retain();
    clear();
    // As the copy constructor takes them: each under its own key, none walked.
    Private::Pending pending;
    for (auto it = sourceEntries.cbegin(); it != sourceEntries.cend(); ++it)
        Private::entryToRead(*this, it.key(), &pending) = it.value();
    Private::indexRead(*this, &pending);
    ZEPDictionary* const oldParent = m_parent;
    m_parent = newParent;
    if (oldParent)
        oldParent->release();
    return *this;
}

ZEPDictionary::ZEPDictionary(ZEPDictionary&& other) noexcept
    : ZEPDictionaryBase()
    , m_parent(std::exchange(other.m_parent, nullptr))
{
    m_entries.swap(other.m_entries);
    Private::giveIndex(*this, Private::takeIndex(other));
}

ZEPDictionary& ZEPDictionary::operator=(ZEPDictionary&& other) noexcept
{
    if (&other == this)
        return *this;
    // As in the copy assignment, clear() can destroy `other`: what it holds is taken first.
    Entries taken;
    taken.swap(other.m_entries);
    std::unique_ptr<ZEPBaseExtension> index = Private::takeIndex(other);
    ZEPDictionary* const newParent = std::exchange(other.m_parent, nullptr);
    clear();
    m_entries.swap(taken);
    Private::giveIndex(*this, std::move(index));
    ZEPDictionary* const oldParent = std::exchange(m_parent, newParent);
    if (oldParent)
        oldParent->release();
    return *this;
}

ZEPDictionary::~ZEPDictionary()
{
    ReleaseWork& work = t_releaseWork;
    if (work.pending) {
        // Inside another destruction on this thread, which gives back what this one held.
        PendingReleases& pending = *work.pending;
        const qsizetype ownFrom = pending.size();
        clearEntryValues(m_entries, work);
        m_entries = Entries();
        // Without room on the list (memory exhausted) the parent is released right here.
        if (m_parent && !defer(pending, m_parent))
            m_parent->release();
        std::reverse(pending.begin() + ownFrom, pending.end());
        return;
    }
    // The outermost destruction gives its entries' dictionaries back before its map
    // goes, as clear() does, and its parent last.
    PendingReleases pending;
    work.pending = &pending;
    clearEntryValues(m_entries, work);
    std::reverse(pending.begin(), pending.end());
    releaseAll(pending);
    m_entries = Entries();
    if (m_parent)
        m_parent->release();
    releaseAll(pending);
    work.pending = nullptr;
}

void ZEPDictionaryPrivate::releaseHeld(ZEPDictionary* dictionary)
{
    ReleaseWork& work = t_releaseWork;
    if (work.collecting && defer(*work.pending, dictionary))
        return;
    dictionary->release();
}

ZEPValue* ZEPDictionary::_internalGetValue(const QString& key, bool inherit) const
{
    const Private::Key lookup(key);
    ChainLoopGuard guard(this);
    for (const ZEPDictionary* dictionary = this;;) {
        if (ZEPValue* value = Private::ownEntry(*dictionary, lookup))
            return value;
        if (!inherit)
            return nullptr;
        dictionary = dictionary->m_parent;
        if (!dictionary || guard.loopsAt(dictionary))
            return nullptr;
    }
}

ZEPDictionary* ZEPDictionary::resolve(QString& key, ZEPValue** value, bool inherit) const
{
    qsizetype lastStep = 0;
    ZEPDictionary* const target = Private::walk(*this, key, value, &lastStep, inherit);
    if (target && lastStep > 0)
        key = key.mid(lastStep);
    return target;
}

ZEPDictionary* ZEPDictionaryPrivate::walk(const ZEPDictionary& dictionary, const QString& key, ZEPValue** value,
                                          qsizetype* lastStep, bool inherit)
{
    if (value)
        *value = nullptr;
    const QChar* const chars = key.constData();
    const qsizetype size = key.size();
    qsizetype stepEnd = stepEndAt(chars, 0, size);
    if (stepEnd == size) {
        ZEPValue* found = dictionary._internalGetValue(key, inherit);
        if (!found)
            return nullptr;
        if (value)
            *value = found;
        if (lastStep)
            *lastStep = 0;
        return const_cast<ZEPDictionary*>(&dictionary);
    }

    StepKeys steps;
    ZEPValue* found = dictionary._internalGetValue(steps(chars, stepEnd), inherit);
    if (!found)
        return nullptr;
    const ZEPDictionary* current = &dictionary;
    qsizetype stepStart = 0;
    while (found && found->type() == eDictionary && stepEnd < size) {
        stepStart = stepEnd + 1;
        stepEnd = stepEndAt(chars, stepStart, size);
        current = found->asDictionary();
        // Later steps always search the parent chain of the dictionary walked into.
        found = current->_internalGetValue(steps(chars + stepStart, stepEnd - stepStart), true);
    }
    if (stepEnd < size)
        return nullptr;
    if (lastStep)
        *lastStep = stepStart;
    if (value)
        *value = found;
    return const_cast<ZEPDictionary*>(current);
}

const ZEPValue* ZEPDictionaryPrivate::findForGetter(const ZEPDictionary& start, const QString& key, quint32 kinds)
{
    const bool path = isPath(key);
    const Key lookup(key);
    ChainLoopGuard guard(&start);
    for (const ZEPDictionary* dictionary = &start;;) {
        const ZEPValue* found = nullptr;
        if (!path) {
            found = ownEntry(*dictionary, lookup);
        } else {
            ZEPValue* walked = nullptr;
            walk(*dictionary, key, &walked, nullptr, false);
            found = walked;
        }
        if (found && (kinds & kindBit(found->type())))
            return found;
        // Asking the parent for the whole key, as it was given.
        dictionary = dictionary->m_parent;
        if (!dictionary || guard.loopsAt(dictionary))
            return nullptr;
    }
}

bool ZEPDictionary::getBool(const QString& key) const
{
    const ZEPValue* value = Private::findForGetter(*this, key, Private::kAnyKind);
    return value ? value->asBool() : false;
}

qint32 ZEPDictionary::getLong(const QString& key) const
{
    const ZEPValue* value = Private::findForGetter(*this, key, Private::kAnyKind);
    return value ? value->asLong() : 0;
}

double ZEPDictionary::getDouble(const QString& key) const
{
    const ZEPValue* value = Private::findForGetter(*this, key, Private::kAnyKind);
    return value ? value->asDouble() : 0.0;
}

QString ZEPDictionary::getString(const QString& key) const
{
    const ZEPValue* value = Private::findForGetter(*this, key, Private::kAnyKind);
    return value ? value->asString() : QString();
}

QStringList ZEPDictionary::getStringList(const QString& key) const
{
    const ZEPValue* value = Private::findForGetter(*this, key, Private::kAnyKind);
    return value ? value->asStringList() : QStringList();
}

ZEPValue ZEPDictionary::getValue(const QString& key) const
{
    ZEPValue* found = nullptr;
    Private::walk(*this, key, &found, nullptr, false);
    if (found)
        return *found;
    if (!m_parent)
        return ZEPValue();
    // Each parent is asked what its own getValue() answers. A parent of this very class
    // answers as this function does, so it is asked here, in a loop, and no length of
    // chain makes the lookup recurse; a parent of a derived class is asked through the
    // virtual slot. The chain is guarded by the dictionaries that handed the question
    // on through the slot and, for the loop, by the parent-loop guard.
    const AskingParent asking(this);
    zepguard::ChainLoopGuard<ZEPDictionary> loop(this);
    for (const ZEPDictionary* parent = m_parent;;) {
        if (typeid(*parent) != typeid(ZEPDictionary)) {
            if (AskingParent::isVisiting(parent))
                return ZEPValue();
            return parent->getValue(key);
        }
        Private::walk(*parent, key, &found, nullptr, false);
        if (found)
            return *found;
        parent = parent->m_parent;
        if (!parent || loop.loopsAt(parent) || AskingParent::isVisiting(parent))
            return ZEPValue();
    }
}

QObject* ZEPDictionary::getObject(const QString& key) const
{
    const ZEPValue* value = Private::findForGetter(*this, key, Private::kindBit(eObject));
    return value ? static_cast<QObject*>(*value) : nullptr;
}

void* ZEPDictionary::getPointer(const QString& key) const
{
    const ZEPValue* value = Private::findForGetter(*this, key, Private::kindBit(ePointer));
    return value ? value->asVoidPointer() : nullptr;
}

ZEPDictionary* ZEPDictionary::getDictionary(const QString& key) const
{
    const ZEPValue* value = Private::findForGetter(*this, key, Private::kindBit(eDictionary));
    if (!value)
        return nullptr;
    ZEPDictionary* dictionary = value->asDictionary();
    dictionary->retain();
    return dictionary;
}

QString ZEPDictionary::get(const QString& key) const
{
    return getString(key);
}

bool ZEPDictionary::exists(const QString& key) const
{
    return Private::findForGetter(*this, key, Private::kAnyKind) != nullptr;
}

bool ZEPDictionary::contains(const QString& key) const
{
    return exists(key);
}

eValueType ZEPDictionary::typeOf(const QString& key) const
{
    ZEPValue* found = nullptr;
    Private::walk(*this, key, &found, nullptr, false);
    return found ? found->type() : eEmpty;
}

QStringList ZEPDictionary::keys() const
{
    return m_entries.keys();
}

QStringList ZEPDictionary::values() const
{
    const QStringList ownKeys = keys();
    QStringList result;
    result.reserve(ownKeys.size());
    for (const QString& key : ownKeys)
        result.append(getString(key));
    return result;
}

ZEPValue* ZEPDictionaryPrivate::entryToSet(ZEPDictionary& dictionary, const QString& key, HandOver* handOver,
                                           bool noting)
{
    if (!isPath(key)) {
        if (noting)
            noteKey(key, QLatin1String("set"));
        return &ownEntryToSet(dictionary, key);
    }
    qsizetype lastStep = 0;
    ZEPDictionary* const target = walk(dictionary, key, nullptr, &lastStep, true);
    if (!target) {
        if (noting)
            noteKey(key, QLatin1String("set"));
        return &ownEntryToSet(dictionary, key);
    }
    // The target's own set() notes the last step.
    if (target != &dictionary && handOver) {
        handOver->target = target;
        handOver->step = key.mid(lastStep);
        return nullptr;
    }
    // The last step has no "." left, so this is what the target's own set() would write.
    const QString step = key.mid(lastStep);
    if (noting)
        noteKey(step, QLatin1String("set"));
    return &ownEntryToSet(*target, step);
}

// Every set overload below: a path that walks into another dictionary is stored there
// under its last step, as that dictionary's own set() stores it (the QString overload
// calls that set() through the virtual slot); otherwise the value goes into this
// dictionary's own entries, under the last step or, when the walk fails, under the
// whole key. The slot's own set() makes the new payload before it drops the old, so an
// argument that the old value keeps alive stays valid.

void ZEPDictionary::set(const QString& key)
{
    Private::entryToSet(*this, key)->set();
}

void ZEPDictionary::set(const QString& key, bool value)
{
    Private::entryToSet(*this, key)->set(value);
}

void ZEPDictionary::set(const QString& key, qint32 value)
{
    Private::entryToSet(*this, key)->set(value);
}

void ZEPDictionary::set(const QString& key, const double& value)
{
    Private::entryToSet(*this, key)->set(value);
}

void ZEPDictionary::set(const QString& key, const QString& value)
{
    // Handed on through the virtual slot, so that an override in the target runs.
    Private::HandOver handOver;
    if (ZEPValue* entry = Private::entryToSet(*this, key, &handOver))
        return entry->set(value);
    handOver.target->set(handOver.step, value);
}

void ZEPDictionary::set(const QString& key, const char* value)
{
    set(key, QString::fromUtf8(value));
}

void ZEPDictionary::set(const QString& key, const QStringList& value)
{
    Private::entryToSet(*this, key)->set(value);
}

void ZEPDictionary::set(const QString& key, QObject* value)
{
    Private::entryToSet(*this, key)->set(value);
}

void ZEPDictionary::set(const QString& key, void* value)
{
    Private::entryToSet(*this, key)->set(value);
}

void ZEPDictionary::set(const QString& key, ZEPDictionary* value)
{
    // A null pointer leaves an eNull value.
    Private::entryToSet(*this, key)->set(value);
}

void ZEPDictionary::set(const QString& key, const ZEPDictionary& value)
{
    ZEPDictionary* copy = new ZEPDictionary(value);
    set(key, copy);
    copy->release();
}

void ZEPDictionary::set(const QString& key, const ZEPValue& value)
{
    *Private::entryToSet(*this, key) = value;
}

void ZEPDictionary::remove(const QString& key)
{
    QString step = key;
    ZEPValue* found = nullptr;
    ZEPDictionary* target = resolve(step, &found, false);
    if (target && target != this)
        return target->remove(step);
    if (found)
        Private::removeOwn(*this, step);
}

void ZEPDictionary::clear()
{
    Private::dropIndex(*this);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        it->clear();
    m_entries = Entries();
}

void ZEPDictionary::update(const ZEPDictionary& source)
{
    // A snapshot of the source's entries: the source may be this dictionary, or be
    // changed or destroyed by the sets below.
    const Entries sourceEntries = source.m_entries;
    for (auto it = sourceEntries.cbegin(); it != sourceEntries.cend(); ++it)
        set(it.key(), it.value());
}
