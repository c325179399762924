// Dictionaries of a few hundred characters whose placeholders expand to more text than
// any memory holds, or to more replacements than any run can make: each call ends at
// its list's limits, leaves the rest of the placeholders as they stand and says so in
// one line, with a result, a log and a peak memory bounded by the limits.

#include "InterpolationLimits.h"
#include "MessageCapture.h"
#include "ProcessStatus.h"
#include "RowName.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPDictionaryBase.h>
#include <zepbase/ZEPDictionaryList.h>

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<QString, QString>>;

QString placeholder(const QString& name)
{
    return QStringLiteral("%{") + name + QLatin1Char('}');
}

QString level(int i)
{
    return QStringLiteral("l%1").arg(i);
}

// l0 = "%{l1}%{l1}", l1 = "%{l2}%{l2}", ... down to `last`: 2^levels copies of it.
// At 30 levels with "x" last, 426 characters of entries.
Entries doubling(int levels, const QString& last)
{
    Entries entries;
    for (int i = 0; i < levels; ++i)
        entries.emplace_back(level(i), placeholder(level(i + 1)) + placeholder(level(i + 1)));
    entries.emplace_back(level(levels), last);
    return entries;
}

// The same with a placeholder for l0 in every value. It leads back to l0, which
// encloses everything, so it stays in the result: one copy per value filled.
Entries doublingWithCycle(int levels)
{
    Entries entries;
    for (int i = 0; i < levels; ++i) {
        entries.emplace_back(level(i),
                             placeholder(level(i + 1)) + placeholder(QStringLiteral("l0")) + placeholder(level(i + 1)));
    }
    entries.emplace_back(level(levels), QStringLiteral("x"));
    return entries;
}

// n0 .. n<count-1>, each value a placeholder for every other name. No name may come
// back inside its own replacement, but the paths through distinct names number about
// (count-1)! times e; 12 names make 12 entries of 775 characters in all.
Entries permutations(int count)
{
    Entries entries;
    for (int i = 0; i < count; ++i) {
        QString value;
        for (int j = 0; j < count; ++j) {
            if (j != i)
                value += placeholder(QStringLiteral("n%1").arg(j));
        }
        entries.emplace_back(QStringLiteral("n%1").arg(i), value);
    }
    return entries;
}

// The "found rep" lines among `lines`, and the others.
struct Lines
{
    qsizetype replacements = 0;
    QStringList others;
    bool endsWithOther = false;

    explicit Lines(const QStringList& lines)
    {
        for (const QString& line : lines) {
            endsWithOther = !line.startsWith(QLatin1String("found rep: "));
            if (endsWithOther)
                others.append(line);
            else
                ++replacements;
        }
    }
};

ZEPInterpolationLimits limits(qsizetype lengthThreshold, qsizetype replacementThreshold)
{
    ZEPInterpolationLimits l;
    l.resultLengthThreshold = lengthThreshold;
    l.replacementThreshold = replacementThreshold;
    return l;
}

constexpr qsizetype kDefaultLength = 8 * 1024 * 1024;
constexpr qsizetype kDefaultReplacements = 100000;
constexpr long kDefaultPeakKiB = 4 * 2 * kDefaultLength / 1024;
// The small limits below allow results of at most 10,000 characters; the bound is
// dominated by the allocator's own granularity.
constexpr long kSmallPeakKiB = 8 * 1024;

struct AttackCase
{
    const char* name;
    Entries entries;
    ZEPInterpolationLimits limits;
    // The limit that stops the call, as the line names it, and its value.
    const char* stoppedBy;
    qsizetype limit;
    // The pieces the result is made of: filled leaves, placeholders left as they stand.
    const char* shape;
    // The longest text one replacement adds: a call stopped by the length limit ends
    // within this of it.
    qsizetype longestGrowth;
    // Bound on the peak memory of the call: four times the longest result its limits
    // allow, in UTF-16 (output, a copy while it grows, what is still to be read).
    long maxPeakKiB;
};

std::ostream& operator<<(std::ostream& os, const AttackCase& c)
{
    return os << c.name;
}

class HostileInterpolation : public ::testing::TestWithParam<AttackCase>
{
};

