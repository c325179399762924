/*
 * Tests how a list of dictionaries fills placeholders such as %{x} in a text, and how it searches,
 * copies and counts references to its entries. Fake dictionaries answer from a map and note which
 * names they were asked about, while the debug lines show the replacements in order. Tables of
 * cases fix single rules; random cases compare the list with a slow reference that rebuilds the
 * whole text after each replacement, including where three limits stop a call. The remaining tests
 * follow reference counts and literal marks through appending, copying, assigning and destroying
 * lists.
 */
#include "InterpolationLimits.h"
#include "MessageCapture.h"
#include "RowName.h"

#include <zepbase/ZEPDictionaryBase.h>
#include <zepbase/ZEPDictionaryList.h>
#include <zepbase/ZEPTranslatorCache.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTranslator>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<QString, QString>>;

// A dictionary that answers from a plain map and records the names it was asked
// about, so that tests see which entries the list consults.
class FakeDictionary : public ZEPDictionaryBase
{
public:
    explicit FakeDictionary(const Entries& entries = {})
    {
        for (const auto& entry : entries)
            m_entries.insert(entry.first, entry.second);
    }

    void clear() override { m_entries.clear(); }
    void set(const QString& key, const QString& value) override { m_entries.insert(key, value); }
    QString get(const QString& key) const override { return m_entries.value(key); }
    // Only this query is noted; get() and getValue() leave the record alone. The length of asked
    // therefore equals the number of contains() calls, which the lookup limit tests rely on.
    bool contains(const QString& key) const override
    {
        asked.append(key);
        return m_entries.contains(key);
    }
    QStringList keys() const override { return m_entries.keys(); }
    QStringList values() const override { return m_entries.values(); }
    ZEPValue getValue(const QString& key) const override
    {
        return m_entries.contains(key) ? ZEPValue(m_entries.value(key)) : ZEPValue();
    }

    mutable QStringList asked;

private:
    QMap<QString, QString> m_entries;
};

// Translates ("ctx", "Hello", "") only, and only through the virtual translate();
// records the count of every request.
class FakeTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        counts.push_back(n);
        // Answers only without a count: a request with n = 3 gets the null string, which in Qt
        // means no translation, even for "Hello". That lets the count tests observe a second
        // request with -1. The disambiguation must be an empty string, not null.
        if (n == -1 && std::strcmp(context, "ctx") == 0 && std::strcmp(source, "Hello") == 0 && disambiguation
            && *disambiguation == 0)
            return QStringLiteral("Hallo");
        return QString();
    }

    mutable std::vector<int> counts;
};

// Owns one reference to each of a set of fake dictionaries.
class Dictionaries
{
public:
    // Each dictionary is created with one reference, which this object holds until its destructor
    // gives it back. Lists in the tests add their own on top, so a count of 1 means that no list
    // holds the dictionary.
    explicit Dictionaries(const std::vector<Entries>& all)
    {
        for (const Entries& entries : all)
            m_items.push_back(new FakeDictionary(entries));
    }
    ~Dictionaries()
    {
        for (FakeDictionary* d : m_items)
            d->release();
    }
    // A copy would hold the same pointers and release the single reference a second time.
    Dictionaries(const Dictionaries&) = delete;
    Dictionaries& operator=(const Dictionaries&) = delete;

    FakeDictionary* operator[](size_t i) const { return m_items[i]; }
    // Plain pointers without added references; they hold while this object lives.
    QList<ZEPDictionaryBase*> list() const
    {
        QList<ZEPDictionaryBase*> result;
        for (FakeDictionary* d : m_items)
            result.append(d);
        return result;
    }

private:
    std::vector<FakeDictionary*> m_items;
};

// Joined piece by piece, not with arg(), because replacements in these tests hold markers of their
// own: with "%1" for x the line must read "found rep: %1 for x".
QString rep(const QString& replacement, const QString& name)
{
    return QStringLiteral("found rep: ") + replacement + QStringLiteral(" for ") + name;
}

} // namespace

// --- Interpolation -------------------------------------------------------------

struct InterpolationCase
{
    const char* name;
    std::vector<Entries> dictionaries;
    QString text;
    QString expected;
    QStringList log; // the debug lines, in order
    bool withTranslator = false;
    // Which of `dictionaries` are appended with appendLiteral(), by position.
    std::vector<bool> literal = {};
};

std::ostream& operator<<(std::ostream& os, const InterpolationCase& c)
{
    return os << c.name;
}

class Interpolation : public ::testing::TestWithParam<InterpolationCase>
{
};

TEST_P(Interpolation, FillsPlaceholdersAndLogsEachReplacement)
{
    const InterpolationCase& c = GetParam();
    Dictionaries owned(c.dictionaries);
    FakeTranslator translator;
    ZEPDictionaryList list;
    for (size_t i = 0; i < c.dictionaries.size(); ++i) {
        // literal may be shorter than dictionaries; places beyond its end are appended as plain
        // entries.
        if (i < c.literal.size() && c.literal[i])
            list.appendLiteral(owned[i]);
        else
            list.append(owned[i]);
    }

    // Started after the list is built, so that only lines of the call under test can be in it.
    MessageCapture capture;
    EXPECT_EQ(list.interpolateString(c.text, c.withTranslator ? &translator : nullptr), c.expected);
    EXPECT_EQ(capture.messages(), c.log);
}

