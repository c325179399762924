// The dictionary writer against the text form written the plain way: each level's text
// made on its own, recursively, and encoded whole with marshalString by the level above.
// Both write thousands of generated dictionaries (every kind, nesting, parents, dotted
// keys, keys and strings with U+0000 and lone surrogates, dictionaries held twice side
// by side, dictionaries that hold an ancestor, derived classes listing keys of their
// own choosing) and must agree character for character in every form that goes
// through the writer: marshal, marshalItem, a value's marshal and its string form.
// Doubles are written exactly (DoubleText.h), not as their six-digit string form.

#include "DoubleText.h"
#include "LiveObjects.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <limits>
#include <random>

namespace {

// The single-step lookup, reached for any dictionary.
class Lookup : public ZEPDictionary
{
public:
    static const ZEPValue* find(const ZEPDictionary& dictionary, const QString& key, bool inherit)
    {
        return (dictionary.*&Lookup::_internalGetValue)(key, inherit);
    }
};

// The plain writer. A dictionary met again further down its own nesting is written as
// empty. Every own entry whose key the text carries is written, in the order of keys()
// but for a dotted key that reads back into a dictionary listed before it, which goes
// before that dictionary; a listed key that is not an own one is written
// from the parent chain, a dotted one only when exists() finds it, and as an empty
// item otherwise.
class Reference
{
public:
    QString marshal(const ZEPDictionary& dictionary)
    {
        if (m_writing.contains(&dictionary))
            return QString();
        m_writing.append(&dictionary);
        QStringList items;
        const QStringList keys = dictionary.keys();
        QList<int> written;
        for (int i = 0; i < keys.size(); ++i) {
            if (written.contains(i))
                continue;
            // A dotted key listed later that reads back into the dictionary of this key
            // is written first.
            const ZEPValue* value = writtenValue(dictionary, keys.at(i));
            if (value && value->type() == eDictionary && !keys.at(i).contains(QLatin1Char('.'))) {
                for (int j = i + 1; j < keys.size(); ++j) {
                    if (keys.at(j).startsWith(keys.at(i) + QLatin1Char('.')) && !written.contains(j)
                        && ZEPDictionary::isStorableKey(keys.at(j)) && reachesNested(dictionary, keys.at(j))) {
                        written.append(j);
                        items.append(item(dictionary, keys.at(j)));
                    }
                }
            }
            if (ZEPDictionary::isStorableKey(keys.at(i)))
                items.append(item(dictionary, keys.at(i)));
        }
        m_writing.removeLast();
        return items.join(QLatin1Char(','));
    }

    // The item text for `key`, or a null string; an entry whose key the text cannot
    // carry is left out.
    QString item(const ZEPDictionary& dictionary, const QString& key)
    {
        if (!ZEPDictionary::isStorableKey(key))
            return QString();
        const ZEPValue* value = writtenValue(dictionary, key);
        return value ? key + QLatin1Char('=') + valueText(*value) : QString();
    }

    // The value written for a listed key, or null for an item written empty.
    static const ZEPValue* writtenValue(const ZEPDictionary& dictionary, const QString& key)
    {
        const bool own = Lookup::find(dictionary, key, false) != nullptr;
        const bool single = !key.contains(QLatin1Char('.'));
        return own || single || dictionary.exists(key) ? Lookup::find(dictionary, key, true) : nullptr;
    }

    // Whether the dotted `key`, read after the item of its first step, would be stored by
    // path in a nested dictionary of the text as written (where one being written
    // stands empty).
    bool reachesNested(const ZEPDictionary& dictionary, const QString& key) const
    {
        const QStringList steps = key.split(QLatin1Char('.'));
        const ZEPDictionary* current = &dictionary;
        QList<const ZEPDictionary*> entered;
        for (int i = 0; i + 1 < steps.size(); ++i) {
            if (!current->keys().contains(steps.at(i)))
                return false;
            const ZEPValue* value = writtenValue(*current, steps.at(i));
            if (!value || value->type() != eDictionary)
                return false;
            const ZEPDictionary* nested = value->asDictionary();
            if (m_writing.contains(nested) || entered.contains(nested))
                return i + 2 == steps.size();
            entered.append(nested);
            current = nested;
        }
        return true;
    }

    QString valueText(const ZEPValue& value)
    {
        const QString form = value.type() == eDictionary ? marshal(*value.asDictionary())
            : value.type() == eDouble                    ? referenceDoubleText(value.asDouble())
                                                         : value.asString();
        return QChar(QLatin1Char(char('a' + int(value.type())))) + marshalString(form);
    }

private:
    QList<const ZEPDictionary*> m_writing;
};

// Lists keys of its own choosing: its own in reverse, then keys that it may not hold
// itself (its parent's, a missing one, a dotted one).
class Listing : public LiveDictionary
{
public:
    using LiveDictionary::LiveDictionary;
    QStringList extra;

