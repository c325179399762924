// Conversion of a whole dictionary to and from QVariantMap and QJsonObject, beside
// Qt's own conversions between those two forms of the same settings
// (QJsonDocument::toVariant and QJsonDocument::fromVariant).

#include "BenchInputs.h"
#include "BenchRegistry.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QVariant>

#include <map>
#include <string>

namespace bench {

namespace {

struct Shape
{
    int entries;
    int nested;
};

std::string shapeLabel(const Shape& shape)
{
    return "/settings/" + std::to_string(shape.entries) + "+" + std::to_string(shape.nested) + "x10";
}

qint64 itemCount(const Shape& shape)
{
    return shape.entries + shape.nested * 10;
}

// The same settings in the three forms, made once per shape.
struct Forms
{
    ZEPRef<ZEPDictionary> dictionary;
    QVariantMap map;
    QJsonDocument json;
};

const Forms& formsOf(const Shape& shape)
{
    static std::map<int, Forms> cache;
    auto it = cache.find(shape.entries);
    if (it == cache.end()) {
        Forms forms;
        forms.dictionary = ZEPRef<ZEPDictionary>::adopt(makeSettingsDictionary(shape.entries, shape.nested));
        forms.map = makeSettingsVariantMap(shape.entries, shape.nested);
        forms.json = QJsonDocument::fromVariant(forms.map);
        it = cache.emplace(shape.entries, std::move(forms)).first;
    }
    return it->second;
}

template <typename Convert>
void conversionLoop(benchmark::State& state, const Shape& shape, Convert convert)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(convert());
    state.SetItemsProcessed(state.iterations() * itemCount(shape));
}

void toVariantMapRow(benchmark::State& state, Shape shape)
{
    const Forms& forms = formsOf(shape);
    if (forms.dictionary->toVariantMap() != forms.map)
        return failRow(state, "toVariantMap gives another map");
    conversionLoop(state, shape, [&] { return forms.dictionary->toVariantMap(); });
}

void toJsonObjectRow(benchmark::State& state, Shape shape)
{
    const Forms& forms = formsOf(shape);
    if (forms.dictionary->toJsonObject() != forms.json.object())
        return failRow(state, "toJsonObject gives another object");
    conversionLoop(state, shape, [&] { return forms.dictionary->toJsonObject(); });
}

void fromVariantMapRow(benchmark::State& state, Shape shape)
{
    const Forms& forms = formsOf(shape);
    if (ZEPDictionary::fromVariantMap(forms.map)->marshal() != forms.dictionary->marshal())
        return failRow(state, "fromVariantMap gives another dictionary");
    conversionLoop(state, shape, [&] { return ZEPDictionary::fromVariantMap(forms.map); });
}

void fromJsonObjectRow(benchmark::State& state, Shape shape)
{
    const Forms& forms = formsOf(shape);
    const QJsonObject object = forms.json.object();
    // JSON keeps one kind of number: a whole double reads back as a long, so the
    // dictionary is compared through the JSON it gives.
    if (ZEPDictionary::fromJsonObject(object)->toJsonObject() != object)
        return failRow(state, "fromJsonObject gives another dictionary");
    conversionLoop(state, shape, [&] { return ZEPDictionary::fromJsonObject(object); });
}

void jsonToVariantRow(benchmark::State& state, Shape shape)
{
    const Forms& forms = formsOf(shape);
    conversionLoop(state, shape, [&] { return forms.json.toVariant(); });
}

void jsonFromVariantRow(benchmark::State& state, Shape shape)
{
    const Forms& forms = formsOf(shape);
    const QVariant variant(forms.map);
    conversionLoop(state, shape, [&] { return QJsonDocument::fromVariant(variant); });
}

} // namespace

void registerConversionBenchmarks()
{
    const Shape shapes[] = {{1000, 10}, {10000, 100}};
    for (const Shape& shape : shapes) {
        const std::string label = shapeLabel(shape);
        benchmark::RegisterBenchmark(("convert/toVariantMap" + label).c_str(), toVariantMapRow, shape);
        benchmark::RegisterBenchmark(("convert/toJsonObject" + label).c_str(), toJsonObjectRow, shape);
        benchmark::RegisterBenchmark(("convert/fromVariantMap" + label).c_str(), fromVariantMapRow, shape);
        benchmark::RegisterBenchmark(("convert/fromJsonObject" + label).c_str(), fromJsonObjectRow, shape);
        benchmark::RegisterBenchmark(("convert/anchor:QJsonDocument::toVariant" + label).c_str(), jsonToVariantRow,
                                     shape);
        benchmark::RegisterBenchmark(("convert/anchor:QJsonDocument::fromVariant" + label).c_str(), jsonFromVariantRow,
                                     shape);
    }
}

} // namespace bench