// In the stored values "!" and two hex digits stand for one character, so "!25!7bb!7d" is read as
// "%{b}", and "#3:ctx,Hello," is a list of context, source text and disambiguation. In
// CycleBlocksOnlyEnclosingNames, a gives "%{b}|%{c}"; b then gives "%{c}", and c gives "%{b}",
// which stays because b encloses it. The second half runs c, then b, and stays at "%{c}", although
// both names were filled before: a name is blocked only inside its own replacement.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, Interpolation,
    ::testing::Values(
        InterpolationCase{"EmptyList", {}, "a %{x} b", "a %{x} b", {}},
        InterpolationCase{"NoPlaceholders", {{{"x", "1"}}}, "plain {x} %x text", "plain {x} %x text", {}},
        InterpolationCase{"Simple", {{{"x", "1"}}}, "a%{x}b%{x}", "a1b1", {rep("1", "x"), rep("1", "x")}},
        InterpolationCase{"EveryNameCharacter", {{{"Az-_09", "v"}}}, "%{Az-_09}", "v", {rep("v", "Az-_09")}},
        InterpolationCase{
            "FirstEntryInListOrderWins", {{{"x", "first"}}, {{"x", "second"}}}, "%{x}", "first", {rep("first", "x")}},
        InterpolationCase{"LaterEntryAnswersWhatEarlierLacks",
                          {{{"y", "1"}}, {{"x", "2"}}},
                          "%{x}%{y}",
                          "21",
                          {rep("2", "x"), rep("1", "y")}},
        InterpolationCase{
            "UnknownNameStaysAndLaterOneIsFilled", {{{"x", "1"}}}, "%{nope} %{x}", "%{nope} 1", {rep("1", "x")}},
        InterpolationCase{"EmptyNameIsNoPlaceholder", {{{"", "E"}}}, "%{}", "%{}", {}},
        InterpolationCase{"BlankInNameIsNoPlaceholder", {{{"a b", "E"}}}, "%{a b}", "%{a b}", {}},
        InterpolationCase{"DotInNameIsNoPlaceholder", {{{"a.b", "E"}}}, "%{a.b}", "%{a.b}", {}},
        InterpolationCase{"Unterminated", {{{"x", "1"}}}, "%{x", "%{x", {}},
        InterpolationCase{"BracesWithoutPercent", {{{"x", "1"}}}, "{x} %(x) % {x}", "{x} %(x) % {x}", {}},
        InterpolationCase{"DoubledPercentKeepsTheFirst", {{{"x", "1"}}}, "%%{x}", "%1", {rep("1", "x")}},
        InterpolationCase{"PlaceholderInsideBrokenOne", {{{"x", "1"}}}, "%{%{x}}", "%{1}", {rep("1", "x")}},
        InterpolationCase{"EmptyReplacementRemovesThePlaceholder", {{{"x", ""}}}, "a%{x}b", "ab", {rep("", "x")}},
        InterpolationCase{"ValueIsDecoded", {{{"x", "a!20b!21"}}}, "%{x}", "a b!", {rep("a b!", "x")}},
        InterpolationCase{"ThreeItemValueWithoutTranslatorGivesSource",
                          {{{"x", "#3:ctx,Hello,"}}},
                          "[%{x}]",
                          "[Hello]",
                          {rep("Hello", "x")}},
        InterpolationCase{
            "ThreeItemValueTranslated", {{{"x", "#3:ctx,Hello,"}}}, "[%{x}]", "[Hallo]", {rep("Hallo", "x")}, true},
        InterpolationCase{"FirstEntryWinsEvenUntranslated",
                          {{{"x", "#3:ctx,Untranslated,"}}, {{"x", "#3:ctx,Hello,"}}},
                          "%{x}",
                          "Untranslated",
                          {rep("Untranslated", "x")},
                          true},
        // The log line shows markers in the replacement and the name as they are.
        InterpolationCase{
            "LogLineKeepsMarkersInTheReplacement", {{{"x", "!251"}}}, "%{x}", "%1", {"found rep: %1 for x"}},
        InterpolationCase{"LogLineKeepsMarkersOfBothOrders",
                          {{{"x", "!252!20!251!20!25L1"}}},
                          "%{x}",
                          "%2 %1 %L1",
                          {"found rep: %2 %1 %L1 for x"}},
        // Replacements are searched again from their start.
        InterpolationCase{"NestedPlaceholderIsFilled",
                          {{{"a", "<%{b}>"}, {"b", "B"}}},
                          "%{a}",
                          "<B>",
                          {rep("<%{b}>", "a"), rep("B", "b")}},
        InterpolationCase{"NestedAcrossDictionaries",
                          {{{"a", "<%{b}>"}}, {{"b", "%{c}"}, {"c", "C"}}},
                          "%{a}!",
                          "<C>!",
                          {rep("<%{b}>", "a"), rep("%{c}", "b"), rep("C", "c")}},
        InterpolationCase{"DecodedValueBecomesAPlaceholder",
                          {{{"a", "!25!7bb!7d"}, {"b", "B"}}},
                          "%{a}",
                          "B",
                          {rep("%{b}", "a"), rep("B", "b")}},
        InterpolationCase{"PlaceholderSpansReplacementAndText",
                          {{{"a", "%{b"}, {"b", "B"}}},
                          "%{a}}.",
                          "B.",
                          {rep("%{b", "a"), rep("B", "b")}},
        InterpolationCase{"PlaceholderCompletedByTextAfterReplacement",
                          {{{"a", "%"}, {"b", "B"}}},
                          "%{a}{b}",
                          "B",
                          {rep("%", "a"), rep("B", "b")}},
        InterpolationCase{"SiblingsOfTheSameNameAreFilled",
                          {{{"a", "%{b}%{b}"}, {"b", "x"}}},
                          "%{a}",
                          "xx",
                          {rep("%{b}%{b}", "a"), rep("x", "b"), rep("x", "b")}},
        // A placeholder that starts inside the replacement for a name and names it, or
        // a name whose replacement encloses it, stays as it is; the call ends.
        InterpolationCase{
            "CycleDirect", {{{"a", "x%{a}y"}}}, "%{a} %{a}", "x%{a}y x%{a}y", {rep("x%{a}y", "a"), rep("x%{a}y", "a")}},
        InterpolationCase{"CycleThroughOtherNames",
                          {{{"a", "%{b}"}, {"b", "(%{c})"}}, {{"c", "%{a}"}}},
                          "[%{a}]",
                          "[(%{a})]",
                          {rep("%{b}", "a"), rep("(%{c})", "b"), rep("%{a}", "c")}},
        InterpolationCase{
            "CycleBlocksOnlyEnclosingNames",
            {{{"a", "%{b}|%{c}"}, {"b", "%{c}"}, {"c", "%{b}"}}},
            "%{a}",
            "%{b}|%{c}",
            {rep("%{b}|%{c}", "a"), rep("%{c}", "b"), rep("%{b}", "c"), rep("%{b}", "c"), rep("%{c}", "b")}},
        InterpolationCase{"CycleSpanningAReplacementBoundary", {{{"a", "%{a"}}}, "%{a}}}", "%{a}}", {rep("%{a", "a")}},
        InterpolationCase{"CycleSpanningThroughAnotherName",
                          {{{"a", "%{b"}, {"b", "%{a"}}},
                          "%{a}}}}",
                          "%{a}}",
                          {rep("%{b", "a"), rep("%{a", "b")}},
        // A literal entry's replacement is put in as it stands: a user name that holds
        // a placeholder does not reach the other values.
        InterpolationCase{"LiteralValueStaysAsTyped",
                          {{{"user", "!25!7bsecret!7d!20100!25!20!231!21"}}, {{"secret", "hunter2"}}},
                          "Hi %{user}",
                          "Hi %{secret} 100% #1!",
                          {rep("%{secret} 100% #1!", "user")},
                          false,
                          {true, false}},
        InterpolationCase{"LiteralValueIsStillLocalized",
                          {{{"x", "#3:ctx,Hello,"}}},
                          "[%{x}]",
                          "[Hallo]",
                          {rep("Hallo", "x")},
                          true,
                          {true}},
        InterpolationCase{"PlainEntryBeforeALiteralOneWins",
                          {{{"x", "<%{y}>"}}, {{"x", "literal"}, {"y", "Y"}}},
                          "%{x}",
                          "<Y>",
                          {rep("<%{y}>", "x"), rep("Y", "y")},
                          false,
                          {false, true}},
        InterpolationCase{"LiteralEntryBeforeAPlainOneWins",
                          {{{"x", "%{y}"}}, {{"x", "plain"}, {"y", "Y"}}},
                          "%{x}",
                          "%{y}",
                          {rep("%{y}", "x")},
                          false,
                          {true, false}},
        // No placeholder is made of a literal replacement and the text after it.
        InterpolationCase{"NoPlaceholderAcrossALiteralReplacement",
                          {{{"a", "%"}, {"b", "B"}}},
                          "%{a}{b}",
                          "%{b}",
                          {rep("%", "a")},
                          false,
                          {true}},
        // A literal value inside a plain one is put in as it stands, the rest read on.
        InterpolationCase{"LiteralInsideAPlainReplacement",
                          {{{"a", "<%{u}|%{b}>"}, {"b", "B"}}, {{"u", "%{b}"}}},
                          "%{a}",
                          "<%{b}|B>",
                          {rep("<%{u}|%{b}>", "a"), rep("%{b}", "u"), rep("B", "b")},
                          false,
                          {false, true}},
        // "%{" from s's replacement and "x}" from the text make a placeholder; the
        // replacements of m and s (decoded, so strings of their own) are read and gone
        // when x's replacement is searched, yet s still encloses it.
        InterpolationCase{"ChainOutlivesTheReplacementsItWasReadFrom",
                          {{{"m", "!25!7bs!7d"}, {"s", "!25!7b"}, {"x", "!25!7bs!7d"}}},
                          "%{m}x}",
                          "%{s}",
                          {rep("%{s}", "m"), rep("%{", "s"), rep("%{s}", "x")}}),
    rowName);

