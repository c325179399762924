#include "../values/ValueKindTable.h"

#include <MessageCapture.h>
#include <SettingsShapes.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Holds the one reference that unmarshal hands out.
class Read
{
public:
    // Takes over the reference returned by unmarshal, so a test that leaves early through a fatal
    // check still releases the dictionary.
    explicit Read(const QString& text)
        : m_dictionary(ZEPDictionary::unmarshal(text))
    {
    }
    // Releases without a null check, so it counts on unmarshal giving a dictionary even for empty
    // or malformed text, as the tests below exercise it.
    ~Read() { m_dictionary->release(); }
    Read(const Read&) = delete;
    // A copy would hold the same pointer without a reference of its own, and the two destructors
    // would release it twice.
    Read& operator=(const Read&) = delete;
    ZEPDictionary* operator->() const { return m_dictionary; }
    ZEPDictionary& operator*() const { return *m_dictionary; }

private:
    ZEPDictionary* m_dictionary;
};

// A special character is written as "!" and two hex digits. The nested text "x=d1" thus becomes
// "x!3dd1" behind the tag "i", and "é" appears as its two UTF-8 bytes, "!c3!a9".
const char kWorkedExample[] = "inner=ix!3dd1,name=hCaf!c3!a9,on=ctrue,ratio=e0!2e5,size=d3,tags=j!232!3aa!2cb!2120c";
// Shows the stacking. The innermost text is "s=ha!20b"; as the value of "deep" it becomes
// "s!3dha!2120b", since "!" itself is written "!21". One level further out, "!3d" turns into
// "!213d" and "!2120" into "!212120".
const char kNestedExample[] = "inner=ideep!3dis!213dha!212120b";

TEST(DictionaryText, WorkedExampleByteForByte)
{
    ZEPDictionary dictionary;
    // Inserted out of order: items come out in key order.
    dictionary.set(QStringLiteral("tags"), QStringList{QStringLiteral("a"), QStringLiteral("b c")});
    // The C++ type picks the tag: qint32 gives "d", double "e", bool "c", text "h" and a string
    // list "j".
    dictionary.set(QStringLiteral("size"), qint32(3));
    dictionary.set(QStringLiteral("ratio"), 0.5);
    dictionary.set(QStringLiteral("on"), true);
    dictionary.set(QStringLiteral("name"), "Caf\xc3\xa9");
    ZEPDictionary* inner = new ZEPDictionary();
    inner->set(QStringLiteral("x"), qint32(1));
    dictionary.set(QStringLiteral("inner"), inner);
    // Drops the creator's reference at once. The outer dictionary holds its own, so "inner" stays
    // alive for the checks below.
    inner->release();
    EXPECT_EQ(dictionary.marshal(), QLatin1String(kWorkedExample));
    // As a string, a nested dictionary gives its own text without the outer escaping: "x=d1" here,
    // against "x!3dd1" in the full text.
    EXPECT_EQ(dictionary.getString(QStringLiteral("inner")), QStringLiteral("x=d1"));
}

TEST(DictionaryText, WorkedExampleReadsBack)
{
    MessageCapture capture;
    Read dictionary{QLatin1String(kWorkedExample)};
    EXPECT_EQ(dictionary->keys(), (QStringList{"inner", "name", "on", "ratio", "size", "tags"}));
    EXPECT_EQ(dictionary->typeOf(QStringLiteral("inner")), eDictionary);
    // The dot walks into the nested dictionary, which shows that "inner" was rebuilt as a real
    // dictionary and not kept as text.
    EXPECT_EQ(dictionary->getLong(QStringLiteral("inner.x")), 1);
    EXPECT_EQ(dictionary->getString(QStringLiteral("name")), QString::fromUtf8("Caf\xc3\xa9"));
    EXPECT_EQ(dictionary->typeOf(QStringLiteral("on")), eBool);
    EXPECT_TRUE(dictionary->getBool(QStringLiteral("on")));
    EXPECT_EQ(dictionary->typeOf(QStringLiteral("ratio")), eDouble);
    EXPECT_EQ(dictionary->getDouble(QStringLiteral("ratio")), 0.5);
    EXPECT_EQ(dictionary->typeOf(QStringLiteral("size")), eLong);
    EXPECT_EQ(dictionary->getLong(QStringLiteral("size")), 3);
    EXPECT_EQ(dictionary->typeOf(QStringLiteral("tags")), eStringList);
    EXPECT_EQ(dictionary->getStringList(QStringLiteral("tags")), (QStringList{"a", "b c"}));
    EXPECT_EQ(dictionary->marshal(), QLatin1String(kWorkedExample));
    // The reference held by the wrapper must be the sole one; a higher count would leave the
    // dictionary alive after its destructor.
    EXPECT_EQ(referenceCount(*dictionary), 1);
    EXPECT_TRUE(capture.messages().isEmpty());
}

