#include "zepdump_p.h"

#include <QtCore/QLatin1String>
#include <QtCore/QLocale>

namespace zepdump {

namespace {

QLatin1String L(const char* text)
{
    return QLatin1String(text);
}

QString count(int n)
{
    return QString::number(n) + (n == 1 ? L(" item") : L(" items"));
}

// A key as it stands, unless the line would then be ambiguous or invisible: empty,
// blank at either end, holding a colon, a quote, a backslash or a control character.
QString keyText(const QString& key)
{
    bool plain = !key.isEmpty() && key.at(0) != QLatin1Char(' ') && key.at(key.size() - 1) != QLatin1Char(' ');
    for (const QChar c : key) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == ':' || u == '"' || u == '\\')
            plain = false;
    }
    return plain ? key : quoted(key);
}

QString describe(const Entry& e)
{
    switch (e.kind) {
    case Kind::Null:
    case Kind::Empty:
        return kindName(e.kind);
    case Kind::Bool:
        return L("bool ") + (e.value.asBool() ? L("true") : L("false"));
    case Kind::Long:
        return L("long ") + QString::number(e.value.asLong());
    case Kind::Double:
        return L("double ") + QString::number(e.value.asDouble(), 'g', QLocale::FloatingPointShortest);
    case Kind::String:
        return L("string ") + quoted(e.value.asString());
    case Kind::StringList:
        return L("stringList (") + count(e.items.size())
            + (e.heldList ? L(")") : L(", the held text is not an encoded list)"));
    case Kind::Dictionary:
        return L("dictionary (") + count(e.children.size()) + L(")");
    case Kind::Object:
        return L("object ") + quoted(e.text) + L(" (reads back as null)");
    case Kind::Pointer:
        return L("pointer (reads back as null)");
    case Kind::Unknown:
        break;
    }
    return L("unreadable ") + quoted(e.written) + L(" (reads back as null)");
}

void appendEntries(QString* out, const QVector<Entry>& entries, const QString& indent)
{
    for (const Entry& e : entries) {
        *out += indent + keyText(e.key) + L(": ") + describe(e);
        if (e.cutShort)
            *out += L(" (cut short)");
        if (e.replaced)
            *out += L(" (replaced by a later item)");
        *out += QLatin1Char('\n');
        const QString inner = indent + L("  ");
        if (e.kind == Kind::StringList) {
            for (const QString& item : e.items)
                *out += inner + L("- ") + quoted(item) + QLatin1Char('\n');
        } else if (e.kind == Kind::Dictionary) {
            appendEntries(out, e.children, inner);
        }
    }
}

} // namespace

QString treeText(const QVector<Entry>& entries)
{
    QString out;
    appendEntries(&out, entries, QString());
    return out;
}

} // namespace zepdump
