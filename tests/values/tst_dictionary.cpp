/*
 * Exercises ZEPDictionary through its public interface and, by way of a derived class, its
 * protected path walk. The first group runs each row of the shared kind table through setters,
 * getters, replacement and removal. The next ones follow dotted keys through nested dictionaries,
 * inheritance from a parent, and parent chains that loop. The last ones watch reference counts and
 * destructors during copies, assignment and update. Dictionaries made with new start with one
 * reference, which the test or fixture gives back with release(); entries and children hold
 * references of their own, and the expected counts are sums of these.
 */
#include "ValueKindTable.h"

#include <MessageCapture.h>
#include <RowName.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Opens the protected path walk and single-step lookup for the tests.
class Probe : public ZEPDictionary
{
public:
    explicit Probe(ZEPDictionary* parent = nullptr)
        : ZEPDictionary(parent)
    {
    }
    using ZEPDictionary::operator=;
    using ZEPDictionary::_internalGetValue;
    using ZEPDictionary::resolve;
};

// Sets a flag when destroyed, to see exactly when the last reference goes.
class Watched : public Probe
{
public:
    // The flag is not set here, so the caller has to start it as false, and set it back before
    // using it for a second object.
    explicit Watched(bool* destroyed)
        : m_destroyed(destroyed)
    {
    }
    ~Watched() override { *m_destroyed = true; }

private:
    // Borrowed, and written in the destructor, so it must outlive the last reference to this
    // object.
    bool* m_destroyed;
};

// Has no dot, so a lookup with it is a single step and the path walk plays no part.
const QString kKey = QStringLiteral("k");

// ---- every kind through the setters and getters --------------------------------

class DictionaryKinds : public testing::TestWithParam<ValueKindRow>
{
protected:
    // A fresh dictionary for each case, made for the rows that ignore it as well, so that
    // TearDown() can check one count for them all.
    void SetUp() override { nested = makeNestedForKindTable(); }
    void TearDown() override
    {
        // By now the dictionaries local to the test body are gone and only the fixture's reference
        // may be left. The count has to be read before release(), which destroys the object.
        EXPECT_EQ(referenceCount(*nested), 1) << "a reference was leaked or lost";
        nested->release();
    }

    ZEPDictionary* nested = nullptr;
};

// The inner block ends the dictionary and the value copied from it before the last check, so that
// check sees whether both gave their references back.
TEST_P(DictionaryKinds, TypedSetThenEveryGetter)
{
    const ValueKindRow& row = GetParam();
    {
        ZEPDictionary dictionary;
        row.store(dictionary, kKey, nested);
        // An eDictionary entry adds its own reference to the fixture's, 1 + 1 = 2. Rows of another
        // kind leave the nested dictionary alone.
        EXPECT_EQ(referenceCount(*nested), row.type == eDictionary ? 2 : 1);

        EXPECT_EQ(dictionary.typeOf(kKey), row.type);
        EXPECT_TRUE(dictionary.exists(kKey));
        EXPECT_TRUE(dictionary.contains(kKey));
        const ZEPValue value = dictionary.getValue(kKey);
        expectConversions(row, value, nested);
        // The value made here is a temporary that goes at the end of the statement, so it does not
        // add to the count of 4 expected further down.
        EXPECT_TRUE(value == row.make(nested)) << "a copy of what was set";

        EXPECT_EQ(dictionary.getBool(kKey), row.toBool);
        EXPECT_EQ(dictionary.getLong(kKey), row.toLong);
        EXPECT_EQ(dictionary.getDouble(kKey), row.toDouble);
        EXPECT_EQ(dictionary.getString(kKey), value.asString());
        EXPECT_EQ(dictionary.getString(kKey).isNull(), row.toString == nullptr);
        EXPECT_EQ(dictionary.get(kKey), value.asString());
        EXPECT_EQ(dictionary[kKey], value.asString());
        EXPECT_EQ(dictionary.getStringList(kKey), row.toList);
        EXPECT_EQ(dictionary.getObject(kKey), row.type == eObject ? fakeObject() : nullptr);
        EXPECT_EQ(dictionary.getPointer(kKey), row.type == ePointer ? fakePointer() : nullptr);

        // getDictionary() hands its caller a counted reference, or null when the entry is of
        // another kind. Every non-null result must be released.
        ZEPDictionary* got = dictionary.getDictionary(kKey);
        EXPECT_EQ(got, row.type == eDictionary ? nested : nullptr);
        if (got) {
            // The fixture, the entry, `value` and the caller of getDictionary.
            EXPECT_EQ(referenceCount(*nested), 4);
            got->release();
        }
        EXPECT_EQ(dictionary.keys(), QStringList{kKey});
        EXPECT_EQ(dictionary.values(), QStringList{value.asString()});
    }
    EXPECT_EQ(referenceCount(*nested), 1);
}

// Goes through the ZEPValue overload of set() instead of the typed ones. The argument is a
// temporary that is gone by the next line, so the entry has to hold its own copy and, for the
// eDictionary row, its own reference.
TEST_P(DictionaryKinds, ValueSetterStoresACopy)
{
    const ValueKindRow& row = GetParam();
    ZEPDictionary dictionary;
    dictionary.set(kKey, row.make(nested));
    expectConversions(row, dictionary.getValue(kKey), nested);
}

TEST_P(DictionaryKinds, ReplacingOrRemovingReleasesTheOldValue)
{
    const ValueKindRow& row = GetParam();
    ZEPDictionary dictionary;
    // Puts the row's kind over each kind in the table, its own included, which makes 11 x 11 pairs
    // over the whole suite.
    for (const ValueKindRow& previous : valueKindRows()) {
        SCOPED_TRACE(std::string(row.name) + " over " + previous.name);
        previous.store(dictionary, kKey, nested);
        row.store(dictionary, kKey, nested);
        EXPECT_EQ(dictionary.typeOf(kKey), row.type);
        // A dictionary set over the same dictionary must still give 2: one reference is taken and
        // the old one is given back. A count of 3 would be a leak.
        EXPECT_EQ(referenceCount(*nested), row.type == eDictionary ? 2 : 1);
        dictionary.remove(kKey);
        EXPECT_FALSE(dictionary.exists(kKey));
        EXPECT_EQ(referenceCount(*nested), 1);
    }
}