// Builds from the inside out, releasing each dictionary as soon as the next one holds it, then
// compares the text in both directions.
TEST(DictionaryText, NestedExampleBothWays)
{
    ZEPDictionary* deep = new ZEPDictionary();
    deep->set(QStringLiteral("s"), "a b");
    ZEPDictionary* inner = new ZEPDictionary();
    inner->set(QStringLiteral("deep"), deep);
    deep->release();
    ZEPDictionary outer;
    outer.set(QStringLiteral("inner"), inner);
    inner->release();
    EXPECT_EQ(outer.marshal(), QLatin1String(kNestedExample));

    Read back{QLatin1String(kNestedExample)};
    EXPECT_EQ(back->getString(QStringLiteral("inner.deep.s")), QStringLiteral("a b"));
    EXPECT_EQ(back->typeOf(QStringLiteral("inner.deep")), eDictionary);
    EXPECT_EQ(back->marshal(), QLatin1String(kNestedExample));
}

TEST(DictionaryText, EmptyDictionaries)
{
    ZEPDictionary empty;
    EXPECT_TRUE(empty.marshal().isEmpty());
    // A null string is valid input and yields a dictionary without keys, not a null pointer.
    Read fromEmpty{QString()};
    EXPECT_TRUE(fromEmpty->keys().isEmpty());
    ZEPDictionary holder;
    holder.set(QStringLiteral("e"), empty);
    // An empty nested dictionary keeps its tag with nothing behind it, so the item is still
    // written and its type is not lost.
    EXPECT_EQ(holder.marshalItem(QStringLiteral("e")), QStringLiteral("e=i"));
}

// Driven by the shared table of value kinds, so a row added there is covered here as well. The row
// says which type must come back and whether the value must compare equal.
TEST(DictionaryText, EveryKindInOneDictionaryRoundTrips)
{
    ZEPDictionary* nested = makeNestedForKindTable();
    ZEPDictionary dictionary;
    for (const ValueKindRow& row : valueKindRows())
        row.store(dictionary, QString::fromUtf8(row.name), nested);
    nested->release();

    const QString text = dictionary.marshal();
    QStringList expectedItems;
    for (const QString& key : dictionary.keys())
        expectedItems.append(dictionary.marshalItem(key));
    // Ties the two writers together: the full text must be the single items joined by commas, in
    // the order of keys().
    EXPECT_EQ(text, expectedItems.join(QLatin1Char(',')));

    // Starts after the writing is done, so the count at the end covers messages from reading only.
    MessageCapture capture;
    Read back{text};
    EXPECT_EQ(back->keys(), dictionary.keys());
    for (const ValueKindRow& row : valueKindRows()) {
        SCOPED_TRACE(row.name);
        const QString key = QString::fromUtf8(row.name);
        EXPECT_EQ(back->typeOf(key), row.readsBackAs);
        // A kind that reads back as its own type must produce the same item again. One that does
        // not comes back as null, which is written as the bare tag "a".
        EXPECT_EQ(back->marshalItem(key),
                  row.readsBackAs == row.type ? dictionary.marshalItem(key) : key + QLatin1String("=a"));
        if (row.readsBackEqual) {
            EXPECT_TRUE(back->getValue(key) == dictionary.getValue(key));
        }
    }
    EXPECT_EQ(capture.messages().size(), 2) << "one line for each of eObject and ePointer";
}

