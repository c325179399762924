// A dictionary built from the fuzz bytes (every kind, nesting, keys with and without
// dots, parents, now and then a dictionary that holds one of its ancestors) is
// marshalled and read back. Every own entry is written, dotted keys that no walk finds
// included: the text holds one item per key, none of them empty. Reading back must be
// the same as setting each written item again with the value that its kind reads back
// as: eObject and ePointer become eNull, a double comes back exactly (to the bit), a
// string ends before U+0000, a dictionary already being written is empty. Compared key by
// key, values of the kinds that read back compare equal. Every dictionary built is
// freed at the end: the live count returns to 0.

#include "DoubleText.h"
#include "FuzzSupport.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <fuzzer/FuzzedDataProvider.h>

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

    // Keys never hold "," or "=" (such keys do not read back, by the format) nor
    // U+0000. Short names joined by dots make the path walks meet each other.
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
        switch (m_in.ConsumeIntegralInRange(0, 11)) {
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
            break;
        case 6:
            dictionary.set(k, static_cast<void*>(&s_target));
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

ZEPDictionary* expectedReadBack(const FuzzDictionary& source, QList<const ZEPDictionary*>& writing)
{
    writing.append(&source);
    auto* expected = new ZEPDictionary;
    const QStringList keys = source.keys();
    for (const QString& k : keys) {
        FUZZ_CHECK(!source.marshalItem(k).isNull(), "own key not written: " + fuzz::show(k));
        const ZEPValue* value = source.own(k);
        FUZZ_CHECK(value != nullptr, "own key without an own value: " + fuzz::show(k));
        expected->set(k, expectedValue(*value, writing));
    }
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
    // Keys hold no "," and nested texts are encoded, so the items split at every ",".
    const QStringList keys = root->keys();
    const QStringList items = written.split(QLatin1Char(','));
    FUZZ_CHECK(keys.isEmpty() ? written.isEmpty() : items.size() == keys.size(), "written: " + fuzz::show(written));
    for (int i = 0; i < keys.size(); ++i)
        FUZZ_CHECK(items.at(i).startsWith(keys.at(i) + QLatin1Char('=')), "written: " + fuzz::show(written));
    ZEPDictionary* read = ZEPDictionary::unmarshal(written);
    QList<const ZEPDictionary*> writing;
    ZEPDictionary* expected = expectedReadBack(*root, writing);
    compare(*expected, *read, "written: " + fuzz::show(written));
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
