// Lookups in dictionaries large enough for their hash index, after every kind of
// change: each one must find exactly the entry that a search of the entries in key
// order finds, and nothing where that search finds nothing.

#include <RowName.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <ostream>
#include <utility>

namespace {

using Model = QMap<QString, ZEPValue>;

// The single-step lookup, reached for any dictionary.
class Lookup : public ZEPDictionary
{
public:
    // Naming the member through the derived class passes the access check, while the pointer made
    // this way still belongs to the base, so it can be applied to a plain ZEPDictionary without a
    // cast. The result is borrowed from the dictionary, is null when nothing is found, and takes a
    // dotted key as one whole key.
    static const ZEPValue* own(const ZEPDictionary& dictionary, const QString& key)
    {
        return (dictionary.*&Lookup::_internalGetValue)(key, false);
    }
};

// Keys of many lengths and characters, none of them ending in "_" or holding ".".
QString keyOf(int i)
{
    // The number is part of each key, and the four forms start with different characters, so
    // different i give different keys. For example 4 gives "key4", 5 gives "a5" and 3 gives the
    // character 0x4e03 followed by "3". Text order differs from number order ("key12" sorts before
    // "key4"), so filling by rising i also inserts between existing entries.
    switch (i % 4) {
    case 0:
        return QStringLiteral("key%1").arg(i);
    case 1:
        return QStringLiteral("a%1").arg(i);
    case 2:
        return QStringLiteral("Gr\u00f6\u00dfe_%1_of_a_longer_setting_name").arg(i);
    default:
        return QString(QChar(0x4e00 + i % 100)) + QString::number(i);
    }
}

// Writes the half-open range from..to to both sides, so the model stays the expected content. A
// key already there gets the new value: with offset 7, keyOf(3) holds 10 afterwards.
void fill(ZEPDictionary& dictionary, Model& model, int from, int to, qint32 offset = 0)
{
    for (int i = from; i < to; ++i) {
        dictionary.set(keyOf(i), qint32(i + offset));
        model.insert(keyOf(i), ZEPValue(qint32(i + offset)));
    }
}

// Every own entry, as iteration gives it, is what the lookups find, at its own address;
// keys next to each one, and keys of no entry, find nothing.
void expectLookupsAgree(const ZEPDictionary& dictionary, const Model& model, const char* where)
{
    SCOPED_TRACE(where);
    QStringList iterated;
    for (const auto& [key, value] : dictionary) {
        iterated << key;
        // Comparing addresses, not values, shows that the lookup reached this very entry and not
        // an equal one elsewhere.
        EXPECT_EQ(Lookup::own(dictionary, key), &value) << qPrintable(key);
        // The getters walk a dotted key as a path.
        if (!key.contains(QLatin1Char('.'))) {
            EXPECT_TRUE(dictionary.exists(key)) << qPrintable(key);
            EXPECT_EQ(dictionary.typeOf(key), value.type()) << qPrintable(key);
        }
        // For "key4" these are "key4_" and "key" followed by 0xfffd: one is a character longer,
        // the other has the same length and differs in its last character. A lookup that compared
        // too little of the key would find the entry here.
        const QString neighbours[] = {key + QLatin1Char('_'), key.left(key.size() - 1) + QChar(0xfffd)};
        for (const QString& neighbour : neighbours)
            EXPECT_EQ(Lookup::own(dictionary, neighbour), nullptr) << qPrintable(neighbour);
    }
    // QMap gives its keys in ascending order, so this also checks the order of iteration and that
    // no entry is surplus, missing or repeated.
    EXPECT_EQ(iterated, QStringList(model.keys()));
    // The other way round: what the model holds must be found with its value. The assertion on
    // null leaves this function before the pointer is read, but the calling script goes on.
    for (auto it = model.cbegin(); it != model.cend(); ++it) {
        const ZEPValue* found = Lookup::own(dictionary, it.key());
        ASSERT_NE(found, nullptr) << qPrintable(it.key());
        EXPECT_TRUE(*found == it.value()) << qPrintable(it.key());
        if (it.value().type() == eLong && !it.key().contains(QLatin1Char('.'))) {
            EXPECT_EQ(dictionary.getLong(it.key()), it.value().asLong()) << qPrintable(it.key());
        }
    }
    for (const QString& absent : {QString(), QStringLiteral("absent"), keyOf(1000000)}) {
        EXPECT_EQ(Lookup::own(dictionary, absent), nullptr);
        EXPECT_FALSE(dictionary.exists(absent));
        EXPECT_EQ(dictionary.typeOf(absent), eEmpty);
    }
}

struct ScriptRow
{
    const char* name;
    void (*run)();
};

// GoogleTest finds this overload by argument type and prints the script's name; without it a
// failure would show the row's bytes.
void PrintTo(const ScriptRow& row, std::ostream* out)
{
    *out << row.name;
}

const ScriptRow kScripts[] = {
    {"GrowsThroughEveryTableSize",
     [] {
         ZEPDictionary dictionary;
         Model model;
         // Checking after each single insertion covers every size from 1 to 240, so a table that
         // goes wrong at one size only is caught there.
         for (int i = 0; i < 240; ++i) {
             fill(dictionary, model, i, i + 1);
             expectLookupsAgree(dictionary, model, "growing");
         }
         // The last large step is checked once, since a check visits every entry and repeating it
         // per insertion would grow with the square of the size.
         fill(dictionary, model, 240, 5000);
         expectLookupsAgree(dictionary, model, "5000 entries");
     }},
    {"ReplacesValuesInPlace",
     [] {
         ZEPDictionary dictionary;
         Model model;
         fill(dictionary, model, 0, 100);
         fill(dictionary, model, 0, 100, 7);
         dictionary.set(keyOf(3), QStringLiteral("text"));
         model.insert(keyOf(3), ZEPValue(QStringLiteral("text")));
         expectLookupsAgree(dictionary, model, "replaced");
     }},
    {"RemovesDownThroughTheThresholdAndRefills",
     [] {
         ZEPDictionary dictionary;
         Model model;
         fill(dictionary, model, 0, 200);
         for (int step = 0; step < 200; ++step) {
             // 37 and 200 have no common factor, so the 200 steps hit each i exactly once, in
             // scattered order: 0, 37, 74, 111, 148, 185, 22 and so on.
             const int i = (step * 37) % 200;
             dictionary.remove(keyOf(i));
             model.remove(keyOf(i));
             dictionary.remove(keyOf(i)); // a second time finds nothing
             expectLookupsAgree(dictionary, model, "removing");
         }
         fill(dictionary, model, 50, 120);
         expectLookupsAgree(dictionary, model, "refilled");
     }},
    {"ClearsAndRefills",
     [] {
         ZEPDictionary dictionary;
         Model model;
         fill(dictionary, model, 0, 100);
         dictionary.clear();
         model.clear();
         expectLookupsAgree(dictionary, model, "cleared");
         fill(dictionary, model, 30, 70);
         expectLookupsAgree(dictionary, model, "refilled");
     }},
    {"ReadsTextsAndItems",
     [] {
         ZEPDictionary source;
         Model model;
         fill(source, model, 0, 100);
         // A repeated key: the later item is the one kept.
         const QString text = source.marshal() + QLatin1Char(',') + keyOf(5) + QStringLiteral("=d-9");
         // "a5" stands twice in the text, first with 5 and then with -9; the model takes the
         // second.
         model.insert(keyOf(5), ZEPValue(qint32(-9)));
         ZEPRef<ZEPDictionary> read = ZEPRef<ZEPDictionary>::adopt(ZEPDictionary::unmarshal(text));
         expectLookupsAgree(*read, model, "read");
         // Items out of key order, some repeated: the later of each is kept.
         QStringList items;
         Model reversedModel;
         for (int i = 99; i >= 0; --i) {
             // The model is written in the order of the items, so its last insertion wins as the
             // last item must. For i = 7 both items name keyOf(7), first with 7 and then with
             // 1007, and 1007 stays. For i = 98 keyOf(8) gets 1098, which later items replace
             // until i = 8 leaves 8.
             const int value = i % 7 == 0 ? 1000 + i : i;
             items << keyOf(i) + QStringLiteral("=d") + QString::number(i)
                   << keyOf(i % 30) + QStringLiteral("=d") + QString::number(value);
             reversedModel.insert(keyOf(i), ZEPValue(qint32(i)));
             reversedModel.insert(keyOf(i % 30), ZEPValue(qint32(value)));
         }
         ZEPRef<ZEPDictionary> reversed = ZEPRef<ZEPDictionary>::adopt(ZEPDictionary::unmarshal(items.join(',')));
         expectLookupsAgree(*reversed, reversedModel, "read out of order");
         ASSERT_TRUE(read->unmarshalItem(keyOf(7) + QStringLiteral("=d70")));
         ASSERT_TRUE(read->unmarshalItem(keyOf(100) + QStringLiteral("=d100")));
         model.insert(keyOf(7), ZEPValue(qint32(70)));
         model.insert(keyOf(100), ZEPValue(qint32(100)));
         expectLookupsAgree(*read, model, "items read into it");
         // A dictionary read grows past the size of an index one item at a time.
         ZEPDictionary small;
         Model smallModel;
         for (int i = 0; i < 40; ++i) {
             ASSERT_TRUE(small.unmarshalItem(keyOf(i) + QStringLiteral("=d") + QString::number(i)));
             smallModel.insert(keyOf(i), ZEPValue(qint32(i)));
             expectLookupsAgree(small, smallModel, "read item by item");
         }
     }},
    {"ReadsNestedDictionaries",
     [] {
         ZEPDictionary inner;
         Model innerModel;
         fill(inner, innerModel, 0, 60);
         ZEPDictionary outer;
         Model outerModel;
         fill(outer, outerModel, 100, 130);
         outer.set(QStringLiteral("inner"), inner);
         ZEPRef<ZEPDictionary> read = ZEPRef<ZEPDictionary>::adopt(ZEPDictionary::unmarshal(outer.marshal()));
         const ZEPRef<ZEPDictionary> nested
             = ZEPRef<ZEPDictionary>::adopt(read->getDictionary(QStringLiteral("inner")));
         ASSERT_TRUE(nested);
         expectLookupsAgree(*nested, innerModel, "nested read");
         EXPECT_EQ(read->getLong(QStringLiteral("inner.") + keyOf(8)), 8);
     }},
    {"CopiesAndAssignments",
     [] {
         ZEPDictionary original;
         Model model;
         fill(original, model, 0, 100);
         ZEPDictionary copy(original);
         Model copyModel = model;
         // The copy overwrites 90 to 99 with values one higher, gains 100 to 149 and then loses 0
         // to 39, while the original must still hold 0 to 99 unchanged. That shows that changes to
         // one side don't reach the other.
         fill(copy, copyModel, 90, 150, 1);
         for (int i = 0; i < 40; ++i) {
             copy.remove(keyOf(i));
             copyModel.remove(keyOf(i));
         }
         expectLookupsAgree(original, model, "original");
         expectLookupsAgree(copy, copyModel, "copy");
         ZEPDictionary assigned;
         Model unused;
         // Filled beforehand so that the assignment has old entries to drop; their model is not
         // used because none of them may remain.
         fill(assigned, unused, 500, 560);
         assigned = copy;
         expectLookupsAgree(assigned, copyModel, "assigned");
         const ZEPDictionary& same = assigned;
         assigned = same;
         expectLookupsAgree(assigned, copyModel, "assigned itself");
     }},
    {"MovesAndDeepCopies",
     [] {
         ZEPDictionary original;
         Model model;
         fill(original, model, 0, 100);
         ZEPDictionary moved(std::move(original));
         expectLookupsAgree(moved, model, "moved to");
         // A moved-from dictionary is expected to be empty and usable, not merely destructible: it
         // is looked up here and filled again below.
         expectLookupsAgree(original, Model(), "moved from");
         Model refilled;
         fill(original, refilled, 200, 240);
         expectLookupsAgree(original, refilled, "moved from, filled again");
         ZEPDictionary assigned;
         Model unused;
         fill(assigned, unused, 500, 560);
         assigned = std::move(moved);
         expectLookupsAgree(assigned, model, "move-assigned");
         expectLookupsAgree(moved, Model(), "moved from again");
         fill(assigned, model, 100, 130);
         expectLookupsAgree(assigned, model, "move-assigned, then grown");
         ZEPDictionary* nested = new ZEPDictionary;
         Model nestedModel;
         fill(*nested, nestedModel, 300, 360);
         assigned.set(QStringLiteral("nested"), nested);
         // Gives back the creator's reference; the entry set above keeps the dictionary alive from
         // here on.
         nested->release();
         const ZEPRef<ZEPDictionary> deep = assigned.deepCopy();
         const ZEPRef<ZEPDictionary> copiedNested
             = ZEPRef<ZEPDictionary>::adopt(deep->getDictionary(QStringLiteral("nested")));
         ASSERT_TRUE(copiedNested);
         expectLookupsAgree(*copiedNested, nestedModel, "deep copy, nested");
         model.insert(QStringLiteral("nested"), ZEPValue(copiedNested.get()));
         expectLookupsAgree(*deep, model, "deep copy");
     }},
    {"AssignedFromADictionaryItAloneHolds",
     [] {
         ZEPDictionary holder;
         Model unused;
         fill(holder, unused, 0, 40);
         ZEPDictionary* nested = new ZEPDictionary;
         Model model;
         fill(*nested, model, 100, 150);
         holder.set(QStringLiteral("nested"), nested);
         nested->release();
         // Borrowed: the entry that the assignment clears holds the only reference.
         const ZEPDictionary* source = Lookup::own(holder, QStringLiteral("nested"))->asDictionary();
         // The 40 numbers and the entry "nested" must give way to the 50 entries of the source,
         // although dropping that entry could end the source itself. The pointer isn't used after
         // this line.
         holder = *source;
         expectLookupsAgree(holder, model, "assigned");
     }},
    {"UpdatesFromItselfAndFromAnother",
     [] {
         ZEPDictionary dictionary;
         Model model;
         fill(dictionary, model, 0, 100);
         dictionary.update(dictionary);
         expectLookupsAgree(dictionary, model, "updated from itself");
         ZEPDictionary other;
         // Keys 80 to 99 are on both sides and take the other's value, so keyOf(90) becomes 93; 0
         // to 79 keep theirs and 100 to 199 are added.
         fill(other, model, 80, 200, 3);
         dictionary.update(other);
         expectLookupsAgree(dictionary, model, "updated from another");
     }},
    {"UpdateThatWritesIntoItsSourceThroughAPath",
     [] {
         // The update reads a snapshot that shares the source's entries while its walk
         // of "s.<key>" writes into the source itself: the source's entries become its
         // own copies first, the snapshot keeps what it held for the later <key>, and
         // the source's lookups find the copies.
         ZEPDictionary* source = new ZEPDictionary;
         Model sourceModel;
         fill(*source, sourceModel, 0, 40);
         const QString later = keyOf(3); // after every "s." key
         source->set(QStringLiteral("s.") + later, qint32(99));
         ZEPDictionary target;
         target.set(QStringLiteral("s"), source);
         target.update(*source);
         // Taken before the two insertions of 99 below: the target receives keyOf(3) with the 3
         // that the snapshot held, while the source itself ends with 99 there. The key that starts
         // with "s." is written into the source by its path and so makes no entry in the target.
         Model targetModel = sourceModel;
         targetModel.insert(QStringLiteral("s"), ZEPValue(source));
         sourceModel.insert(QStringLiteral("s.") + later, ZEPValue(qint32(99)));
         sourceModel.insert(later, ZEPValue(qint32(99)));
         expectLookupsAgree(*source, sourceModel, "source");
         expectLookupsAgree(target, targetModel, "target");
         source->release();
     }},
    {"FromMapsAndJson",
     [] {
         ZEPDictionary dictionary;
         Model model;
         fill(dictionary, model, 0, 100);
         const ZEPRef<ZEPDictionary> fromMap = ZEPDictionary::fromVariantMap(dictionary.toVariantMap());
         expectLookupsAgree(*fromMap, model, "from a QVariantMap");
         const ZEPRef<ZEPDictionary> fromJson = ZEPDictionary::fromJsonObject(dictionary.toJsonObject());
         expectLookupsAgree(*fromJson, model, "from a QJsonObject");
         // Values refused on the way (a lone surrogate, a list of mixed items) leave no
         // entry behind, before and after the size of an index.
         QJsonObject refusing = dictionary.toJsonObject();
         // Twelve keys, from 0 in steps of 9 up to 99, each get two refused companions such as
         // "key0x" and "key0y", which sort right behind the accepted key.
         for (int i = 0; i < 100; i += 9) {
             refusing.insert(keyOf(i) + QStringLiteral("x"), QString(QChar(0xd800)));
             refusing.insert(keyOf(i) + QStringLiteral("y"), QJsonArray{QStringLiteral("a"), 1});
         }
         // Starts as true, so a false afterwards was written by the call.
         bool ok = true;
         const ZEPRef<ZEPDictionary> refused = ZEPDictionary::fromJsonObject(refusing, &ok);
         EXPECT_FALSE(ok);
         expectLookupsAgree(*refused, model, "from a QJsonObject with refused values");
         bool mapOk = true;
         const ZEPRef<ZEPDictionary> refusedMap = ZEPDictionary::fromVariantMap(refusing.toVariantMap(), &mapOk);
         EXPECT_FALSE(mapOk);
         expectLookupsAgree(*refusedMap, model, "from a QVariantMap with refused values");
     }},
    {"OwnPathsAndRemovalsThroughPaths",
     [] {
         ZEPDictionary dictionary;
         Model model;
         for (int i = 0; i < 60; ++i) {
             // The path makes the nested dictionary "group" on its way, and the model holds the
             // keys without the prefix, as that dictionary sees them.
             dictionary.setOwn(QStringLiteral("group.") + keyOf(i), ZEPValue(qint32(i)));
             model.insert(keyOf(i), ZEPValue(qint32(i)));
         }
         for (int i = 0; i < 60; i += 3) {
             dictionary.remove(QStringLiteral("group.") + keyOf(i));
             model.remove(keyOf(i));
         }
         const ZEPRef<ZEPDictionary> group
             = ZEPRef<ZEPDictionary>::adopt(dictionary.getDictionary(QStringLiteral("group")));
         ASSERT_TRUE(group);
         expectLookupsAgree(*group, model, "group");
     }},
    {"ChildOfALargeParent",
     [] {
         ZEPDictionary* parent = new ZEPDictionary;
         Model parentModel;
         fill(*parent, parentModel, 0, 100);
         ZEPDictionary child(parent);
         Model childModel;
         fill(child, childModel, 50, 80, 1000);
         expectLookupsAgree(child, childModel, "child's own");
         // getLong() falls back to the parent: keyOf(10) is not in the child and gives the
         // parent's 10, while the child's 1060 hides the parent's 60. typeOf() does not, and
         // reports eEmpty for keyOf(10).
         EXPECT_EQ(child.getLong(keyOf(10)), 10);
         EXPECT_EQ(child.getLong(keyOf(60)), 1060);
         EXPECT_EQ(child.typeOf(keyOf(10)), eEmpty);
         parent->release();
     }},
};

class DictionaryIndexScripts : public testing::TestWithParam<ScriptRow>
{
};

TEST_P(DictionaryIndexScripts, LookupsAgreeWithASearchOfTheEntries)
{
    GetParam().run();
}

INSTANTIATE_TEST_SUITE_P(Changes, DictionaryIndexScripts, testing::ValuesIn(kScripts), rowName);

} // namespace
