#include <LiveObjects.h>
#include <MessageCapture.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

namespace {

using Ref = ZEPRef<ZEPDictionary>;

class RefCounts : public LiveObjectsTest
{
};

TEST_F(RefCounts, AdoptTakesOverShareAdds)
{
    LiveDictionary* dictionary = new LiveDictionary;
    {
        const Ref adopted = Ref::adopt(dictionary);
        EXPECT_EQ(referenceCount(*dictionary), 1);
        {
            const Ref shared = Ref::share(dictionary);
            EXPECT_EQ(referenceCount(*dictionary), 2);
            EXPECT_EQ(shared, adopted);
        }
        EXPECT_EQ(referenceCount(*dictionary), 1);
    }
    // The adopted reference was the only one: the dictionary is gone, which the
    // fixture checks.
}

TEST_F(RefCounts, CopyMoveAssignResetAndTake)
{
    LiveDictionary* first = new LiveDictionary;
    LiveDictionary* second = new LiveDictionary;
    Ref a = Ref::adopt(first);
    Ref b = a; // copy
    EXPECT_EQ(referenceCount(*first), 2);
    Ref c = std::move(b); // move: no count changes, the source is null
    EXPECT_EQ(referenceCount(*first), 2);
    EXPECT_FALSE(b);
    EXPECT_EQ(b, nullptr);

    c = Ref::adopt(second); // assignment releases the old object
    EXPECT_EQ(referenceCount(*first), 1);
    EXPECT_EQ(c.get(), second);
    const Ref& same = c;
    c = same; // self-assignment keeps the count
    EXPECT_EQ(referenceCount(*second), 1);
    a = c;
    EXPECT_EQ(referenceCount(*second), 2);

    ZEPDictionary* handedOut = c.take();
    EXPECT_FALSE(c);
    EXPECT_EQ(handedOut, second);
    EXPECT_EQ(referenceCount(*second), 2);
    handedOut->release();

    a.reset();
    EXPECT_FALSE(a);
    a.reset(); // resetting a null ZEPRef does nothing
}

TEST_F(RefCounts, AssignmentFromAnObjectKeptAliveOnlyByTheOldOne)
{
    LiveDictionary* outer = new LiveDictionary;
    LiveDictionary* inner = new LiveDictionary;
    outer->set(QStringLiteral("inner"), inner);
    inner->release();
    Ref held = Ref::adopt(outer);
    // `inner` lives only through `outer`'s entry; the new reference is taken first.
    held = Ref::share(held->getValue(QStringLiteral("inner")).asDictionary());
    EXPECT_EQ(held.get(), inner);
    EXPECT_EQ(referenceCount(*inner), 1);
}

TEST_F(RefCounts, ConversionsToBaseAndConst)
{
    LiveDictionary* dictionary = new LiveDictionary;
    Ref ref = Ref::adopt(dictionary);
    const ZEPRef<ZEPBase> base = ref;
    const ZEPRef<const ZEPDictionary> readOnly = ref;
    EXPECT_EQ(referenceCount(*dictionary), 3);
    EXPECT_EQ(base, ref);
    EXPECT_TRUE(readOnly->keys().isEmpty());
    ZEPRef<ZEPBase> moved = std::move(ref);
    EXPECT_FALSE(ref);
    EXPECT_EQ(referenceCount(*dictionary), 3);
}

TEST_F(RefCounts, ComparisonAndOrder)
{
    const Ref a = Ref::adopt(new LiveDictionary);
    const Ref b = Ref::adopt(new LiveDictionary);
    const Ref null;
    EXPECT_TRUE(a == a.get());
    EXPECT_TRUE(a.get() == a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a != b.get());
    EXPECT_TRUE(null == nullptr);
    EXPECT_TRUE(nullptr == null);
    EXPECT_TRUE(a != nullptr);
    EXPECT_NE(a < b, b < a);
    const std::set<Ref> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

TEST_F(RefCounts, HandedOutReferencesAreAdopted)
{
    Ref settings = Ref::adopt(ZEPDictionary::unmarshal(QStringLiteral("window=iwidth!3dd640")));
    const Ref window = Ref::adopt(settings->getDictionary(QStringLiteral("window")));
    EXPECT_EQ(referenceCount(*window), 2); // the entry's and ours
    EXPECT_EQ((*window).getLong(QStringLiteral("width")), 640);
    settings.reset();
    EXPECT_EQ(referenceCount(*window), 1);
    EXPECT_EQ(window->getLong(QStringLiteral("width")), 640);
}

// What unique_ptr gets wrong and ZEPRef gets right: an entry that took a reference of
// its own still holds the dictionary after its maker's pointer goes.
TEST_F(RefCounts, AnEntryKeepsWhatTheMakersPointerLetsGo)
{
    const Ref settings = Ref::adopt(new ZEPDictionary);
    LiveDictionary* window = new LiveDictionary;
    {
        const Ref maker = Ref::adopt(window);
        maker->set(QStringLiteral("width"), qint32(800));
        settings->set(QStringLiteral("window"), maker.get());
    }
    EXPECT_EQ(referenceCount(*window), 1);
    EXPECT_EQ(settings->getLong(QStringLiteral("window.width")), 800);
}

} // namespace
