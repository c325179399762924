// deepCopy(), which shares no nested dictionary with its source, and the moves, which
// leave the source empty.

#include <LiveObjects.h>
#include <MessageCapture.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Ref = ZEPRef<ZEPDictionary>;

// The Ref adopts the reference that unmarshal() hands back and adds none of its own, so the
// reference counts checked below start at 1. The text is read as Latin-1.
Ref parsed(const char* text)
{
    return Ref::adopt(ZEPDictionary::unmarshal(QLatin1String(text)));
}

// window {geometry {x 1}, width 640}, theme "light", tags ["a", "b"]
const char* const kNestedText = "tags=j!232!3aa!2cb,theme=hlight,window=igeometry!3dix!213dd1!2cwidth!3dd640";

class DictionaryDeepCopy : public LiveObjectsTest
{
};

} // namespace

TEST_F(DictionaryDeepCopy, CopiesEveryNestedDictionary)
{
    const Ref source = parsed(kNestedText);
    const Ref copy = source->deepCopy();
    EXPECT_EQ(copy->marshal(), source->marshal());
    // One reference is the local Ref itself; a higher count would mean that deepCopy() left a
    // reference behind.
    EXPECT_EQ(referenceCount(*copy), 1);

    // getDictionary() hands over a reference, so it is adopted. Taking a second one here would
    // leak the group and spoil the count checked below.
    const Ref sourceWindow = Ref::adopt(source->getDictionary(QStringLiteral("window")));
    const Ref copyWindow = Ref::adopt(copy->getDictionary(QStringLiteral("window")));
    EXPECT_NE(copyWindow, sourceWindow);
    // The two references are the source's own entry and sourceWindow.
    EXPECT_EQ(referenceCount(*sourceWindow), 2) << "the copy took a reference to the source's group";

    // Three kinds of change, each at its own depth: a value two groups down, a new key one group
    // down, and a replaced value at the top. Comparing the source's whole text afterwards catches
    // a leak of any of them.
    copy->set(QStringLiteral("window.geometry.x"), 2);
    copy->set(QStringLiteral("window.height"), 480);
    copy->set(QStringLiteral("theme"), QStringLiteral("dark"));
    EXPECT_EQ(source->marshal(), QLatin1String(kNestedText)) << "a change of the copy reached the source";
    // The other direction: the copy must still read the 2 set above, not the 3.
    source->set(QStringLiteral("window.geometry.x"), 3);
    EXPECT_EQ(copy->getLong(QStringLiteral("window.geometry.x")), 2);
}

TEST_F(DictionaryDeepCopy, SharesTheParentsAndKeepsKeysThatHoldDots)
{
    const Ref defaults = parsed("window=iheight!3dd480");
    const Ref layer = Ref::adopt(new LiveDictionary(defaults.get()));
    // The layer's own window group holds only the width, so the height of 480 can be reached only
    // through the parent.
    layer->setOwn(QStringLiteral("window.width"), 800);
    const Ref copy = layer->deepCopy();
    EXPECT_EQ(copy->getLong(QStringLiteral("window.height")), 480) << "the nested copy lost its parent";
    EXPECT_EQ(copy->getLong(QStringLiteral("window.width")), 800);

    // A key that holds a dot, after a group named by its first step, stays a key of its
    // own, where set() would walk it into the group.
    const Ref dotted = Ref::adopt(new LiveDictionary);
    // The order matters. With no group "a" yet, "a.b" is stored as one key; were the group set
    // first, this call would walk into it and change its "b".
    dotted->set(QStringLiteral("a.b"), 2);
    dotted->set(QStringLiteral("a"), parsed("b=d1").get());
    const Ref dottedCopy = dotted->deepCopy();
    EXPECT_EQ(dottedCopy->keys(), (QStringList{"a", "a.b"}));
    // Comparing the texts also covers the values: "a.b" must stay 2 and the "b" inside the group
    // 1, though both are spelled a.b as a path.
    EXPECT_EQ(dottedCopy->marshal(), dotted->marshal());
}