TEST_P(HostileInterpolation, EndsAtTheLimitWithOneLineAndBoundedMemory)
{
    const AttackCase& c = GetParam();
    auto* dictionary = new ZEPDictionary;
    for (const auto& entry : c.entries)
        dictionary->set(entry.first, entry.second);
    ZEPDictionaryList list;
    list.append(dictionary);
    dictionary->release();
    list.setInterpolationLimits(c.limits);
    const QString text = placeholder(c.entries.front().first);

    // Measured with the log discarded, as in a program that does not keep it; then
    // run again for the lines.
    long peakKiB = -1;
    {
        const MessageCapture quiet(MessageCapture::Discard);
        const PeakGrowth peak;
        const QString result = list.interpolateString(text, nullptr);
        peakKiB = peak.kib();
    }
    MessageCapture log;
    const QString result = list.interpolateString(text, nullptr);
    const Lines lines(log.take());

    EXPECT_EQ(lines.others, QStringList{limitLine(c.stoppedBy, c.limit)});
    EXPECT_TRUE(lines.endsWithOther) << "the call ends with the line";
    const bool byReplacements = std::strcmp(c.stoppedBy, "replacement") == 0;
    if (byReplacements) {
        EXPECT_EQ(lines.replacements, c.limit);
        EXPECT_LE(result.size(), list.interpolationLimits().resultLengthThreshold);
    } else {
        EXPECT_LT(lines.replacements, list.interpolationLimits().replacementThreshold);
        EXPECT_LE(result.size(), c.limit);
        EXPECT_GT(result.size(), c.limit - c.longestGrowth) << "stopped early";
    }
    const QRegularExpression token(QLatin1String(c.shape));
    EXPECT_TRUE(QString(result).remove(token).isEmpty()) << result.left(200).toStdString();
    if (peakKiB >= 0) {
        EXPECT_LE(peakKiB, c.maxPeakKiB);
    }
}

const QString kLongLeaf(1000, QLatin1Char('x'));

INSTANTIATE_TEST_SUITE_P(
    Attacks, HostileInterpolation,
    ::testing::Values(AttackCase{"Doubling30Levels", doubling(30, QStringLiteral("x")), ZEPInterpolationLimits(),
                                 "replacement", kDefaultReplacements, "x+|%\\{l\\d+\\}", 0, kDefaultPeakKiB},
                      AttackCase{"Doubling30LevelsSmallLength", doubling(30, QStringLiteral("x")),
                                 limits(4096, kDefaultReplacements), "result length", 4096, "x+|%\\{l\\d+\\}", 7,
                                 kSmallPeakKiB},
                      // The length limit comes first: 8 Mi characters out after some 17,000 replacements.
                      AttackCase{"Doubling30LevelsLongLeaf", doubling(30, kLongLeaf), ZEPInterpolationLimits(),
                                 "result length", kDefaultLength, "x+|%\\{l\\d+\\}", kLongLeaf.size(), kDefaultPeakKiB},
                      AttackCase{"DoublingWithCycle", doublingWithCycle(20), ZEPInterpolationLimits(), "replacement",
                                 kDefaultReplacements, "x+|%\\{l\\d+\\}", 0, kDefaultPeakKiB},
                      AttackCase{"DoublingWithCycleFewReplacements", doublingWithCycle(20), limits(kDefaultLength, 500),
                                 "replacement", 500, "x+|%\\{l\\d+\\}", 0, kDefaultPeakKiB},
                      AttackCase{"Permutations", permutations(12), ZEPInterpolationLimits(), "replacement",
                                 kDefaultReplacements, "%\\{n\\d+\\}", 0, kDefaultPeakKiB},
                      AttackCase{"PermutationsSmallLength", permutations(12), limits(10000, kDefaultReplacements),
                                 "result length", 10000, "%\\{n\\d+\\}", 66, kSmallPeakKiB}),
    rowName);

// Asks a dictionary it shares and adds each name it is asked about to a count.
class CountingDictionary : public ZEPDictionaryBase
{
public:
    CountingDictionary(ZEPDictionary* inner, qsizetype* asked)
        : m_inner(inner)
        , m_asked(asked)
    {
        m_inner->retain();
    }
    ~CountingDictionary() override { m_inner->release(); }
    CountingDictionary(const CountingDictionary&) = delete;
    CountingDictionary& operator=(const CountingDictionary&) = delete;

    void clear() override { m_inner->clear(); }
    void set(const QString& key, const QString& value) override { m_inner->set(key, value); }
    QString get(const QString& key) const override { return m_inner->get(key); }
    bool contains(const QString& key) const override
    {
        ++*m_asked;
        return m_inner->contains(key);
    }
    QStringList keys() const override { return m_inner->keys(); }
    QStringList values() const override { return m_inner->values(); }
    ZEPValue getValue(const QString& key) const override { return m_inner->getValue(key); }

private:
    ZEPDictionary* m_inner;
    qsizetype* m_asked;
};