TEST(InterpolationLookup, AsksOnlyForPlaceholderNamesAndStopsAtTheFirstHolder)
{
    Dictionaries owned({{{"x", "1"}}, {{"x", "2"}, {"y", "3"}}});
    const ZEPDictionaryList list(owned.list());
    MessageCapture capture;
    EXPECT_EQ(list.interpolateString("%{} %{a b} %{a.b} %{x} %{y}", nullptr), "%{} %{a b} %{a.b} 1 3");
    // The first three placeholders have names the pattern does not accept, so they cost no
    // question. x is held by the first dictionary and the second is not asked; y is asked in both,
    // and so stands in both records.
    EXPECT_EQ(owned[0]->asked, QStringList({"x", "y"}));
    EXPECT_EQ(owned[1]->asked, QStringList({"y"}));
}

namespace {

// The interpolation written the plain way: rebuild the whole text after every
// replacement and search again from the start of the replacement. Each character
// carries the chain of names whose replacements produced it, which gives the rule
// for placeholders that lead back to an enclosing name. The whole text is the result
// as it stands, so the limits are checked on its length.
QString referenceInterpolation(const QList<ZEPDictionaryBase*>& list, const QString& text,
                               const ZEPInterpolationLimits& limits = ZEPInterpolationLimits(),
                               const std::vector<bool>& literal = {})
{
    const QRegularExpression& pattern = placeholderPattern();
    // The limits are worked out once from the original text; growth by replacements does not raise
    // them during the call.
    const CallLimits bound(limits, text);
    qsizetype replacements = 0;
    qsizetype lookups = 0;
    QString result = text;
    // Runs parallel to result: chains[i] belongs to result[i], so each change of the text must
    // change both alike. The characters of the caller's text start with an empty chain.
    std::vector<QStringList> chains(size_t(result.size()));
    int pos = 0;
    for (;;) {
        const QRegularExpressionMatch match = pattern.match(result, pos);
        if (!match.hasMatch())
            return result;
        const int start = int(match.capturedStart());
        const int length = int(match.capturedLength());
        const QString name = match.captured(1);
        // The chain of the "%" decides, wherever the rest of the placeholder comes from. If a
        // gives "%{a" and the text supplies the "}", the placeholder starts inside a's replacement
        // and is blocked.
        const QStringList enclosing = chains[size_t(start)];
        ZEPDictionaryBase* holder = nullptr;
        bool holderIsLiteral = false;
        // A blocked name is not looked up at all, so it adds nothing to the lookups and falls
        // through to the same step as an unknown one.
        if (!enclosing.contains(name)) {
            for (int i = 0; i < list.size(); ++i) {
                // Checked before the question is asked: with a limit of 5, five questions are
                // asked and the sixth one stops the call, leaving the text as it stands.
                if (lookups == bound.lookups) {
                    ZEPBase::logDebug(limitLine("lookup", bound.lookups));
                    return result;
                }
                ++lookups;
                if (list.at(i)->contains(name)) {
                    holder = list.at(i);
                    holderIsLiteral = size_t(i) < literal.size() && literal[size_t(i)];
                    break;
                }
            }
        }
        // The placeholder stays as text and the search goes on behind it, which is what moves the
        // loop forward here.
        if (!holder) {
            pos = start + length;
            continue;
        }
        // Tested only once a holder is known, so unknown and blocked names can't trip it, and
        // before the length test, so this limit is the one logged when both are reached.
        if (replacements == bound.replacements) {
            ZEPBase::logDebug(limitLine("replacement", bound.replacements));
            return result;
        }
        const QString replacement = ZEPTranslatorCache::localizeString(holder->get(name), nullptr, nullptr);
        // Only growth is limited; a replacement no longer than its placeholder is made even when
        // the text is already over the limit. With a limit of 10, the text "%{x}%{x}" and the
        // value "123456", the first gives 8 - 4 + 6 = 10 and passes, the second would give 12 and
        // stops the call.
        if (replacement.size() > length && result.size() - length + replacement.size() > bound.length) {
            ZEPBase::logDebug(limitLine("result length", bound.length));
            return result;
        }
        ++replacements;
        ZEPBase::logDebug(rep(replacement, name));
        result = result.left(start) + replacement + result.mid(start + length);
        // The new characters get the chain of the place they stand in plus this name, so for
        // "%{a}" giving "%{b}" the chain is a, and for what b then gives it is a, b. Names can't
        // repeat in a chain, which makes nesting end.
        QStringList inner = enclosing;
        inner.append(name);
        // Erasing and inserting at the same position keeps the chains aligned with the text
        // spliced above; an empty replacement only erases.
        chains.erase(chains.begin() + start, chains.begin() + start + length);
        chains.insert(chains.begin() + start, size_t(replacement.size()), inner);
        // A literal replacement is not searched again.
        pos = holderIsLiteral ? start + int(replacement.size()) : start;
    }
}

} // namespace