// The two writers differ on purpose here: marshal() covers the dictionary's own items, while
// marshalItem() also looks in the parent.
TEST(DictionaryText, ParentItemsAreNotWrittenButMarshalItemFindsThem)
{
    ZEPDictionary* parent = new ZEPDictionary();
    parent->set(QStringLiteral("inherited"), qint32(1));
    ZEPDictionary child(parent);
    parent->release();
    child.set(QStringLiteral("own"), qint32(2));
    EXPECT_EQ(child.marshal(), QStringLiteral("own=d2"));
    EXPECT_EQ(child.marshalItem(QStringLiteral("inherited")), QStringLiteral("inherited=d1"));
    // A missing key gives a null string, which a caller can tell from the text of an item that
    // exists.
    EXPECT_TRUE(child.marshalItem(QStringLiteral("missing")).isNull());
}

TEST(DictionaryText, KeysAreWrittenAsTheyStand)
{
    ZEPDictionary dictionary;
    dictionary.set(QStringLiteral("a b"), qint32(1));
    dictionary.set(QStringLiteral("%2"), qint32(2));
    dictionary.set(QStringLiteral("%1"), qint32(3));
    dictionary.set(QStringLiteral("B"), qint32(4));
    EXPECT_EQ(dictionary.marshal(), QStringLiteral("%1=d3,%2=d2,B=d4,a b=d1"));
    EXPECT_EQ(dictionary.marshalItem(QStringLiteral("%2")), QStringLiteral("%2=d2"));
    Read back{dictionary.marshal()};
    EXPECT_EQ(back->marshal(), dictionary.marshal());
}

TEST(DictionaryText, DottedOwnKeys)
{
    ZEPDictionary dictionary;
    dictionary.set(QStringLiteral("a"), qint32(1));
    dictionary.set(QStringLiteral("x.y"), qint32(2)); // no "x": stored whole, and exists() cannot find it
    EXPECT_FALSE(dictionary.exists(QStringLiteral("x.y")));
    EXPECT_EQ(dictionary.marshal(), QStringLiteral("a=d1,x.y=d2"));
    EXPECT_EQ(dictionary.marshalItem(QStringLiteral("x.y")), QStringLiteral("x.y=d2"));
    {
        // Read back, the item is stored whole again: the text is the same.
        Read back{dictionary.marshal()};
        EXPECT_EQ(back->keys(), (QStringList{"a", "x.y"}));
        EXPECT_EQ(back->marshal(), dictionary.marshal());
    }

    // Once the path resolves, the whole-key entry is what gets written all the same,
    // before the dictionary that its path reaches: read after it, it would be stored in
    // that dictionary.
    ZEPDictionary* x = new ZEPDictionary();
    x->set(QStringLiteral("y"), qint32(3));
    dictionary.set(QStringLiteral("x"), x);
    x->release();
    EXPECT_EQ(dictionary.marshalItem(QStringLiteral("x.y")), QStringLiteral("x.y=d2"));
    MessageCapture capture;
    EXPECT_EQ(dictionary.marshal(), QStringLiteral("a=d1,x.y=d2,x=iy!3dd3"));
    EXPECT_EQ(capture.take(),
              QStringList{QStringLiteral("Error  marshal: keys with a \".\" whose paths reach into a nested "
                                         "dictionary beside them are written before it, so that they read back as "
                                         "stored: 1, the first \"x.y\"")});

    // Read back, each entry is where it was.
    Read back{dictionary.marshal()};
    EXPECT_EQ(back->keys(), (QStringList{"a", "x", "x.y"}));
    EXPECT_EQ(back->getLong(QStringLiteral("x.y")), 3);
    EXPECT_EQ(back->marshal(), dictionary.marshal());
}