// The argument of set() lives in the very entry it replaces.
TEST_P(DictionaryKinds, SetFromTheEntryItself)
{
    const ValueKindRow& row = GetParam();
    Probe dictionary;
    row.store(dictionary, kKey, nested);
    // The argument is a reference into the stored entry, so set() must take what it needs from it
    // before it overwrites or frees the old value. The lookup cannot give null here, since even an
    // eNull value has an entry.
    dictionary.set(kKey, *dictionary._internalGetValue(kKey, false));
    expectConversions(row, dictionary.getValue(kKey), nested);
    EXPECT_EQ(referenceCount(*nested), row.type == eDictionary ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, DictionaryKinds, testing::ValuesIn(valueKindRows()), rowName);

// ---- order ---------------------------------------------------------------------

TEST(DictionaryOrder, KeysAndValuesInCodeUnitOrder)
{
    ZEPDictionary dictionary;
    dictionary.set(QStringLiteral("b"), qint32(1));
    dictionary.set(QStringLiteral("a"), qint32(2));
    dictionary.set(QStringLiteral("B"), qint32(3));
    dictionary.set(QString(), qint32(4));
    dictionary.set(QStringLiteral("\u00e9"), qint32(5));
    EXPECT_EQ(dictionary.keys(), (QStringList{"", "B", "a", "b", QStringLiteral("\u00e9")}));
    // Follows the order of keys(), not of insertion, so the values 1 to 5 come out as 4, 3, 2, 1,
    // 5.
    EXPECT_EQ(dictionary.values(), (QStringList{"4", "3", "2", "1", "5"}));
    // A null and an empty key are the same key.
    dictionary.set(QString(QLatin1String("")), qint32(6));
    EXPECT_EQ(dictionary.getLong(QString()), 6);
    // Still five, because the last set replaced the value 4 under the empty key and added no sixth
    // entry.
    EXPECT_EQ(dictionary.keys().size(), 5);
}

// ---- the path walk -------------------------------------------------------------

// root (parent: rootParent {p: {q: 2}})
//   a: A (parent: aParent {z: 3})  { b: 1, c: C {}, "": 9 }
//   s: "text"
class PathWalk : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each dictionary made here keeps the reference it started with for the fixture, on top of
        // those that entries and children take. A test can therefore still inspect a dictionary
        // after its entry has been removed.
        rootParent = new ZEPDictionary();
        pDictionary = new ZEPDictionary();
        pDictionary->set(QStringLiteral("q"), qint32(2));
        rootParent->set(QStringLiteral("p"), pDictionary);
        aParent = new ZEPDictionary();
        aParent->set(QStringLiteral("z"), qint32(3));
        a = new ZEPDictionary(aParent);
        a->set(QStringLiteral("b"), qint32(1));
        // The empty key is what the path "a." reaches, since its last step is empty. It also makes
        // the middle step of "a..b" find a number, which cannot be walked into.
        a->set(QString(), qint32(9));
        c = new ZEPDictionary();
        a->set(QStringLiteral("c"), c);
        root = new Probe(rootParent);
        root->set(QStringLiteral("a"), a);
        root->set(QStringLiteral("s"), "text");
    }
    void TearDown() override
    {
        // Each holds the fixture's reference, so any order is safe.
        for (ZEPDictionary* d : {static_cast<ZEPDictionary*>(root), c, a, aParent, pDictionary, rootParent})
            d->release();
    }

public:
    ZEPDictionary* rootParent = nullptr;
    ZEPDictionary* pDictionary = nullptr;
    ZEPDictionary* aParent = nullptr;
    ZEPDictionary* a = nullptr;
    ZEPDictionary* c = nullptr;
    Probe* root = nullptr;
};