TEST_F(DictionaryDeepCopy, ADictionaryHeldTwiceIsCopiedOnceAndOneInsideItselfAsEmpty)
{
    const Ref shared = parsed("x=d1");
    const Ref source = Ref::adopt(new LiveDictionary);
    source->set(QStringLiteral("first"), shared.get());
    source->set(QStringLiteral("second"), shared.get());
    // The source now holds a reference to itself, which its Ref alone can't release.
    source->set(QStringLiteral("self"), source.get());
    const Ref copy = source->deepCopy();

    const Ref first = Ref::adopt(copy->getDictionary(QStringLiteral("first")));
    const Ref second = Ref::adopt(copy->getDictionary(QStringLiteral("second")));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, shared);
    const Ref self = Ref::adopt(copy->getDictionary(QStringLiteral("self")));
    ASSERT_TRUE(self);
    // The entry is a separate empty dictionary and not the copy itself, so the copy holds no cycle
    // and goes away with its last Ref.
    EXPECT_NE(self, copy);
    EXPECT_TRUE(self->isEmpty());
    // The source's cycle is broken by hand, so that the fixture sees nothing leak.
    source->remove(QStringLiteral("self"));
}

TEST_F(DictionaryDeepCopy, AnyDepthIsCopiedWithoutRecursion)
{
    const Ref top = Ref::adopt(new LiveDictionary);
    // A borrowed pointer: once next goes out of scope, the entry in the dictionary above is what
    // keeps inner alive.
    ZEPDictionary* inner = top.get();
    // Deep enough that a copy using a stack frame or more per level would be likely to run out of
    // stack.
    for (int level = 0; level < 200000; ++level) {
        const Ref next = Ref::adopt(new ZEPDictionary);
        inner->set(QStringLiteral("n"), next.get());
        inner = next.get();
    }
    inner->set(QStringLiteral("leaf"), 1);
    const Ref copy = top->deepCopy();
    const ZEPDictionary* walked = copy.get();
    int levels = 0;
    // The innermost dictionary has "leaf" but no "n", so asDictionary() gives null there and the
    // walk stops with walked on it.
    while (const ZEPDictionary* next = walked->getValue(QStringLiteral("n")).asDictionary()) {
        walked = next;
        ++levels;
    }
    EXPECT_EQ(levels, 200000);
    EXPECT_EQ(walked->getLong(QStringLiteral("leaf")), 1);
}

// A copy handed to another thread is changed there while this thread reads the source:
// they share no dictionary that either changes (the thread sanitizer's run checks it).
TEST_F(DictionaryDeepCopy, ThreadsEditTheCopyWhileTheSourceIsRead)
{
    const Ref source = parsed(kNestedText);
    const QString before = source->marshal();
    std::vector<Ref> copies;
    for (int t = 0; t < 4; ++t)
        copies.push_back(source->deepCopy());
    // Holds the threads back until all four exist, so that their edits are more likely to overlap
    // the reads below.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (const Ref& copy : copies) {
        // The Ref is captured by value, so each thread owns a reference to its copy; go is shared
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([&go, copy] {
            while (!go.load())
                std::this_thread::yield();
            for (qint32 i = 0; i < 2000; ++i) {
                copy->set(QStringLiteral("window.geometry.x"), i);
                copy->setOwn(QStringLiteral("window.extra.y"), i);
                copy->remove(QStringLiteral("theme"));
                copy->set(QStringLiteral("theme"), QStringLiteral("t%1").arg(i));
            }
        });
    }
    go = true;
    qint32 sum = 0;
    for (int i = 0; i < 2000; ++i)
        sum += source->getLong(QStringLiteral("window.geometry.x")) + source->getString(QStringLiteral("theme")).size();
    for (std::thread& thread : threads)
        thread.join();
    // Each round adds x, which is 1, and the length of "light", which is 5: 2000 * 6 = 12000. An
    // edit that leaked into the source would change the sum.
    EXPECT_EQ(sum, 2000 * (1 + 5));
    EXPECT_EQ(source->marshal(), before);
    for (const Ref& copy : copies)
        EXPECT_EQ(copy->getLong(QStringLiteral("window.geometry.x")), 1999);
}