// Settings files loaded as dictionaries: "group.key" keys on one dictionary, or a
// dictionary per group whose own keys may hold dots. Every key is written, and reading
// the text back loses none of them: each is stored as it was.
TEST(DictionaryText, SettingsWithDottedKeysKeepEveryKey)
{
    MessageCapture capture;
    ZEPDictionary* flat = loadFlatSettings();
    ZEPDictionary* grouped = loadGroupedSettings();
    for (const ZEPDictionary* written : {flat, grouped}) {
        const QString text = written->marshal();
        // An item that failed to be written would leave two separators side by side, which the key
        // comparison alone would not explain.
        EXPECT_FALSE(text.contains(QLatin1String(",,"))) << "no item is written empty";
        Read back{text};
        EXPECT_EQ(back->keys(), written->keys());
        EXPECT_EQ(back->marshal(), text);
    }
    for (const SettingRow& row : kSettingRows) {
        SCOPED_TRACE(flatKey(row).toStdString());
        // The expected item is put together from the row, with the "h" tag for strings. The flat
        // form differs just by the group and a dot in front.
        const QString item
            = QString::fromUtf8(row.key) + QStringLiteral("=h") + marshalString(QString::fromUtf8(row.value));
        EXPECT_EQ(flat->marshalItem(flatKey(row)), QString::fromUtf8(row.group) + QLatin1Char('.') + item);
        ZEPDictionary* group = grouped->getDictionary(QString::fromUtf8(row.group));
        EXPECT_EQ(group->marshalItem(QString::fromUtf8(row.key)), item);
        // getDictionary hands out a reference that the caller has to give back, in addition to the
        // one held by the grouped dictionary.
        group->release();
    }
    flat->release();
    grouped->release();
    EXPECT_TRUE(capture.messages().isEmpty());
}