enum class ListShape { One, SameHundredTimes, HolderAfter99Others };

struct ManyDictionariesCase
{
    const char* name;
    ListShape shape;
    const char* stoppedBy;
};

std::ostream& operator<<(std::ostream& os, const ManyDictionariesCase& c)
{
    return os << c.name;
}

class HostileInterpolationManyDictionaries : public ::testing::TestWithParam<ManyDictionariesCase>
{
};

// A stored dictionary of 11 KB whose 20 doubling levels end in 800 placeholders that
// no dictionary holds, filled from a list of 1 or of 100 dictionaries: each unknown
// name is asked of every one. The call asks no more dictionaries with 100 than one
// dictionary can be asked within the limits, and stops there with one line.
TEST_P(HostileInterpolationManyDictionaries, AsksNoMoreDictionariesThanOneCanBeAsked)
{
    const ManyDictionariesCase& c = GetParam();
    QString unknowns;
    for (int i = 0; i < 800; ++i)
        unknowns += placeholder(QStringLiteral("u%1").arg(i));
    auto* stored = new ZEPDictionary;
    for (const auto& entry : doubling(20, unknowns))
        stored->set(entry.first, entry.second);
    ASSERT_GT(stored->marshal().size(), 10000);

    qsizetype asked = 0;
    ZEPDictionaryList list;
    auto* holder = new CountingDictionary(stored, &asked);
    stored->release();
    if (c.shape == ListShape::HolderAfter99Others) {
        for (int i = 0; i < 99; ++i) {
            auto* other = new ZEPDictionary;
            other->set(QStringLiteral("k%1").arg(i), QStringLiteral("v"));
            auto* counted = new CountingDictionary(other, &asked);
            other->release();
            list.append(counted);
            counted->release();
        }
    }
    const int places = c.shape == ListShape::SameHundredTimes ? 100 : 1;
    for (int i = 0; i < places; ++i)
        list.append(holder);
    holder->release();

    const QString text = placeholder(QStringLiteral("l0"));
    const CallLimits bound(list.interpolationLimits(), text);
    MessageCapture log;
    const QString result = list.interpolateString(text, nullptr);
    const Lines lines(log.take());

    const bool byLookups = std::strcmp(c.stoppedBy, "lookup") == 0;
    EXPECT_EQ(lines.others, QStringList{limitLine(c.stoppedBy, byLookups ? bound.lookups : bound.length)});
    EXPECT_LE(asked, bound.lookups);
    if (byLookups) {
        EXPECT_EQ(asked, bound.lookups);
    } else {
        // One dictionary is asked once for each placeholder read.
        EXPECT_EQ(asked, lines.replacements + result.count(QLatin1String("%{u")) + 1);
    }
    EXPECT_TRUE(QString(result).remove(QRegularExpression(QStringLiteral("%\\{[lu]\\d+\\}"))).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, HostileInterpolationManyDictionaries,
    ::testing::Values(ManyDictionariesCase{"OneDictionary", ListShape::One, "result length"},
                      ManyDictionariesCase{"SameDictionaryHundredTimes", ListShape::SameHundredTimes, "lookup"},
                      ManyDictionariesCase{"HolderAfter99Others", ListShape::HolderAfter99Others, "lookup"}),
    rowName);

// A chain of 20,000 distinct names, each value the next placeholder and the last one
// leading back to the first: every replacement sits inside all the ones before it.
// A name far down the chain is still seen there, and no longer once its part of the
// text is filled.
TEST(HostileInterpolationChain, NamesFarDownADeepChainLeadBackUntilItCloses)
{
    constexpr int kDepth = 20000;
    auto* dictionary = new ZEPDictionary;
    for (int i = 0; i < kDepth; ++i)
        dictionary->set(level(i), placeholder(level(i + 1)));
    dictionary->set(level(kDepth), QStringLiteral("end %{l0}"));
    ZEPDictionaryList list;
    list.append(dictionary);
    dictionary->release();

    MessageCapture log;
    // From l15 the chain runs to the end and back through l0 .. l14, where l15 leads back.
    EXPECT_EQ(list.interpolateString(QStringLiteral("%{l0}%{l15}"), nullptr), QStringLiteral("end %{l0}end %{l15}"));
    const Lines lines(log.take());
    EXPECT_EQ(lines.replacements, 2 * (kDepth + 1));
    EXPECT_TRUE(lines.others.isEmpty());
}

} // namespace
