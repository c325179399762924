// Placeholder filling over fuzzed dictionary lists and texts, values that hold
// placeholders (cycles included), under the default limits or small fuzzed ones. It
// always ends (the run's time-out catches a hang), a placeholder whose name no
// dictionary holds is never consumed, and the expansion stays within the limits: the
// result never grows past the length limit (a text already longer may only shrink),
// no more replacements are made than allowed, and at most one line, the last, says a
// limit was reached. Every dictionary asked about a name counts against the lookup
// limit.
//
// In "clean" inputs the fixed pieces hold no "%", "{", "}", "!" or "#", so no
// placeholder can be formed across the edge of a replacement and every value decodes
// to itself; there the result must be the recursive filling in which a placeholder
// that leads back to a name being filled is left as it is, with one debug line per
// replacement, stopped where a replacement would pass a limit, and a literal entry's
// value put in without being searched.

#include "FuzzSupport.h"
#include "InterpolationLimits.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPDictionaryList.h>

#include <QtCore/QRegularExpression>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const char* const kNames[] = {"a", "b", "c", "n-1", "x_y", "Z9", "u", "zz-top"};
constexpr int kNameCount = int(sizeof(kNames) / sizeof(kNames[0]));
const char* const kCleanPieces[] = {"", "x", "Hello ", "caf\xc3\xa9", " - ", "2.5", ":", "(", "_"};
const char* const kRawPieces[] = {"%", "{", "}", "%{", "%%{a}", "!", "!2", "#3:", "#1:a", "%{}", "%{a b}", "%{a.b}"};

const char kLimitLinePrefix[] = "Error  interpolateString stopped at its ";

QString placeholder(const char* name)
{
    return QLatin1String("%{") + QLatin1String(name) + QLatin1Char('}');
}

class Input
{
public:
    explicit Input(FuzzedDataProvider& provider)
        : m_in(provider)
    {
    }

    QString compose(bool clean)
    {
        QString text;
        const int pieces = m_in.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < pieces; ++i) {
            switch (m_in.ConsumeIntegralInRange(0, clean ? 1 : 3)) {
            case 0:
                text += QString::fromUtf8(kCleanPieces[m_in.ConsumeIntegralInRange(0, 8)]);
                break;
            case 1:
                text += placeholder(kNames[m_in.ConsumeIntegralInRange(0, kNameCount - 1)]);
                break;
            case 2:
                text += QLatin1String(kRawPieces[m_in.ConsumeIntegralInRange(0, 11)]);
                break;
            default:
                text += QString::fromUtf8(m_in.ConsumeRandomLengthString(16).c_str());
                break;
            }
        }
        return text;
    }

    ZEPDictionary* dictionary(bool clean, bool withParent)
    {
        ZEPDictionary* parent = withParent ? dictionary(clean, false) : nullptr;
        auto* d = new ZEPDictionary(parent);
        if (parent)
            parent->release();
        const int entries = m_in.ConsumeIntegralInRange(0, 5);
        for (int i = 0; i < entries; ++i) {
            // The last two names are never held, so they are always unknown.
            const QString name = QLatin1String(kNames[m_in.ConsumeIntegralInRange(0, kNameCount - 3)]);
            switch (m_in.ConsumeIntegralInRange(0, clean ? 3 : 5)) {
            case 0:
                d->set(name, m_in.ConsumeIntegral<qint32>());
                break;
            case 4:
                d->set(name, QStringList{compose(false), compose(false), compose(false)});
                break;
            case 5:
                d->set(name);
                break;
            default:
                d->set(name, compose(clean));
                break;
            }
        }
        return d;
    }

private:
    FuzzedDataProvider& m_in;
};

bool isKnown(const QList<ZEPDictionary*>& dictionaries, const QString& name)
{
    for (const ZEPDictionary* d : dictionaries)
        if (d->contains(name))
            return true;
    return false;
}

struct Filling
{
    CallLimits bound;
    std::vector<bool> literal;
    QStringList names;
    qsizetype replacements = 0;
    qsizetype lookups = 0;
    bool stopped = false;
};

