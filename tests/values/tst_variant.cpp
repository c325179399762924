// Conversion of values and dictionaries to and from QVariant, QVariantMap and
// QJsonObject: the mapping kind for kind, both ways; what is refused and reported;
// nesting, cycles and the depth bound.

#include <LiveObjects.h>
#include <MessageCapture.h>
#include <RowName.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaType>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QVariant>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

namespace {

using Ref = ZEPRef<ZEPDictionary>;

QObject* fakeObject()
{
    return reinterpret_cast<QObject*>(quintptr(0x1234abcd));
}

void* fakePointer()
{
    return reinterpret_cast<void*>(quintptr(0x5678));
}

// {"x": eLong 1}
Ref makeNested()
{
    Ref nested = Ref::adopt(new ZEPDictionary);
    nested->set(QStringLiteral("x"), qint32(1));
    return nested;
}

// One kind: the value, the variant it converts to (compared by type and content) and
// the JSON value it becomes inside an object, with the kind that reads back from it.
struct KindRow
{
    const char* name;
    std::function<ZEPValue()> make;
    std::function<QVariant()> variant;
    std::function<QJsonValue()> json;
    eValueType fromJson;
};

void PrintTo(const KindRow& row, std::ostream* out)
{
    *out << row.name;
}

const std::vector<KindRow>& kindRows()
{
    static const std::vector<KindRow> rows = {
        {"eNull", [] { return ZEPValue(); }, [] { return QVariant(); }, [] { return QJsonValue(QJsonValue::Null); },
         eEmpty},
        {"eEmpty",
         [] {
             ZEPValue value;
             value.set();
             return value;
         },
         [] { return QVariant::fromValue(nullptr); }, [] { return QJsonValue(QJsonValue::Null); }, eEmpty},
        {"eBool", [] { return ZEPValue(true); }, [] { return QVariant(true); }, [] { return QJsonValue(true); }, eBool},
        {"eLong", [] { return ZEPValue(qint32(-7)); }, [] { return QVariant(int(-7)); }, [] { return QJsonValue(-7); },
         eLong},
        {"eDouble", [] { return ZEPValue(0.5); }, [] { return QVariant(0.5); }, [] { return QJsonValue(0.5); },
         eDouble},
        // JSON has one kind of number: a whole double reads back as a long.
        {"eDouble_whole", [] { return ZEPValue(2.0); }, [] { return QVariant(2.0); }, [] { return QJsonValue(2); },
         eLong},
        {"eDouble_nan", [] { return ZEPValue(std::nan("")); }, [] { return QVariant(std::nan("")); },
         [] { return QJsonValue(QJsonValue::Null); }, eEmpty},
        {"eObject", [] { return ZEPValue(fakeObject()); }, [] { return QVariant::fromValue(fakeObject()); },
         [] { return QJsonValue(QJsonValue::Null); }, eEmpty},
        {"ePointer", [] { return ZEPValue(fakePointer()); }, [] { return QVariant::fromValue(fakePointer()); },
         [] { return QJsonValue(QJsonValue::Null); }, eEmpty},
        {"eString", [] { return ZEPValue(QStringLiteral("a b")); }, [] { return QVariant(QStringLiteral("a b")); },
         [] { return QJsonValue(QStringLiteral("a b")); }, eString},
        {"eString_null", [] { return ZEPValue(QString()); }, [] { return QVariant(QString()); },
         [] { return QJsonValue(QString()); }, eString},
        {"eStringList",
         [] {
             return ZEPValue(QStringList{QStringLiteral("a"), QStringLiteral("b c")});
         },
         [] {
             return QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b c")});
         },
         [] {
             return QJsonValue(QJsonArray{QStringLiteral("a"), QStringLiteral("b c")});
         },
         eStringList},
        {"eStringList_empty", [] { return ZEPValue(QStringList()); }, [] { return QVariant(QStringList()); },
         [] { return QJsonValue(QJsonArray()); }, eStringList},
        {"eDictionary", [] { return ZEPValue(makeNested().get()); },
         [] {
             return QVariant(QVariantMap{{QStringLiteral("x"), QVariant(int(1))}});
         },
         [] {
             return QJsonValue(QJsonObject{{QStringLiteral("x"), 1}});
         },
         eDictionary},
    };
    return rows;
}

// Equal in type and content; NaN equals NaN here, since the rows compare what is kept.
void expectSameVariant(const QVariant& actual, const QVariant& expected)
{
    ASSERT_EQ(actual.userType(), expected.userType()) << actual.typeName();
    if (expected.userType() == QMetaType::Double && std::isnan(expected.toDouble())) {
        EXPECT_TRUE(std::isnan(actual.toDouble()));
        return;
    }
    EXPECT_EQ(actual, expected);
    if (expected.userType() == QMetaType::QString) {
        EXPECT_EQ(actual.toString().isNull(), expected.toString().isNull());
    }
}

// The same value, a dictionary compared by its text (a new one is made on the way back).
// JSON has no null string: with `throughJson` a null string may come back empty.
void expectSameValue(const ZEPValue& actual, const ZEPValue& expected, bool throughJson = false)
{
    ASSERT_EQ(actual.type(), expected.type());
    if (expected.type() == eDictionary) {
        EXPECT_EQ(actual.asDictionary()->marshal(), expected.asDictionary()->marshal());
    } else if (expected.type() == eDouble && std::isnan(expected.asDouble())) {
        EXPECT_TRUE(std::isnan(actual.asDouble()));
    } else {
        EXPECT_EQ(actual, expected);
    }
    if (expected.type() == eString && !throughJson) {
        EXPECT_EQ(actual.asString().isNull(), expected.asString().isNull());
    }
}

class Kinds : public testing::TestWithParam<KindRow>
{
protected:
    // A dictionary holding the row's value under "k".
    static Ref holdingTheRow()
    {
        Ref dictionary = Ref::adopt(new ZEPDictionary);
        dictionary->set(QStringLiteral("k"), GetParam().make());
        return dictionary;
    }
};

TEST_P(Kinds, ValueToVariantAndBack)
{
    const KindRow& row = GetParam();
    const ZEPValue value = row.make();
    const QVariant variant = value.toVariant();
    expectSameVariant(variant, row.variant());

    bool ok = false;
    expectSameValue(ZEPValue::fromVariant(variant, &ok), value);
    EXPECT_TRUE(ok);
}

TEST_P(Kinds, EntryToVariantMapAndBack)
{
    const KindRow& row = GetParam();
    const Ref dictionary = holdingTheRow();
    const QVariantMap map = dictionary->toVariantMap();
    ASSERT_EQ(map.keys(), QStringList{QStringLiteral("k")});
    expectSameVariant(map.value(QStringLiteral("k")), row.variant());

    bool ok = false;
    const Ref back = ZEPDictionary::fromVariantMap(map, &ok);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(back);
    expectSameValue(back->getValue(QStringLiteral("k")), row.make());
}

TEST_P(Kinds, EntryToJsonAndBack)
{
    const KindRow& row = GetParam();
    const Ref dictionary = holdingTheRow();
    const QJsonObject object = dictionary->toJsonObject();
    ASSERT_EQ(object.keys(), QStringList{QStringLiteral("k")});
    EXPECT_EQ(object.value(QStringLiteral("k")), row.json());
    EXPECT_EQ(object, QJsonObject::fromVariantMap(dictionary->toVariantMap()));

    // Through JSON text too, as a file would carry it.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(object).toJson()).object();
    for (const QJsonObject& source : {object, reread}) {
        bool ok = false;
        const Ref back = ZEPDictionary::fromJsonObject(source, &ok);
        EXPECT_TRUE(ok);
        const ZEPValue value = back->getValue(QStringLiteral("k"));
        EXPECT_EQ(value.type(), row.fromJson);
        if (row.fromJson == row.make().type())
            expectSameValue(value, row.make(), true);
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, Kinds, testing::ValuesIn(kindRows()), rowName);

// A variant that has no kind of its own: what it is read as, and whether it is kept.
struct FromVariantRow
{
    const char* name;
    std::function<QVariant()> variant;
    eValueType type;
    const char* text; // asString(); nullptr for a null string
    bool ok;
};

void PrintTo(const FromVariantRow& row, std::ostream* out)
{
    *out << row.name;
}

class FromVariant : public testing::TestWithParam<FromVariantRow>
{
};

TEST_P(FromVariant, ReadAsTheConstructorsRead)
{
    const FromVariantRow& row = GetParam();
    bool ok = !row.ok;
    const ZEPValue value = ZEPValue::fromVariant(row.variant(), &ok);
    EXPECT_EQ(ok, row.ok);
    EXPECT_EQ(value.type(), row.type);
    if (row.text)
        EXPECT_EQ(value.asString(), QString::fromUtf8(row.text));
    else
        EXPECT_TRUE(value.asString().isNull());
    // Without `ok` the result is the same.
    EXPECT_EQ(ZEPValue::fromVariant(row.variant()).type(), row.type);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FromVariant,
    testing::Values(
        FromVariantRow{"qint64_in32bits", [] { return QVariant(qint64(-5)); }, eLong, "-5", true},
        FromVariantRow{"qint64_beyond32bits", [] { return QVariant(qint64(3000000000)); }, eString, "3000000000", true},
        FromVariantRow{"quint64_max", [] { return QVariant(std::numeric_limits<quint64>::max()); }, eString,
                       "18446744073709551615", true},
        FromVariantRow{"uint", [] { return QVariant(uint(7)); }, eLong, "7", true},
        FromVariantRow{"uint_beyond31bits", [] { return QVariant(uint(4000000000u)); }, eString, "4000000000", true},
        FromVariantRow{"short", [] { return QVariant::fromValue(short(-3)); }, eLong, "-3", true},
        FromVariantRow{"char", [] { return QVariant::fromValue('A'); }, eLong, "65", true},
        FromVariantRow{"float", [] { return QVariant(0.5f); }, eDouble, "0.5", true},
        FromVariantRow{"qobjectDerived", [] { return QVariant::fromValue(static_cast<QTimer*>(nullptr)); }, eObject,
                       "QObject instance at                0", true},
        FromVariantRow{"variantListOfStrings",
                       [] {
                           return QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b")});
                       },
                       eStringList, "#2:a,b", true},
        FromVariantRow{"variantListEmpty", [] { return QVariant(QVariantList()); }, eStringList, "#0:", true},
        FromVariantRow{"variantListMixed",
                       [] {
                           return QVariant(QVariantList{QStringLiteral("a"), 1});
                       },
                       eNull, nullptr, false},
        FromVariantRow{"stringWithNul", [] { return QVariant(QString(QStringLiteral("a")) + QChar(0)); }, eNull,
                       nullptr, false},
        FromVariantRow{"stringWithLoneSurrogate", [] { return QVariant(QString(QChar(0xd800))); }, eNull, nullptr,
                       false},
        FromVariantRow{"listItemWithNul", [] { return QVariant(QStringList{QString(QChar(0))}); }, eNull, nullptr,
                       false},
        FromVariantRow{"byteArray", [] { return QVariant(QByteArray("bytes")); }, eNull, nullptr, false},
        FromVariantRow{"date", [] { return QVariant(QDate(2024, 1, 2)); }, eNull, nullptr, false},
        FromVariantRow{"variantHash",
                       [] {
                           return QVariant(QVariantHash{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2}});
                       },
                       eDictionary, "a=d2,b=d1", true}),
    rowName);

// A map's entries that the text form cannot carry are left out, and reported; the
// rest is kept, at every level.
TEST(MapsRefused, KeysAndValuesTheFormatCannotCarry)
{
    const QVariantMap inner{{QStringLiteral("bytes"), QByteArray("x")}, {QStringLiteral("kept"), 2}};
    const QVariantMap map{{QStringLiteral("a.b"), 1},       {QStringLiteral("c,d"), 1},
                          {QStringLiteral("e=f"), 1},       {QString(QStringLiteral("g")) + QChar(0), 1},
                          {QString(QChar(0xdc00)), 1},      {QString(), 3},
                          {QStringLiteral("inner"), inner}, {QStringLiteral("kept"), 1}};
    bool ok = true;
    const Ref dictionary = ZEPDictionary::fromVariantMap(map, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(dictionary->marshal(), QStringLiteral("=d3,inner=ikept!3dd2,kept=d1"));

    // Each refusal on its own is reported.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const bool carried = dictionary->keys().contains(it.key()) && it.key() != QStringLiteral("inner");
        bool single = !carried;
        ZEPDictionary::fromVariantMap(QVariantMap{{it.key(), it.value()}}, &single);
        EXPECT_EQ(single, carried) << it.key().toStdString();
    }

    bool jsonOk = true;
    const Ref fromJson = ZEPDictionary::fromJsonObject(
        QJsonDocument::fromJson("{\"a.b\": 1, \"list\": [1, 2], \"kept\": 1}").object(), &jsonOk);
    EXPECT_FALSE(jsonOk);
    EXPECT_EQ(fromJson->marshal(), QStringLiteral("kept=d1"));
}

// JSON read as a settings file would hold it: every kind JSON has, numbers of every size.
TEST(Json, SettingsFromJsonText)
{
    const QByteArray text = R"({"name": "Kim", "on": true, "none": null, "width": 800, "ratio": 1.5,
        "big": 3000000000, "huge": 1e300, "one": 1.0, "tags": ["a", "b"], "window": {"x": -2}})";
    bool ok = false;
    const Ref settings = ZEPDictionary::fromJsonObject(QJsonDocument::fromJson(text).object(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(settings->marshal(),
              QStringLiteral("big=h3000000000,huge=e1e!2b300,name=hKim,none=b,on=ctrue,"
                             "one=d1,ratio=e1!2e5,tags=j!232!3aa!2cb,width=d800,window=ix!3dd-2"));
    // And back: the same JSON, with the whole numbers' kinds JSON cannot tell apart.
    const QJsonObject back = settings->toJsonObject();
    EXPECT_EQ(back.value(QStringLiteral("width")), QJsonValue(800));
    EXPECT_EQ(back.value(QStringLiteral("big")), QJsonValue(QStringLiteral("3000000000")));
    EXPECT_EQ(back.value(QStringLiteral("window")).toObject().value(QStringLiteral("x")), QJsonValue(-2));
}

// Read straight from the object, as fromVariantMap() reads what Qt's toVariantMap()
// makes of it: the same entries, the same refusals, at every level.
TEST(Json, ReadAsItsVariantMapIsRead)
{
    const char* const texts[] = {
        R"({})",
        R"({"null": null, "t": true, "f": false, "zero": 0, "low": -2147483648, "over": 2147483648,
            "under": -2147483649, "big": 9007199254740993, "frac": 0.1, "tiny": 1e-300, "negzero": -0.0})",
        R"({"s": "", "u": "caf\u00e9 \ud83d\ude00", "nul": "a\u0000b", "lone": "\ud800", "marks": "a,b=c:d%e!f"})",
        R"({"empty": [], "strings": ["a", "", "b c"], "mixed": ["a", 1], "lists": [["a"]], "nul": ["\u0000"],
            "objects": [{}]})",
        R"({"a.b": 1, "c,d": 2, "e=f": 3, "": 4, "\udc00": 5,
            "inner": {"a.b": 1, "kept": {"x": [1], "y": "z", "n": null}}})",
    };
    for (const char* text : texts) {
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        bool directOk = false;
        bool mappedOk = false;
        const Ref direct = ZEPDictionary::fromJsonObject(object, &directOk);
        const Ref mapped = ZEPDictionary::fromVariantMap(object.toVariantMap(), &mappedOk);
        EXPECT_EQ(direct->marshal(), mapped->marshal()) << text;
        EXPECT_EQ(directOk, mappedOk) << text;
    }

    // Past the nesting bound: the level that would be 1025 is refused.
    QJsonObject deep{{QStringLiteral("leaf"), 1}};
    for (int level = 1; level < 1030; ++level)
        deep = QJsonObject{{QStringLiteral("n"), deep}, {QStringLiteral("level"), level}};
    bool directOk = true;
    bool mappedOk = true;
    const Ref direct = ZEPDictionary::fromJsonObject(deep, &directOk);
    const Ref mapped = ZEPDictionary::fromVariantMap(deep.toVariantMap(), &mappedOk);
    EXPECT_FALSE(directOk);
    EXPECT_FALSE(mappedOk);
    EXPECT_EQ(direct->marshal(), mapped->marshal());
}