// Tabulates the walk itself. A missing last step after a dictionary still has a target, as in
// "a.missing", while a missing step before the last fails the walk, as in "a.missing.d". A single
// step that is not found fails as well.
TEST_F(PathWalk, ResolveTable)
{
    struct Row
    {
        const char* key;
        bool inherit;
        ZEPDictionary* PathWalk::*target; // null member: the walk fails
        // Needed as a flag because root is a Probe*, which a pointer to a ZEPDictionary* member
        // cannot name.
        bool targetIsRoot;
        const char* lastStep;
        int valueKind; // -1: no value
    };
    // "p" and "p.q" appear with both settings: inherit decides whether the first step may be found
    // in root's parent. "a.z" needs no inherit, because z is a later step and a's parent is
    // searched for it anyway.
    const Row rows[] = {
        {"s", false, nullptr, true, "s", eString},
        {"missing", true, nullptr, false, nullptr, -1},
        {"p", false, nullptr, false, nullptr, -1},
        // Found in the parent, yet the target of a single step is the dictionary asked.
        {"p", true, nullptr, true, "p", eDictionary},
        {"a.b", false, &PathWalk::a, false, "b", eLong},
        {"a.missing", false, &PathWalk::a, false, "missing", -1},
        // Steps after the first always search the parent chain of the dictionary walked.
        {"a.z", false, &PathWalk::a, false, "z", eLong},
        {"a.", false, &PathWalk::a, false, "", eLong},
        {"a.c", false, &PathWalk::a, false, "c", eDictionary},
        {"a.c.d", false, &PathWalk::c, false, "d", -1},
        {"a.b.c", true, nullptr, false, nullptr, -1},
        {"a.missing.d", true, nullptr, false, nullptr, -1},
        {"a..b", true, nullptr, false, nullptr, -1},
        {"s.x", true, nullptr, false, nullptr, -1},
        {"p.q", false, nullptr, false, nullptr, -1},
        {"p.q", true, &PathWalk::pDictionary, false, "q", eLong},
        {".a", true, nullptr, false, nullptr, -1},
        {"", true, nullptr, false, nullptr, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + (row.inherit ? " inherit" : " own"));
        const QString given = QString::fromUtf8(row.key);
        // resolve() rewrites its key argument to the last step when the walk succeeds, so the walk
        // gets a copy and the given text stays for the comparison.
        QString key = given;
        // Starts as a marker that is neither null nor a real value, so a null afterwards shows
        // that the walk wrote it. It is not dereferenced unless a value is expected.
        ZEPValue* value = reinterpret_cast<ZEPValue*>(quintptr(1));
        ZEPDictionary* target = root->resolve(key, &value, row.inherit);
        ZEPDictionary* expected = row.targetIsRoot ? root : row.target ? this->*row.target : nullptr;
        EXPECT_EQ(target, expected);
        if (expected) {
            EXPECT_EQ(key, QString::fromUtf8(row.lastStep));
        } else {
            EXPECT_EQ(key, given) << "a failed walk leaves the key as given";
        }
        if (row.valueKind < 0) {
            EXPECT_EQ(value, nullptr);
        } else {
            ASSERT_NE(value, nullptr);
            // Safe to dereference only behind the ASSERT_NE above, which leaves the test when no
            // value came back.
            EXPECT_EQ(int(value->type()), row.valueKind);
        }
        // Without a place for the value the walk gives the same target.
        QString again = given;
        EXPECT_EQ(root->resolve(again, nullptr, row.inherit), expected);
    }
}

TEST_F(PathWalk, InternalLookupTakesTheKeyWhole)
{
    root->set(QStringLiteral("x.y"), qint32(5)); // no x anywhere: stored whole
    ASSERT_NE(root->_internalGetValue(QStringLiteral("x.y"), false), nullptr);
    EXPECT_EQ(root->_internalGetValue(QStringLiteral("x.y"), false)->asLong(), 5);
    // The path "a.b" leads to a value, but no entry is named "a.b" as a whole, and this lookup
    // does not split its key.
    EXPECT_EQ(root->_internalGetValue(QStringLiteral("a.b"), true), nullptr);
    // The flag decides whether the parent chain is searched: p belongs to rootParent, so it is
    // found only with true.
    EXPECT_EQ(root->_internalGetValue(QStringLiteral("p"), false), nullptr);
    ASSERT_NE(root->_internalGetValue(QStringLiteral("p"), true), nullptr);
    EXPECT_EQ(root->_internalGetValue(QStringLiteral("p"), true)->asDictionary(), pDictionary);
}

TEST_F(PathWalk, SetLandsWhereTheWalkEnds)
{
    root->set(QStringLiteral("a.new"), qint32(7));
    EXPECT_EQ(a->getLong(QStringLiteral("new")), 7);
    EXPECT_EQ(root->getLong(QStringLiteral("a.new")), 7);
    // The value went into the nested dictionary, so no entry with the dotted name appears in root.
    EXPECT_FALSE(root->keys().contains(QStringLiteral("a.new")));

    // The first step found only in the parent: the parent's nested dictionary changes.
    root->set(QStringLiteral("p.q"), qint32(20));
    EXPECT_EQ(pDictionary->getLong(QStringLiteral("q")), 20);
    EXPECT_EQ(root->keys(), (QStringList{"a", "s"}));

    // A last step that only the walked dictionary's parent holds is set among its own entries.
    root->set(QStringLiteral("a.z"), qint32(30));
    // For a single step typeOf() leaves the parent out, so eLong shows that z is now an entry of a
    // itself. The 3 in aParent is shadowed, not changed.
    EXPECT_EQ(a->typeOf(QStringLiteral("z")), eLong);
    EXPECT_EQ(aParent->getLong(QStringLiteral("z")), 3);

    root->set(QStringLiteral("a.c.deep"), "d");
    EXPECT_EQ(c->getString(QStringLiteral("deep")), QStringLiteral("d"));
    // The empty last step replaces the 9 that SetUp() stored under a's empty key.
    root->set(QStringLiteral("a."), qint32(10));
    EXPECT_EQ(a->getLong(QString()), 10);
}

TEST_F(PathWalk, FailedWalkStoresTheWholeKey)
{
    // These fail for different reasons: no x at all, a number at a.b, nothing at a.missing, a
    // string at s, a number under a's empty key, and no empty key in root or its parent.
    const char* failing[] = {"x.y", "a.b.c", "a.missing.d", "s.x", "a..b", ".a"};
    for (const char* text : failing) {
        SCOPED_TRACE(text);
        const QString key = QString::fromUtf8(text);
        root->set(key, qint32(5));
        EXPECT_TRUE(root->keys().contains(key));
        // Every reader walks the path, finds nothing and answers its default.
        EXPECT_FALSE(root->exists(key));
        EXPECT_EQ(root->getLong(key), 0);
        // typeOf() answers eEmpty for a key that is not found, just as for a stored eEmpty value.
        // getValue() tells the two apart, since what is not found gives a null value.
        EXPECT_EQ(root->typeOf(key), eEmpty);
        EXPECT_TRUE(root->getValue(key).isNull());
        EXPECT_TRUE(root->getString(key).isNull());
        // remove() walks too, so the whole key stays.
        root->remove(key);
        EXPECT_TRUE(root->keys().contains(key));
        // A second set replaces the whole-key entry.
        root->set(key, qint32(6));
        // The lookup that takes its key whole is the one that can read this entry back, because
        // the public getters split the key at its dots.
        EXPECT_EQ(root->_internalGetValue(key, false)->asLong(), 6);
    }
    EXPECT_FALSE(c->exists(QStringLiteral("d")));
    EXPECT_EQ(a->keys(), (QStringList{"", "b", "c"})) << "no intermediate dictionaries are made";
}

