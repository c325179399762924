// A dictionary built from the fuzz bytes (every kind, 64-bit integers, nesting, keys
// with and without dots, keys that the text cannot carry, parents, now and then a
// dictionary that holds one of its ancestors) is marshalled and read back. Every own
// entry whose key the text carries is written, dotted keys that no walk finds included:
// the text holds one item per such key, none of them empty. Reading back gives the same
// own entries, each with the value that its kind reads back as: eObject and ePointer
// become eNull, a double comes back exactly (to the bit), a 64-bit integer too, a
// string ends before U+0000, a dictionary already being written is empty. Compared key
// by key, values of the kinds that read back compare equal, and written again the
// dictionary read gives the same text. Every dictionary built is freed at the end: the
// live count returns to 0.

#include "DoubleText.h"
#include "FuzzSupport.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int s_live = 0;

// Counts its instances and reads its own entries, which the comparison needs.
class FuzzDictionary : public ZEPDictionary
{
public:
    explicit FuzzDictionary(ZEPDictionary* parent = nullptr)
        : ZEPDictionary(parent)
    {
        ++s_live;
    }
    ~FuzzDictionary() override { --s_live; }

    const ZEPValue* own(const QString& key) const { return _internalGetValue(key, false); }
};

QObject s_object;
int s_target = 0;

class Builder
{
public:
    explicit Builder(FuzzedDataProvider& provider)
        : m_in(provider)
    {
    }

    // Every dictionary made, each with one reference of the builder's own.
    QList<FuzzDictionary*> made;
    // An eObject or ePointer was set: their texts read back as eNull, written "a".
    bool pointers = false;

    FuzzDictionary* build(int depth)
    {
        FuzzDictionary* parent = nullptr;
        if (depth < 3 && m_in.ConsumeProbability<float>() < 0.2f)
            parent = build(depth + 1);
        auto* dictionary = new FuzzDictionary(parent);
        made.append(dictionary);
        m_path.append(dictionary);
        const int entries = m_in.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < entries && m_in.remaining_bytes() > 0; ++i)
            setOne(*dictionary, depth);
        m_path.removeLast();
        return dictionary;
    }

private:
    QString text(size_t maxLength) { return QString::fromUtf8(m_in.ConsumeRandomLengthString(maxLength).c_str()); }

    // Short names joined by dots make the path walks meet each other. Now and then a key
    // keeps a "," or "=" or U+0000, which the text cannot carry.
    QString key()
    {
        if (m_in.ConsumeBool()) {
            static const char* const names[] = {"a", "b", "k", ""};
            QStringList steps;
            const int count = m_in.ConsumeIntegralInRange(1, 3);
            for (int i = 0; i < count; ++i)
                steps.append(QLatin1String(names[m_in.ConsumeIntegralInRange(0, 3)]));
            return steps.join(QLatin1Char('.'));
        }
        QString k = text(12);
        if (m_in.ConsumeIntegralInRange(0, 7) != 0)
            k.remove(QLatin1Char(',')).remove(QLatin1Char('=')).remove(QChar(0));
        return k;
    }

    double number()
    {
        switch (m_in.ConsumeIntegralInRange(0, 4)) {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return m_in.ConsumeBool() ? std::numeric_limits<double>::infinity()
                                      : -std::numeric_limits<double>::infinity();
        case 2:
            return double(m_in.ConsumeIntegral<qint32>()) / 8.0;
        default:
            return m_in.ConsumeFloatingPoint<double>();
        }
    }

    void setOne(FuzzDictionary& dictionary, int depth)
    {
        const QString k = key();
        switch (m_in.ConsumeIntegralInRange(0, 12)) {
        case 0:
            dictionary.set(k, ZEPValue());
            break;
        case 1:
            dictionary.set(k);
            break;
        case 2:
            dictionary.set(k, m_in.ConsumeBool());
            break;
        case 3:
            dictionary.set(k, m_in.ConsumeIntegral<qint32>());
            break;
        case 4:
            dictionary.set(k, number());
            break;
        case 5:
            dictionary.set(k, &s_object);
            pointers = true;
            break;
        case 6:
            dictionary.set(k, static_cast<void*>(&s_target));
            pointers = true;
            break;
        case 7:
            dictionary.set(k, text(40)); // may hold U+0000
            break;
        case 8: {
            QStringList list;
            const int count = m_in.ConsumeIntegralInRange(0, 4);
            for (int i = 0; i < count; ++i)
                list.append(text(12));
            dictionary.set(k, list);
            break;
        }
        case 11:
            dictionary.set(k, m_in.ConsumeIntegral<qint64>());
            break;
        case 9:
        case 10:
            if (depth < 4) {
                FuzzDictionary* nested = build(depth + 1);
                dictionary.set(k, static_cast<ZEPDictionary*>(nested));
                break;
            }
            Q_FALLTHROUGH();
        default:
            // An ancestor (or the dictionary itself): a reference cycle.
            dictionary.set(
                k, static_cast<ZEPDictionary*>(m_path.at(m_in.ConsumeIntegralInRange(0, int(m_path.size()) - 1))));
            break;
        }
    }

    FuzzedDataProvider& m_in;
    QList<FuzzDictionary*> m_path;
};