class Nesting : public LiveObjectsTest
{
};

// A dictionary held twice side by side is converted twice; one met again inside itself
// becomes an empty map, as marshal() writes it as empty.
TEST_F(Nesting, SharedAndCyclicDictionaries)
{
    const Ref shared = makeNested();
    LiveDictionary* loop = new LiveDictionary;
    loop->set(QStringLiteral("n"), qint32(1));
    loop->set(QStringLiteral("first"), shared.get());
    loop->set(QStringLiteral("second"), shared.get());
    loop->set(QStringLiteral("self"), loop);

    MessageCapture capture;
    const QVariantMap expected{{QStringLiteral("first"), QVariantMap{{QStringLiteral("x"), 1}}},
                               {QStringLiteral("n"), 1},
                               {QStringLiteral("second"), QVariantMap{{QStringLiteral("x"), 1}}},
                               {QStringLiteral("self"), QVariantMap()}};
    EXPECT_EQ(loop->toVariantMap(), expected);
    EXPECT_EQ(loop->toJsonObject(), QJsonObject::fromVariantMap(expected));
    EXPECT_EQ(ZEPValue(loop).toVariant(), QVariant(expected));
    EXPECT_TRUE(capture.messages().isEmpty());

    loop->remove(QStringLiteral("self"));
    loop->release();
}

