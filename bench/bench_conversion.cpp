// Conversion of a whole dictionary to and from QVariantMap and QJsonObject, beside
// Qt's own conversions between those two forms of the same settings
// (QJsonDocument::toVariant and QJsonDocument::fromVariant), and reading a
// QJsonObject beside Qt's reading of it into a QVariantMap.

#include "BenchInputs.h"
#include "BenchRegistry.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QVariant>

#include <string>

namespace bench {

namespace {

using Shape = SettingsShape;

// The timed body shared by all rows of this group. Each iteration converts the whole settings data
// once and counts every entry as an item, so {1000, 10} reports 1000 + 10 x 10 = 1100 items per
// iteration.
template <typename Convert>
void conversionLoop(benchmark::State& state, const Shape& shape, Convert convert)
{
    // The result is a temporary that dies within the iteration, so the time includes destroying it
    // as well as building it.
    for (auto _ : state)
        benchmark::DoNotOptimize(convert());
    state.SetItemsProcessed(state.iterations() * settingsItemCount(shape));
}

// The result is compared once before the loop, and a mismatch returns without timing anything.
void toVariantMapRow(benchmark::State& state, Shape shape)
{
    // The forms live for the rest of the process, so a reference is enough, and building them on
    // first use stays outside the timed loop.
    const SettingsForms& forms = settingsForms(shape);
    if (forms.dictionary->toVariantMap() != forms.map)
        return failRow(state, "toVariantMap gives another map");
    conversionLoop(state, shape, [&] { return forms.dictionary->toVariantMap(); });
}

void toJsonObjectRow(benchmark::State& state, Shape shape)
{
    const SettingsForms& forms = settingsForms(shape);
    if (forms.dictionary->toJsonObject() != forms.json.object())
        return failRow(state, "toJsonObject gives another object");
    conversionLoop(state, shape, [&] { return forms.dictionary->toJsonObject(); });
}

void fromVariantMapRow(benchmark::State& state, Shape shape)
{
    const SettingsForms& forms = settingsForms(shape);
    // The two dictionaries are compared through their marshalled text, not entry by entry.
    if (ZEPDictionary::fromVariantMap(forms.map)->marshal() != forms.dictionary->marshal())
        return failRow(state, "fromVariantMap gives another dictionary");
    conversionLoop(state, shape, [&] { return ZEPDictionary::fromVariantMap(forms.map); });
}

void fromJsonObjectRow(benchmark::State& state, Shape shape)
{
    const SettingsForms& forms = settingsForms(shape);
    // Taken out of the document once, so that the loop times only the conversion of the object.
    const QJsonObject object = forms.json.object();
    // JSON keeps one kind of number: a whole double reads back as a long, so the
    // dictionary is compared through the JSON it gives.
    if (ZEPDictionary::fromJsonObject(object)->toJsonObject() != object)
        return failRow(state, "fromJsonObject gives another dictionary");
    conversionLoop(state, shape, [&] { return ZEPDictionary::fromJsonObject(object); });
}

// The anchors have no check before the loop: they run Qt's own conversions, which serve as the
// yardstick here.
void jsonToVariantRow(benchmark::State& state, Shape shape)
{
    const SettingsForms& forms = settingsForms(shape);
    conversionLoop(state, shape, [&] { return forms.json.toVariant(); });
}

void jsonObjectToVariantMapRow(benchmark::State& state, Shape shape)
{
    const QJsonObject object = settingsForms(shape).json.object();
    conversionLoop(state, shape, [&] { return object.toVariantMap(); });
}

void jsonFromVariantRow(benchmark::State& state, Shape shape)
{
    const SettingsForms& forms = settingsForms(shape);
    // The map is wrapped once, outside the loop. QVariantMap is implicitly shared, so this does
    // not copy the entries.
    const QVariant variant(forms.map);
    conversionLoop(state, shape, [&] { return QJsonDocument::fromVariant(variant); });
}

} // namespace

void registerConversionBenchmarks()
{
    // 1,100 and 11,000 entries in all.
    const Shape shapes[] = {{1000, 10}, {10000, 100}};
    for (const Shape& shape : shapes) {
        const std::string label = settingsShapeLabel(shape);
        // The shape is handed over by value, because the row runs after this loop and its
        // variables are gone. Library rows and anchors get the same label, which lets the report
        // pair them.
        benchmark::RegisterBenchmark(("convert/toVariantMap" + label).c_str(), toVariantMapRow, shape);
        benchmark::RegisterBenchmark(("convert/toJsonObject" + label).c_str(), toJsonObjectRow, shape);
        benchmark::RegisterBenchmark(("convert/fromVariantMap" + label).c_str(), fromVariantMapRow, shape);
        benchmark::RegisterBenchmark(("convert/fromJsonObject" + label).c_str(), fromJsonObjectRow, shape);
        benchmark::RegisterBenchmark(("convert/anchor:QJsonDocument::toVariant" + label).c_str(), jsonToVariantRow,
                                     shape);
        benchmark::RegisterBenchmark(("convert/anchor:QJsonDocument::fromVariant" + label).c_str(), jsonFromVariantRow,
                                     shape);
        benchmark::RegisterBenchmark(("convert/anchor:QJsonObject::toVariantMap" + label).c_str(),
                                     jsonObjectToVariantMapRow, shape);
    }
}

} // namespace bench
