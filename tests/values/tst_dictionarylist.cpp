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

#include <cstring>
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
    Dictionaries(const Dictionaries&) = delete;
    Dictionaries& operator=(const Dictionaries&) = delete;

    FakeDictionary* operator[](size_t i) const { return m_items[i]; }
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

QString rep(const QString& replacement, const QString& name)
{
    return QStringLiteral("found rep: %1 for %2").arg(replacement).arg(name);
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
    const ZEPDictionaryList list(owned.list());

    MessageCapture capture;
    EXPECT_EQ(list.interpolateString(c.text, c.withTranslator ? &translator : nullptr), c.expected);
    EXPECT_EQ(capture.messages(), c.log);
}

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
        // The log line's "%1" is filled first, so a marker in the replacement takes the name.
        InterpolationCase{"LogLineFilledByTwoSuccessiveArgs", {{{"x", "!251"}}}, "%{x}", "%1", {"found rep: x for %2"}},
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
    EXPECT_EQ(owned[0]->asked, QStringList({"x", "y"}));
    EXPECT_EQ(owned[1]->asked, QStringList({"y"}));
}

namespace {

// The interpolation written the plain way: rebuild the whole text after every
// replacement and search again from the start of the replacement. Each character
// carries the chain of names whose replacements produced it, which gives the rule
// for placeholders that lead back to an enclosing name.
QString referenceInterpolation(const QList<ZEPDictionaryBase*>& list, const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\%\\{([-_a-zA-Z0-9]+)\\}"));
    QString result = text;
    std::vector<QStringList> chains(size_t(result.size()));
    int pos = 0;
    for (;;) {
        const QRegularExpressionMatch match = pattern.match(result, pos);
        if (!match.hasMatch())
            return result;
        const int start = int(match.capturedStart());
        const int length = int(match.capturedLength());
        const QString name = match.captured(1);
        const QStringList enclosing = chains[size_t(start)];
        ZEPDictionaryBase* holder = nullptr;
        if (!enclosing.contains(name)) {
            for (ZEPDictionaryBase* d : list) {
                if (d->contains(name)) {
                    holder = d;
                    break;
                }
            }
        }
        if (!holder) {
            pos = start + length;
            continue;
        }
        const QString replacement = ZEPTranslatorCache::localizeString(holder->get(name), nullptr, nullptr);
        ZEPBase::logDebug(rep(replacement, name));
        result = result.left(start) + replacement + result.mid(start + length);
        QStringList inner = enclosing;
        inner.append(name);
        chains.erase(chains.begin() + start, chains.begin() + start + length);
        chains.insert(chains.begin() + start, size_t(replacement.size()), inner);
        pos = start;
    }
}

} // namespace

// Random texts and values made of placeholder fragments, so that placeholders
// nest, break, span replacement boundaries and lead back to themselves: the result
// and the debug lines equal those of the plain rebuilding loop.
TEST(InterpolationProperty, MatchesThePlainRebuildingLoop)
{
    const QString alphabet = QStringLiteral("%%%{{}}}ab-x ");
    const QStringList names{"a", "b", "ab", "-", "x"};
    std::mt19937 random(20240611u);
    auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    auto fragment = [&](int maxLength) {
        QString s;
        const int length = pick(maxLength + 1);
        for (int i = 0; i < length; ++i) {
            if (pick(4) == 0)
                s += QStringLiteral("%{") + names[pick(names.size())] + QStringLiteral("}");
            else
                s += alphabet[pick(alphabet.size())];
        }
        return s;
    };

    for (int round = 0; round < 3000; ++round) {
        std::vector<Entries> entries(size_t(1 + pick(2)));
        for (Entries& dictionary : entries) {
            for (const QString& name : names) {
                if (pick(3) != 0)
                    dictionary.emplace_back(name, fragment(5));
            }
        }
        const QString text = fragment(12);
        Dictionaries owned(entries);
        const ZEPDictionaryList list(owned.list());

        QString description = QStringLiteral("text \"") + text + QStringLiteral("\"");
        for (size_t i = 0; i < entries.size(); ++i) {
            for (const auto& entry : entries[i])
                description += QStringLiteral(" [%1]%2=\"%3\"").arg(i).arg(entry.first, entry.second);
        }
        SCOPED_TRACE(description.toStdString());

        MessageCapture capture;
        const QString expected = referenceInterpolation(owned.list(), text);
        const QStringList expectedLog = capture.messages();
        capture.clear();
        ASSERT_EQ(list.interpolateString(text, nullptr), expected);
        ASSERT_EQ(capture.messages(), expectedLog);
    }
}

