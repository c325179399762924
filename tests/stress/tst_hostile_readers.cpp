// The readers on texts made to hurt them: nesting past the bound, reached through
// nested texts and through key paths; the same on a thread with a 256 KiB stack; the
// peak memory of a deep read; an encoding whose size would not fit a Qt 5 string.
// Each row asserts the bound: the levels read, the value at the bound, the lines
// logged, the memory where it can be measured.

#include "LiveObjects.h"
#include "MessageCapture.h"
#include "NestedText.h"
#include "ProcessStatus.h"
#include "RowName.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <QtCore/QThread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

namespace {

constexpr int kBound = 1024;

// How many dictionaries the chain under "k" holds, the outermost counted, and whether
// the innermost "k" is a null value (the one past the bound).
int chainLength(ZEPDictionary* outer, bool* endsInNull)
{
    int length = 0;
    outer->retain();
    for (ZEPDictionary* current = outer; current;) {
        ++length;
        *endsInNull = current->exists(QStringLiteral("k")) && current->typeOf(QStringLiteral("k")) == eNull;
        ZEPDictionary* next = current->getDictionary(QStringLiteral("k"));
        current->release();
        current = next;
    }
    return length;
}

struct NestingRow
{
    const char* name;
    int levels;      // of the text
    int levelsRead;  // dictionaries that come back, the outermost counted
    bool endsInNull; // the value past the bound reads as eNull
};

void PrintTo(const NestingRow& row, std::ostream* os)
{
    *os << row.name;
}

class HostileNesting : public LiveObjectsTest, public ::testing::WithParamInterface<NestingRow>
{
};

// A chain of `levels` dictionaries and an item after it: the chain reads up to the
// bound, the value past it as eNull with one line, and the item after it as usual,
// in memory that stays within 4 times the text (UTF-16) over what the result holds.
TEST_P(HostileNesting, ReadsToTheBoundAndGoesOn)
{
    const NestingRow& row = GetParam();
    std::vector<qsizetype> valueAt;
    const QString text = nestedDictionaryText(row.levels, &valueAt) + QStringLiteral(",z=d7");
    MessageCapture log;

    ZEPDictionary* read = nullptr;
    long growth = -1;
    {
        const PeakGrowth peak;
        read = ZEPDictionary::unmarshal(text);
        growth = peak.kib();
    }
    bool endsInNull = false;
    EXPECT_EQ(chainLength(read, &endsInNull), row.levelsRead);
    EXPECT_EQ(endsInNull, row.endsInNull);
    EXPECT_EQ(read->getLong(QStringLiteral("z")), 7);
    const QStringList lines = log.take();
    if (row.endsInNull) {
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first().toStdString(),
                  "Error  could not unmarshal data value of \"k\": dictionaries nested "
                  "deeper than 1024 levels are read as null");
    } else {
        EXPECT_TRUE(lines.isEmpty());
    }
#ifndef ZEPBASE_TEST_SANITIZED
    if (growth >= 0) {
        const long textKiB = long(text.size()) * 2 / 1024;
        EXPECT_LE(growth, 4 * textKiB + 2048) << "text " << textKiB << " KiB";
    }
#else
    // The sanitizers' own memory is in the resident set.
    Q_UNUSED(growth);
#endif
    EXPECT_EQ(read->release(), 0);

    // The reporting form reads the same, and places the bound where the value past it
    // is written.
    ZEPParseError error;
    ZEPDictionary* reported = ZEPDictionary::unmarshal(text, &error);
    EXPECT_EQ(chainLength(reported, &endsInNull), row.levelsRead);
    EXPECT_EQ(reported->getLong(QStringLiteral("z")), 7);
    EXPECT_EQ(log.take(), lines);
    if (row.endsInNull) {
        EXPECT_EQ(error.kind, ZEPParseError::TooDeep);
        EXPECT_EQ(error.offset, valueAt[std::size_t(kBound - 1)]);
        EXPECT_EQ(error.itemPath.size(), kBound);
        EXPECT_EQ(error.itemPath.count(QStringLiteral("k")), kBound);
    } else {
        EXPECT_EQ(error.kind, ZEPParseError::NoError);
    }
    EXPECT_EQ(reported->release(), 0);
}

const NestingRow kNesting[] = {
    {"levels_999", 999, 1000, false},
    {"to_the_bound", kBound - 1, kBound, false},
    {"one_past_the_bound", kBound, kBound, true},
    {"levels_1731", 1731, kBound, true},
};

