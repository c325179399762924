// setOwn(): a key path written into a child only, over a parent of defaults that never
// changes.

#include <LiveObjects.h>
#include <MessageCapture.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>

#include <gtest/gtest.h>

namespace {

using Ref = ZEPRef<ZEPDictionary>;

// Defaults: window {width 640, height 480, geometry {x 1, y 2}}, theme "light"; and a
// child over them with no entries of its own.
class Layers : public LiveObjectsTest
{
protected:
    void SetUp() override
    {
        defaults = Ref::adopt(ZEPDictionary::unmarshal(
            QStringLiteral("theme=hlight,window=igeometry!3dix!213dd1!212cy!213dd2!2cheight!3dd480!2cwidth!3dd640")));
        ASSERT_EQ(defaults->getLong(QStringLiteral("window.geometry.y")), 2);
        defaultsText = defaults->marshal();
        child = Ref::adopt(new LiveDictionary(defaults.get()));
    }
    void TearDown() override
    {
        EXPECT_EQ(defaults->marshal(), defaultsText) << "the defaults changed";
        child.reset();
        defaults.reset();
        LiveObjectsTest::TearDown();
    }

    Ref defaults;
    QString defaultsText;
    Ref child;
};

TEST_F(Layers, WritesIntoTheChildOverTheParentsNestedDictionaries)
{
    child->setOwn(QStringLiteral("window.width"), qint32(800));
    child->setOwn(QStringLiteral("window.geometry.x"), qint32(5));
    EXPECT_EQ(child->marshal(), QStringLiteral("window=igeometry!3dix!213dd5!2cwidth!3dd800"));

    EXPECT_EQ(child->getLong(QStringLiteral("window.width")), 800);
    EXPECT_EQ(child->getLong(QStringLiteral("window.height")), 480);
    EXPECT_EQ(child->getLong(QStringLiteral("window.geometry.x")), 5);
    EXPECT_EQ(child->getLong(QStringLiteral("window.geometry.y")), 2);
    EXPECT_EQ(child->getString(QStringLiteral("theme")), QStringLiteral("light"));

    // Each nested dictionary made has the parent's dictionary at its path as parent, so
    // it answers the defaults on its own too.
    const Ref window = Ref::adopt(child->getDictionary(QStringLiteral("window")));
    const Ref defaultWindow = Ref::adopt(defaults->getDictionary(QStringLiteral("window")));
    EXPECT_NE(window, defaultWindow);
    EXPECT_EQ(window->getLong(QStringLiteral("height")), 480);
    const Ref geometry = Ref::adopt(window->getDictionary(QStringLiteral("geometry")));
    EXPECT_EQ(geometry->getLong(QStringLiteral("y")), 2);
    EXPECT_EQ(geometry->keys(), QStringList{QStringLiteral("x")});
}

TEST_F(Layers, PlainSetOfAPathReachesTheParent)
{
    // What setOwn() is for: set() walks the parent chain and lands in its dictionary.
    const Ref other = Ref::adopt(new LiveDictionary(defaults.get()));
    other->set(QStringLiteral("window.width"), qint32(800));
    EXPECT_TRUE(other->isEmpty());
    EXPECT_EQ(defaults->getLong(QStringLiteral("window.width")), 800);
    other->set(QStringLiteral("window.width"), qint32(640)); // back, for the fixture's check
}

TEST_F(Layers, SecondWriteGoesIntoTheDictionaryMadeByTheFirst)
{
    child->setOwn(QStringLiteral("window.width"), qint32(800));
    const Ref window = Ref::adopt(child->getDictionary(QStringLiteral("window")));
    child->setOwn(QStringLiteral("window.height"), qint32(600));
    const Ref again = Ref::adopt(child->getDictionary(QStringLiteral("window")));
    EXPECT_EQ(window, again);
    EXPECT_EQ(window->marshal(), QStringLiteral("height=d600,width=d800"));
}

TEST_F(Layers, ADictionarySharedWithTheParentIsOverlaidNotWritten)
{
    const Ref defaultWindow = Ref::adopt(defaults->getDictionary(QStringLiteral("window")));
    child->set(QStringLiteral("window"), defaultWindow.get());
    child->setOwn(QStringLiteral("window.width"), qint32(800));
    const Ref window = Ref::adopt(child->getDictionary(QStringLiteral("window")));
    EXPECT_NE(window, defaultWindow);
    EXPECT_EQ(window->marshal(), QStringLiteral("width=d800"));
    EXPECT_EQ(window->getLong(QStringLiteral("height")), 480);
}

// An own entry that holds a dictionary the parent chain reaches some other way: the
// parent itself, a dictionary of the chain under another key, one nested deeper in it.
// The write goes into a copy; the defaults (the fixture checks them) stay as they were.
TEST_F(Layers, ADictionaryTheParentChainReachesIsCopiedBeforeTheWrite)
{
    const Ref defaultWindow = Ref::adopt(defaults->getDictionary(QStringLiteral("window")));
    const Ref defaultGeometry = Ref::adopt(defaults->getDictionary(QStringLiteral("window.geometry")));
    const struct
    {
        const char* name;
        ZEPDictionary* held;
        const char* path;
        const char* readBack; // the path read back on the child
    } rows[] = {
        {"the parent itself", defaults.get(), "p.theme", "p.theme"},
        {"a nested dictionary under another key", defaultWindow.get(), "p.width", "p.width"},
        {"a dictionary nested two levels down", defaultGeometry.get(), "p.x", "p.x"},
        {"a path through the parent", defaults.get(), "p.window.width", "p.window.width"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref layer = Ref::adopt(new LiveDictionary(defaults.get()));
        layer->set(QStringLiteral("p"), row.held);
        layer->setOwn(QString::fromLatin1(row.path), QStringLiteral("99"));
        EXPECT_EQ(defaults->marshal(), defaultsText);
        EXPECT_EQ(layer->getString(QString::fromLatin1(row.readBack)), QStringLiteral("99"));
        const Ref own = Ref::adopt(layer->getDictionary(QStringLiteral("p")));
        EXPECT_NE(own.get(), row.held);
        // The copy holds what the dictionary held.
        EXPECT_EQ(own->keys(), row.held->keys());
    }
}

// A dictionary that the chain reaches only as the parent of one of its nested
// dictionaries (whose lookups it answers) is copied too.
TEST(SetOwn, ADictionaryReachedAsTheParentOfANestedOneIsCopied)
{
    const Ref fallback = Ref::adopt(new LiveDictionary);
    fallback->set(QStringLiteral("k"), qint32(1));
    const Ref nested = Ref::adopt(new LiveDictionary(fallback.get()));
    const Ref defaults = Ref::adopt(new LiveDictionary);
    defaults->set(QStringLiteral("n"), nested.get());
    const Ref layer = Ref::adopt(new LiveDictionary(defaults.get()));
    layer->set(QStringLiteral("f"), fallback.get());
    layer->setOwn(QStringLiteral("f.k"), qint32(2));
    EXPECT_EQ(defaults->getLong(QStringLiteral("n.k")), 1);
    EXPECT_EQ(layer->getLong(QStringLiteral("f.k")), 2);
}

TEST(SetOwn, AnOwnDictionaryHeldElsewhereButNotByTheChainIsWrittenInPlace)
{
    const Ref defaults = Ref::adopt(new LiveDictionary);
    const Ref layer = Ref::adopt(new LiveDictionary(defaults.get()));
    const Ref mine = Ref::adopt(new LiveDictionary);
    layer->set(QStringLiteral("mine"), mine.get());
    layer->setOwn(QStringLiteral("mine.k"), qint32(3));
    EXPECT_EQ(mine->getLong(QStringLiteral("k")), 3);
}

TEST_F(Layers, AnOwnValueOfAnotherKindIsReplaced)
{
    child->set(QStringLiteral("window"), QStringLiteral("not a dictionary"));
    child->setOwn(QStringLiteral("window.width"), qint32(800));
    EXPECT_EQ(child->typeOf(QStringLiteral("window")), eDictionary);
    EXPECT_EQ(child->getLong(QStringLiteral("window.height")), 480);
}

TEST_F(Layers, SingleStepKeysAndEmptySteps)
{
    child->setOwn(QStringLiteral("theme"), QStringLiteral("dark"));
    EXPECT_EQ(child->getString(QStringLiteral("theme")), QStringLiteral("dark"));
    child->setOwn(QStringLiteral("a..b"), qint32(1));
    child->setOwn(QStringLiteral("c."), qint32(2));
    EXPECT_EQ(child->getLong(QStringLiteral("a..b")), 1);
    EXPECT_EQ(child->getLong(QStringLiteral("c.")), 2);
    EXPECT_EQ(child->keys(), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("theme")}));
}

TEST(SetOwn, WithoutAParentMakesTheNestedDictionaries)
{
    const Ref settings = Ref::adopt(new ZEPDictionary);
    settings->setOwn(QStringLiteral("a.b.c"), qint32(1));
    EXPECT_EQ(settings->marshal(), QStringLiteral("a=ib!3dic!213dd1"));
    // Where set() stores the whole key.
    settings->set(QStringLiteral("x.y"), qint32(2));
    EXPECT_TRUE(settings->keys().contains(QStringLiteral("x.y")));
}

TEST(SetOwn, TheValueMayBeTheEntryThatIsReplaced)
{
    const Ref settings = Ref::adopt(new ZEPDictionary);
    settings->set(QStringLiteral("a"), QStringLiteral("old"));
    // The entry's own value, by reference, becomes the value under the new dictionary
    // that replaces it.
    const ZEPDictionary::Entry entry = *settings->begin();
    settings->setOwn(QStringLiteral("a.kept"), entry.value);
    EXPECT_EQ(settings->getString(QStringLiteral("a.kept")), QStringLiteral("old"));
}

} // namespace
