// Internal, not API.
//
// The hash index that a dictionary keeps beside its ordered entries, so that a lookup
// costs one hash of the key and about one comparison whatever the dictionary's size,
// while iteration, keys() and the text stay in key order. It lives in the dictionary's
// ZEPBase record (the exported layout cannot grow) and is changed only by the
// dictionary's mutators, never by a lookup: threads may read a dictionary that their
// copies share.
//
// An open-addressed table of (32-bit hash, map entry) slots, linear probing in Robin
// Hood order (a miss stops as soon as it meets an entry nearer its home than the key
// would be) with backward-shift deletion, at most 7/8 full. The hash is seeded once per
// process. No entry may sit further than kMaxDistance from its home: keys that crowd
// together (chosen to collide, say) make the dictionary give its index up for good,
// and it searches its map, as one without an index does, so that no text of keys costs
// more than a search of the map for each.

#ifndef ZEPBASE_ZEPDICTIONARYINDEX_P_H
#define ZEPBASE_ZEPDICTIONARYINDEX_P_H

#include "foundation/ZEPBase_p.h"

#include <zepbase/ZEPValue.h>

#include <QtCore/QMap>
#include <QtCore/QString>

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

class ZEPDictionaryIndex final : public ZEPBaseExtension
{
    struct Slot;

public:
    using Entries = QMap<QString, ZEPValue>;
    // A map entry, valid for as long as the map is not copied on write or replaced:
    // inserting and erasing other entries leaves it where it is.
    using Entry = Entries::iterator;
    static_assert(std::is_trivially_copyable<Entry>::value, "index slots copy entries as bytes");

    // Dictionaries with fewer own entries have no index: a search of so small a map
    // costs about what a hash does. One is built when an insertion reaches this size and
    // dropped when removals bring the count below half of it.
    static constexpr qsizetype kIndexFrom = 16;

    // How far from its home an entry may be placed: keys spread by the hash sit no more
    // than about 40 places from theirs in the largest tables.
    static constexpr quint32 kMaxDistance = 128;

    // Never 0, which marks an empty slot.
    static quint32 hashOf(const QChar* chars, qsizetype size);

    // A key and its hash, computed on first use: a lookup that meets no index (small
    // dictionaries, up a parent chain) never hashes, and one that meets several hashes
    // once.
    class Key
    {
    public:
        explicit Key(const QString& key)
            : m_key(key)
        {
        }
        const QString& text() const { return m_key; }
        quint32 hash() const
        {
            if (!m_hash)
                m_hash = hashOf(m_key.constData(), m_key.size());
            return m_hash;
        }

    private:
        const QString& m_key;
        mutable quint32 m_hash = 0;
    };

    // Where a missing key would go, as find() leaves it for insert().
    struct Place
    {
        quint32 hash = 0;
        quint32 at = 0;
        quint32 distance = 0;
    };

    // The entries that a dictionary is filled with, each with its hash taken while its
    // key is at hand, so that the index built at the end reads no key again.
    class Pending
    {
    public:
        void add(quint32 hash, Entry entry)
        {
            if (m_slots.empty())
                m_slots.reserve(std::size_t(kIndexFrom));
            m_slots.push_back(slotOf(hash, entry));
        }
        // Room for the entries of a fill that adds `count` of them, made at once: growing
        // step by step copies the slots and, past a few KiB, makes the allocator tidy up
        // its small free blocks at each step.
        void reserve(qsizetype count)
        {
            if (count >= kIndexFrom)
                m_slots.reserve(std::size_t(count));
        }
        // After an entry has gone, which the pending ones may still name.
        void drop() { m_whole = false; }
        // True when these are every entry of a map of `size` entries.
        bool holdsAll(qsizetype size) const { return m_whole && qsizetype(m_slots.size()) == size; }

    private:
        friend class ZEPDictionaryIndex;
        std::vector<Slot> m_slots;
        bool m_whole = true;
    };

    // An index of every entry of `entries`, with room for one more, or a refusal. The
    // map must not be shared, so that its entries are its own.
    static std::unique_ptr<ZEPDictionaryIndex> build(Entries& entries);
    // The same from the pending entries, which must be every entry of the map.
    static std::unique_ptr<ZEPDictionaryIndex> build(Entries& entries, const Pending& pending);
    // What a dictionary keeps instead of an index that it has given up: it serves no
    // map that has entries.
    static std::unique_ptr<ZEPDictionaryIndex> refusal();
    bool isRefusal() const { return m_mask == 0; }

    // The index is kept for one map's entries; it answers only for that map. A map that
    // was copied on write or replaced without the index being told is not served.
    bool serves(const Entries& entries) const { return m_ownerEnd == entries.constEnd(); }
    qsizetype size() const { return qsizetype(m_count); }

