// Random changes to a few dictionaries that hold one another (sets of single-step keys
// and of paths, of every kind of value, removals, clear, update, copies, deep copies,
// moves, assignments, own-path writes, items and whole texts read, conversions from
// maps and JSON) and, after each change, the hash index of every
// dictionary reachable from them held against a plain search of its ordered entries:
// each lookup finds the very entry that the search finds, and nothing where it finds
// nothing; an index serves its own map and counts its entries; a dictionary large
// enough has one (or has given it up), a small one none. The keys come from three
// pools: short names (so that paths walk into one another), numbered keys (so that
// dictionaries grow past the size of an index and shrink below it), and keys that the
// index's hash sends to one home (so that a dictionary gives its index up). Built on
// the internal library, which has the index.

#include "FuzzSupport.h"

#include "values/ZEPDictionary_p.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

using Private = ZEPDictionaryPrivate;
using Index = ZEPDictionaryIndex;

constexpr int kPool = 3;
constexpr int kNumbered = 120;
// More than an entry may sit away from its home.
constexpr int kCrowded = int(Index::kMaxDistance) + 40;

QStringList s_names;
QStringList s_numbered;
QStringList s_crowded;
// Keys and paths a change may use, and a few that none does.
QStringList s_probes;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

// Keys whose hashes agree in their low 12 bits: one home in every table of up to
// 4096 slots.
QStringList crowdedKeys()
{
    QStringList keys;
    const quint32 home = Index::hashOf(QStringLiteral("c0").constData(), 2) & 0xfffu;
    for (int i = 0; keys.size() < kCrowded; ++i) {
        const QString key = QStringLiteral("c%1").arg(i);
        if ((Index::hashOf(key.constData(), key.size()) & 0xfffu) == home)
            keys.append(key);
    }
    return keys;
}

class Changes
{
public:
    explicit Changes(FuzzedDataProvider& provider)
        : m_in(provider)
    {
        for (ZEPDictionary*& dictionary : m_pool)
            dictionary = keep(new ZEPDictionary);
    }

    ~Changes()
    {
        // Emptying every dictionary that can be reached first breaks the reference
        // cycles of the values that hold them; then the references kept here are the
        // last ones.
        QList<ZEPDictionary*> reached = m_made;
        QSet<ZEPDictionary*> seen(reached.cbegin(), reached.cend());
        for (int i = 0; i < reached.size(); ++i) {
            for (const auto& [key, value] : *reached.at(i)) {
                ZEPDictionary* nested = value.type() == eDictionary ? value.asDictionary() : nullptr;
                if (nested && !seen.contains(nested)) {
                    seen.insert(nested);
                    nested->retain();
                    reached.append(nested);
                }
            }
        }
        for (ZEPDictionary* dictionary : std::as_const(reached))
            dictionary->clear();
        for (ZEPDictionary* dictionary : std::as_const(reached))
            dictionary->release();
    }

    bool more() const { return m_in.remaining_bytes() > 0; }

    QByteArray last;

    void changeOne()
    {
        ZEPDictionary& target = *m_pool[pick()];
        const int op = m_in.ConsumeIntegralInRange(0, 20);
        last = "change " + QByteArray::number(op);
        switch (op) {
        case 0:
            target.set(key(), m_in.ConsumeIntegral<qint32>());
            break;
        case 1:
            target.set(path(), m_in.ConsumeIntegral<qint32>());
            break;
        case 2:
            // A few nested dictionaries at most: each one held is written (and
            // converted) in full wherever it is held, so many would make the texts of
            // the reading changes grow without bound.
            if (dictionariesHeld(target) < 3)
                target.set(key(), m_pool[pick()]);
            break;
        case 3:
            target.remove(m_in.ConsumeBool() ? key() : path());
            break;
        case 4:
            target.clear();
            break;
        case 5:
            target.update(*m_pool[pick()]);
            break;
        case 6: {
            // A copy and an assignment take the source's own keys as they are.
            const int at = pick();
            const ZEPDictionary& source = *m_pool[pick()];
            const QStringList keys = source.keys();
            m_pool[at] = keep(new ZEPDictionary(source));
            FUZZ_CHECK(m_pool[at]->keys() == keys, last);
            break;
        }
        case 7: {
            const ZEPDictionary& source = *m_pool[pick()];
            const QStringList keys = source.keys();
            target = source;
            FUZZ_CHECK(target.keys() == keys, last);
            break;
        }
        case 8:
            target.setOwn(path(), ZEPValue(m_in.ConsumeIntegral<qint32>()));
            break;
        case 9:
            target.unmarshalItem((m_in.ConsumeBool() ? key() : path()) + QStringLiteral("=d")
                                 + QString::number(m_in.ConsumeIntegral<qint32>()));
            break;
        case 10: {
            const int at = pick();
            m_pool[at] = keep(ZEPDictionary::unmarshal(m_pool[at]->marshal()));
            break;
        }
        case 11: {
            const int at = pick();
            ZEPRef<ZEPDictionary> converted = ZEPDictionary::fromVariantMap(m_pool[at]->toVariantMap());
            converted->retain();
            m_pool[at] = keep(converted.get());
            break;
        }
        case 15: {
            const int at = pick();
            m_pool[at] = keep(new ZEPDictionary(std::move(*m_pool[pick()])));
            break;
        }
        case 16:
            target = std::move(*m_pool[pick()]);
            break;
        case 17: {
            const int at = pick();
            ZEPRef<ZEPDictionary> copied = m_pool[pick()]->deepCopy();
            copied->retain();
            m_pool[at] = keep(copied.get());
            break;
        }
        case 18:
            target.set(m_in.ConsumeBool() ? key() : path(), m_in.ConsumeIntegral<qint64>());
            break;
        case 19:
            target.set(
                m_in.ConsumeBool() ? key() : path(),
                QDateTime::fromMSecsSinceEpoch(m_in.ConsumeIntegralInRange<qint64>(0, 253402300799999LL), Qt::UTC));
            break;
        case 20: {
            const int at = pick();
            ZEPRef<ZEPDictionary> converted = ZEPDictionary::fromJsonObject(m_pool[at]->toJsonObject());
            converted->retain();
            m_pool[at] = keep(converted.get());
            break;
        }
        case 12: {
            // Many at once, to grow past the size of an index.
            const QStringList& keys = m_in.ConsumeBool() ? s_numbered : s_crowded;
            const int from = m_in.ConsumeIntegralInRange(0, int(keys.size()) - 1);
            const int count = m_in.ConsumeIntegralInRange(1, int(keys.size()));
            for (int i = 0; i < count; ++i)
                target.set(keys.at((from + i) % keys.size()), qint32(i));
            break;
        }
        default: {
            const QStringList& keys = m_in.ConsumeBool() ? s_numbered : s_crowded;
            const int from = m_in.ConsumeIntegralInRange(0, int(keys.size()) - 1);
            const int count = m_in.ConsumeIntegralInRange(1, int(keys.size()));
            const int stride = m_in.ConsumeIntegralInRange(1, 7);
            for (int i = 0; i < count; i += stride)
                target.remove(keys.at((from + i) % keys.size()));
            break;
        }
        }
    }