TEST_F(PathWalk, RemoveFollowsThePathAndNeverTouchesParents)
{
    root->remove(QStringLiteral("a.b"));
    EXPECT_FALSE(a->exists(QStringLiteral("b")));
    EXPECT_EQ(root->typeOf(QStringLiteral("a")), eDictionary);

    root->remove(QStringLiteral("a.z")); // only a's parent holds z
    EXPECT_EQ(aParent->getLong(QStringLiteral("z")), 3);
    root->remove(QStringLiteral("p")); // only root's parent holds p
    EXPECT_TRUE(rootParent->exists(QStringLiteral("p")));
    root->remove(QStringLiteral("p.q")); // the first step is not searched in the parent
    EXPECT_TRUE(pDictionary->exists(QStringLiteral("q")));
    root->remove(QStringLiteral("missing"));
    root->remove(QStringLiteral("a.c"));
    EXPECT_FALSE(a->exists(QStringLiteral("c")));
    // Removing the entry gave its reference back, so only the fixture's is left and c is still
    // valid.
    EXPECT_EQ(referenceCount(*c), 1);
}

TEST_F(PathWalk, GettersAskTheParentForTheWholeKey)
{
    // Not found by the walk with the parent left out, so the parent is asked for "p.q".
    EXPECT_EQ(root->getLong(QStringLiteral("p.q")), 2);
    // The parent gets the undivided key and walks it from its own entries: p is there, and q in it
    // holds 2.
    EXPECT_TRUE(root->exists(QStringLiteral("p.q")));
    EXPECT_EQ(root->getValue(QStringLiteral("p.q")).asLong(), 2);
    // typeOf never asks the parent.
    EXPECT_EQ(root->typeOf(QStringLiteral("p.q")), eEmpty);
    // Even a single step that the parent holds reads as eEmpty, so typeOf() cannot serve as a test
    // for whether a getter would find a value.
    EXPECT_EQ(root->typeOf(QStringLiteral("p")), eEmpty);
    // Later steps search the walked dictionary's chain, for typeOf as well.
    EXPECT_EQ(root->typeOf(QStringLiteral("a.z")), eLong);
    EXPECT_EQ(root->getLong(QStringLiteral("a.z")), 3);
    EXPECT_EQ(root->typeOf(QStringLiteral("a.missing")), eEmpty);
    EXPECT_FALSE(root->exists(QStringLiteral("a.missing")));
}

// ---- parent inheritance and shadowing ------------------------------------------

class ParentChild : public testing::Test
{
protected:
    void SetUp() override
    {
        parent = new ZEPDictionary();
        parent->set(QStringLiteral("x"), true);
        parent->set(QStringLiteral("o"), fakeObject());
        parent->set(QStringLiteral("ptr"), fakePointer());
        parentNested = new ZEPDictionary();
        parent->set(QStringLiteral("d"), parentNested);
        parent->set(QStringLiteral("name"), "parent");
        child = new ZEPDictionary(parent);
    }
    // The return value of release() is the count that remains. The child goes first and gives its
    // reference to the parent back. The nested dictionary then keeps the one held by the parent's
    // entry "d", and goes with the parent. A test that leaves a reference behind fails here.
    void TearDown() override
    {
        EXPECT_EQ(child->release(), 0);
        EXPECT_EQ(referenceCount(*parent), 1);
        EXPECT_EQ(parentNested->release(), 1);
        EXPECT_EQ(parent->release(), 0);
    }

    ZEPDictionary* parent = nullptr;
    ZEPDictionary* parentNested = nullptr;
    ZEPDictionary* child = nullptr;
};

TEST_F(ParentChild, ChildInheritsButListsOnlyItsOwn)
{
    // The fixture's reference and the child's make 2.
    EXPECT_EQ(referenceCount(*parent), 2) << "the child holds one reference";
    const QString name = QStringLiteral("name");
    EXPECT_EQ(child->getString(name), QStringLiteral("parent"));
    EXPECT_EQ(child->get(name), QStringLiteral("parent"));
    EXPECT_TRUE(child->exists(name));
    EXPECT_TRUE(child->contains(name));
    EXPECT_EQ(child->typeOf(name), eEmpty);
    EXPECT_TRUE(child->keys().isEmpty());
    EXPECT_TRUE(child->values().isEmpty());
    EXPECT_EQ(child->getValue(name).asString(), QStringLiteral("parent"));
    EXPECT_FALSE(child->exists(QStringLiteral("nowhere")));
}

TEST_F(ParentChild, OwnEntriesShadowWithoutChangingTheParent)
{
    const QString name = QStringLiteral("name");
    child->set(name, "child");
    EXPECT_EQ(child->getString(name), QStringLiteral("child"));
    EXPECT_EQ(parent->getString(name), QStringLiteral("parent"));
    child->remove(name);
    EXPECT_EQ(child->getString(name), QStringLiteral("parent"));
    // The child has no entry of its own left, so this second removal finds nothing and does
    // nothing.
    child->remove(name);
    EXPECT_EQ(parent->getString(name), QStringLiteral("parent")) << "remove never reaches the parent";
}