namespace {

// Random texts and values made of placeholder fragments, so that placeholders
// nest, break, span replacement boundaries and lead back to themselves.
class RandomCases
{
public:
    // A fixed seed makes the engine repeat its numbers, so a failing round comes back on the next
    // run with the same library. Cases depend on the order of draws: one more or fewer call of
    // pick() changes all that follow.
    explicit RandomCases(std::uint32_t seed)
        : m_random(seed)
    {
    }

    // Gives 0 to n - 1; n must be at least 1, since the distribution needs a lower bound that does
    // not exceed the upper one.
    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_random)); }

    QString fragment(int maxLength)
    {
        QString s;
        // Counts pieces, not characters: about one piece in four is a whole placeholder and the
        // others are single characters, so 5 pieces can reach 25 characters when each is "%{ab}".
        const int length = pick(maxLength + 1);
        for (int i = 0; i < length; ++i) {
            if (pick(4) == 0)
                s += QStringLiteral("%{") + m_names[pick(m_names.size())] + QStringLiteral("}");
            else
                s += m_alphabet[pick(m_alphabet.size())];
        }
        return s;
    }

    // Up to `most` dictionaries, each holding a name with a chance of 2 in 3, or of 1
    // in `sparse` when that is given.
    std::vector<Entries> dictionaries(int most = 2, int sparse = 0)
    {
        std::vector<Entries> entries(size_t(1 + pick(most)));
        for (Entries& dictionary : entries) {
            for (const QString& name : std::as_const(m_names)) {
                if (sparse ? pick(sparse) == 0 : pick(3) != 0)
                    dictionary.emplace_back(name, fragment(5));
            }
        }
        return entries;
    }

private:
    std::mt19937 m_random;
    // Repeated characters come up more often: "%" has 3 chances in 13 and "a" has 1. The letters
    // and the dash can also form the names below, so a placeholder can arise from loose pieces,
    // while the space breaks one.
    const QString m_alphabet = QStringLiteral("%%%{{}}}ab-x ");
    const QStringList m_names{"a", "b", "ab", "-", "x"};
};

std::string describe(const std::vector<Entries>& entries, const QString& text)
{
    QString description = QStringLiteral("text \"") + text + QStringLiteral("\"");
    for (size_t i = 0; i < entries.size(); ++i) {
        // The number goes in first, then name and value together in one call: arg() with two
        // strings fills both in a single pass, so a "%" sequence inside a value is not taken for a
        // marker.
        for (const auto& entry : entries[i])
            description += QStringLiteral(" [%1]%2=\"%3\"").arg(i).arg(entry.first, entry.second);
    }
    return description.toStdString();
}

} // namespace

namespace {

// One case checked against the rebuilding loop: the same result and the same debug
// lines, which `*log` gets. `literal` says which entries are added with appendLiteral().
void expectAsTheRebuildingLoop(const std::vector<Entries>& entries, const QString& text,
                               const ZEPInterpolationLimits& limits, const std::vector<bool>& literal, QStringList* log)
{
    Dictionaries owned(entries);
    ZEPDictionaryList list;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i < literal.size() && literal[i])
            list.appendLiteral(owned[i]);
        else
            list.append(owned[i]);
    }
    list.setInterpolationLimits(limits);
    SCOPED_TRACE(describe(entries, text) + " literal " + ::testing::PrintToString(literal));

    // One capture serves both runs: take() hands over the reference's lines, so that the later
    // comparison sees the lines of the list alone.
    MessageCapture capture;
    const QString expected = referenceInterpolation(owned.list(), text, limits, literal);
    *log = capture.take();
    // A fatal failure leaves only this function; the callers wrap it so that their loop of rounds
    // ends too.
    ASSERT_EQ(list.interpolateString(text, nullptr), expected);
    ASSERT_EQ(capture.messages(), *log);
}

bool endsWithLimitLine(const QStringList& log, QLatin1String limit)
{
    return !log.isEmpty() && log.last().startsWith(QLatin1String("Error  interpolateString stopped at its ") + limit);
}

} // namespace

// The result and the debug lines equal those of the plain rebuilding loop.
TEST(InterpolationProperty, MatchesThePlainRebuildingLoop)
{
    RandomCases random(20240611u);
    for (int round = 0; round < 3000; ++round) {
        const std::vector<Entries> entries = random.dictionaries();
        const QString text = random.fragment(12);
        QStringList log;
        ASSERT_NO_FATAL_FAILURE(expectAsTheRebuildingLoop(entries, text, ZEPInterpolationLimits(), {}, &log));
    }
}

// With some entries literal, the same: the rebuilding loop searches on after a literal
// replacement instead of from its start.
TEST(InterpolationProperty, LiteralEntriesMatchThePlainRebuildingLoop)
{
    RandomCases random(20250918u);
    for (int round = 0; round < 3000; ++round) {
        const std::vector<Entries> entries = random.dictionaries(3);
        const QString text = random.fragment(12);
        // One mark per dictionary with an even chance, so plain and literal entries follow each
        // other in mixed order and either kind may come first for a name.
        std::vector<bool> literal;
        for (size_t i = 0; i < entries.size(); ++i)
            literal.push_back(random.pick(2) == 0);
        QStringList log;
        ASSERT_NO_FATAL_FAILURE(expectAsTheRebuildingLoop(entries, text, ZEPInterpolationLimits(), literal, &log));
    }
}

// With small limits the call stops where the rebuilding loop, checking the same
// limits on the whole text, stops, and logs the same lines.
TEST(InterpolationProperty, StopsWhereThePlainRebuildingLoopStops)
{
    RandomCases random(20250301u);
    int stopped = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::vector<Entries> entries = random.dictionaries();
        const QString text = random.fragment(12);
        ZEPInterpolationLimits limits;
        // Thresholds of 0 to 39 characters and 0 to 11 replacements lie near what these short
        // texts need, and a factor of 0 leaves the threshold alone in charge. Some calls therefore
        // finish and others stop.
        limits.resultLengthThreshold = random.pick(40);
        limits.resultLengthFactor = random.pick(4);
        limits.replacementThreshold = random.pick(12);
        limits.replacementFactor = random.pick(3);
        QStringList log;
        ASSERT_NO_FATAL_FAILURE(expectAsTheRebuildingLoop(entries, text, limits, {}, &log));
        stopped += endsWithLimitLine(log, QLatin1String(""));
    }
    // Guards the test itself: rounds that end before a limit would pass without checking where a
    // call stops. More than 300 of the 3000 must stop.
    EXPECT_GT(stopped, 300) << "the limits were reached too rarely to show anything";
}

