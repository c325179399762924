// Whole-dictionary text form against the two ways a Qt program would keep the same
// settings: QJsonDocument (compact) of a QVariantMap, and QDataStream of it. Besides
// the settings shapes, chains of nested dictionaries, whose text grows with the square
// of the depth: the writer's time must follow the text, not depth times the text, so
// its anchor is the floor of writing a text that long, a copy of it into a new string.

#include "BenchInputs.h"
#include "BenchRegistry.h"
#include "NestedText.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QVariantMap>

#include <map>
#include <memory>
#include <string>

namespace bench {

namespace {

using Shape = SettingsShape;

// Both stream helpers leave QDataStream at the default version of the Qt in use. Setting a version
// on one side only could make streamIn misread what streamOut wrote.
QByteArray streamOut(const QVariantMap& map)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << map;
    return bytes;
}

// The stream's status is not looked at here, so a short or damaged input shows only in the
// returned map, which streamOutRow compares with the original.
QVariantMap streamIn(const QByteArray& bytes)
{
    QDataStream in(bytes);
    QVariantMap map;
    in >> map;
    return map;
}

// The conversion from QVariantMap to QJsonObject counts as part of the JSON cost, since the caller
// starts from the same map that QDataStream is given.
QByteArray jsonOut(const QVariantMap& map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// The read-back check runs before the timed loop, so it costs the row nothing and a writer that
// loses data gives an error instead of a figure.
void marshalRow(benchmark::State& state, Shape shape)
{
    const SettingsForms& data = settingsForms(shape);
    const ZEPDictionary& dictionary = *data.dictionary;
    const QString& text = data.text;
    ZEPDictionary* back = ZEPDictionary::unmarshal(text);
    // The top level holds one key per plain entry and one per nested dictionary: the shape {1000,
    // 10} must give 1010 keys.
    const bool roundTrips = back->marshal() == text && back->keys().size() == shape.entries + shape.nested;
    // Released before the result is tested, so the failing path gives the reference back too.
    back->release();
    if (!roundTrips)
        return failRow(state, "the dictionary text does not read back to the same text");
    for (auto _ : state)
        benchmark::DoNotOptimize(dictionary.marshal());
    // The size of a QString counts UTF-16 units, so one character of the text enters the rate as
    // one byte. The QDataStream and JSON rows count real bytes.
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetItemsProcessed(state.iterations() * settingsItemCount(shape));
}

void unmarshalRow(benchmark::State& state, Shape shape)
{
    const QString& text = settingsForms(shape).text;
    for (auto _ : state) {
        ZEPDictionary* back = ZEPDictionary::unmarshal(text);
        benchmark::DoNotOptimize(back);
        // Destroying the result belongs to the timed work. The anchors pay the same, because their
        // temporaries die inside the loop as well.
        back->release();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetItemsProcessed(state.iterations() * settingsItemCount(shape));
}

// The reporting form on the same text, which holds no problem: the cost of looking.
void unmarshalReportingRow(benchmark::State& state, Shape shape)
{
    const QString& text = settingsForms(shape).text;
    for (auto _ : state) {
        // A new error object for each pass keeps one pass from seeing what an earlier one
        // reported. Its construction is timed with the read.
        ZEPParseError error;
        ZEPDictionary* back = ZEPDictionary::unmarshal(text, &error);
        benchmark::DoNotOptimize(back);
        back->release();
        // Tested after the release, so leaving the loop early does not leak the dictionary.
        if (error.kind != ZEPParseError::NoError)
            return failRow(state, "the reporting form finds a problem in the library's own text");
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetItemsProcessed(state.iterations() * settingsItemCount(shape));
}

// The same nesting as JSON objects, for the anchor of the nested rows.
QByteArray nestedJson(int levels)
{
    // Two levels give {"k":{"k":{}}}. The length is 6 * levels + 2 bytes, 602 for 100 levels, so
    // it grows linearly while the dictionary text grows with the square. Compare the nested rows
    // by time or by items, not by bytes per second.
    return QByteArray("{\"k\":").repeated(levels) + "{}" + QByteArray("}").repeated(levels);
}

void unmarshalNestedRow(benchmark::State& state, int levels, bool reporting)
{
    const QString text = nestedDictionaryText(levels);
    // Made once for all passes, so unlike in unmarshalReportingRow its construction is not timed.
    ZEPParseError error;
    for (auto _ : state) {
        // The flag picks the overload inside the loop, which lets the plain and the reporting row
        // share everything else.
        ZEPDictionary* back = reporting ? ZEPDictionary::unmarshal(text, &error) : ZEPDictionary::unmarshal(text);
        benchmark::DoNotOptimize(back);
        back->release();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetItemsProcessed(state.iterations() * levels);
}

void jsonNestedRow(benchmark::State& state, int levels)
{
    const QByteArray bytes = nestedJson(levels);
    // fromJson returns a null document on a parse error, nesting beyond its limit included.
    // Without this check the row could time a quick refusal.
    if (QJsonDocument::fromJson(bytes).isNull())
        return failRow(state, "QJsonDocument does not read the nesting");
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * levels);
}

// The string and list readers, plain and reporting, on the inputs of the string rows.
void unmarshalStringFormRow(benchmark::State& state, TextKind kind, int bytes, bool reporting)
{
    // Encoded once, outside the loop, so that only reading is timed.
    const QString encoded = referenceEncode(makeText(kind, bytes));
    ZEPParseError error;
    for (auto _ : state)
        benchmark::DoNotOptimize(reporting ? unmarshalString(encoded, &error) : unmarshalString(encoded));
    // The rate counts the encoded text that is read, which escapes make longer than the decoded
    // one, not the size asked for in `bytes`.
    state.SetBytesProcessed(state.iterations() * encoded.size());
}

void unmarshalStringListFormRow(benchmark::State& state, int count, bool reporting)
{
    const QString encoded = marshalStringList(makeShortItems(count, 17));
    ZEPParseError error;
    for (auto _ : state)
        benchmark::DoNotOptimize(reporting ? unmarshalStringList(encoded, &error) : unmarshalStringList(encoded));
    state.SetItemsProcessed(state.iterations() * count);
}

void streamOutRow(benchmark::State& state, Shape shape)
{
    const QVariantMap& map = settingsForms(shape).map;
    // This first output serves both the read-back check and the byte count. The loop streams the
    // map anew each time.
    const QByteArray bytes = streamOut(map);
    if (streamIn(bytes) != map)
        return failRow(state, "QDataStream does not read back the same map");
    for (auto _ : state)
        benchmark::DoNotOptimize(streamOut(map));
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * settingsItemCount(shape));
}

void streamInRow(benchmark::State& state, Shape shape)
{
    // The round trip is not checked again here: streamOutRow compares the same bytes with the same
    // map.
    const QByteArray bytes = streamOut(settingsForms(shape).map);
    for (auto _ : state)
        benchmark::DoNotOptimize(streamIn(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * settingsItemCount(shape));
}

// QJsonDocument's compact text of `map`, which holds `items` entries in all.
void jsonOutLoop(benchmark::State& state, const QVariantMap& map, qint64 items)
{
    // Written once beforehand only to learn the size for the byte rate.
    const QByteArray bytes = jsonOut(map);
    for (auto _ : state)
        benchmark::DoNotOptimize(jsonOut(map));
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * items);
}

void jsonOutRow(benchmark::State& state, Shape shape)
{
    jsonOutLoop(state, settingsForms(shape).map, settingsItemCount(shape));
}

void jsonInRow(benchmark::State& state, Shape shape)
{
    const QByteArray bytes = jsonOut(settingsForms(shape).map);
    // Only the number of top-level keys is compared. JSON does not keep the exact number types of
    // the variants, so a comparison of whole maps could fail on a correct read.
    if (QJsonDocument::fromJson(bytes).toVariant().toMap().size() != shape.entries + shape.nested)
        return failRow(state, "QJsonDocument does not read back the map");
    // toVariant() is timed too, so that the anchor ends with a tree of ready values, as unmarshal
    // does, and not with a JSON document still to be converted.
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes).toVariant());
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * settingsItemCount(shape));
}