// A getter that converts takes the child's entry whatever its kind, so a shadowing text or empty
// value hides the parent's. getObject(), getPointer() and getDictionary() skip an entry of another
// kind and go on to the parent.
TEST_F(ParentChild, ConvertingGettersStopAtAnyKindTypedOnesPassOn)
{
    const QString x = QStringLiteral("x");
    child->set(x); // eEmpty
    // The parent holds true under x, so false can only come from the child's empty value.
    EXPECT_FALSE(child->getBool(x)) << "an eEmpty value ends the search";
    EXPECT_TRUE(child->exists(x));
    EXPECT_TRUE(child->getValue(x).isEmpty());

    for (const char* key : {"o", "ptr", "d"})
        child->set(QString::fromUtf8(key), "shadow");
    EXPECT_EQ(child->getString(QStringLiteral("o")), QStringLiteral("shadow"));
    EXPECT_EQ(child->getObject(QStringLiteral("o")), fakeObject());
    EXPECT_EQ(child->getPointer(QStringLiteral("ptr")), fakePointer());
    ZEPDictionary* got = child->getDictionary(QStringLiteral("d"));
    EXPECT_EQ(got, parentNested);
    // The fixture, the parent's entry "d" and the caller of getDictionary().
    EXPECT_EQ(referenceCount(*parentNested), 3);
    got->release();
}

TEST_F(ParentChild, SetThroughAPathFoundInTheParentChangesTheParentsDictionary)
{
    // d is found only in the parent, and the walk goes on inside that very dictionary. Nothing is
    // copied into the child, so whoever else shares the nested dictionary sees the change.
    child->set(QStringLiteral("d.k"), qint32(1));
    EXPECT_EQ(parentNested->getLong(QStringLiteral("k")), 1);
    EXPECT_TRUE(child->keys().isEmpty());
}

TEST_F(ParentChild, GetValueAsksTheParentThroughItsVirtualSlot)
{
    // Overrides getValue() alone and stores nothing, so a getter that does not go through the
    // virtual slot finds no entry here.
    class Answering : public ZEPDictionary
    {
    public:
        ZEPValue getValue(const QString&) const override { return ZEPValue("from the override"); }
    };
    Answering* overriding = new Answering();
    ZEPDictionary* asking = new ZEPDictionary(overriding);
    EXPECT_EQ(asking->getValue(QStringLiteral("any")).asString(), QStringLiteral("from the override"));
    EXPECT_TRUE(asking->getString(QStringLiteral("any")).isNull()) << "the other getters call the parent's own";
    asking->release();
    overriding->release();
}

// ---- parent chains that loop ---------------------------------------------------

// Assignment takes the source's parent, so a dictionary can become its own ancestor.
// The loop is made of plain dictionaries, which getValue() asks in a loop of its own,
// of a derived class, asked through the virtual slot, or of both in turn.
enum class LoopMembers { Derived, Plain, Alternating };

// One way to build the loop; the name becomes part of the test's name through rowName.
struct LoopRow
{
    const char* name;
    LoopMembers members;
};

class DictionaryParentLoop : public ::testing::TestWithParam<LoopRow>
{
protected:
    static ZEPDictionary* member(int index, ZEPDictionary* parent)
    {
        const LoopMembers members = GetParam().members;
        // In the alternating case the even positions are derived, so the front of the chain is a
        // Probe and a loop of length 1 consists of that one.
        const bool derived = members == LoopMembers::Derived || (members == LoopMembers::Alternating && index % 2 == 0);
        return derived ? new Probe(parent) : new ZEPDictionary(parent);
    }
};

TEST_P(DictionaryParentLoop, LookupsEndOnLoopsOfEveryLength)
{
    // Up to 9, so the loop check sees chains longer than its first few strides.
    for (int length = 1; length <= 9; ++length) {
        SCOPED_TRACE("loop of " + std::to_string(length));
        std::vector<ZEPDictionary*> chain;
        chain.push_back(member(0, nullptr));
        for (int i = 1; i < length; ++i)
            chain.push_back(member(i, chain.back()));
        {
            // The constructor receives a pointer here, so this makes an empty dictionary with the
            // last member as its parent, not a copy. It exists to hand that parent over by
            // assignment, and the end of the block gives its own reference back. With length 1 the
            // member becomes its own parent.
            const ZEPDictionary closing(chain.back());
            *chain.front() = closing; // chain[0]'s parent is now chain[length - 1]
        }
        ZEPDictionary* first = chain.front();
        ZEPDictionary* last = chain.back();
        // The distance to this entry depends on the start. In a loop of 9 the front finds it in
        // its parent, while chain[7] goes down to chain[0] first and reaches chain[8] after 8
        // steps.
        last->set(QStringLiteral("far"), qint32(8));
        ZEPDictionary* inner = new ZEPDictionary();
        last->set(QStringLiteral("d"), inner);
        // From here on only the entry "d" keeps inner alive. The pointer stays usable because that
        // entry is not replaced before the loop is broken.
        inner->release();

        const QString missing = QStringLiteral("missing");
        for (ZEPDictionary* start : chain) {
            EXPECT_EQ(start->getLong(QStringLiteral("far")), 8);
            EXPECT_FALSE(start->exists(missing));
            EXPECT_EQ(start->getLong(missing), 0);
            EXPECT_TRUE(start->getValue(missing).isNull());
            EXPECT_EQ(start->getValue(QStringLiteral("far")).asLong(), 8);
            // The entry exists but holds a number, so the typed getter passes over it and keeps
            // asking parents. This search has to end on a loop too, although the key is present.
            EXPECT_EQ(start->getObject(QStringLiteral("far")), nullptr);
            // The lookup is protected in ZEPDictionary, so it can be called on the derived members
            // alone.
            if (auto* probe = dynamic_cast<Probe*>(start)) {
                EXPECT_EQ(probe->_internalGetValue(missing, true), nullptr);
                EXPECT_NE(probe->_internalGetValue(QStringLiteral("far"), true), nullptr);
            }
            EXPECT_FALSE(start->exists(QStringLiteral("missing.path")));
            // Each start reaches the same inner dictionary along the chain. For "gone.x" the walk
            // fails after going round the loop, and the start stores the key whole among its own
            // entries.
            start->set(QStringLiteral("d.x"), qint32(1));
            start->set(QStringLiteral("gone.x"), qint32(1));
        }
        EXPECT_EQ(inner->getLong(QStringLiteral("x")), 1);
        {
            // The copy stands outside the loop, but takes over a parent inside it, so its lookups
            // run into the loop from without.
            const ZEPDictionary copy(*first);
            EXPECT_EQ(copy.getLong(QStringLiteral("far")), 8);
        }

        // Break the loop so that every dictionary goes.
        *first = ZEPDictionary();
        // The references in a loop keep each other above zero, so these releases end the
        // dictionaries only because the front has just lost its parent. Nothing but the vector
        // then holds the last one, and each one destroyed gives back its reference to the one
        // before.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            (*it)->release();
    }
}