// Many dictionaries that each miss most names: the lookup limit stops the call where
// the rebuilding loop, counting every dictionary it asks, stops.
TEST(InterpolationProperty, StopsAtTheLookupLimitWhereThePlainRebuildingLoopStops)
{
    RandomCases random(20250917u);
    int stoppedByLookups = 0;
    for (int round = 0; round < 3000; ++round) {
        // 1 to 8 dictionaries, each holding a name in one case out of six, so that one name often
        // costs several questions before a holder is found or the list ends.
        const std::vector<Entries> entries = random.dictionaries(8, 6);
        const QString text = random.fragment(12);
        ZEPInterpolationLimits limits;
        // The lookup limit is derived from the length and replacement limits, so small values
        // bring it within reach: with 3 replacements and a length limit of 20 it is 3 + 20 / 4 + 1
        // = 9.
        limits.resultLengthThreshold = random.pick(40);
        limits.resultLengthFactor = random.pick(2);
        limits.replacementThreshold = random.pick(4);
        limits.replacementFactor = 0;
        QStringList log;
        ASSERT_NO_FATAL_FAILURE(expectAsTheRebuildingLoop(entries, text, limits, {}, &log));
        stoppedByLookups += endsWithLimitLine(log, QLatin1String("lookup"));
    }
    EXPECT_GT(stoppedByLookups, 300) << "the lookup limit was reached too rarely to show anything";
}

// --- Limits --------------------------------------------------------------------

namespace {

// The order is threshold and factor for the length, then the same for the replacements. The limit
// in force is the larger of the threshold and the factor times the text's length or its number of
// placeholders: (0, 2) with the 6 characters of "ab%{x}" allows 12, and (4, 1) with three
// placeholders allows 4.
ZEPInterpolationLimits limits(qsizetype lengthThreshold, qsizetype lengthFactor, qsizetype replacementThreshold,
                              qsizetype replacementFactor)
{
    ZEPInterpolationLimits l;
    l.resultLengthThreshold = lengthThreshold;
    l.resultLengthFactor = lengthFactor;
    l.replacementThreshold = replacementThreshold;
    l.replacementFactor = replacementFactor;
    return l;
}

} // namespace

// One dictionary per case keeps the lookup limit out of reach, so that a stop comes from the
// length or the replacements.
struct LimitCase
{
    const char* name;
    ZEPInterpolationLimits limits;
    Entries dictionary;
    QString text;
    QString expected;
    QStringList log;
};

std::ostream& operator<<(std::ostream& os, const LimitCase& c)
{
    return os << c.name;
}

class InterpolationLimit : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(InterpolationLimit, StopsAtTheFirstReplacementThatWouldPassALimit)
{
    const LimitCase& c = GetParam();
    Dictionaries owned({c.dictionary});
    ZEPDictionaryList list(owned.list());
    list.setInterpolationLimits(c.limits);

    MessageCapture capture;
    EXPECT_EQ(list.interpolateString(c.text, nullptr), c.expected);
    EXPECT_EQ(capture.messages(), c.log);
}

// The greatest value; multiplied by the length or the count of a text it would overflow, which is
// why a case with it expects the product to be capped instead.
constexpr qsizetype kMost = std::numeric_limits<qsizetype>::max();

// The length is that of the whole text as it stands. In LengthCountsWhatIsStillToBeRead, "%{a}."
// becomes "<%{b}>." with 7 characters, and filling b would give 7 - 4 + 10 = 13, over 12.
// ShrinkingReplacementIsMadeOverTheLimit starts with 8 characters against a limit of 5: x shrinks
// the text to 4 and is made, y would bring it to 11 and is refused. In
// ReplacementFactorCountsTheTextsPlaceholders a, b and a again use up the three, so the "%{b}"
// just put in stays open.
INSTANTIATE_TEST_SUITE_P(
    Bounds, InterpolationLimit,
    ::testing::Values(
        LimitCase{"ExactlyTheReplacementLimitIsWithinIt",
                  limits(1000, 0, 3, 0),
                  {{"x", "1"}},
                  "%{x}%{x}%{x}",
                  "111",
                  {rep("1", "x"), rep("1", "x"), rep("1", "x")}},
        LimitCase{"ReplacementLimitLeavesTheRestAsItStands",
                  limits(1000, 0, 2, 0),
                  {{"x", "1"}, {"y", "2"}},
                  "%{x}-%{y}-%{x} %{nope}",
                  "1-2-%{x} %{nope}",
                  {rep("1", "x"), rep("2", "y"), limitLine("replacement", 2)}},
        LimitCase{"EmptyReplacementsAreCounted",
                  limits(1000, 0, 3, 0),
                  {{"x", ""}},
                  "%{x}%{x}%{x}%{x}%{x}",
                  "%{x}%{x}",
                  {rep("", "x"), rep("", "x"), rep("", "x"), limitLine("replacement", 3)}},
        // A name no entry holds and a name that leads back are not replacements.
        LimitCase{"OnlyReplacementsMadeAreCounted",
                  limits(1000, 0, 1, 0),
                  {{"a", "<%{a}>"}},
                  "%{nope}%{a}%{nope}",
                  "%{nope}<%{a}>%{nope}",
                  {rep("<%{a}>", "a")}},
        // Three placeholders ("%{}" and "%{a b}" are none) allow three replacements.
        LimitCase{"ReplacementFactorCountsTheTextsPlaceholders",
                  limits(1000, 0, 0, 1),
                  {{"a", "%{b}"}, {"b", "B"}},
                  "%{}%{a b}%{a}%{a}%{a}",
                  "%{}%{a b}B%{b}%{a}",
                  {rep("%{b}", "a"), rep("B", "b"), rep("%{b}", "a"), limitLine("replacement", 3)}},
        LimitCase{"ReplacementThresholdAboveTheScaledCount",
                  limits(1000, 0, 4, 1),
                  {{"a", "%{b}"}, {"b", "B"}},
                  "%{a}%{a}%{a}",
                  "BB%{a}",
                  {rep("%{b}", "a"), rep("B", "b"), rep("%{b}", "a"), rep("B", "b"), limitLine("replacement", 4)}},
        LimitCase{"ExactlyTheLengthLimitIsWithinIt",
                  limits(10, 0, 1000, 0),
                  {{"x", "12345"}},
                  "%{x}%{x}",
                  "1234512345",
                  {rep("12345", "x"), rep("12345", "x")}},
        LimitCase{"LengthLimitStopsTheReplacementThatWouldPassIt",
                  limits(10, 0, 1000, 0),
                  {{"x", "123456"}},
                  "%{x}%{x}",
                  "123456%{x}",
                  {rep("123456", "x"), limitLine("result length", 10)}},
        // Unread text counts: the nested placeholder would make "<0123456789>" plus ".".
        LimitCase{"LengthCountsWhatIsStillToBeRead",
                  limits(12, 0, 1000, 0),
                  {{"a", "<%{b}>"}, {"b", "0123456789"}},
                  "%{a}.",
                  "<%{b}>.",
                  {rep("<%{b}>", "a"), limitLine("result length", 12)}},
        LimitCase{"LengthFactorScalesWithTheText",
                  limits(0, 2, 1000, 0),
                  {{"x", "0123456789"}},
                  "ab%{x}",
                  "ab0123456789",
                  {rep("0123456789", "x")}},
        LimitCase{"LengthFactorOnAShorterText",
                  limits(0, 2, 1000, 0),
                  {{"x", "0123456789"}},
                  "%{x}",
                  "%{x}",
                  {limitLine("result length", 8)}},
        // Already over a limit set below the text's own length, the text may still shrink.
        LimitCase{"ShrinkingReplacementIsMadeOverTheLimit",
                  limits(5, 0, 1000, 0),
                  {{"x", ""}, {"y", "long enough"}},
                  "%{x}%{y}",
                  "%{y}",
                  {rep("", "x"), limitLine("result length", 5)}},
        LimitCase{
            "ZeroLimitsFillNothing", limits(0, 0, 0, 0), {{"x", "1"}}, "%{x}", "%{x}", {limitLine("replacement", 0)}},
        LimitCase{"NegativeLimitsCountAsZero",
                  limits(-5, -1, -7, -3),
                  {{"x", "1"}},
                  "%{x}",
                  "%{x}",
                  {limitLine("replacement", 0)}},
        LimitCase{"HugeFactorsSaturate", limits(0, kMost, 0, kMost), {{"x", "1"}}, "%{x}", "1", {rep("1", "x")}}),
    rowName);