    QStringList keys() const override
    {
        QStringList listed = ZEPDictionary::keys();
        std::reverse(listed.begin(), listed.end());
        return listed + extra;
    }
};

QObject s_object;
int s_target = 0;

class Generator
{
public:
    explicit Generator(unsigned seed)
        : m_random(seed)
    {
    }

    // Every dictionary made, each with one reference of the generator's own.
    QList<ZEPDictionary*> made;

    ZEPDictionary* build(int depth)
    {
        ZEPDictionary* parent = !made.isEmpty() && chance(5) ? made.at(below(int(made.size()))) : nullptr;
        ZEPDictionary* dictionary = nullptr;
        if (chance(4)) {
            auto* listing = new Listing(parent);
            for (int i = below(3); i > 0; --i)
                listing->extra.append(key());
            dictionary = listing;
        } else {
            dictionary = new LiveDictionary(parent);
        }
        made.append(dictionary);
        m_path.append(dictionary);
        for (int i = below(7); i > 0; --i)
            setOne(*dictionary, depth);
        m_path.removeLast();
        return dictionary;
    }

private:
    int below(int bound) { return int(m_random() % unsigned(bound)); }
    bool chance(int oneIn) { return below(oneIn) == 0; }

    QString text(int maxLength)
    {
        static const char16_t units[]
            = {u'a', u'Z', u'0',   u'-',   u'_',   u' ',   u'!',   u',',   u'=',   u'.',  u'%',
               u'#', u':', 0x00E9, 0x4E2D, 0xD83D, 0xDE00, 0xD800, 0xDC00, 0x0000, 0xFEFF};
        QString result;
        for (int i = below(maxLength + 1); i > 0; --i)
            result.append(QChar(units[below(int(sizeof units / sizeof units[0]))]));
        return result;
    }

    // Short names joined by dots, so that key paths meet entries; now and then any text.
    QString key()
    {
        if (chance(3))
            return text(6);
        static const char* const names[] = {"a", "b", "k", "", "B"};
        QStringList steps;
        for (int i = 1 + below(3); i > 0; --i)
            steps.append(QLatin1String(names[below(5)]));
        return steps.join(QLatin1Char('.'));
    }

    void setOne(ZEPDictionary& dictionary, int depth)
    {
        const QString k = key();
        switch (below(13)) {
        case 0:
            return dictionary.set(k, ZEPValue());
        case 1:
            return dictionary.set(k);
        case 2:
            return dictionary.set(k, chance(2));
        case 3:
            return dictionary.set(k, qint32(m_random()));
        case 4: {
            const double numbers[] = {0.5,
                                      -1e-7,
                                      123456789.0,
                                      std::numeric_limits<double>::quiet_NaN(),
                                      -std::numeric_limits<double>::infinity(),
                                      double(qint32(m_random())) / 7,
                                      -0.0,
                                      std::numeric_limits<double>::denorm_min()};
            return dictionary.set(k, numbers[below(8)]);
        }
        case 5:
            return dictionary.set(k, &s_object);
        case 6:
            return dictionary.set(k, static_cast<void*>(&s_target));
        case 7:
            return dictionary.set(k, text(12));
        case 8: {
            QStringList list;
            for (int i = below(4); i > 0; --i)
                list.append(text(5));
            return dictionary.set(k, list);
        }
        case 9:
        case 10:
            if (depth < 6)
                return dictionary.set(k, build(depth + 1));
            return dictionary.set(k, text(3));
        case 11:
            // Held a second time, side by side or further down.
            return dictionary.set(k, made.at(below(int(made.size()))));
        default:
            // An ancestor, or the dictionary itself.
            return dictionary.set(k, m_path.at(below(int(m_path.size()))));
        }
    }

    std::mt19937 m_random;
    QList<ZEPDictionary*> m_path;
};

class MarshalReference : public LiveObjectsTest
{
};

TEST_F(MarshalReference, EveryFormAgreesWithThePlainWriter)
{
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        Generator generator(seed);
        generator.build(0);
        for (ZEPDictionary* dictionary : std::as_const(generator.made)) {
            Reference reference;
            const QString expected = reference.marshal(*dictionary);
            ASSERT_EQ(dictionary->marshal(), expected) << "seed " << seed;
            ASSERT_EQ(ZEPValue(dictionary).marshal(), QLatin1Char('i') + marshalString(expected)) << "seed " << seed;
            for (const QString& key : dictionary->keys()) {
                ASSERT_EQ(dictionary->marshalItem(key), reference.item(*dictionary, key)) << "seed " << seed;
                const ZEPValue value = dictionary->getValue(key);
                ASSERT_EQ(ZEPValue(value).marshal(), reference.valueText(value)) << "seed " << seed;
                if (value.type() == eDictionary) {
                    ASSERT_EQ(value.asString(), reference.marshal(*value.asDictionary())) << "seed " << seed;
                }
            }
        }
        // Emptying every dictionary first breaks the reference cycles.
        for (ZEPDictionary* dictionary : std::as_const(generator.made))
            dictionary->clear();
        for (ZEPDictionary* dictionary : std::as_const(generator.made))
            dictionary->release();
    }
}

} // namespace