INSTANTIATE_TEST_SUITE_P(Members, DictionaryParentLoop,
                         ::testing::Values(LoopRow{"Derived", LoopMembers::Derived},
                                           LoopRow{"Plain", LoopMembers::Plain},
                                           LoopRow{"Alternating", LoopMembers::Alternating}),
                         rowName);

// ---- ownership -----------------------------------------------------------------

TEST(DictionaryOwnership, ReferencesTakenAndGivenBack)
{
    ZEPDictionary* held = new ZEPDictionary();
    {
        ZEPDictionary dictionary;
        dictionary.set(kKey, held);
        EXPECT_EQ(referenceCount(*held), 2);
        // Each call adds a reference, even for the same entry, so two calls bring the count from 2
        // to 4 and need two releases.
        ZEPDictionary* first = dictionary.getDictionary(kKey);
        ZEPDictionary* second = dictionary.getDictionary(kKey);
        EXPECT_EQ(referenceCount(*held), 4);
        first->release();
        second->release();
        EXPECT_EQ(referenceCount(*held), 2);
        dictionary.set(kKey, qint32(1));
        EXPECT_EQ(referenceCount(*held), 1);
        dictionary.set(kKey, held);
        dictionary.set(QStringLiteral("again"), held);
        // References are counted per entry, not per holder: two entries with the same dictionary
        // and the test's own make 3.
        EXPECT_EQ(referenceCount(*held), 3);
        dictionary.clear();
        EXPECT_EQ(referenceCount(*held), 1);
        // Left in place on purpose, so that the destructor at the end of the block has a
        // dictionary to give back.
        dictionary.set(kKey, held);
    }
    EXPECT_EQ(referenceCount(*held), 1) << "destruction releases every value";
    held->release();
}

TEST(DictionaryOwnership, NullDictionaryStoresNull)
{
    ZEPDictionary dictionary;
    // The cast selects the overload for dictionaries. A null pointer still makes an entry: the key
    // exists, and its value is of kind eNull, which marshals as the letter a.
    dictionary.set(kKey, static_cast<ZEPDictionary*>(nullptr));
    EXPECT_TRUE(dictionary.exists(kKey));
    EXPECT_EQ(dictionary.typeOf(kKey), eNull);
    EXPECT_EQ(dictionary.getDictionary(kKey), nullptr);
    EXPECT_EQ(dictionary.marshal(), QStringLiteral("k=a"));
}

TEST(DictionaryOwnership, ClearAndDestructionDestroyTheOnlyHeldDictionary)
{
    bool destroyed = false;
    ZEPDictionary* parent = new ZEPDictionary();
    ZEPDictionary* dictionary = new ZEPDictionary(parent);
    Watched* nested = new Watched(&destroyed);
    dictionary->set(kKey, nested);
    // Gives up the test's own reference, so the entry holds the last one and clearing it destroys
    // the object.
    nested->release();
    EXPECT_FALSE(destroyed);
    dictionary->clear();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(referenceCount(*parent), 2) << "clear keeps the parent";

    destroyed = false;
    nested = new Watched(&destroyed);
    dictionary->set(kKey, nested);
    nested->release();
    // Covers the second way to lose the entry, destruction instead of clear(). It also gives back
    // the reference to the parent, so the parent's own release below reaches 0.
    EXPECT_EQ(dictionary->release(), 0);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(parent->release(), 0);
}

// Writes its name, and what a key path reads in it, to a shared record when destroyed.
class Recorded : public ZEPDictionary
{
public:
    // Both pointers are borrowed for the length of the call or longer: the record must outlive the
    // object, while the name is copied.
    Recorded(std::vector<std::string>* record, const char* name, ZEPDictionary* parent = nullptr)
        : ZEPDictionary(parent)
        , m_record(record)
        , m_name(name)
    {
    }
    ~Recorded() override
    {
        // A derived destructor runs before that of its base, so the entries and the parent can
        // still be read here. The value under "probe" is itself a key path, which the outer
        // getString() then follows.
        std::string line = m_name;
        if (exists(QStringLiteral("probe")))
            line += " sees " + getString(getString(QStringLiteral("probe"))).toStdString();
        m_record->push_back(line);
    }

private:
    std::vector<std::string>* m_record;
    std::string m_name;
};

