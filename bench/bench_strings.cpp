// The string and string-list encoding against Qt's own percent-encoder (run with
// '!' as its escape character) and against the conversion floor: toUtf8 plus
// fromLatin1, the least any encoder of QString text to ASCII has to do.

#include "BenchInputs.h"
#include "BenchRegistry.h"

#include <zepbase/ZEPStrings.h>

#include <QtCore/QByteArray>

#include <utility>

namespace bench {

namespace {

// Qt's escaper leaves "-._~" alone; asking it to escape "." and "~" as well gives
// the library's 64-character alphabet, so both sides produce the same text up to
// the case of the hexadecimal digits.
const QByteArray kQtInclude(".~");

// The text becomes UTF-8 first, so one character can turn into several escapes: "é" is the bytes
// C3 A9 and comes out as "!C3!A9". The "!" itself is not in the unescaped set and becomes "!21",
// which keeps the result unambiguous.
QString qtPercentEncode(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArray(), kQtInclude, '!'));
}

QString qtPercentDecode(const QString& encoded)
{
    // Escapes are turned into bytes before the UTF-8 step, because one character may be spread
    // over several of them. Encoded text is plain ASCII, so toLatin1 loses nothing.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toLatin1(), '!'));
}

// Everything a text row needs, built before its timed loop. `utf8Bytes` is the size of the
// unencoded text, and the encode and decode rows both use it, so their byte rates can be compared.
struct TextInput
{
    QString text;
    QString encoded;
    qint64 utf8Bytes = 0;
};

TextInput makeInput(TextKind kind, int bytes)
{
    TextInput input;
    input.text = makeText(kind, bytes);
    input.encoded = referenceEncode(input.text);
    input.utf8Bytes = input.text.toUtf8().size();
    return input;
}

// Call this after the timed loop, when iterations() holds the full number of rounds. 1000 rounds
// over 1024 bytes count as 1024000 bytes.
void addTextCounters(benchmark::State& state, const TextInput& input)
{
    state.SetBytesProcessed(state.iterations() * input.utf8Bytes);
    int escapes = 0;
    // A literal "!" is always escaped, so each "!" in the encoded text starts exactly one escape.
    for (QChar c : input.encoded)
        escapes += c == QLatin1Char('!');
    // One escape stands for one UTF-8 byte, so the share runs from 0 to 1: "a b" has one escape in
    // three bytes, about 0.33. The casts prevent an integer division, and the text must not be
    // empty.
    state.counters["escaped_share"] = static_cast<double>(escapes) / static_cast<double>(input.utf8Bytes);
}

void marshalStringRow(benchmark::State& state, TextKind kind, int bytes)
{
    const TextInput input = makeInput(kind, bytes);
    // The check stays outside the loop, so it costs no measured time, and a mismatch returns
    // before anything is timed.
    if (marshalString(input.text) != input.encoded)
        return failRow(state, "marshalString differs from the reference encoding");
    // DoNotOptimize makes the result count as used; without it the compiler could drop work whose
    // result nobody reads.
    for (auto _ : state)
        benchmark::DoNotOptimize(marshalString(input.text));
    addTextCounters(state, input);
}

void qtEncodeRow(benchmark::State& state, TextKind kind, int bytes)
{
    const TextInput input = makeInput(kind, bytes);
    // Ignoring case lets "!C3" match "!c3".
    if (QString::compare(qtPercentEncode(input.text), input.encoded, Qt::CaseInsensitive) != 0)
        return failRow(state, "Qt's escaper gives another alphabet than expected");
    for (auto _ : state)
        benchmark::DoNotOptimize(qtPercentEncode(input.text));
    addTextCounters(state, input);
}

// There is no check here, since the result is not the encoding: each UTF-8 byte simply becomes one
// character. The escape share still describes the input's real encoding, to line up with the other
// rows.
void floorEncodeRow(benchmark::State& state, TextKind kind, int bytes)
{
    const TextInput input = makeInput(kind, bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromLatin1(input.text.toUtf8()));
    addTextCounters(state, input);
}

void unmarshalStringRow(benchmark::State& state, TextKind kind, int bytes)
{
    const TextInput input = makeInput(kind, bytes);
    if (unmarshalString(input.encoded) != input.text)
        return failRow(state, "unmarshalString does not give the text back");
    for (auto _ : state)
        benchmark::DoNotOptimize(unmarshalString(input.encoded));
    addTextCounters(state, input);
}

void qtDecodeRow(benchmark::State& state, TextKind kind, int bytes)
{
    const TextInput input = makeInput(kind, bytes);
    // Decoding accepts hexadecimal digits of either case, so an exact comparison works here.
    if (qtPercentDecode(input.encoded) != input.text)
        return failRow(state, "Qt's decoder does not give the text back");
    for (auto _ : state)
        benchmark::DoNotOptimize(qtPercentDecode(input.encoded));
    addTextCounters(state, input);
}

// The input is the encoded text, in which an escaped byte takes three characters, so this floor
// handles more characters than `utf8Bytes` says. Nothing is unescaped.
void floorDecodeRow(benchmark::State& state, TextKind kind, int bytes)
{
    const TextInput input = makeInput(kind, bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(input.encoded.toLatin1()));
    addTextCounters(state, input);
}

// The straightforward list encoding with Qt's escaper: "#<count>:" and the
// escaped items joined by ",", and its inverse.
QString qtEncodeList(const QStringList& items)
{
    QStringList escaped;
    escaped.reserve(items.size());
    for (const QString& item : items)
        escaped << qtPercentEncode(item);
    // A comma inside an item is already "!2C", so the joining commas are the only ones: {"a b",
    // "c,d"} gives "#2:a!20b,c!2Cd".
    return QLatin1Char('#') + QString::number(items.size()) + QLatin1Char(':') + escaped.join(QLatin1Char(','));
}