// Gives the one reference of a dictionary held in a std::unique_ptr back.
struct DictionaryReleaser
{
    void operator()(ZEPDictionary* dictionary) const { dictionary->release(); }
};

// A chain of `depth` nested dictionaries: each level holds a long, a short string with
// a blank and the next level under "k", so that every level has escapes of its own.
struct ChainData
{
    std::unique_ptr<ZEPDictionary, DictionaryReleaser> dictionary;
    QString text;
};

// Built on the first call for a depth and kept until the program ends, as a row function may be
// called several times while the iteration count is being settled. The returned reference stays
// valid when other depths are added, because std::map does not move its elements. Depth must be at
// least 1: with 0 no dictionary is made and the marshal() below would go through a null pointer.
const ChainData& chainData(int depth)
{
    static std::map<int, ChainData> cache;
    auto it = cache.find(depth);
    if (it == cache.end()) {
        ZEPDictionary* below = nullptr;
        // Built from the innermost level outwards, since a level needs the finished one below it.
        // Depth 3 makes n=3 without a "k", then n=2 holding it, then n=1, which is the one kept.
        for (int level = depth; level >= 1; --level) {
            auto* above = new ZEPDictionary;
            above->set(QStringLiteral("n"), qint32(level));
            above->set(QStringLiteral("s"), QStringLiteral("level %1").arg(level));
            if (below) {
                above->set(QStringLiteral("k"), below);
                // Gives back the reference that `new` made. From here on the level is reached
                // through the entry in `above`.
                below->release();
            }
            below = above;
        }
        ChainData data;
        // The outermost level has no parent to hold it, so its reference goes to the releaser.
        // `below` remains usable on the next line because `data` owns it.
        data.dictionary.reset(below);
        data.text = below->marshal();
        // The move is required: the unique_ptr makes ChainData impossible to copy.
        it = cache.emplace(depth, std::move(data)).first;
    }
    return it->second;
}