// A dotted own key beside a nested dictionary of its first step, which a walk of the key
// does not find it in (a setup.cfg with [options] and [options.package_data]): written
// before that dictionary, so that reading stores it whole again; one line says so. The
// text reads back as it was written, and every entry stays where it was.
TEST(DictionaryText, DottedOwnKeyBesideANestedDictionaryOfItsFirstStep)
{
    const struct
    {
        const char* name;
        const char* nested; // the text of the dictionary under "a", in "a=i..."
        const char* written;
    } rows[] = {
        {"empty dictionary", "", "a.b=hx,a=i"},
        {"dictionary without the step", "c!3dd2", "a.b=hx,a=ic!3dd2"},
        {"dictionary with the step", "b!3dd2", "a.b=hx,a=ib!3dd2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ZEPDictionary beside;
        beside.set(QStringLiteral("a.b"), QStringLiteral("x")); // no "a" yet: stored whole
        beside.set(QStringLiteral("a"), ZEPValue::unmarshal(QLatin1String("i") + QLatin1String(row.nested)));
        EXPECT_EQ(beside.keys(), (QStringList{"a", "a.b"}));
        MessageCapture capture;
        const QString text = beside.marshal();
        EXPECT_EQ(text, QString::fromLatin1(row.written));
        EXPECT_EQ(capture.take().size(), 1);
        Read back{text};
        EXPECT_EQ(back->keys(), (QStringList{"a", "a.b"}));
        EXPECT_EQ(back->marshal(), text);
        for (const QString& key : back->keys())
            EXPECT_EQ(back->typeOf(key), beside.typeOf(key)) << key.toStdString();
    }
}

// The same inside a nested dictionary, and for a path of three steps, which reaches
// only where the middle step holds a dictionary too.
TEST(DictionaryText, DottedKeysReachingNestedDictionariesAtEveryLevel)
{
    ZEPDictionary* inner = new ZEPDictionary;
    inner->set(QStringLiteral("p.q.r"), qint32(1)); // reaches: "p" holds "q"
    inner->set(QStringLiteral("p.z.r"), qint32(2)); // does not: "p" has no "z"
    inner->set(QStringLiteral("p"), ZEPValue::unmarshal(QStringLiteral("iq!3di")));
    ZEPDictionary outer;
    outer.set(QStringLiteral("inner"), inner);
    inner->release();
    MessageCapture capture;
    const QString text = outer.marshal();
    EXPECT_EQ(text, QStringLiteral("inner=ip!2eq!2er!3dd1!2cp!3diq!213di!2cp!2ez!2er!3dd2"));
    EXPECT_EQ(capture.take(),
              QStringList{QStringLiteral("Error  marshal: keys with a \".\" whose paths reach into a nested "
                                         "dictionary beside them are written before it, so that they read back as "
                                         "stored: 1, the first \"inner\" > \"p.q.r\"")});
    Read back{text};
    EXPECT_EQ(back->marshal(), text);
}

TEST(DictionaryText, ItemSplitting)
{
    struct Row
    {
        const char* item;
        // When false, the item must be refused as a whole, and key and type in the row are not
        // looked at.
        bool stored;
        const char* key;
        eValueType type;
    };
    // An empty key is allowed, an empty value is not. One "=" after a value is tolerated, but two
    // of them, or text behind the second, refuse the item. "k==" is accepted and stores null.
    const Row rows[] = {
        {"k=d1", true, "k", eLong},        {"=d1", true, "", eLong},          {"k=d1=", true, "k", eLong},
        {"k==", true, "k", eNull},         {"k=d1=2", false, nullptr, eNull}, {"k=", false, nullptr, eNull},
        {"k", false, nullptr, eNull},      {"=", false, nullptr, eNull},      {"", false, nullptr, eNull},
        {"k=d1==", false, nullptr, eNull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        MessageCapture capture;
        ZEPDictionary dictionary;
        EXPECT_EQ(dictionary.unmarshalItem(QString::fromUtf8(row.item)), row.stored);
        if (row.stored) {
            EXPECT_EQ(dictionary.keys(), QStringList{QString::fromUtf8(row.key)});
            EXPECT_EQ(dictionary.typeOf(QString::fromUtf8(row.key)), row.type);
        } else {
            EXPECT_TRUE(dictionary.keys().isEmpty());
        }
        // A malformed item is refused through the return value alone, unlike an unknown tag, which
        // is logged.
        EXPECT_TRUE(capture.messages().isEmpty());
    }
}

TEST(DictionaryText, TextSplitting)
{
    struct Row
    {
        const char* text;
        const char* rewritten;
    };
    // Empty items between, before or after commas are skipped, and malformed ones are dropped
    // without losing their neighbours. For a repeated key the last item wins, including its type:
    // "a=d1,a=hlater" leaves a string.
    const Row rows[] = {
        {"a=d1,b=d2", "a=d1,b=d2"},
        {"a=d1,,b=d2", "a=d1,b=d2"},
        {",a=d1", "a=d1"},
        {"a=d1,", "a=d1"},
        {"a=d1,,", "a=d1"},
        {",", ""},
        {"b=d2,a=d1", "a=d1,b=d2"},
        {"a=d1,a=hlater", "a=hlater"},
        {"bad,a=d1,k=,k=d1=2", "a=d1"},
        {"x=a,y=b", "x=a,y=b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Read dictionary{QString::fromUtf8(row.text)};
        // Writing the result again shows in one comparison which items were kept, with what value,
        // and that they are back in key order.
        EXPECT_EQ(dictionary->marshal(), QString::fromUtf8(row.rewritten));
    }
}

// The tag decides whether a value can be read, but the key is kept either way, so the item becomes
// null instead of disappearing. The message quotes the value with its tag.
TEST(DictionaryText, UnknownTagInsideADictionaryStoresNull)
{
    MessageCapture capture;
    Read dictionary{QStringLiteral("a=d1,o=fQObject,z=x9")};
    EXPECT_EQ(dictionary->keys(), (QStringList{"a", "o", "z"}));
    EXPECT_EQ(dictionary->typeOf(QStringLiteral("o")), eNull);
    EXPECT_EQ(dictionary->typeOf(QStringLiteral("z")), eNull);
    EXPECT_EQ(
        capture.messages(),
        (QStringList{"Error  could not unmarshal data value fQObject", "Error  could not unmarshal data value x9"}));
}

// ---- cycles --------------------------------------------------------------------

TEST(DictionaryTextCycles, ADictionaryHoldingItselfIsWrittenEmptyInside)
{
    ZEPDictionary* dictionary = new ZEPDictionary();
    dictionary->set(QStringLiteral("n"), qint32(1));
    dictionary->set(QStringLiteral("self"), dictionary);
    // Writing stops when it meets a dictionary it is already inside, and puts an empty one in its
    // place. Without that, the recursion would not end.
    EXPECT_EQ(dictionary->marshal(), QStringLiteral("n=d1,self=i"));
    EXPECT_EQ(dictionary->getString(QStringLiteral("self")), QStringLiteral("n=d1,self=i"));
    EXPECT_EQ(dictionary->values(), (QStringList{"1", "n=d1,self=i"}));
    // The entry holds a reference to its own owner, so it has to go first; otherwise the release
    // below could not bring the count to 0.
    dictionary->remove(QStringLiteral("self"));
    EXPECT_EQ(dictionary->release(), 0);
}

TEST(DictionaryTextCycles, ALongerCycleEndsWhereItComesBack)
{
    ZEPDictionary* first = new ZEPDictionary();
    ZEPDictionary* second = new ZEPDictionary();
    first->set(QStringLiteral("second"), second);
    second->set(QStringLiteral("first"), first);
    // first -> second -> first (written empty).
    EXPECT_EQ(first->marshal(), QStringLiteral("second=ifirst!3di"));
    EXPECT_EQ(second->marshal(), QStringLiteral("first=isecond!3di"));
    // The text holds no trace of the cycle: the place where it closed is read back as an ordinary
    // empty dictionary.
    Read back{first->marshal()};
    EXPECT_EQ(back->typeOf(QStringLiteral("second.first")), eDictionary);
    // Breaks the cycle before the last references are dropped, as the two dictionaries would
    // otherwise keep each other alive.
    second->remove(QStringLiteral("first"));
    first->release();
    second->release();
}

// The guard against cycles must look at the dictionaries currently being written, not at those
// seen before. A shared one that is already finished has to be written in full again, also one
// level deeper under "m".
TEST(DictionaryTextCycles, TheSameDictionaryTwiceSideBySideIsWrittenTwice)
{
    ZEPDictionary* shared = new ZEPDictionary();
    shared->set(QStringLiteral("x"), qint32(1));
    ZEPDictionary* middle = new ZEPDictionary();
    middle->set(QStringLiteral("s"), shared);
    ZEPDictionary outer;
    outer.set(QStringLiteral("a"), shared);
    outer.set(QStringLiteral("b"), shared);
    outer.set(QStringLiteral("m"), middle);
    shared->release();
    middle->release();
    EXPECT_EQ(outer.marshal(), QStringLiteral("a=ix!3dd1,b=ix!3dd1,m=is!3dix!213dd1"));
}

// ---- depth and size ------------------------------------------------------------

TEST(DictionaryTextShape, DeepNestingRoundTrips)
{
    // Repeated escaping stays affordable at this depth: a "!" becomes "!21" per level, so it adds
    // two characters each time rather than doubling.
    const int depth = 60;
    ZEPDictionary* innermost = new ZEPDictionary();
    innermost->set(QStringLiteral("leaf"), "a b");
    ZEPDictionary* current = innermost;
    QString path = QStringLiteral("leaf");
    for (int level = 0; level < depth; ++level) {
        ZEPDictionary* outer = new ZEPDictionary();
        outer->set(QStringLiteral("n"), current);
        current->release();
        current = outer;
        // Grows along with the nesting, so the finished path has one "n." per level in front of
        // "leaf".
        path.prepend(QStringLiteral("n."));
    }
    const QString text = current->marshal();
    Read back{text};
    EXPECT_EQ(back->getString(path), QStringLiteral("a b"));
    EXPECT_EQ(back->marshal(), text);
    current->release();
}

TEST(DictionaryTextShape, ManyEntriesRoundTrip)
{
    ZEPDictionary dictionary;
    for (int i = 0; i < 5000; ++i) {
        const QString key = QStringLiteral("k%1").arg(i, 5, 10, QLatin1Char('0'));
        switch (i % 4) {
        case 0:
            dictionary.set(key, qint32(i));
            break;
        case 1:
            // The index is odd in this branch, so the value always ends in .5, which a double
            // holds exactly and which must survive as text.
            dictionary.set(key, i * 0.5);
            break;
        case 2:
            // Contains a comma, "=" and spaces, so the separators of the format must be escaped
            // for the item to stay in one piece.
            dictionary.set(key, QStringLiteral("text, %1 = value").arg(i));
            break;
        case 3:
            // The empty string in the middle must come back as an element: for 3 the list is "3",
            // "" and "x", and still has three entries.
            dictionary.set(key, QStringList{QString::number(i), QString(), QStringLiteral("x")});
            break;
        }
    }
    const QString text = dictionary.marshal();
    Read back{text};
    EXPECT_EQ(back->keys(), dictionary.keys());
    // Compares the values as strings over the whole dictionary, in addition to the keys, so an
    // entry that came back under the right key with other content is noticed.
    EXPECT_EQ(back->values(), dictionary.values());
    EXPECT_EQ(back->marshal(), text);
}

} // namespace
