#include "ZEPDictionaryIndex_p.h"

#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

// The smallest table.
constexpr quint32 kMinCapacity = 16;
// Slots are numbered in 32 bits. A map too large for the largest table goes without
// an index.
constexpr quint32 kMaxCapacity = 1u << 31;

Q_NEVER_INLINE quint64 drawSeed()
{
    return QRandomGenerator::system()->generate64();
}

// Drawn once per process, so that where keys land differs from one process to the
// next; the bound on their distance from home does the rest (see the header).
inline quint64 hashSeed()
{
    static const quint64 seed = drawSeed();
    return seed;
}

// Asks for the cache line at `address` ahead of its use; nothing where the compiler
// offers no way to.
inline void prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 1);
#else
    Q_UNUSED(address);
#endif
}

constexpr quint64 kOdd = 0x9e3779b97f4a7c15ULL;

inline quint64 mixWord(quint64 state, quint64 word)
{
    state = (state ^ word) * kOdd;
    return state ^ (state >> 32);
}

} // namespace

quint32 ZEPDictionaryIndex::hashOf(const QChar* chars, qsizetype size)
{
    return hashWith(hashSeed(), chars, size);
}

quint32 ZEPDictionaryIndex::hashWith(quint64 seed, const QChar* chars, qsizetype size)
{
    // Four UTF-16 units at a time (no hash outlives the process, so the machine's byte
    // order does), then MurmurHash3's finalizer, which spreads every bit of the state over
    // the low bits that pick a slot.
    quint64 state = seed ^ (quint64(size) * kOdd);
    const QChar* const wholeEnd = chars + (size & ~qsizetype(3));
    for (const QChar* at = chars; at != wholeEnd; at += 4)
        state = mixWord(state, wordAt(at));
    if (const qsizetype rest = size & 3) {
        // The last four units, overlapping the words before (the size is in the state);
        // a key shorter than that is gathered unit by unit.
        quint64 word = 0;
        if (size >= 4) {
            word = wordAt(chars + size - 4);
        } else {
            for (qsizetype i = 0; i < rest; ++i)
                word |= quint64(chars[i].unicode()) << (16 * i);
        }
        state = mixWord(state, word);
    }
    state ^= state >> 33;
    state *= 0xff51afd7ed558ccdULL;
    state ^= state >> 33;
    state *= 0xc4ceb9fe1a85ec53ULL;
    state ^= state >> 33;
    const quint32 hash = quint32(state);
    return hash ? hash : 1u;
}

quint32 ZEPDictionaryIndex::capacityFor(qsizetype count)
{
    quint32 capacity = kMinCapacity;
    while (quint64(count) * 8 > quint64(capacity) * 7 && capacity < kMaxCapacity)
        capacity *= 2;
    return capacity;
}

std::unique_ptr<ZEPDictionaryIndex> ZEPDictionaryIndex::make(quint32 capacity, Entries::const_iterator ownerEnd)
{
    // Zeroed, empty slots: a large block comes so from the system, at no cost.
    void* const block = std::calloc(1, sizeof(ZEPDictionaryIndex) + sizeof(Slot) * std::size_t(capacity));
    if (!block)
        throw std::bad_alloc();
    return std::unique_ptr<ZEPDictionaryIndex>(new (block) ZEPDictionaryIndex(capacity, ownerEnd));
}

void ZEPDictionaryIndex::operator delete(void* block)
{
    std::free(block);
}