// Dictionaries made for the expected read-back, each one reference owned by the
// value that holds it.
ZEPDictionary* expectedReadBack(const FuzzDictionary& source, QList<const ZEPDictionary*>& writing);

ZEPValue expectedValue(const ZEPValue& value, QList<const ZEPDictionary*>& writing)
{
    switch (value.type()) {
    case eNull:
    case eEmpty:
    case eBool:
    case eLong:
    case eDouble:
    case eStringList:
        return value;
    case eString: {
        const QString s = value.asString();
        const int nul = s.indexOf(QChar(0));
        return ZEPValue(nul < 0 ? s : s.left(nul));
    }
    case eDictionary: {
        const ZEPDictionary* nested = value.asDictionary();
        ZEPDictionary* expected = writing.contains(nested)
            ? new ZEPDictionary
            : expectedReadBack(*static_cast<const FuzzDictionary*>(nested), writing);
        ZEPValue result(expected);
        expected->release();
        return result;
    }
    default:
        return ZEPValue();
    }
}

// The source's own entries whose keys the text carries, each key as it is: the dotted
// ones are set first, when no walk of theirs can reach a nested dictionary.
ZEPDictionary* expectedReadBack(const FuzzDictionary& source, QList<const ZEPDictionary*>& writing)
{
    writing.append(&source);
    auto* expected = new ZEPDictionary;
    const QStringList keys = source.keys();
    for (const bool dotted : {true, false}) {
        for (const QString& k : keys) {
            if (k.contains(QLatin1Char('.')) != dotted)
                continue;
            if (!ZEPDictionary::isStorableKey(k)) {
                FUZZ_CHECK(source.marshalItem(k).isNull(), "a key the text cannot carry written: " + fuzz::show(k));
                continue;
            }
            FUZZ_CHECK(!source.marshalItem(k).isNull(), "own key not written: " + fuzz::show(k));
            const ZEPValue* value = source.own(k);
            FUZZ_CHECK(value != nullptr, "own key without an own value: " + fuzz::show(k));
            expected->set(k, expectedValue(*value, writing));
        }
    }
    FUZZ_CHECK(expected->count() == std::count_if(keys.begin(), keys.end(), ZEPDictionary::isStorableKey),
               "keys: " + fuzz::show(keys));
    writing.removeLast();
    return expected;
}