// ---- moves -----------------------------------------------------------------------

TEST_F(DictionaryDeepCopy, MoveConstructionLeavesTheSourceEmptyAndWithoutParent)
{
    const Ref parent = parsed("inherited=d1");
    const Ref nested = parsed("x=d2");
    LiveDictionary source(parent.get());
    source.set(QStringLiteral("n"), nested.get());
    source.set(QStringLiteral("s"), QStringLiteral("text"));
    // Counted while the source already holds both, so equal counts afterwards mean its references
    // changed hands.
    const qint32 parentCount = referenceCount(*parent);
    const qint32 nestedCount = referenceCount(*nested);

    ZEPDictionary moved(std::move(source));
    EXPECT_EQ(moved.keys(), (QStringList{"n", "s"}));
    EXPECT_EQ(moved.getLong(QStringLiteral("inherited")), 1);
    EXPECT_EQ(moved.getLong(QStringLiteral("n.x")), 2);
    EXPECT_TRUE(source.isEmpty());
    EXPECT_FALSE(source.exists(QStringLiteral("inherited"))) << "the source kept its parent";
    EXPECT_EQ(referenceCount(*parent), parentCount) << "a move takes over references, it adds none";
    EXPECT_EQ(referenceCount(*nested), nestedCount);
    // The count belongs to the object and doesn't move with the contents: the new dictionary
    // starts with its own 1.
    EXPECT_EQ(referenceCount(moved), 1);
}

TEST_F(DictionaryDeepCopy, MoveAssignmentReleasesWhatTheTargetHeld)
{
    const Ref oldParent = parsed("old=d1");
    const Ref newParent = parsed("new=d2");
    // Declared before target, so the flag still exists if held is destroyed only together with
    // target.
    bool destroyed = false;
    struct Watched : ZEPDictionary
    {
        explicit Watched(bool* flag)
            : m_flag(flag)
        {
        }
        ~Watched() override { *m_flag = true; }
        bool* m_flag;
    };
    LiveDictionary target(oldParent.get());
    ZEPDictionary* held = new Watched(&destroyed);
    target.set(QStringLiteral("held"), held);
    // Gives up the creator's reference. The target's entry is then the only owner, and releasing
    // that entry must run the destructor.
    held->release();
    LiveDictionary source(newParent.get());
    source.set(QStringLiteral("k"), 3);

    target = std::move(source);
    EXPECT_TRUE(destroyed) << "the target's old entries were not released";
    EXPECT_EQ(target.keys(), QStringList{"k"});
    EXPECT_EQ(target.getLong(QStringLiteral("new")), 2);
    EXPECT_FALSE(target.exists(QStringLiteral("old")));
    EXPECT_EQ(referenceCount(*oldParent), 1);
    // One reference is newParent, the other the target's; the source has given up its own.
    EXPECT_EQ(referenceCount(*newParent), 2);
    EXPECT_TRUE(source.isEmpty());
    EXPECT_FALSE(source.exists(QStringLiteral("new")));

    target = std::move(target);
    EXPECT_EQ(target.keys(), QStringList{"k"}) << "a move into itself emptied it";
}

TEST_F(DictionaryDeepCopy, MoveAssignmentFromADictionaryKeptAliveOnlyByAnEntry)
{
    const Ref target = Ref::adopt(new LiveDictionary);
    {
        const Ref inner = parsed("x=d1,y=d2");
        target->set(QStringLiteral("inner"), inner.get());
    }
    // Borrowed, with no reference added: the entry is the only owner of inner. The assignment
    // below replaces that very entry, so inner's contents must be taken out before the target's
    // old entries are released, or they would be read from a destroyed dictionary.
    ZEPDictionary* inner = target->getValue(QStringLiteral("inner")).asDictionary();
    *target = std::move(*inner);
    EXPECT_EQ(target->marshal(), QLatin1String("x=d1,y=d2"));
}