TEST(DictionaryOwnership, DestructionOrderIsDepthFirstInKeyOrderThenTheParent)
{
    std::vector<std::string> record;
    // root (parent P1, whose parent is P2) holds a: A, b: B, s: S; A holds x: A1 and
    // y: A2; B has the parent Q; S is also held here and outlives root.
    auto* p2 = new Recorded(&record, "P2");
    auto* p1 = new Recorded(&record, "P1", p2);
    auto* root = new Recorded(&record, "root", p1);
    auto* a = new Recorded(&record, "A");
    auto* a1 = new Recorded(&record, "A1");
    auto* a2 = new Recorded(&record, "A2");
    auto* q = new Recorded(&record, "Q");
    auto* b = new Recorded(&record, "B", q);
    auto* s = new Recorded(&record, "S");
    // The value that both probes read: "a.x.n" from root and "x.n" from A.
    a1->set(QStringLiteral("n"), qint32(1));
    a->set(QStringLiteral("x"), a1);
    a->set(QStringLiteral("y"), a2);
    root->set(QStringLiteral("a"), a);
    root->set(QStringLiteral("b"), b);
    root->set(QStringLiteral("s"), s);
    // What a destructor reads: its nested dictionaries are still whole when it runs.
    root->set(QStringLiteral("probe"), "a.x.n");
    a->set(QStringLiteral("probe"), "x.n");
    for (ZEPDictionary* made : std::initializer_list<ZEPDictionary*>{p2, p1, a, a1, a2, q, b})
        made->release();

    // With root go its entries in key order, each with all it holds: A with A1 and A2, then B with
    // its parent Q. S loses a reference but stays, and the chain P1, P2 goes after the entries. A
    // destructor records its line first, so an owner comes before what it owns.
    EXPECT_EQ(root->release(), 0);
    const std::vector<std::string> expected{"root sees 1", "A sees 1", "A1", "A2", "B", "Q", "P1", "P2"};
    EXPECT_EQ(record, expected);
    EXPECT_EQ(s->release(), 0);
    EXPECT_EQ(record.back(), "S");
}

TEST(DictionaryOwnership, SetWithAPointerKeptAliveOnlyByTheEntry)
{
    bool destroyed = false;
    Probe dictionary;
    Watched* nested = new Watched(&destroyed);
    nested->set(QStringLiteral("inner"), "value");
    dictionary.set(kKey, nested);
    nested->release();

    // The replaced entry holds the last reference to the very dictionary that is passed in. set()
    // must take the new reference before it gives the old one back, or it would store a destroyed
    // object.
    dictionary.set(kKey, nested);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(referenceCount(*nested), 1);

    // The argument lives inside the dictionary that the replaced entry holds last.
    dictionary.set(kKey, *nested->_internalGetValue(QStringLiteral("inner"), false));
    // The entry now holds the text, which had to be copied out before nested went, since the
    // argument lived inside it.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(dictionary.getString(kKey), QStringLiteral("value"));
}

// ---- copies, assignment, update ------------------------------------------------

TEST(DictionaryCopy, ShallowCopySharesNestedAndParent)
{
    ZEPDictionary* parent = new ZEPDictionary();
    parent->set(QStringLiteral("inherited"), qint32(1));
    ZEPDictionary* nested = new ZEPDictionary();
    ZEPDictionary source(parent);
    source.set(QStringLiteral("n"), nested);
    source.set(QStringLiteral("s"), "text");
    {
        const ZEPDictionary copy(source);
        EXPECT_EQ(copy.keys(), (QStringList{"n", "s"}));
        EXPECT_EQ(copy.getLong(QStringLiteral("inherited")), 1);
        // The test, the source and the copy each hold one, and the same sum applies to the nested
        // dictionary below.
        EXPECT_EQ(referenceCount(*parent), 3);
        EXPECT_EQ(referenceCount(*nested), 3);
        // The cast is there because referenceCount() is called on a const object; it only reads
        // the count.
        EXPECT_EQ(referenceCount(const_cast<ZEPDictionary&>(copy)), 1) << "a copy starts with its own count";
        source.set(QStringLiteral("s"), "changed");
        nested->set(QStringLiteral("inside"), qint32(2));
        // Values at the top level were copied, so the source's change does not show. The nested
        // dictionary is shared, so what is set inside it shows through the copy's path "n.inside".
        EXPECT_EQ(copy.getString(QStringLiteral("s")), QStringLiteral("text"));
        EXPECT_EQ(copy.getLong(QStringLiteral("n.inside")), 2);
    }
    EXPECT_EQ(referenceCount(*parent), 2);
    EXPECT_EQ(referenceCount(*nested), 2);
    nested->release();
    source.clear();
    parent->release();
}

TEST(DictionaryCopy, SetByReferenceStoresACopy)
{
    ZEPDictionary* nested = new ZEPDictionary();
    ZEPDictionary source;
    source.set(QStringLiteral("top"), qint32(1));
    source.set(QStringLiteral("n"), nested);
    ZEPDictionary dictionary;
    // Passing the dictionary by reference, not by pointer, stores a new one made from it, so the
    // source's own count stays at 1 and a local object may be passed.
    dictionary.set(kKey, source);
    EXPECT_EQ(referenceCount(source), 1);
    source.set(QStringLiteral("top"), qint32(2));
    nested->set(QStringLiteral("inside"), qint32(3));
    EXPECT_EQ(dictionary.getLong(QStringLiteral("k.top")), 1);
    // The stored copy is shallow: its entry n is the same nested dictionary as the source's, and a
    // later change there is visible through it.
    EXPECT_EQ(dictionary.getLong(QStringLiteral("k.n.inside")), 3);
    ZEPDictionary* stored = dictionary.getDictionary(kKey);
    EXPECT_EQ(referenceCount(*stored), 2) << "the entry holds the copy's only other reference";
    stored->release();
    nested->release();
}