// Appends the filling of a clean text to `out`, the first dictionary that holds a
// name giving its value. `below` is what the enclosing texts still hold after their
// placeholders: with `out` and the rest of `text` it is the text as it stands.
void fill(const QList<ZEPDictionary*>& dictionaries, const QString& text, qsizetype below, QString& out,
          Filling& filling)
{
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        const qsizetype start = match.capturedStart();
        const qsizetype length = match.capturedLength();
        out += text.mid(last, start - last);
        last = match.capturedEnd();
        if (filling.names.contains(name)) {
            out += match.captured(0);
            continue;
        }
        // Each dictionary asked is one lookup.
        const ZEPDictionary* holder = nullptr;
        bool holderIsLiteral = false;
        for (int i = 0; i < dictionaries.size(); ++i) {
            if (filling.lookups == filling.bound.lookups) {
                filling.stopped = true;
                out += text.mid(start);
                return;
            }
            ++filling.lookups;
            if (dictionaries.at(i)->contains(name)) {
                holder = dictionaries.at(i);
                holderIsLiteral = filling.literal.at(size_t(i));
                break;
            }
        }
        if (!holder) {
            out += match.captured(0);
            continue;
        }
        const QString value = holder->get(name);
        const qsizetype grown = out.size() + (text.size() - start) + below - length + value.size();
        if (filling.replacements >= filling.bound.replacements
            || (value.size() > length && grown > filling.bound.length)) {
            filling.stopped = true;
            out += text.mid(start);
            return;
        }
        ++filling.replacements;
        if (holderIsLiteral) {
            out += value;
            continue;
        }
        filling.names.append(name);
        fill(dictionaries, value, below + text.size() - last, out, filling);
        filling.names.removeLast();
        if (filling.stopped) {
            out += text.mid(last);
            return;
        }
    }
    out += text.mid(last);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    Input input(provider);
    const bool clean = provider.ConsumeBool();

    QList<ZEPDictionary*> dictionaries;
    ZEPDictionaryList list;
    const int count = provider.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < count; ++i)
        dictionaries.append(input.dictionary(clean, provider.ConsumeProbability<float>() < 0.25f));
    const QString text = input.compose(clean);
    // Chosen last, so seeds made before there were limits still read as the same input.
    ZEPInterpolationLimits limits;
    if (provider.ConsumeBool()) {
        limits.resultLengthThreshold = provider.ConsumeIntegralInRange<qsizetype>(0, 200);
        limits.resultLengthFactor = provider.ConsumeIntegralInRange<qsizetype>(0, 3);
        limits.replacementThreshold = provider.ConsumeIntegralInRange<qsizetype>(0, 20);
        limits.replacementFactor = provider.ConsumeIntegralInRange<qsizetype>(0, 3);
        list.setInterpolationLimits(limits);
    }
    // Which dictionaries are literal, chosen after the limits for the same reason.
    std::vector<bool> literal;
    for (ZEPDictionary* d : std::as_const(dictionaries)) {
        literal.push_back(provider.ConsumeBool());
        if (literal.back())
            list.appendLiteral(d);
        else
            list.append(d);
    }
    const CallLimits bound(limits, text);

    fuzz::takeLoggedLines();
    const QString result = list.interpolateString(text, nullptr);
    const QStringList lines = fuzz::takeLoggedLines();
    const QByteArray where = "text: " + fuzz::show(text) + "\nresult: " + fuzz::show(result)
        + "\nlimits: " + QByteArray::number(qlonglong(bound.length)) + " characters, "
        + QByteArray::number(qlonglong(bound.replacements)) + " replacements, "
        + QByteArray::number(qlonglong(bound.lookups)) + " lookups";

    int repLines = 0;
    int limitLines = 0;
    for (const QString& line : lines) {
        repLines += line.startsWith(QLatin1String("found rep: ")) ? 1 : 0;
        limitLines += line.startsWith(QLatin1String(kLimitLinePrefix)) ? 1 : 0;
    }
    FUZZ_CHECK(result.size() <= std::max(bound.length, qsizetype(text.size())), where);
    FUZZ_CHECK(repLines <= bound.replacements, where + "\nlines: " + fuzz::show(lines));
    FUZZ_CHECK(limitLines <= 1, where + "\nlines: " + fuzz::show(lines));
    FUZZ_CHECK(limitLines == 0 || lines.last().startsWith(QLatin1String(kLimitLinePrefix)),
               where + "\nlines: " + fuzz::show(lines));

    for (int i = 0; i < kNameCount; ++i) {
        const QString name = QLatin1String(kNames[i]);
        if (isKnown(dictionaries, name))
            continue;
        const QString p = placeholder(kNames[i]);
        FUZZ_CHECK(result.count(p) >= text.count(p), where + "\nunknown name lost: " + fuzz::show(name));
    }

    if (clean) {
        Filling filling{bound, literal, {}, 0, 0, false};
        QString expected;
        fill(dictionaries, text, 0, expected, filling);
        FUZZ_CHECK(result == expected, where + "\nexpected: " + fuzz::show(expected));
        FUZZ_CHECK(repLines == filling.replacements, where + "\nlines: " + fuzz::show(lines));
        FUZZ_CHECK(limitLines == (filling.stopped ? 1 : 0), where + "\nlines: " + fuzz::show(lines));
    }

    for (ZEPDictionary* d : std::as_const(dictionaries))
        d->release();
    return 0;
}
