// Live-object probes for tests (header-only): library classes that count their
// instances, and a fixture that checks the count ends where it started, so a test
// that leaks a reference (or frees one too many) fails where it happens.

#ifndef ZEPBASE_TESTS_LIVEOBJECTS_H
#define ZEPBASE_TESTS_LIVEOBJECTS_H

#include <zepbase/ZEPBase.h>
#include <zepbase/ZEPDictionary.h>

#include <gtest/gtest.h>

#include <atomic>

// The number of Live<...> objects alive in the process, any class.
inline std::atomic<int>& liveObjectCount()
{
    static std::atomic<int> count{0};
    return count;
}

// Counts itself in liveObjectCount() from construction to destruction.
class LiveToken
{
public:
    LiveToken() { ++liveObjectCount(); }
    LiveToken(const LiveToken&) { ++liveObjectCount(); }
    LiveToken& operator=(const LiveToken&) = default;
    ~LiveToken() { --liveObjectCount(); }
};

// `Base` with every constructor of its own, counted while alive. Objects that the
// library makes itself (copies stored by set(), dictionaries read by unmarshal())
// are plain library objects and are not counted.
template <typename Base>
class Live : public Base
{
public:
    using Base::Base;

private:
    LiveToken m_token;
};

using LiveObject = Live<ZEPBase>;
using LiveDictionary = Live<ZEPDictionary>;

// A fixture whose tests must end with as many live objects as they started with.
class LiveObjectsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        EXPECT_EQ(liveObjectCount().load(), m_liveAtStart) << "objects made in this test are still alive";
    }

private:
    const int m_liveAtStart = liveObjectCount().load();
};

#endif // ZEPBASE_TESTS_LIVEOBJECTS_H
