#ifndef ZEPBASE_BENCH_BENCHINPUTS_H
#define ZEPBASE_BENCH_BENCHINPUTS_H

// Deterministic inputs shared by the benchmarks and the memory probe. Every
// generator is seeded from its arguments only, so two runs (and the library rows
// and their anchors within one run) always see the same data.

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>

#include <QtCore/QByteArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVector>

#include <cstdint>
#include <string>

namespace bench {

// A small linear congruential generator: fast, portable and reproducible.
class Lcg
{
public:
    explicit Lcg(std::uint64_t seed)
        : m_state(seed * 6364136223846793005ULL + 1442695040888963407ULL)
    {
    }
    std::uint32_t next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(m_state >> 33);
    }
    // Uniform enough in [0, bound) for picking input shapes.
    std::uint32_t below(std::uint32_t bound) { return bound == 0 ? 0 : next() % bound; }

private:
    std::uint64_t m_state;
};

enum class TextKind { Identifiers, Prose, Cjk };

// "identifiers", "prose", "cjk".
const char* textKindName(TextKind kind);

// A text whose UTF-8 form is `utf8Bytes` long (CJK: the largest whole number of
// three-byte characters not above it).
//  - Identifiers: only the 64 characters that encode as themselves.
//  - Prose: English-like words, blanks and punctuation; about a fifth of the bytes
//    are escaped by the encoding.
//  - Cjk: ideographs from U+4E00..U+9FFF; every UTF-8 byte is escaped.
QString makeText(TextKind kind, int utf8Bytes);

// The encoded form of `text`, written independently of the library so that the
// decoding rows have their input (and their expected output) even when the
// library's encoder is being reworked.
QString referenceEncode(const QString& text);

// Short list items of mixed shapes (words, blanks, numbers, some non-ASCII).
QStringList makeShortItems(int count, std::uint32_t seed);

// Single-step keys of dictionary `size`: "setting_000000" ... in key order.
QVector<QString> makeKeys(int size);
// A key that sorts right after `key` and is not one of makeKeys'.
QString missFor(const QString& key);
// `count` indexes below `size` in a fixed scrambled order.
QVector<int> makeLookupOrder(int size, int count, std::uint32_t seed);

// A shape of the settings-like data below: `entries` top-level entries and `nested`
// dictionaries of 10 entries.
struct SettingsShape
{
    int entries;
    int nested;
};
// "/settings/<entries>+<nested>x10", the end of a row name.
std::string settingsShapeLabel(const SettingsShape& shape);
// The entries in all: entries + 10 x nested.
qint64 settingsItemCount(const SettingsShape& shape);

// The settings-like data of the marshalling rows: `entries` top-level entries of
// four kinds in turn (long, double, short string, string list) plus `nested`
// dictionaries of 10 mixed entries. Returned both as a dictionary (the caller owns
// its one reference) and as the equivalent QVariantMap.
ZEPDictionary* makeSettingsDictionary(int entries, int nested);
QVariantMap makeSettingsVariantMap(int entries, int nested);

// The settings of a shape in every form the rows use, made on first use and kept for
// the rest of the process: every repetition of every row of a shape sees the same
// objects, and the largest shape is not rebuilt for each of them.
struct SettingsForms
{
    ZEPRef<ZEPDictionary> dictionary;
    QVariantMap map;
    QString text;       // the dictionary's marshal()
    QJsonDocument json; // QJsonDocument::fromVariant of the map
};
const SettingsForms& settingsForms(const SettingsShape& shape);

} // namespace bench

#endif // ZEPBASE_BENCH_BENCHINPUTS_H