    void checkAll() const
    {
        QSet<const ZEPDictionary*> seen;
        for (const ZEPDictionary* dictionary : m_pool)
            check(*dictionary, seen);
    }

private:
    // Keeps one reference to a dictionary of the pool until the end.
    ZEPDictionary* keep(ZEPDictionary* dictionary)
    {
        m_made.append(dictionary);
        return dictionary;
    }

    int pick() { return m_in.ConsumeIntegralInRange(0, kPool - 1); }

    static int dictionariesHeld(const ZEPDictionary& dictionary)
    {
        int held = 0;
        for (const auto& [key, value] : dictionary)
            held += value.type() == eDictionary ? 1 : 0;
        return held;
    }

    QString key()
    {
        const QStringList* pools[] = {&s_names, &s_numbered, &s_crowded};
        const QStringList& pool = *pools[m_in.ConsumeIntegralInRange(0, 2)];
        return pool.at(m_in.ConsumeIntegralInRange(0, int(pool.size()) - 1));
    }

    QString path()
    {
        QStringList steps;
        const int count = m_in.ConsumeIntegralInRange(2, 3);
        for (int i = 0; i < count; ++i)
            steps.append(m_in.ConsumeBool() ? s_names.at(m_in.ConsumeIntegralInRange(0, int(s_names.size()) - 1))
                                            : key());
        return steps.join(QLatin1Char('.'));
    }

    void check(const ZEPDictionary& dictionary, QSet<const ZEPDictionary*>& seen) const
    {
        if (seen.contains(&dictionary))
            return;
        seen.insert(&dictionary);
        const Private::Entries& entries = Private::entriesOf(dictionary);
        const Index* const index = Private::indexOf(dictionary);
        const QByteArray where = last + ", " + QByteArray::number(entries.size()) + " entries";
        if (index && !index->isRefusal()) {
            FUZZ_CHECK(index->serves(entries), where);
            FUZZ_CHECK(index->size() == entries.size(), where);
        }
        if (entries.size() >= Index::kIndexFrom)
            FUZZ_CHECK(index, where);
        if (entries.size() < Index::kIndexFrom / 2)
            FUZZ_CHECK(!index || index->isRefusal(), where);
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            FUZZ_CHECK(Private::ownEntry(dictionary, it.key()) == &it.value(), where + ", key " + fuzz::show(it.key()));
            if (it.value().type() == eDictionary)
                check(*it.value().asDictionary(), seen);
        }
        for (const QString& probe : std::as_const(s_probes)) {
            const auto plain = entries.constFind(probe);
            const ZEPValue* found = Private::ownEntry(dictionary, probe);
            FUZZ_CHECK(found == (plain == entries.constEnd() ? nullptr : &plain.value()),
                       where + ", probe " + fuzz::show(probe));
        }
    }

    FuzzedDataProvider& m_in;
    ZEPDictionary* m_pool[kPool];
    QList<ZEPDictionary*> m_made;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    s_names = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("k"), QString()};
    for (int i = 0; i < kNumbered; ++i)
        s_numbered.append(QStringLiteral("n%1").arg(i));
    s_crowded = crowdedKeys();
    // Every present key is looked up from the entries; the probes are for those
    // absent, a sample of each pool.
    s_probes = s_names;
    for (int i = 0; i < kNumbered; i += 5)
        s_probes.append(s_numbered.at(i));
    for (int i = 0; i < kCrowded; i += 5)
        s_probes.append(s_crowded.at(i));
    for (const QString& first : std::as_const(s_names)) {
        for (const QString& second : std::as_const(s_names))
            s_probes.append(first + QLatin1Char('.') + second);
    }
    s_probes << QStringLiteral("n") << QStringLiteral("n1000") << QStringLiteral("c") << QStringLiteral("absent");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    Changes changes(provider);
    for (int step = 0; step < 64 && changes.more(); ++step) {
        changes.changeOne();
        changes.checkAll();
    }
    return 0;
}