    // The entry under `key`; false when there is none, and then `*place` (when given)
    // is where it would be inserted.
    bool find(const QString& key, quint32 hash, Entry* entry, Place* place = nullptr) const
    {
        const quint32 at = locate(key, hash, place);
        if (at == kNowhere)
            return false;
        *entry = entryAt(at);
        return true;
    }

    // True when one more entry fits; otherwise resized() must make the room first.
    bool hasRoom() const { return (quint64(m_count) + 1) * 8 <= quint64(m_mask + 1) * 7; }
    // True when removals have left the table so empty that resized() makes it smaller.
    bool isSparse() const { return quint64(m_count) * 32 <= quint64(m_mask + 1) * 7; }
    // Stores `entry`, which find() did not find, where find() left `place`. Needs room.
    // False when an entry would have to move too far from its home: the index is then
    // no longer whole, and is to be given up.
    bool insert(const Place& where, Entry entry);
    // Takes the entry under `key` out of the index; false when there is none.
    bool take(const QString& key, quint32 hash, Entry* entry);

    // The same index in a table of a size for its count (and one more entry, with
    // `forOneMore`): larger when it is full, smaller when it is sparse; a refusal when
    // no such table can be had. Null when no other size is wanted.
    std::unique_ptr<ZEPDictionaryIndex> resized(bool forOneMore) const;

    // The slots follow the object in its one block.
    static void operator delete(void* block);

private:
    struct Slot
    {
        quint32 hash; // 0: empty
        unsigned char entry[sizeof(Entry)];
    };

    ZEPDictionaryIndex(quint32 capacity, Entries::const_iterator ownerEnd)
        : m_mask(capacity - 1)
        , m_ownerEnd(ownerEnd)
    {
    }
    static constexpr quint32 kNowhere = ~0u;

    // The slot that holds `key`, or kNowhere.
    quint32 locate(const QString& key, quint32 hash, Place* place) const
    {
        const QChar* const chars = key.constData();
        const qsizetype size = key.size();
        const Slot* const table = slotTable();
        quint32 at = hash & m_mask;
        for (quint32 distance = 0;; ++distance, at = (at + 1) & m_mask) {
            const quint32 stored = table[at].hash;
            // Robin Hood order: the key would have displaced an entry nearer its home.
            if (stored == 0 || ((at - stored) & m_mask) < distance) {
                if (place)
                    *place = Place{hash, at, distance};
                return kNowhere;
            }
            if (stored == hash) {
                const QString& storedKey = entryAt(at).key();
                if (storedKey.size() == size && sameUnits(storedKey.constData(), chars, size))
                    return at;
            }
        }
    }

    // Four UTF-16 units as one word, in the machine's byte order.
    static quint64 wordAt(const QChar* at)
    {
        quint64 word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
    // Keys are short: four units at a time, the last four overlapping, and no call.
    static bool sameUnits(const QChar* first, const QChar* second, qsizetype size)
    {
        if (size < 4) {
            for (qsizetype i = 0; i < size; ++i) {
                if (first[i] != second[i])
                    return false;
            }
            return true;
        }
        for (qsizetype i = 0; i + 4 < size; i += 4) {
            if (wordAt(first + i) != wordAt(second + i))
                return false;
        }
        return wordAt(first + size - 4) == wordAt(second + size - 4);
    }

    // hashOf() with the process's seed given.
    static inline quint32 hashWith(quint64 seed, const QChar* chars, qsizetype size);

    static std::unique_ptr<ZEPDictionaryIndex> make(quint32 capacity, Entries::const_iterator ownerEnd);
    static quint32 capacityFor(qsizetype count);

    Slot* slotTable() { return reinterpret_cast<Slot*>(this + 1); }
    const Slot* slotTable() const { return reinterpret_cast<const Slot*>(this + 1); }
    Entry entryAt(quint32 at) const
    {
        Entry entry;
        std::memcpy(static_cast<void*>(&entry), slotTable()[at].entry, sizeof(Entry));
        return entry;
    }
    static Slot slotOf(quint32 hash, Entry entry)
    {
        Slot slot;
        slot.hash = hash;
        std::memcpy(slot.entry, static_cast<const void*>(&entry), sizeof(Entry));
        return slot;
    }
    // Robin Hood insertion of a slot that is `distance` from its home at `at`: no key is
    // compared. Needs room. False when an entry would be placed further than
    // kMaxDistance from its home.
    bool place(Slot slot, quint32 at, quint32 distance);

    quint32 m_mask;
    quint32 m_count = 0;
    Entries::const_iterator m_ownerEnd;
};

#endif // ZEPBASE_ZEPDICTIONARYINDEX_P_H