// Runs `work` on a thread with a 256 KiB stack, as small as the library must get by with.
void onSmallStack(const std::function<void()>& work)
{
    QThread* thread = QThread::create(work);
    thread->setStackSize(256 * 1024);
    thread->start();
    thread->wait();
    delete thread;
}

// A chain of `levels` dictionaries, each holding the next under "d"; level 1 is the one returned.
Ref makeChain(int levels)
{
    Ref top = Ref::adopt(new ZEPDictionary);
    ZEPDictionary* current = top.get();
    for (int level = 2; level <= levels; ++level) {
        ZEPDictionary* next = new ZEPDictionary;
        next->set(QStringLiteral("level"), qint32(level));
        current->set(QStringLiteral("d"), next);
        next->release();
        current = next;
    }
    return top;
}

// The number of levels of a chain of maps built by makeChain() or makeMapChain().
int levelsOf(const QVariantMap& top)
{
    int levels = 1;
    for (QVariantMap map = top; map.value(QStringLiteral("d")).userType() == QMetaType::QVariantMap; ++levels)
        map = map.value(QStringLiteral("d")).toMap();
    return levels;
}

QVariantMap makeMapChain(int levels)
{
    QVariantMap map;
    for (int level = levels; level >= 1; --level) {
        QVariantMap outer{{QStringLiteral("level"), level}};
        if (level < levels)
            outer.insert(QStringLiteral("d"), map);
        map = outer;
    }
    return map;
}