std::unique_ptr<ZEPDictionaryIndex> ZEPDictionaryIndex::build(Entries& entries)
{
    if ((quint64(entries.size()) + 1) * 8 > quint64(kMaxCapacity) * 7)
        return refusal();
    std::unique_ptr<ZEPDictionaryIndex> index = make(capacityFor(entries.size() + 1), entries.constEnd());
    // Each entry is placed a few entries after its hash is known and its home asked for
    // ahead, so that a table larger than the caches does not wait on every slot.
    constexpr qsizetype kAhead = 8;
    Slot pending[kAhead];
    qsizetype count = 0;
    const Slot* const table = index->slotTable();
    const quint64 seed = hashSeed();
    const Entry end = entries.end();
    for (Entry it = entries.begin(); it != end; ++it, ++count) {
        const quint32 hash = hashWith(seed, it.key().constData(), it.key().size());
        prefetch(table + (hash & index->m_mask));
        Slot& next = pending[count % kAhead];
        if (count >= kAhead && !index->place(next, next.hash & index->m_mask, 0))
            return refusal();
        next = slotOf(hash, it);
    }
    for (qsizetype i = std::max<qsizetype>(0, count - kAhead); i < count; ++i) {
        const Slot& last = pending[i % kAhead];
        if (!index->place(last, last.hash & index->m_mask, 0))
            return refusal();
    }
    return index;
}

std::unique_ptr<ZEPDictionaryIndex> ZEPDictionaryIndex::build(Entries& entries, const Pending& pending)
{
    Q_ASSERT(pending.holdsAll(entries.size()));
    if ((quint64(entries.size()) + 1) * 8 > quint64(kMaxCapacity) * 7)
        return refusal();
    std::unique_ptr<ZEPDictionaryIndex> index = make(capacityFor(entries.size() + 1), entries.constEnd());
    const Slot* const table = index->slotTable();
    const std::size_t count = pending.m_slots.size();
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            prefetch(table + (pending.m_slots[i + kAhead].hash & index->m_mask));
        const Slot& slot = pending.m_slots[i];
        if (!index->place(slot, slot.hash & index->m_mask, 0))
            return refusal();
    }
    return index;
}

std::unique_ptr<ZEPDictionaryIndex> ZEPDictionaryIndex::refusal()
{
    return make(1, Entries::const_iterator());
}

bool ZEPDictionaryIndex::place(Slot slot, quint32 at, quint32 distance)
{
    Slot* const table = slotTable();
    for (;; ++distance, at = (at + 1) & m_mask) {
        if (distance > kMaxDistance)
            return false;
        Slot& here = table[at];
        if (here.hash == 0) {
            here = slot;
            ++m_count;
            return true;
        }
        // The entry that is nearer its home than this one would be gives its place up
        // and moves on.
        const quint32 hereDistance = (at - here.hash) & m_mask;
        if (hereDistance < distance) {
            std::swap(here, slot);
            distance = hereDistance;
        }
    }
}

bool ZEPDictionaryIndex::insert(const Place& where, Entry entry)
{
    return place(slotOf(where.hash, entry), where.at, where.distance);
}

bool ZEPDictionaryIndex::take(const QString& key, quint32 hash, Entry* entry)
{
    quint32 at = locate(key, hash, nullptr);
    if (at == kNowhere)
        return false;
    *entry = entryAt(at);
    Slot* const table = slotTable();
    // Backward shift: each following entry that is not at its home moves one place back.
    for (;;) {
        const quint32 next = (at + 1) & m_mask;
        const quint32 nextHash = table[next].hash;
        if (nextHash == 0 || ((next - nextHash) & m_mask) == 0) {
            table[at].hash = 0;
            break;
        }
        table[at] = table[next];
        at = next;
    }
    --m_count;
    return true;
}

std::unique_ptr<ZEPDictionaryIndex> ZEPDictionaryIndex::resized(bool forOneMore) const
{
    const quint32 capacity = m_mask + 1;
    const quint64 count = quint64(m_count) + (forOneMore ? 1 : 0);
    const quint32 wanted = capacityFor(qsizetype(count));
    if (count * 8 > quint64(wanted) * 7)
        return refusal();
    // Shrunk only when a quarter of the table would do, so that a count going up and
    // down across a boundary does not resize at every step.
    if (wanted == capacity || (wanted < capacity && quint64(wanted) * 4 > capacity))
        return nullptr;
    std::unique_ptr<ZEPDictionaryIndex> index = make(wanted, m_ownerEnd);
    const Slot* const table = slotTable();
    for (quint32 at = 0; at < capacity; ++at) {
        if (table[at].hash && !index->place(table[at], table[at].hash & index->m_mask, 0))
            return refusal();
    }
    return index;
}