void compare(const ZEPDictionary& expected, const ZEPDictionary& actual, const QByteArray& where, int depth = 0)
{
    const QStringList keys = expected.keys();
    FUZZ_CHECK(actual.keys() == keys,
               where + "\nexpected keys: " + fuzz::show(keys) + "\nread keys: " + fuzz::show(actual.keys()));
    for (const QString& k : keys) {
        const QByteArray here = where + "\nkey: " + fuzz::show(k) + " at depth " + QByteArray::number(depth);
        FUZZ_CHECK(actual.marshalItem(k) == expected.marshalItem(k),
                   here + "\nexpected item: " + fuzz::show(expected.marshalItem(k))
                       + "\nread item: " + fuzz::show(actual.marshalItem(k)));
        if (k.contains(QLatin1Char('.')))
            continue; // a getter walks it as a path; the item text above is the comparison
        const ZEPValue e = expected.getValue(k);
        const ZEPValue a = actual.getValue(k);
        FUZZ_CHECK(a.type() == e.type(), here);
        bool expectedInteger = false;
        bool readInteger = false;
        FUZZ_CHECK(a.asInt64(&readInteger) == e.asInt64(&expectedInteger) && readInteger == expectedInteger, here);
        if (e.type() == eDictionary) {
            compare(*e.asDictionary(), *a.asDictionary(), where, depth + 1);
        } else if (e.type() == eDouble) {
            FUZZ_CHECK(sameDouble(a.asDouble(), e.asDouble()),
                       here + "\nexpected: " + QByteArray::number(e.asDouble(), 'g', 17)
                           + "\nread: " + QByteArray::number(a.asDouble(), 'g', 17));
        } else {
            FUZZ_CHECK(a == e,
                       here + "\nexpected: " + fuzz::show(e.asString()) + "\nread: " + fuzz::show(a.asString()));
        }
    }
}

QString reread(const QString& text)
{
    ZEPDictionary* dictionary = ZEPDictionary::unmarshal(text);
    const QString written = dictionary->marshal();
    dictionary->release();
    return written;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    Builder builder(provider);
    FuzzDictionary* root = builder.build(0);

    const QString written = root->marshal();
    // Written keys hold no "," and nested texts are encoded, so the items split at every
    // ",": one for each key that the text carries, each "key=...".
    QStringList keys = root->keys();
    keys.erase(
        std::remove_if(keys.begin(), keys.end(), [](const QString& k) { return !ZEPDictionary::isStorableKey(k); }),
        keys.end());
    const QStringList items = written.split(QLatin1Char(','));
    FUZZ_CHECK(keys.isEmpty() ? written.isEmpty() : items.size() == keys.size(), "written: " + fuzz::show(written));
    QStringList itemKeys;
    for (const QString& item : items)
        itemKeys.append(item.left(item.indexOf(QLatin1Char('='))));
    std::sort(itemKeys.begin(), itemKeys.end());
    FUZZ_CHECK(keys.isEmpty() || itemKeys == keys, "written: " + fuzz::show(written));
    ZEPDictionary* read = ZEPDictionary::unmarshal(written);
    QList<const ZEPDictionary*> writing;
    ZEPDictionary* expected = expectedReadBack(*root, writing);
    compare(*expected, *read, "written: " + fuzz::show(written));
    // Written again, the dictionary read gives the same text; where pointers became
    // eNull, the text written from that is the one that stays.
    const QString again = read->marshal();
    const QString settled = builder.pointers ? reread(again) : again;
    FUZZ_CHECK(settled == (builder.pointers ? again : written),
               "written: " + fuzz::show(written) + "\nagain: " + fuzz::show(again));
    FUZZ_CHECK(read->release() == 0, "written: " + fuzz::show(written));
    FUZZ_CHECK(expected->release() == 0, "written: " + fuzz::show(written));

    // Emptying every dictionary first breaks the reference cycles; then the builder's
    // references are the last ones.
    for (FuzzDictionary* d : std::as_const(builder.made))
        d->clear();
    for (FuzzDictionary* d : std::as_const(builder.made))
        d->release();
    FUZZ_CHECK(s_live == 0,
               "dictionaries left alive: " + QByteArray::number(s_live) + "\nwritten: " + fuzz::show(written));
    fuzz::takeLoggedLines();
    return 0;
}