TEST_F(Nesting, ToVariantMapStopsBelow1024Levels)
{
    for (const int levels : {1024, 1025, 2000}) {
        const Ref chain = makeChain(levels);
        MessageCapture capture;
        QVariantMap map;
        onSmallStack([&] { map = chain->toVariantMap(); });
        EXPECT_EQ(levelsOf(map), std::min(levels, 1024)) << levels;
        if (levels == 1024) {
            EXPECT_TRUE(capture.messages().isEmpty());
            continue;
        }
        EXPECT_EQ(capture.messages(),
                  QStringList{QStringLiteral("Error  dictionary nested deeper than 1024 levels not converted")});
        // The entry that leads deeper is kept, as an invalid variant (read back: eNull).
        QVariantMap deepest = map;
        while (deepest.value(QStringLiteral("d")).userType() == QMetaType::QVariantMap)
            deepest = deepest.value(QStringLiteral("d")).toMap();
        EXPECT_TRUE(deepest.contains(QStringLiteral("d")));
        EXPECT_FALSE(deepest.value(QStringLiteral("d")).isValid());
    }
}

TEST_F(Nesting, FromVariantMapRefusesMapsBelow1024Levels)
{
    for (const int levels : {1024, 1025, 2000}) {
        const QVariantMap map = makeMapChain(levels);
        bool ok = true;
        Ref dictionary;
        onSmallStack([&] { dictionary = ZEPDictionary::fromVariantMap(map, &ok); });
        EXPECT_EQ(ok, levels <= 1024) << levels;
        EXPECT_EQ(levelsOf(dictionary->toVariantMap()), 1024 < levels ? 1024 : levels);
    }
}

} // namespace
