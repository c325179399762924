// The allocation counters: their values in this process, and their reports on
// stderr when the library unloads, seen from a child process.

#include "RowName.h"

#include <zepbase/ZEPBase.h>

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace {

constexpr qint32 kMax = std::numeric_limits<qint32>::max();
constexpr qint32 kMin = std::numeric_limits<qint32>::min();

// Undoes this test's counter calls so that the test program itself unloads balanced.
class ZEPBaseCounters : public ::testing::Test
{
protected:
    void SetUp() override { m_start = ZEPBase::allocatedBytes(); }
    // Only the byte total is checked here. The instance counter, which moves by one per call, has
    // no check, so each test must pair its increment and decrement calls itself.
    void TearDown() override { EXPECT_EQ(ZEPBase::allocatedBytes(), m_start); }

    qint32 m_start = 0;
};

} // namespace

TEST_F(ZEPBaseCounters, BytesFollowIncrementsAndDecrements)
{
    ZEPBase::incrementAllocatedBytes(100);
    EXPECT_EQ(ZEPBase::allocatedBytes(), m_start + 100);
    ZEPBase::incrementAllocatedBytes(0);
    EXPECT_EQ(ZEPBase::allocatedBytes(), m_start + 100);
    ZEPBase::decrementAllocatedBytes(30);
    EXPECT_EQ(ZEPBase::allocatedBytes(), m_start + 70);
    ZEPBase::decrementAllocatedBytes(170);
    EXPECT_EQ(ZEPBase::allocatedBytes(), m_start - 100);
    // A negative amount counts the other way.
    ZEPBase::incrementAllocatedBytes(-5);
    EXPECT_EQ(ZEPBase::allocatedBytes(), m_start - 105);

    // Brings the bytes back to the start: 105 below it, plus 105.
    ZEPBase::incrementAllocatedBytes(105);
    // Zero bytes, but each call still takes one off the instance count. The test makes four
    // increments, so it needs four decrements; without these two the test program would report 2
    // instances left at unload.
    ZEPBase::decrementAllocatedBytes(0);
    ZEPBase::decrementAllocatedBytes(0);
}

TEST_F(ZEPBaseCounters, BytesWrapAtThirtyTwoBits)
{
    // The wrap values below are absolute, so they hold only from zero; any other start would move
    // the point where the counter wraps.
    ASSERT_EQ(m_start, 0);
    ZEPBase::incrementAllocatedBytes(kMax);
    EXPECT_EQ(ZEPBase::allocatedBytes(), kMax);
    ZEPBase::incrementAllocatedBytes(1);
    EXPECT_EQ(ZEPBase::allocatedBytes(), kMin);
    ZEPBase::decrementAllocatedBytes(1);
    EXPECT_EQ(ZEPBase::allocatedBytes(), kMax);
    ZEPBase::decrementAllocatedBytes(kMax);
    EXPECT_EQ(ZEPBase::allocatedBytes(), 0);

    // Subtracting the lowest value wraps back onto itself.
    ZEPBase::decrementAllocatedBytes(kMin);
    EXPECT_EQ(ZEPBase::allocatedBytes(), kMin);
    // Twice the lowest value is -2^32, which is 0 in 32 bits. This third increment also matches
    // the third decrement, keeping the instance count level.
    ZEPBase::incrementAllocatedBytes(kMin);
    EXPECT_EQ(ZEPBase::allocatedBytes(), 0);
}

// ---------------------------------------------------------------------------
// Reports at unload

namespace {

// Builds the whole text of one counter's report, including the blank line that ends it, so that
// two reports can be joined with + in the order they are printed.
QByteArray report(const char* name, const char* difference)
{
    return QByteArray("!!!!! -----------\n!!!!! Counter Discrepancy detected at shutdown in ") + name + ": "
        + difference + "\n!!!!! ---------\n\n";
}

const char* const kInstances = "ZEPBase Allocated Instances";
const char* const kBytes = "ZEPBase Allocated Bytes";

// The name doubles as the child's scenario argument, so it must match one that the child knows; an
// empty expected text means that the child must stay silent.
struct ReportCase
{
    const char* name;
    QByteArray expected;
};

// Must stay in the same namespace as ReportCase, because GoogleTest finds it by argument-dependent
// lookup.
void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

class ZEPBaseCounterReport : public ::testing::TestWithParam<ReportCase>
{
};

} // namespace

TEST_P(ZEPBaseCounterReport, StderrAtUnloadIsExactly)
{
    QProcess child;
    child.setProgram(QString::fromUtf8(ZEPBASE_COUNTER_CHILD));
    child.setArguments({QString::fromUtf8(GetParam().name)});
    child.start();
    ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
    // The reports are written after the child's main has returned, so stderr is complete only once
    // the process has ended. The limit is 60 seconds.
    ASSERT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    // An unknown scenario exits with 2 and fails here.
    EXPECT_EQ(child.exitCode(), 0);

    EXPECT_EQ(child.readAllStandardError().toStdString(), GetParam().expected.toStdString());
    EXPECT_EQ(child.readAllStandardOutput().toStdString(), "");
}

// Expected differences are increments minus decrements. For "overReleased", the bytes are 10 - 40
// - 40 = -70 and the instances 1 - 2 = -1; for "bytesOnly", one call each way leaves the instances
// at 0, so only 100 - 60 = 40 bytes are reported.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, ZEPBaseCounterReport,
    ::testing::Values(ReportCase{"untouched", QByteArray()}, ReportCase{"balanced", QByteArray()},
                      // One instance counted, no bytes: only the instance counter reports.
                      ReportCase{"zeroBytes", report(kInstances, "1")},
                      // Both unbalanced: the instance counter reports first.
                      ReportCase{"oneLeft", report(kInstances, "1") + report(kBytes, "100")},
                      ReportCase{"bytesOnly", report(kBytes, "40")},
                      ReportCase{"overReleased", report(kInstances, "-1") + report(kBytes, "-70")},
                      ReportCase{"wrapped", report(kInstances, "2") + report(kBytes, "-2147483648")},
                      // 8 threads, each 2000 times +3 +5 -5 bytes and +1 +1 -1 instances.
                      ReportCase{"concurrent", report(kInstances, "16000") + report(kBytes, "48000")}),
    rowName);