void marshalChainRow(benchmark::State& state, int depth)
{
    const ChainData& data = chainData(depth);
    // Each level's text is the encoded text of the level below, then its own items.
    const ZEPDictionary* second = data.dictionary->getValue(QStringLiteral("k")).asDictionary();
    // The text lists "k" before "n" and "s", so for the outermost level it must start with k=i,
    // the second level's text encoded once more, then ,n=d1, as that level has the number 1. The
    // value of "s" lies beyond the compared prefix.
    if (!data.text.startsWith(QLatin1String("k=i") + marshalString(second->marshal()) + QLatin1String(",n=d1,")))
        return failRow(state, "the chain's text is not its second level's text encoded");
    for (auto _ : state)
        benchmark::DoNotOptimize(data.dictionary->marshal());
    state.SetBytesProcessed(state.iterations() * data.text.size());
}

// `count` doubles under "value_00000" ...: every other one as a person or a program
// stores a setting (a size, a price, a ratio with a few digits), the others computed,
// with all their 16 or 17 digits.
QVariantMap doublesMap(int count)
{
    // The fixed seed starts each run from the same sequence, so runs measure the same kind of
    // numbers.
    Lcg random(20250611u);
    QVariantMap map;
    for (int i = 0; i < count; ++i) {
        // An even index draws an integer and divides by 100, so 12345 becomes 123.45. An odd one
        // joins two draws as the high and low half of a 64-bit number, divides by 2^64 to get a
        // fraction and scales it to a range of 1000.
        const double value = i % 2 == 0
            ? double(random.below(100000)) / 100.0
            : (double(random.next()) * 4294967296.0 + double(random.next())) / 18446744073709551616.0 * 1000.0;
        // Padding to five digits makes the map's key order the numeric order for up to 100,000
        // entries: value_00002 comes before value_00010.
        map.insert(QStringLiteral("value_%1").arg(i, 5, 10, QLatin1Char('0')), value);
    }
    return map;
}

struct DoublesData
{
    ZEPRef<ZEPDictionary> dictionary;
    QVariantMap map;
    QString text;
};

// Cached per count in the same way as chainData, so the dictionary row and its JSON anchor share
// one set of values.
const DoublesData& doublesData(int count)
{
    static std::map<int, DoublesData> cache;
    auto it = cache.find(count);
    if (it == cache.end()) {
        DoublesData data;
        data.map = doublesMap(count);
        // Made from the very map the JSON anchor writes, so both rows format identical doubles.
        data.dictionary = ZEPDictionary::fromVariantMap(data.map);
        data.text = data.dictionary->marshal();
        it = cache.emplace(count, std::move(data)).first;
    }
    return it->second;
}

void marshalDoublesRow(benchmark::State& state, int count)
{
    const DoublesData& data = doublesData(count);
    ZEPDictionary* back = ZEPDictionary::unmarshal(data.text);
    // Comparing the second text with the first shows digits lost in reading, since a changed
    // double would be written differently.
    const bool roundTrips = back->marshal() == data.text && back->count() == count;
    back->release();
    if (!roundTrips)
        return failRow(state, "the text of doubles does not read back to the same text");
    for (auto _ : state)
        benchmark::DoNotOptimize(data.dictionary->marshal());
    state.SetBytesProcessed(state.iterations() * data.text.size());
    state.SetItemsProcessed(state.iterations() * count);
}

void jsonDoublesRow(benchmark::State& state, int count)
{
    jsonOutLoop(state, doublesData(count).map, count);
}

void copyChainTextRow(benchmark::State& state, int depth)
{
    const QString& text = chainData(depth).text;
    // Building from pointer and length forces a real copy of the characters. Copying the QString
    // itself would only share its data and measure a reference count.
    for (auto _ : state)
        benchmark::DoNotOptimize(QString(text.constData(), text.size()));
    state.SetBytesProcessed(state.iterations() * text.size());
}

} // namespace