QStringList qtDecodeList(const QString& encoded)
{
    // The first colon ends the header, because colons inside items are escaped as "!3A".
    const int colon = encoded.indexOf(QLatin1Char(':'));
    QStringList items;
    // Text without the list header is returned as a single item, not decoded.
    if (!encoded.startsWith(QLatin1Char('#')) || colon < 0)
        return items << encoded;
    // Splitting must come before decoding, or a decoded "!2C" would be taken for a separator.
    // Empty parts are kept, so "#2:a," gives "a" and an empty string.
    const QStringList parts = encoded.mid(colon + 1).split(QLatin1Char(','));
    items.reserve(parts.size());
    for (const QString& part : parts)
        items << qtPercentDecode(part);
    return items;
}

struct ListInput
{
    QStringList items;
    QString encoded;
    qint64 utf8Bytes = 0;
};

ListInput makeListInput(int count)
{
    ListInput input;
    input.items = makeShortItems(count, 977u);
    QStringList encodedItems;
    // as_const keeps the loop from detaching the shared list.
    for (const QString& item : std::as_const(input.items)) {
        encodedItems << referenceEncode(item);
        // Only the items' own bytes count; the header and commas are left out of the byte rate.
        input.utf8Bytes += item.toUtf8().size();
    }
    // arg() fills in the header alone, before the items are appended.
    input.encoded = QStringLiteral("#%1:").arg(count) + encodedItems.join(QLatin1Char(','));
    return input;
}

void marshalStringListRow(benchmark::State& state, int count)
{
    const ListInput input = makeListInput(count);
    if (marshalStringList(input.items) != input.encoded)
        return failRow(state, "marshalStringList differs from the reference encoding");
    for (auto _ : state)
        benchmark::DoNotOptimize(marshalStringList(input.items));
    // Lists report an item rate beside the byte rate: 50 rounds over 1000 items count as 50000
    // items.
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * input.utf8Bytes);
}

void unmarshalStringListRow(benchmark::State& state, int count)
{
    const ListInput input = makeListInput(count);
    if (unmarshalStringList(input.encoded) != input.items)
        return failRow(state, "unmarshalStringList does not give the list back");
    for (auto _ : state)
        benchmark::DoNotOptimize(unmarshalStringList(input.encoded));
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * input.utf8Bytes);
}

void qtEncodeListRow(benchmark::State& state, int count)
{
    const ListInput input = makeListInput(count);
    // The timed code is checked as a whole, header and separators included, with only letter case
    // ignored.
    if (QString::compare(qtEncodeList(input.items), input.encoded, Qt::CaseInsensitive) != 0)
        return failRow(state, "the Qt list reference gives another text");
    for (auto _ : state)
        benchmark::DoNotOptimize(qtEncodeList(input.items));
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * input.utf8Bytes);
}

void qtDecodeListRow(benchmark::State& state, int count)
{
    const ListInput input = makeListInput(count);
    if (qtDecodeList(input.encoded) != input.items)
        return failRow(state, "the Qt list reference does not give the list back");
    for (auto _ : state)
        benchmark::DoNotOptimize(qtDecodeList(input.encoded));
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * input.utf8Bytes);
}

} // namespace

// This only registers the rows; they run later, with the trailing arguments passed on to the row
// function. Three kinds by three sizes by six rows, plus three counts by four rows, makes 66.
void registerStringBenchmarks()
{
    const TextKind kinds[] = {TextKind::Identifiers, TextKind::Prose, TextKind::Cjk};
    const int sizes[] = {1 << 10, 64 << 10, 1 << 20};
    for (TextKind kind : kinds) {
        for (int bytes : sizes) {
            const std::string shape = std::string("/") + textKindName(kind) + "/" + sizeLabel(bytes);
            benchmark::RegisterBenchmark(("string/marshalString" + shape).c_str(), marshalStringRow, kind, bytes);
            // Names with "anchor:" mark the rows that time Qt alone, so a name filter can pick or
            // drop them.
            benchmark::RegisterBenchmark(("string/anchor:toPercentEncoding" + shape).c_str(), qtEncodeRow, kind, bytes);
            benchmark::RegisterBenchmark(("string/anchor:toUtf8+fromLatin1" + shape).c_str(), floorEncodeRow, kind,
                                         bytes);
            benchmark::RegisterBenchmark(("string/unmarshalString" + shape).c_str(), unmarshalStringRow, kind, bytes);
            benchmark::RegisterBenchmark(("string/anchor:fromPercentEncoding" + shape).c_str(), qtDecodeRow, kind,
                                         bytes);
            benchmark::RegisterBenchmark(("string/anchor:toLatin1+fromUtf8" + shape).c_str(), floorDecodeRow, kind,
                                         bytes);
        }
    }
    const int counts[] = {1000, 10000, 100000};
    for (int count : counts) {
        const std::string shape = "/short/" + std::to_string(count);
        // The joined name is a temporary that lives until the call ends, which is enough because
        // the benchmark library keeps its own copy.
        benchmark::RegisterBenchmark(("stringlist/marshalStringList" + shape).c_str(), marshalStringListRow, count);
        benchmark::RegisterBenchmark(("stringlist/anchor:toPercentEncoding+join" + shape).c_str(), qtEncodeListRow,
                                     count);
        benchmark::RegisterBenchmark(("stringlist/unmarshalStringList" + shape).c_str(), unmarshalStringListRow, count);
        benchmark::RegisterBenchmark(("stringlist/anchor:split+fromPercentEncoding" + shape).c_str(), qtDecodeListRow,
                                     count);
    }
}

} // namespace bench