INSTANTIATE_TEST_SUITE_P(Chains, HostileNesting, ::testing::ValuesIn(kNesting), rowName);

// Depth reached through key paths counts: "a=i", "a.a=i", "a.a.a=i", ... each lands one
// level further down. The one that would be past the bound reads as eNull with one
// line; the later ones no longer walk (their path meets that null) and are stored
// whole at the top, as set() stores a path that leads nowhere.
TEST(HostileNestingByKeyPaths, TheBoundCountsPathSteps)
{
    QString text;
    QString key = QStringLiteral("a");
    const int items = kBound + 5;
    for (int item = 0; item < items; ++item) {
        if (item > 0)
            text += QLatin1Char(',');
        text += key + QStringLiteral("=i");
        key += QStringLiteral(".a");
    }
    MessageCapture log;
    ZEPParseError error;
    ZEPDictionary* read = ZEPDictionary::unmarshal(text, &error);
    EXPECT_EQ(log.take().size(), 1);
    EXPECT_EQ(error.kind, ZEPParseError::TooDeep);

    bool endsInNull = false;
    int depth = 0;
    read->retain();
    for (ZEPDictionary* current = read; current;) {
        ++depth;
        endsInNull = current->exists(QStringLiteral("a")) && current->typeOf(QStringLiteral("a")) == eNull;
        ZEPDictionary* next = current->getDictionary(QStringLiteral("a"));
        current->release();
        current = next;
    }
    EXPECT_EQ(depth, kBound);
    EXPECT_TRUE(endsInNull);
    // "a", and the paths of the items after the one past the bound, which led nowhere.
    EXPECT_EQ(read->keys().size(), 1 + (items - kBound));
    EXPECT_EQ(read->release(), 0);
}

// A small stack holds a read of any depth, and the release of what it read: the
// reader keeps the levels in a list of its own, and so does the destruction.
TEST(HostileNestingSmallStack, ReadsAndReleasesOnA256KiBStack)
{
    const QString text = nestedDictionaryText(1100);
    const QString valueText = QStringLiteral("i") + marshalString(text);
    int plainLevels = 0;
    int reportedLevels = 0;
    int valueLevels = 0;
    bool endsInNull = false;
    ZEPParseError error;
    {
        MessageCapture log(MessageCapture::Discard);
        QThread* thread = QThread::create([&] {
            ZEPDictionary* plain = ZEPDictionary::unmarshal(text);
            plainLevels = chainLength(plain, &endsInNull);
            plain->release();
            ZEPDictionary* reported = ZEPDictionary::unmarshal(text, &error);
            reportedLevels = chainLength(reported, &endsInNull);
            reported->release();
            ZEPValue value = ZEPValue::unmarshal(valueText);
            // A value's dictionary is the outermost level of the count.
            valueLevels = value.type() == eDictionary ? chainLength(value.asDictionary(), &endsInNull) : 0;
        });
        thread->setStackSize(256 * 1024);
        thread->start();
        ASSERT_TRUE(thread->wait(60000));
        delete thread;
    }
    EXPECT_EQ(plainLevels, kBound);
    EXPECT_EQ(reportedLevels, kBound);
    EXPECT_EQ(valueLevels, kBound);
    EXPECT_EQ(error.kind, ZEPParseError::TooDeep);
}

// A lone surrogate sends the encoder to Qt's UTF-8 bytes; three units for each of
// 715,827,885 bytes is past what a Qt 5 string holds, and past INT_MAX, where the size
// once wrapped and the encoder wrote past its buffer. Now it throws std::bad_alloc, as
// Qt does, before writing anything. In a child process under a limit on its address
// space, so that no allocation of the test is ever too large for the machine.
TEST(HostileSizes, EncodingTooLargeForAStringThrowsBadAlloc)
{
#ifdef ZEPBASE_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t limit = rlim_t(3) << 30;
        const struct rlimit space = {limit, limit};
        setrlimit(RLIMIT_AS, &space);
        int status = 3;
        try {
            // 238,609,295 characters of three UTF-8 bytes each, the first a lone surrogate.
            QString text(238609295, QChar(0x4E2D));
            text[0] = QChar(0xD800);
            const QString encoded = marshalString(text);
            status = encoded.isEmpty() ? 4 : 5;
        } catch (const std::bad_alloc&) {
            status = 0;
        }
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no room for the text itself; 4, 5: no std::bad_alloc";
#endif
}

} // namespace