// Each dictionary asked about a name is one lookup. The limit is the replacement limit
// plus a quarter of the length limit plus 1, so one dictionary never reaches it.
struct LookupCase
{
    const char* name;
    ZEPInterpolationLimits limits;
    std::vector<Entries> dictionaries;
    QString text;
    QString expected;
    QStringList log;
    qsizetype lookups; // the dictionaries asked, in all
};

std::ostream& operator<<(std::ostream& os, const LookupCase& c)
{
    return os << c.name;
}

class InterpolationLookupLimit : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(InterpolationLookupLimit, CountsEveryDictionaryAsked)
{
    const LookupCase& c = GetParam();
    Dictionaries owned(c.dictionaries);
    ZEPDictionaryList list(owned.list());
    list.setInterpolationLimits(c.limits);

    MessageCapture capture;
    EXPECT_EQ(list.interpolateString(c.text, nullptr), c.expected);
    EXPECT_EQ(capture.messages(), c.log);
    // Summed from the records of the dictionaries, so the count is checked against the questions
    // really put and not just against the logged limit.
    qsizetype asked = 0;
    for (size_t i = 0; i < c.dictionaries.size(); ++i)
        asked += owned[i]->asked.size();
    EXPECT_EQ(asked, c.lookups);
}

// In StopsInTheMiddleOfTheList the first placeholder asks all four dictionaries and the second
// gets one question before the limit of 5 ends the call, so the holder in the fourth place is not
// reached again. ExactlyTheLookupLimitIsWithinIt uses 2 questions for x and 2 for y; no fifth is
// needed, so no limit line appears. NamesThatLeadBackAreNotLookedUp spends its 2 questions on the
// outer a, and the three inner ones cost nothing.
INSTANTIATE_TEST_SUITE_P(Bounds, InterpolationLookupLimit,
                         ::testing::Values(
                             // 2 + 8 / 4 + 1 = 5 lookups: four for the first "x", one more for the second.
                             LookupCase{"StopsInTheMiddleOfTheList",
                                        limits(8, 0, 2, 0),
                                        {{}, {}, {}, {{"x", "1"}}},
                                        "%{x}%{x}",
                                        "1%{x}",
                                        {rep("1", "x"), limitLine("lookup", 5)},
                                        5},
                             // 1 + 8 / 4 + 1 = 4 lookups, all of them made.
                             LookupCase{"ExactlyTheLookupLimitIsWithinIt",
                                        limits(8, 0, 1, 0),
                                        {{}, {{"x", "1"}}},
                                        "%{x}%{y}",
                                        "1%{y}",
                                        {rep("1", "x")},
                                        4},
                             // Unknown names cost a lookup in every dictionary: 0 + 20 / 4 + 1 = 6.
                             LookupCase{"UnknownNamesAskEveryDictionary",
                                        limits(20, 0, 0, 0),
                                        {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
                                        "%{u}%{u}%{u}%{u}%{u}",
                                        "%{u}%{u}%{u}%{u}%{u}",
                                        {limitLine("lookup", 6)},
                                        6},
                             // A text longer than the length limit counts with its own length: 0 + 16 / 4 + 1.
                             LookupCase{"TextLongerThanTheLengthLimit",
                                        limits(0, 0, 0, 0),
                                        {{}, {}},
                                        "%{u}%{u}%{u}%{u}",
                                        "%{u}%{u}%{u}%{u}",
                                        {limitLine("lookup", 5)},
                                        5},
                             // A name that leads back to one being filled is not looked up.
                             LookupCase{"NamesThatLeadBackAreNotLookedUp",
                                        limits(100, 0, 1, 0),
                                        {{}, {{"a", "%{a}%{a}%{a}"}}},
                                        "%{a}",
                                        "%{a}%{a}%{a}",
                                        {rep("%{a}%{a}%{a}", "a")},
                                        2}),
                         rowName);

TEST(InterpolationLimits, DefaultsAreSetPerListAndTravelWithCopies)
{
    const ZEPInterpolationLimits defaults;
    EXPECT_EQ(defaults.resultLengthThreshold, 8 * 1024 * 1024);
    EXPECT_EQ(defaults.resultLengthFactor, 100);
    EXPECT_EQ(defaults.replacementThreshold, 100000);
    EXPECT_EQ(defaults.replacementFactor, 100);

    Dictionaries owned(std::vector<Entries>{{{"x", "1"}}});
    // Allows one replacement, so the effect is visible with two placeholders: "1%{x}" under it and
    // "11" under the defaults.
    const ZEPInterpolationLimits tight = limits(100, 0, 1, 0);
    ZEPDictionaryList list(owned.list());
    EXPECT_EQ(list.interpolationLimits(), defaults);
    list.setInterpolationLimits(tight);
    EXPECT_EQ(list.interpolationLimits(), tight);

    ZEPDictionaryList other(owned.list());
    EXPECT_EQ(other.interpolationLimits(), defaults) << "limits belong to one list";
    const ZEPDictionaryList copy(list);
    EXPECT_EQ(copy.interpolationLimits(), tight);
    other = list;
    EXPECT_EQ(other.interpolationLimits(), tight);
    other = QList<ZEPDictionaryBase*>{owned[0]};
    EXPECT_EQ(other.interpolationLimits(), tight) << "a plain list brings entries only";

    MessageCapture capture;
    EXPECT_EQ(copy.interpolateString("%{x}%{x}", nullptr), "1%{x}");
    list.setInterpolationLimits(defaults);
    EXPECT_EQ(list.interpolationLimits(), defaults);
    EXPECT_EQ(list.interpolateString("%{x}%{x}", nullptr), "11");
}

// --- Counts --------------------------------------------------------------------

// The count reaches the translator for every value, and "%n" is filled only in the
// text of a localizable three-item list, not in plain values nor in the caller's text.
// A value that the translator has no answer for with the count is asked once more
// without it, as a message without plural forms is: it keeps its one translation.
TEST(InterpolationCount, IsHandedToEveryLocalizationAndFillsLocalizableValues)
{
    // After decoding, files is a localizable list whose source text is "%n files", plain is the
    // bare text "%n" and hello is a localizable list the fake translator knows.
    Dictionaries owned(
        std::vector<Entries>{{{"files", "#3:ctx,!25n!20files,"}, {"plain", "!25n"}, {"hello", "#3:ctx,Hello,"}}});
    const ZEPDictionaryList list(owned.list());
    FakeTranslator translator;

    MessageCapture capture;
    EXPECT_EQ(list.interpolateString("%n: %{files} %{plain}", &translator, 3), "%n: 3 files %n");
    EXPECT_EQ(capture.messages(), QStringList({rep("3 files", "files"), rep("%n", "plain")}));
    // files is asked for with 3 and then with -1; no translation comes back, so the source text is
    // used and filled with 3. plain makes no request, as it is not a localizable list.
    EXPECT_EQ(translator.counts, std::vector<int>({3, -1}));

    translator.counts.clear();
    EXPECT_EQ(list.interpolateString("%{hello} %{files}", &translator, 3), "Hallo 3 files");
    // For hello the request with 3 fails and the one with -1 gives "Hallo"; files again needs
    // both.
    EXPECT_EQ(translator.counts, std::vector<int>({3, -1, 3, -1}));

    translator.counts.clear();
    EXPECT_EQ(list.interpolateString("%{hello} %{files}", &translator), "Hallo %n files");
    // A count of -1 acts as no count: "%n" stays and there is a single request per value.
    EXPECT_EQ(list.interpolateString("%{hello} %{files}", &translator, -1), "Hallo %n files");
    // 0 is a real count and fills "%n", here without a translator. This call adds nothing to the
    // record, so the four requests below come from the two calls before it.
    EXPECT_EQ(list.interpolateString("%{files}", nullptr, 0), "0 files");
    EXPECT_EQ(translator.counts, std::vector<int>({-1, -1, -1, -1}));
}

// --- Search --------------------------------------------------------------------

TEST(DictionaryListSearch, FindsTheFirstHolderAndBorrowsIt)
{
    Dictionaries owned({{{"x", "first"}}, {{"x", "second"}, {"y", "only"}}});
    ZEPDictionaryList list(owned.list());

    ZEPDictionaryBase* foundIn = nullptr;
    EXPECT_EQ(list.search("x", &foundIn).asString(), "first");
    EXPECT_EQ(foundIn, owned[0]);
    EXPECT_EQ(list.search("y", &foundIn).asString(), "only");
    EXPECT_EQ(foundIn, owned[1]);
    // 2 is the creator's reference plus the list's; the caller of search() only borrows what
    // foundIn points to.
    EXPECT_EQ(referenceCount(*owned[0]), 2) << "no reference is added for the caller";
    EXPECT_EQ(list.search("y", nullptr).asString(), "only");

    // Set to a dictionary beforehand, so that null afterwards can only have been written by the
    // failed search.
    foundIn = owned[0];
    const ZEPValue missing = list.search("nope", &foundIn);
    EXPECT_EQ(missing.type(), eNull);
    EXPECT_EQ(foundIn, nullptr);
    EXPECT_EQ(list.search("nope", nullptr).type(), eNull);

    ZEPDictionaryList empty;
    foundIn = owned[0];
    EXPECT_EQ(empty.search("x", &foundIn).type(), eNull);
    EXPECT_EQ(foundIn, nullptr);
}

// --- References ----------------------------------------------------------------

// Two dictionaries, each with its creator's reference held by the fixture.
class DictionaryListReferences : public ::testing::Test
{
protected:
    // Declared before a and b because members are built in this order and both read from it.
    Dictionaries owned{{{{"x", "a"}}, {{"x", "b"}}}};
    FakeDictionary* a = owned[0];
    FakeDictionary* b = owned[1];

    // Both dictionaries hold x, so the text "a" or "b" tells which one stands first in the list.
    static QString firstX(ZEPDictionaryList& list) { return list.search("x", nullptr).asString(); }
};

TEST_F(DictionaryListReferences, AppendTakesOneReferencePerPlaceAndTheListGivesThemBack)
{
    {
        // The inner block ends the list's life, so the counts after it show what its destructor
        // gave back.
        ZEPDictionaryList list;
        list.append(a);
        list.append(a);
        list.append(nullptr);
        list.append(b);
        // 1 from the fixture plus one for each of the two places that hold a; the null adds no
        // place.
        EXPECT_EQ(referenceCount(*a), 3);
        EXPECT_EQ(referenceCount(*b), 2);
        EXPECT_EQ(firstX(list), "a");
    }
    EXPECT_EQ(referenceCount(*a), 1);
    EXPECT_EQ(referenceCount(*b), 1);
}

TEST_F(DictionaryListReferences, NullEntriesAreSkippedEverywhere)
{
    {
        ZEPDictionaryList fromList(QList<ZEPDictionaryBase*>{nullptr, b, nullptr});
        EXPECT_EQ(referenceCount(*b), 2);
        EXPECT_EQ(firstX(fromList), "b");
        MessageCapture capture;
        EXPECT_EQ(fromList.interpolateString("%{x}%{y}", nullptr), "b%{y}");

        // The assignment gives back b's reference, leaving 1, and takes one for a. Nulls before
        // and after an entry must not stop the search or the filling.
        fromList = QList<ZEPDictionaryBase*>{nullptr, a, nullptr};
        EXPECT_EQ(referenceCount(*a), 2);
        EXPECT_EQ(referenceCount(*b), 1);
        EXPECT_EQ(firstX(fromList), "a");

        // A list of nothing but null leaves the target empty, as a list without entries would: a
        // goes back to 1 and a search reports null.
        fromList = QList<ZEPDictionaryBase*>{nullptr};
        EXPECT_EQ(referenceCount(*a), 1);
        ZEPDictionaryBase* foundIn = a;
        EXPECT_EQ(fromList.search("x", &foundIn).type(), eNull);
        EXPECT_EQ(foundIn, nullptr);
    }
    EXPECT_EQ(referenceCount(*a), 1);
    EXPECT_EQ(referenceCount(*b), 1);
}

TEST_F(DictionaryListReferences, CopySharesTheEntriesWithAReferenceEachAndHasAFreshBase)
{
    auto* source = new ZEPDictionaryList(QList<ZEPDictionaryBase*>{a, b, a});
    // A second reference on the source itself, so that a copy which took over the count would show
    // 2 and not 1.
    source->retain();
    EXPECT_EQ(referenceCount(*a), 3);

    auto* copy = new ZEPDictionaryList(*source);
    EXPECT_EQ(referenceCount(*copy), 1) << "nothing of the base part is copied";
    // 1 from the fixture, 2 from the source and 2 from the copy; b has 1 + 1 + 1.
    EXPECT_EQ(referenceCount(*a), 5);
    EXPECT_EQ(referenceCount(*b), 3);

    // Two releases, for the creation and the retain above, end the source; the copy's references
    // keep the entries.
    source->release();
    source->release();
    EXPECT_EQ(referenceCount(*a), 3);
    EXPECT_EQ(firstX(*copy), "a");
    copy->release();
    EXPECT_EQ(referenceCount(*a), 1);
    EXPECT_EQ(referenceCount(*b), 1);
}

TEST_F(DictionaryListReferences, AssignmentReleasesTheOldAndRetainsTheNewOnce)
{
    ZEPDictionaryList target(QList<ZEPDictionaryBase*>{a, a});
    // Raises the target's own count to 2, which the assignment must leave alone. It is given back
    // at the end, because the target is an automatic object and its count must not reach zero by
    // release().
    target.retain();
    ZEPDictionaryList source(QList<ZEPDictionaryBase*>{b});
    EXPECT_EQ(referenceCount(*a), 3);

    ZEPDictionaryList& result = (target = source);
    EXPECT_EQ(&result, &target);
    EXPECT_EQ(referenceCount(target), 2) << "the base part of the target stays";
    // Both places of a are given back, 3 - 2 = 1, and b has the fixture's reference, the source's
    // and the target's.
    EXPECT_EQ(referenceCount(*a), 1);
    EXPECT_EQ(referenceCount(*b), 3);
    EXPECT_EQ(firstX(target), "b");
    EXPECT_EQ(firstX(source), "b");

    target = QList<ZEPDictionaryBase*>{a, b};
    EXPECT_EQ(referenceCount(*a), 2);
    EXPECT_EQ(referenceCount(*b), 3);
    EXPECT_EQ(firstX(target), "a");
    target.release();
}

// Whether an entry is literal goes with its place: copies and assignments from a list
// keep it, self-assignment and new limits too, a plain list makes every entry plain.
TEST(DictionaryListLiteral, TheMarkGoesWithThePlaceAndWithCopiesOfTheList)
{
    // x decodes to "%{y}" and the same dictionary holds y. A literal place therefore gives "%{y}"
    // and a plain one "Y", so one call shows which kind of place answered.
    Dictionaries owned(std::vector<Entries>{{{"x", "!25!7by!7d"}, {"y", "Y"}}});
    FakeDictionary* d = owned[0];
    const auto filled = [](const ZEPDictionaryList& list) {
        MessageCapture quiet;
        return list.interpolateString(QStringLiteral("%{x}"), nullptr);
    };

    // The same dictionary stands in the list twice with different marks; the first place answers,
    // so the mark must belong to the place and not to the dictionary. The null adds neither a
    // place nor a reference: 1 + 2 = 3.
    ZEPDictionaryList literalFirst;
    literalFirst.appendLiteral(d);
    literalFirst.append(d);
    literalFirst.appendLiteral(nullptr);
    EXPECT_EQ(filled(literalFirst), "%{y}");
    EXPECT_EQ(referenceCount(*d), 3);

    ZEPDictionaryList plainFirst;
    plainFirst.append(d);
    plainFirst.appendLiteral(d);
    EXPECT_EQ(filled(plainFirst), "Y");

    const ZEPDictionaryList copy(literalFirst);
    EXPECT_EQ(filled(copy), "%{y}");
    ZEPDictionaryList assigned;
    assigned = literalFirst;
    EXPECT_EQ(filled(assigned), "%{y}");
    // The reference makes the list its own source; an assignment that emptied the target first
    // would lose entries and marks.
    const ZEPDictionaryList& alias = assigned;
    assigned = alias;
    EXPECT_EQ(filled(assigned), "%{y}");
    ZEPInterpolationLimits tight;
    tight.replacementThreshold = 5;
    assigned.setInterpolationLimits(tight);
    assigned.setInterpolationLimits(ZEPInterpolationLimits());
    EXPECT_EQ(filled(assigned), "%{y}") << "limits back at the defaults keep the marks";

    // A plain list carries no marks, so the mark left by the previous content must not stick to
    // the first place.
    assigned = QList<ZEPDictionaryBase*>{d};
    EXPECT_EQ(filled(assigned), "Y");
    EXPECT_EQ(filled(ZEPDictionaryList(QList<ZEPDictionaryBase*>{d})), "Y");
    plainFirst = literalFirst;
    EXPECT_EQ(filled(plainFirst), "%{y}");
    EXPECT_EQ(filled(literalFirst), "%{y}") << "the source keeps its marks";
}

// The list holds the only reference to its dictionary: assigning the same entries
// must retain before it releases, or the dictionary is deleted on the way.
TEST(DictionaryListAliasing, SelfAndSameEntryAssignmentNeverReachZero)
{
    struct Case
    {
        const char* name;
        void (*assign)(ZEPDictionaryList& list, ZEPDictionaryBase* only);
    };
    const Case cases[] = {
        {"self",
         [](ZEPDictionaryList& list, ZEPDictionaryBase*) {
             const ZEPDictionaryList& alias = list;
             list = alias;
         }},
        {"a plain list of the same entries",
         [](ZEPDictionaryList& list, ZEPDictionaryBase* only) { list = QList<ZEPDictionaryBase*>{only}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool destroyed = false;
        // Reports its own destruction through a flag outside the object, which can still be read
        // when the object is gone.
        struct Watched : FakeDictionary
        {
            explicit Watched(bool* flag)
                : FakeDictionary(Entries{{"x", "kept"}})
                , m_flag(flag)
            {
            }
            // The base's destructor is virtual, so this runs also when the last reference is
            // released through a base pointer.
            ~Watched() override { *m_flag = true; }
            bool* m_flag;
        };
        auto* only = new Watched(&destroyed);
        {
            ZEPDictionaryList list;
            list.append(only);
            // Must follow append(): before it, this would be the last reference.
            only->release();
            EXPECT_EQ(referenceCount(*only), 1);

            c.assign(list, only);
            // Fatal, because the next lines would read a deleted object.
            ASSERT_FALSE(destroyed);
            EXPECT_EQ(referenceCount(*only), 1);
            EXPECT_EQ(list.search("x", nullptr).asString(), "kept");
        }
        // Destroyed together with the list: the assignment left no surplus reference behind.
        EXPECT_TRUE(destroyed);
    }
}