// --- Counts --------------------------------------------------------------------

// The count reaches the translator for every value, and "%n" is filled only in the
// text of a localizable three-item list, not in plain values nor in the caller's text.
TEST(InterpolationCount, IsHandedToEveryLocalizationAndFillsLocalizableValues)
{
    Dictionaries owned(
        std::vector<Entries>{{{"files", "#3:ctx,!25n!20files,"}, {"plain", "!25n"}, {"hello", "#3:ctx,Hello,"}}});
    const ZEPDictionaryList list(owned.list());
    FakeTranslator translator;

    MessageCapture capture;
    EXPECT_EQ(list.interpolateString("%n: %{files} %{plain}", &translator, 3), "%n: 3 files %n");
    EXPECT_EQ(capture.messages(), QStringList({rep("3 files", "files"), rep("%n", "plain")}));
    EXPECT_EQ(translator.counts, std::vector<int>{3});

    translator.counts.clear();
    EXPECT_EQ(list.interpolateString("%{hello} %{files}", &translator), "Hallo %n files");
    EXPECT_EQ(list.interpolateString("%{hello} %{files}", &translator, -1), "Hallo %n files");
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
    EXPECT_EQ(referenceCount(*owned[0]), 2) << "no reference is added for the caller";
    EXPECT_EQ(list.search("y", nullptr).asString(), "only");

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
    Dictionaries owned{{{{"x", "a"}}, {{"x", "b"}}}};
    FakeDictionary* a = owned[0];
    FakeDictionary* b = owned[1];

    static QString firstX(ZEPDictionaryList& list) { return list.search("x", nullptr).asString(); }
};

TEST_F(DictionaryListReferences, AppendTakesOneReferencePerPlaceAndTheListGivesThemBack)
{
    {
        ZEPDictionaryList list;
        list.append(a);
        list.append(a);
        list.append(nullptr);
        list.append(b);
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

        fromList = QList<ZEPDictionaryBase*>{nullptr, a, nullptr};
        EXPECT_EQ(referenceCount(*a), 2);
        EXPECT_EQ(referenceCount(*b), 1);
        EXPECT_EQ(firstX(fromList), "a");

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
    source->retain();
    EXPECT_EQ(referenceCount(*a), 3);

    auto* copy = new ZEPDictionaryList(*source);
    EXPECT_EQ(referenceCount(*copy), 1) << "nothing of the base part is copied";
    EXPECT_EQ(referenceCount(*a), 5);
    EXPECT_EQ(referenceCount(*b), 3);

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
    target.retain();
    ZEPDictionaryList source(QList<ZEPDictionaryBase*>{b});
    EXPECT_EQ(referenceCount(*a), 3);

    ZEPDictionaryList& result = (target = source);
    EXPECT_EQ(&result, &target);
    EXPECT_EQ(referenceCount(target), 2) << "the base part of the target stays";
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
        struct Watched : FakeDictionary
        {
            explicit Watched(bool* flag)
                : FakeDictionary(Entries{{"x", "kept"}})
                , m_flag(flag)
            {
            }
            ~Watched() override { *m_flag = true; }
            bool* m_flag;
        };
        auto* only = new Watched(&destroyed);
        {
            ZEPDictionaryList list;
            list.append(only);
            only->release();
            EXPECT_EQ(referenceCount(*only), 1);

            c.assign(list, only);
            ASSERT_FALSE(destroyed);
            EXPECT_EQ(referenceCount(*only), 1);
            EXPECT_EQ(list.search("x", nullptr).asString(), "kept");
        }
        EXPECT_TRUE(destroyed);
    }
}
