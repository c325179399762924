// Placeholder filling against the loop a caller would write first: find the next
// placeholder with a regular expression, look the name up in the same dictionaries,
// localize and log the value the same way, then rebuild the whole text around it.
// That reference does the same work per placeholder as the library; only the way
// the result is put together differs.

#include "BenchInputs.h"
#include "BenchRegistry.h"
#include "MessageCapture.h"

#include <zepbase/ZEPBase.h>
#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPDictionaryList.h>
#include <zepbase/ZEPTranslatorCache.h>

#include <QtCore/QList>
#include <QtCore/QtGlobal>

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QtCore/QRegExp>
#else
#include <QtCore/QRegularExpression>
#endif

#include <string>
#include <utility>
#include <vector>

namespace bench {

namespace {

constexpr int kNames = 50;
constexpr int kDictionaries = 3;
constexpr int kPlaceholderSpacing = 100;

QString nameOf(int index)
{
    return QStringLiteral("name%1").arg(index, 2, 10, QLatin1Char('0'));
}

// Every fifth value is a localizable three-item list, the others encoded strings.
QString storedValueOf(int index)
{
    if (index % 5 == 0) {
        return QStringLiteral("#3:") + referenceEncode(QStringLiteral("Settings")) + QLatin1Char(',')
            + referenceEncode(QStringLiteral("Item %1 label").arg(index)) + QLatin1Char(',')
            + referenceEncode(QStringLiteral("bench"));
    }
    return referenceEncode(QStringLiteral("value of %1, shown").arg(index));
}

struct InterpolationInput
{
    std::vector<ZEPDictionary*> dictionaries;
    QList<ZEPDictionaryBase*> bases;
    QString text;
    // The text cut after each placeholder; no placeholder and no replacement spans
    // two pieces, so filling them one by one gives the expected result in linear time.
    QStringList pieces;