// Only registers rows: test data is built when a row first runs. Each row and its anchor end in
// the same label, which is what pairs them in the results.
void registerMarshallingBenchmarks()
{
    const Shape shapes[] = {{1000, 10}, {10000, 100}, {100000, 1000}};
    for (const Shape& shape : shapes) {
        const std::string label = settingsShapeLabel(shape);
        // RegisterBenchmark keeps its own copies of the name and of the extra arguments, so the
        // temporary string and the local `shapes` array may go away before the rows run.
        benchmark::RegisterBenchmark(("marshal/marshal" + label).c_str(), marshalRow, shape);
        benchmark::RegisterBenchmark(("marshal/anchor:QDataStream<<" + label).c_str(), streamOutRow, shape);
        benchmark::RegisterBenchmark(("marshal/anchor:QJsonDocument::toJson" + label).c_str(), jsonOutRow, shape);
        benchmark::RegisterBenchmark(("unmarshal/unmarshal" + label).c_str(), unmarshalRow, shape);
        benchmark::RegisterBenchmark(("unmarshal/unmarshal(ZEPParseError*)" + label).c_str(), unmarshalReportingRow,
                                     shape);
        benchmark::RegisterBenchmark(("unmarshal/anchor:QDataStream>>" + label).c_str(), streamInRow, shape);
        benchmark::RegisterBenchmark(("unmarshal/anchor:QJsonDocument::fromJson().toVariant()" + label).c_str(),
                                     jsonInRow, shape);
    }
    benchmark::RegisterBenchmark("marshal/marshal/doubles/10000", marshalDoublesRow, 10000);
    benchmark::RegisterBenchmark("marshal/anchor:QJsonDocument::toJson/doubles/10000", jsonDoublesRow, 10000);
    // Each step has four times the depth and so about sixteen times the text. A writer that
    // encoded every level again on the way out would need about 64 times as long, which the copy
    // anchor would expose.
    for (const int depth : {64, 256, 1024}) {
        const std::string label = "/chain/" + std::to_string(depth);
        benchmark::RegisterBenchmark(("marshal/marshal" + label).c_str(), marshalChainRow, depth);
        benchmark::RegisterBenchmark(("marshal/anchor:QString-copy-of-its-text" + label).c_str(), copyChainTextRow,
                                     depth);
    }

    // Nesting: 100 levels (10 KB of text) and 999 (1 MB): each level adds two
    // characters to every escape below it.
    for (int levels : {100, 999}) {
        const std::string label = "/nested/" + std::to_string(levels);
        benchmark::RegisterBenchmark(("unmarshal/unmarshal" + label).c_str(), unmarshalNestedRow, levels, false);
        benchmark::RegisterBenchmark(("unmarshal/unmarshal(ZEPParseError*)" + label).c_str(), unmarshalNestedRow,
                                     levels, true);
        benchmark::RegisterBenchmark(("unmarshal/anchor:QJsonDocument::fromJson" + label).c_str(), jsonNestedRow,
                                     levels);
    }

    // The reporting forms of the string readers beside their plain forms.
    for (TextKind kind : {TextKind::Identifiers, TextKind::Prose, TextKind::Cjk}) {
        for (int bytes : {1 << 10, 64 << 10, 1 << 20}) {
            // Sizes are always given in KiB here, so 1 << 20 reads 1024KiB, where sizeLabel would
            // write 1MiB.
            const std::string shape = std::string("/") + textKindName(kind) + "/" + std::to_string(bytes >> 10) + "KiB";
            benchmark::RegisterBenchmark(("reporting/unmarshalString" + shape).c_str(), unmarshalStringFormRow, kind,
                                         bytes, false);
            benchmark::RegisterBenchmark(("reporting/unmarshalString(ZEPParseError*)" + shape).c_str(),
                                         unmarshalStringFormRow, kind, bytes, true);
        }
    }
    for (int count : {1000, 100000}) {
        const std::string shape = "/short/" + std::to_string(count);
        // The last argument selects the plain reader with false and the reporting one with true.
        // Both rows encode the same generated items.
        benchmark::RegisterBenchmark(("reporting/unmarshalStringList" + shape).c_str(), unmarshalStringListFormRow,
                                     count, false);
        benchmark::RegisterBenchmark(("reporting/unmarshalStringList(ZEPParseError*)" + shape).c_str(),
                                     unmarshalStringListFormRow, count, true);
    }
}

} // namespace bench
