// Placeholder filling over fuzzed dictionary lists and texts, values that hold
// placeholders (cycles included). It always ends (the run's time-out catches a hang),
// and a placeholder whose name no dictionary holds is never consumed.
//
// In "clean" inputs the literal parts hold no "%", "{", "}", "!" or "#", so no
// placeholder can be formed across the edge of a replacement and every value decodes
// to itself; there the result must be the recursive filling in which a placeholder
// that leads back to a name being filled is left as it is, with one debug line per
// replacement.

#include "FuzzSupport.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPDictionaryList.h>

#include <QtCore/QRegularExpression>

#include <fuzzer/FuzzedDataProvider.h>

#include <utility>

namespace {

const char* const kNames[] = {"a", "b", "c", "n-1", "x_y", "Z9", "u", "zz-top"};
constexpr int kNameCount = int(sizeof(kNames) / sizeof(kNames[0]));
const char* const kCleanPieces[] = {"", "x", "Hello ", "caf\xc3\xa9", " - ", "2.5", ":", "(", "_"};
const char* const kRawPieces[] = {"%", "{", "}", "%{", "%%{a}", "!", "!2", "#3:", "#1:a", "%{}", "%{a b}", "%{a.b}"};

const QRegularExpression& placeholderPattern()
{
    static const QRegularExpression pattern(QStringLiteral("%\\{([-_a-zA-Z0-9]+)\\}"));
    return pattern;
}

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

// The filling of a clean text, the first dictionary that holds a name giving its value.
QString fill(const QList<ZEPDictionary*>& dictionaries, const QString& text, QStringList& filling, int& replacements)
{
    QString result;
    int last = 0;
    QRegularExpressionMatchIterator it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        result += text.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const ZEPDictionary* holder = nullptr;
        for (const ZEPDictionary* d : dictionaries) {
            if (d->contains(name)) {
                holder = d;
                break;
            }
        }
        if (!holder || filling.contains(name)) {
            result += match.captured(0);
            continue;
        }
        ++replacements;
        filling.append(name);
        result += fill(dictionaries, holder->get(name), filling, replacements);
        filling.removeLast();
    }
    return result + text.mid(last);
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
    for (int i = 0; i < count; ++i) {
        ZEPDictionary* d = input.dictionary(clean, provider.ConsumeProbability<float>() < 0.25f);
        dictionaries.append(d);
        list.append(d);
    }
    const QString text = input.compose(clean);

    fuzz::takeLoggedLines();
    const QString result = list.interpolateString(text, nullptr);
    const QStringList lines = fuzz::takeLoggedLines();
    const QByteArray where = "text: " + fuzz::show(text) + "\nresult: " + fuzz::show(result);

    for (int i = 0; i < kNameCount; ++i) {
        const QString name = QLatin1String(kNames[i]);
        if (isKnown(dictionaries, name))
            continue;
        const QString p = placeholder(kNames[i]);
        FUZZ_CHECK(result.count(p) >= text.count(p), where + "\nunknown name lost: " + fuzz::show(name));
    }

    if (clean) {
        QStringList filling;
        int replacements = 0;
        const QString expected = fill(dictionaries, text, filling, replacements);
        FUZZ_CHECK(result == expected, where + "\nexpected: " + fuzz::show(expected));
        int repLines = 0;
        for (const QString& line : lines)
            repLines += line.startsWith(QLatin1String("found rep: ")) ? 1 : 0;
        FUZZ_CHECK(repLines == replacements, where + "\nlines: " + fuzz::show(lines));
    }

    for (ZEPDictionary* d : std::as_const(dictionaries))
        d->release();
    return 0;
}