    explicit InterpolationInput(int chars)
    {
        for (int d = 0; d < kDictionaries; ++d)
            dictionaries.push_back(new ZEPDictionary);
        for (int n = 0; n < kNames; ++n)
            dictionaries[static_cast<std::size_t>(n % kDictionaries)]->set(nameOf(n), storedValueOf(n));
        for (ZEPDictionary* dictionary : dictionaries)
            bases << dictionary;

        const QString filler = makeText(TextKind::Prose, chars + kPlaceholderSpacing);
        Lcg random(31337u + static_cast<std::uint32_t>(chars));
        text.reserve(chars + kPlaceholderSpacing);
        int fillerAt = 0;
        while (text.size() < chars) {
            const QString placeholder
                = QStringLiteral("%{") + nameOf(static_cast<int>(random.below(kNames))) + QLatin1Char('}');
            const int gap = kPlaceholderSpacing - placeholder.size();
            pieces << filler.mid(fillerAt, gap) + placeholder;
            fillerAt += gap;
            text += pieces.back();
        }
    }
    ~InterpolationInput()
    {
        for (ZEPDictionary* dictionary : dictionaries)
            dictionary->release();
    }
    InterpolationInput(const InterpolationInput&) = delete;
    InterpolationInput& operator=(const InterpolationInput&) = delete;
};

QString lookUp(const QList<ZEPDictionaryBase*>& dictionaries, const QString& name, bool* found)
{
    for (ZEPDictionaryBase* dictionary : dictionaries) {
        if (dictionary->contains(name)) {
            *found = true;
            return ZEPTranslatorCache::localizeString(dictionary->get(name), nullptr, nullptr);
        }
    }
    *found = false;
    return QString();
}

QString rebuildingInterpolation(const QList<ZEPDictionaryBase*>& dictionaries, const QString& text)
{
    QString result = text;
    int position = 0;
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QRegExp pattern(QStringLiteral("\\%\\{([-_a-zA-Z0-9]+)\\}"));
    while ((position = pattern.indexIn(result, position)) != -1) {
        const QString name = pattern.cap(1);
        const int length = pattern.matchedLength();
#else
    const QRegularExpression pattern(QStringLiteral("\\%\\{([-_a-zA-Z0-9]+)\\}"));
    for (;;) {
        const QRegularExpressionMatch match = pattern.match(result, position);
        if (!match.hasMatch())
            break;
        position = static_cast<int>(match.capturedStart(0));
        const QString name = match.captured(1);
        const int length = static_cast<int>(match.capturedLength(0));
#endif
        bool found = false;
        const QString replacement = lookUp(dictionaries, name, &found);
        if (!found) {
            position += length;
            continue;
        }
        ZEPBase::logDebug(QStringLiteral("found rep: %1 for %2").arg(replacement, name));
        result = result.left(position) + replacement + result.mid(position + length);
    }
    return result;
}

void interpolateRow(benchmark::State& state, int chars)
{
    // Debug lines (one per replacement) would otherwise go to stderr and measure the
    // terminal; both sides log the same lines into a handler that drops them.
    const MessageCapture silent(MessageCapture::Discard);
    const InterpolationInput input(chars);
    ZEPDictionaryList list(input.bases);
    QString expected;
    for (const QString& piece : std::as_const(input.pieces))
        expected += rebuildingInterpolation(input.bases, piece);
    if (list.interpolateString(input.text, nullptr) != expected)
        return failRow(state, "interpolateString gives another text than the reference loop");
    for (auto _ : state)
        benchmark::DoNotOptimize(list.interpolateString(input.text, nullptr));
    state.SetBytesProcessed(state.iterations() * input.text.size());
    state.SetItemsProcessed(state.iterations() * (input.text.size() / kPlaceholderSpacing));
}

void referenceRow(benchmark::State& state, int chars)
{
    const MessageCapture silent(MessageCapture::Discard);
    const InterpolationInput input(chars);
    for (auto _ : state)
        benchmark::DoNotOptimize(rebuildingInterpolation(input.bases, input.text));
    state.SetBytesProcessed(state.iterations() * input.text.size());
    state.SetItemsProcessed(state.iterations() * (input.text.size() / kPlaceholderSpacing));
}

// A stored dictionary of 11 KB: 20 doubling levels (l0 = "%{l1}%{l1}", ...) whose
// last value holds 800 placeholders that no dictionary holds, filled from `%{l0}` by
// a list that holds it `places` times. Each unknown name is asked of every entry, so
// without a bound on lookups 100 places cost 100 times the lookups of one; the call
// ends at the default limits either way.
void unknownNamesRow(benchmark::State& state, int places)
{
    const MessageCapture silent(MessageCapture::Discard);
    auto* stored = new ZEPDictionary;
    const auto placeholder = [](const QString& name) { return QStringLiteral("%{") + name + QLatin1Char('}'); };
    for (int i = 0; i < 20; ++i) {
        const QString next = placeholder(QStringLiteral("l%1").arg(i + 1));
        stored->set(QStringLiteral("l%1").arg(i), next + next);
    }
    QString unknowns;
    for (int i = 0; i < 800; ++i)
        unknowns += placeholder(QStringLiteral("u%1").arg(i));
    stored->set(QStringLiteral("l20"), unknowns);
    ZEPDictionaryList list;
    for (int i = 0; i < places; ++i)
        list.append(stored);
    stored->release();
    const QString text = QStringLiteral("%{l0}");
    qsizetype produced = 0;
    for (auto _ : state) {
        const QString result = list.interpolateString(text, nullptr);
        produced = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["characters_out"] = double(produced);
}

} // namespace

void registerInterpolationBenchmarks()
{
    for (int places : {1, 100}) {
        const std::string shape = "/800-unknown-names/" + std::to_string(places) + (places == 1 ? "-dict" : "-dicts");
        benchmark::RegisterBenchmark(("interpolate/interpolateString" + shape).c_str(), unknownNamesRow, places);
    }
    const int sizes[] = {10 << 10, 100 << 10, 1 << 20};
    for (int chars : sizes) {
        const std::string shape = "/50names-3dicts/" + sizeLabel(chars);
        benchmark::RegisterBenchmark(("interpolate/interpolateString" + shape).c_str(), interpolateRow, chars);
        auto* reference
            = benchmark::RegisterBenchmark(("interpolate/anchor:rebuilding-loop" + shape).c_str(), referenceRow, chars);
        // Quadratic: about 10 s per pass at 1 MiB here; three passes keep the whole
        // run within its time budget.
        if (chars >= (1 << 20))
            reference->Repetitions(3);
    }
}

} // namespace bench
