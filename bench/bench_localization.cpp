// The translator cache on a cached key, and the localization of an encoded
// three-item list through a translator loaded from a real .qm file. The anchors
// are the floors: one QMap lookup of the same key, and QTranslator::translate of
// the already decoded items.

#include "BenchInputs.h"
#include "BenchRegistry.h"

#include <zepbase/ZEPTranslatorCache.h>

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QTranslator>

namespace bench {

namespace {

// Also the last part of the path that translateFloorRow builds, so the cached and the directly
// loaded translator are asked for under one file name.
const char kFileName[] = "zepbase_bench.qm";
const char kLocation[] = "de_DE";

QTranslator* benchTranslator()
{
    return ZEPTranslatorCache::translatorForLocale(QString::fromLatin1(kFileName), QString::fromLatin1(kLocation));
}

// The driver holds one client reference on the cache for the whole run, as an
// application would, so the translator stays loaded between rows.

void translatorForLocaleRow(benchmark::State& state)
{
    const QString fileName = QString::fromLatin1(kFileName);
    const QString location = QString::fromLatin1(kLocation);
    // This call stays outside the timing: a first load of the file happens here, so the loop below
    // asks for a key that was already requested.
    QTranslator* first = ZEPTranslatorCache::translatorForLocale(fileName, location);
    if (!first)
        return failRow(state, "the benchmark translation file does not load (ORVOUTIL_DATA_DIR?)");
    for (auto _ : state)
        benchmark::DoNotOptimize(ZEPTranslatorCache::translatorForLocale(fileName, location));
    state.SetItemsProcessed(state.iterations());
}

void cacheLookupFloorRow(benchmark::State& state)
{
    const QString fileName = QString::fromLatin1(kFileName);
    const QString location = QString::fromLatin1(kLocation);
    QTranslator translator;
    QMap<QString, QTranslator*> cache;
    // One entry per available locale gives the map its size; null values are enough because only
    // the keys steer the search.
    for (const QString& locale : ZEPTranslatorCache::availableLocales())
        cache.insert(fileName + QLatin1Char(':') + locale, nullptr);
    // This must follow the loop: insert replaces the value of an equal key, so a null stored for
    // de_DE gives way to a real pointer.
    cache.insert(fileName + QLatin1Char(':') + location, &translator);
    // Formatting the key is part of the floor: each pass builds "zepbase_bench.qm:de_DE" anew
    // before the lookup.
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.value(QStringLiteral("%1:%2").arg(fileName).arg(location)));
    state.SetItemsProcessed(state.iterations());
}

const QString& localizableText()
{
    // The items are context, source text and disambiguation, in that order, and must stay equal to
    // the three strings in translateFloorRow. Being static, the text is encoded once.
    static const QString text = QStringLiteral("#3:") + referenceEncode(QStringLiteral("Settings")) + QLatin1Char(',')
        + referenceEncode(QStringLiteral("Window title")) + QLatin1Char(',')
        + referenceEncode(QStringLiteral("main window"));
    return text;
}

void localizeStringRow(benchmark::State& state)
{
    QTranslator* translator = benchTranslator();
    const QString& text = localizableText();
    bool found = false;
    // The null test comes first, so a missing translator is never used. Comparing with the German
    // text keeps a lookup that finds no translation from being timed as a success.
    if (!translator || ZEPTranslatorCache::localizeString(text, translator, &found) != QStringLiteral("Fenstertitel"))
        return failRow(state, "localizeString does not give the translation");
    for (auto _ : state)
        benchmark::DoNotOptimize(ZEPTranslatorCache::localizeString(text, translator, &found));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * text.size());
}

void translateFloorRow(benchmark::State& state)
{
    QTranslator translator;
    const QString path = qEnvironmentVariable("ORVOUTIL_DATA_DIR") + QStringLiteral("/translations/")
        + QString::fromLatin1(kLocation) + QLatin1Char('/') + QString::fromLatin1(kFileName);
    if (!translator.load(path))
        return failRow(state, "the benchmark translation file does not load");
    const QString context = QStringLiteral("Settings");
    const QString source = QStringLiteral("Window title");
    const QString disambiguation = QStringLiteral("main window");
    // translate takes char pointers, so the conversion to UTF-8 is timed with it. The three arrays
    // are named because their constData pointers must stay valid during the call; -1 means no
    // plural number.
    for (auto _ : state) {
        const QByteArray c = context.toUtf8();
        const QByteArray s = source.toUtf8();
        const QByteArray d = disambiguation.toUtf8();
        benchmark::DoNotOptimize(translator.translate(c.constData(), s.constData(), d.constData(), -1));
    }
    state.SetItemsProcessed(state.iterations());
    // Counts the encoded text, which this row does not read, so that its byte rate can be set
    // beside that of localizeStringRow.
    state.SetBytesProcessed(state.iterations() * localizableText().size());
}

} // namespace

void registerLocalizationBenchmarks()
{
    benchmark::RegisterBenchmark("l10n/translatorForLocale/cached/1", translatorForLocaleRow);
    benchmark::RegisterBenchmark("l10n/anchor:QMap::value(arg-key)/cached/1", cacheLookupFloorRow);
    benchmark::RegisterBenchmark("l10n/localizeString/list3-qm/1", localizeStringRow);
    benchmark::RegisterBenchmark("l10n/anchor:QTranslator::translate/list3-qm/1", translateFloorRow);
}

} // namespace bench