TEST(DictionaryCopy, AssignmentReplacesEntriesAndTakesTheParent)
{
    ZEPDictionary* formerParent = new ZEPDictionary();
    ZEPDictionary* formerNested = new ZEPDictionary();
    // Gives the former parent a group named "a", so that an assignment that walked the key "a.b"
    // while this parent was still in place would write into formerNested.
    formerParent->set(QStringLiteral("a"), formerNested);
    ZEPDictionary* newParent = new ZEPDictionary();
    ZEPDictionary target(formerParent);
    target.set(QStringLiteral("old"), qint32(1));
    ZEPDictionary source(newParent);
    source.set(QStringLiteral("a.b"), qint32(2)); // no "a" in the source's chain: stored whole
    source.set(QStringLiteral("s"), "text");

    target = source;
    EXPECT_EQ(target.keys(), (QStringList{"a.b", "s"})) << "the source's own keys, not walked";
    EXPECT_FALSE(formerNested->exists(QStringLiteral("b"))) << "the former parent's chain is left alone";
    EXPECT_EQ(referenceCount(*formerParent), 1);
    // The test, the source and now the target each hold one, while the former parent has lost the
    // target's reference.
    EXPECT_EQ(referenceCount(*newParent), 3);

    ZEPDictionary& alias = target;
    target = alias;
    EXPECT_EQ(target.keys(), (QStringList{"a.b", "s"})) << "self-assignment keeps the content";
    EXPECT_EQ(referenceCount(*newParent), 3);

    formerNested->release();
    formerParent->release();
    // Assigning an empty dictionary drops the parent as well as the entries, which clear() would
    // not, so the release below can reach 0.
    target = ZEPDictionary();
    source = ZEPDictionary();
    EXPECT_EQ(newParent->release(), 0);
}

// An own dotted key beside the group that its first step names ("a.b" stored whole
// before "a" was set, or read so from a text): a copy and an assignment take both as
// they are, and leave the shared group, and so the source, as it was.
TEST(DictionaryCopy, CopiesTakeOwnDottedKeysAsTheyAre)
{
    ZEPDictionary* group = new ZEPDictionary();
    group->set(QStringLiteral("x"), qint32(1));
    ZEPDictionary source;
    // Has to come before "a" is set. With the group in place the same call would walk into it and
    // store b there.
    source.set(QStringLiteral("a.b"), qint32(2));
    source.set(QStringLiteral("a"), group);
    group->release();
    const QStringList sourceKeys{"a", "a.b"};
    ASSERT_EQ(source.keys(), sourceKeys);
    // Taken before the copies are made, so the comparison at the end shows whether copying changed
    // the source or its group.
    const QString text = source.marshal();

    const ZEPDictionary copy(source);
    ZEPDictionary assigned;
    assigned.set(QStringLiteral("old"), qint32(3));
    assigned = source;
    const ZEPDictionary* const copies[] = {&copy, &assigned};
    for (const ZEPDictionary* made : copies) {
        EXPECT_EQ(made->keys(), sourceKeys);
        EXPECT_EQ(made->marshal(), text);
        EXPECT_EQ(made->getDictionary(QStringLiteral("a")), group) << "the group is shared";
        // Gives back the reference that getDictionary() added in this pass. The pointer stays
        // valid because the entry in source holds another.
        group->release();
    }
    EXPECT_EQ(group->keys(), QStringList{"x"}) << "nothing was written into the shared group";
    EXPECT_EQ(source.marshal(), text);
}

TEST(DictionaryCopy, AssignmentFromADictionaryKeptAliveOnlyByAnEntry)
{
    bool destroyed = false;
    ZEPDictionary dictionary;
    Watched* nested = new Watched(&destroyed);
    nested->set(QStringLiteral("inner"), "value");
    dictionary.set(kKey, nested);
    nested->release();
    dictionary = *nested; // clear() releases `nested` before its entries are copied
    // The right side of the assignment is destroyed in the course of it, so the pointer must not
    // be used from here on.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(dictionary.keys(), QStringList{"inner"});
    EXPECT_EQ(dictionary.getString(QStringLiteral("inner")), QStringLiteral("value"));
}

TEST(DictionaryCopy, UpdateReplacesCommonKeysAndKeepsTheRest)
{
    ZEPDictionary* sourceParent = new ZEPDictionary();
    sourceParent->set(QStringLiteral("fromParent"), qint32(1));
    ZEPDictionary* targetParent = new ZEPDictionary();
    ZEPDictionary source(sourceParent);
    source.set(QStringLiteral("both"), "source");
    source.set(QStringLiteral("sourceOnly"), qint32(2));
    ZEPDictionary target(targetParent);
    target.set(QStringLiteral("both"), "target");
    target.set(QStringLiteral("targetOnly"), qint32(3));

    target.update(source);
    EXPECT_EQ(target.keys(), (QStringList{"both", "sourceOnly", "targetOnly"}));
    EXPECT_EQ(target.getString(QStringLiteral("both")), QStringLiteral("source"));
    // update() takes the source's own entries and not those it inherits. The count of targetParent
    // below shows that the target keeps its own parent, too.
    EXPECT_FALSE(target.exists(QStringLiteral("fromParent")));
    EXPECT_EQ(referenceCount(*targetParent), 2);

    const QString before = target.marshal();
    // Reads and sets the same entries at once, so the result must not depend on the source staying
    // unchanged while it is copied.
    target.update(target);
    EXPECT_EQ(target.marshal(), before) << "update from itself keeps the content";

    // Both dictionaries let go of their parents here, so the releases that follow are the last
    // ones.
    source = ZEPDictionary();
    target = ZEPDictionary();
    sourceParent->release();
    targetParent->release();
}

TEST(DictionaryCopy, UpdateFromItselfWithNestedDictionaries)
{
    ZEPDictionary* nested = new ZEPDictionary();
    ZEPDictionary dictionary;
    dictionary.set(QStringLiteral("n"), nested);
    dictionary.set(QStringLiteral("s"), "text");
    nested->release();
    dictionary.update(dictionary);
    // The entry is the only holder, and is replaced by its own value. The count stays at 1 only if
    // the new reference is taken and the old one given back, in that order.
    EXPECT_EQ(referenceCount(*nested), 1);
    EXPECT_EQ(dictionary.getString(QStringLiteral("s")), QStringLiteral("text"));
}

} // namespace
