#include "zepdump_p.h"

#include <zepbase/ZEPStrings.h>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QLatin1String>

namespace zepdump {

namespace {

// Deeper nesting is reported and left unread: each level is one recursion here, and
// real settings are a few levels deep.
const int kMaxDepth = 256;

QLatin1String L(const char* text)
{
    return QLatin1String(text);
}

// The bytes of text[from, to) as the library's decoder sees them (UTF-8, ending at a
// U+0000), each with the input offset of the character it belongs to.
struct Bytes
{
    QByteArray data;
    QVector<int> origin;
    // Input offset of a U+0000 that ended the bytes early, or -1.
    int nulAt = -1;
};

Bytes sliceBytes(const TracedText& t, int from, int to)
{
    Bytes b;
    b.data.reserve(to - from);
    b.origin.reserve(to - from + 1);
    for (int i = from; i < to; ++i) {
        const ushort u = t.text.at(i).unicode();
        if (u == 0) {
            b.nulAt = t.origin.at(i);
            break;
        }
        if (u < 0x80) {
            b.data.append(char(u));
            b.origin.append(t.origin.at(i));
            continue;
        }
        QByteArray utf8;
        if (QChar::isHighSurrogate(u) && i + 1 < to && t.text.at(i + 1).isLowSurrogate()) {
            utf8 = t.text.mid(i, 2).toUtf8();
        } else {
            utf8 = QString(t.text.at(i)).toUtf8();
        }
        for (char c : utf8) {
            b.data.append(c);
            b.origin.append(t.origin.at(i));
        }
        if (utf8.size() == 4)
            ++i;
    }
    b.origin.append(t.origin.at(to));
    return b;
}

// What the library's decoder does to an encoded text, with positions: the decoded
// bytes (ending before a zero byte), where each came from, and where decoding failed.
struct Decoding
{
    QByteArray bytes;
    QVector<int> origin;
    int badAt = -1;    // input offset of a "!" whose escape does not read
    QString badEscape; // that "!" with the characters after it that were read
    int zeroAt = -1;   // input offset of the escape or U+0000 that ended the text
};

Decoding decode(const TracedText& t, int from, int to)
{
    const Bytes in = sliceBytes(t, from, to);
    Decoding d;
    const int n = in.data.size();
    d.bytes.reserve(n);
    d.origin.reserve(n + 1);
    bool ended = false;
    int i = 0;
    while (i < n) {
        const char c = in.data.at(i);
        if (c != '!') {
            if (!ended) {
                d.bytes.append(c);
                d.origin.append(in.origin.at(i));
            }
            ++i;
            continue;
        }
        // The escape is the (up to) two bytes after "!", read as a base-16 number
        // the way Qt reads one: that is the decoder's rule, signs and blanks included.
        const int length = qMin(2, n - i - 1);
        const QString escape = QString::fromUtf8(in.data.mid(i + 1, length));
        bool ok = false;
        const int number = escape.toInt(&ok, 16);
        if (!ok) {
            d.badAt = in.origin.at(i);
            d.badEscape = QLatin1Char('!') + escape;
            break;
        }
        if (!ended) {
            if ((number & 0xff) == 0) {
                ended = true;
                d.zeroAt = in.origin.at(i);
            } else {
                d.bytes.append(char(number & 0xff));
                d.origin.append(in.origin.at(i));
            }
        }
        i += 1 + length;
    }
    if (d.zeroAt < 0 && in.nulAt >= 0 && d.badAt < 0)
        d.zeroAt = in.nulAt;
    d.origin.append(in.origin.last());
    return d;
}

// The library's decoded text with offsets taken from `d`: each UTF-16 unit gets the
// origin of the first byte of its UTF-8 sequence. Exact for well-formed UTF-8; for
// malformed bytes the offsets are the nearest that can be given.
TracedText traced(const QString& text, const Decoding& d)
{
    TracedText r;
    r.text = text;
    r.origin.reserve(text.size() + 1);
    const int n = d.bytes.size();
    int b = 0;
    for (int i = 0; i < text.size(); ++i) {
        const int at = d.origin.at(qMin(b, n));
        r.origin.append(at);
        const ushort u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            r.origin.append(at);
            ++i;
            b += 4;
        } else {
            b += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        }
    }
    r.origin.append(d.origin.last());
    return r;
}

// The problems that `d` found, as lines starting with `where`; true if any.
bool reportDecoding(const Decoding& d, const QString& where, QStringList* problems)
{
    const QString prefix = where.isEmpty() ? QString(L("offset ")) : QString(where + L(", offset "));
    if (d.badAt >= 0)
        problems->append(prefix + QString::number(d.badAt) + L(": bad escape ") + quoted(d.badEscape));
    else if (d.zeroAt >= 0)
        problems->append(prefix + QString::number(d.zeroAt) + L(": a zero byte ends the text early"));
    return d.badAt >= 0 || d.zeroAt >= 0;
}

// What the library logged while this tool read, without the "<pid>:" prefix.
QStringList& libraryLog()
{
    static QStringList log;
    return log;
}

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    int digits = 0;
    while (digits < message.size() && message.at(digits).isDigit())
        ++digits;
    if (digits > 0 && digits < message.size() && message.at(digits) == QLatin1Char(':'))
        libraryLog().append(message.mid(digits + 1));
    else
        libraryLog().append(message);
}

// The checks on the items of an encoded list held in `held` (an encoded list: the
// caller has made sure). `where` names the list; items are counted from 0.
bool checkListItems(const TracedText& held, const QString& where, QStringList* problems)
{
    bool any = false;
    const int colon = held.text.indexOf(QLatin1Char(':'));
    int start = colon + 1;
    int item = 0;
    while (start <= held.text.size()) {
        int end = held.text.indexOf(QLatin1Char(','), start);
        if (end < 0)
            end = held.text.size();
        const Decoding d = decode(held, start, end);
        any |= reportDecoding(d, where + L("list item ") + QString::number(item), problems);
        start = end + 1;
        ++item;
    }
    return any;
}

Kind kindOfTag(QChar tag)
{
    const ushort u = tag.unicode();
    if (u >= 'a' && u <= 'j')
        return Kind(u - 'a');
    return Kind::Unknown;
}

Kind kindOfValue(const ZEPValue& value)
{
    return Kind(int(value.type()));
}

QVector<Entry> readLevel(const TracedText& t, const QString& path, int depth, QStringList* problems);

// Reads one value text, t.text[from, to), into `entry`.
void readValue(const TracedText& t, int from, int to, const QString& where, int depth, Entry* entry,
               QStringList* problems)
{
    const QString text = t.text.mid(from, to - from);
    if (text.isEmpty()) {
        // What "k==" leaves: the library reads an empty value text as eNull.
        entry->kind = Kind::Null;
        return;
    }
    const QChar tag = text.at(0);
    const QString body = text.mid(1);
    const Kind tagKind = kindOfTag(tag);

    if (tagKind == Kind::Dictionary) {
        entry->kind = Kind::Dictionary;
        if (depth + 1 >= kMaxDepth) {
            problems->append(where + L(", offset ") + QString::number(t.origin.at(from)) + L(": nesting deeper than ")
                             + QString::number(kMaxDepth) + L(" levels is not read"));
            entry->cutShort = true;
            return;
        }
        const Decoding d = decode(t, from + 1, to);
        entry->cutShort = reportDecoding(d, where, problems);
        const TracedText inner = traced(unmarshalString(body), d);
        entry->children = readLevel(inner, where, depth + 1, problems);
        return;
    }

    const Decoding d = decode(t, from + 1, to);
    entry->cutShort = reportDecoding(d, where, problems);

    if (tagKind == Kind::Object || tagKind == Kind::Pointer || tagKind == Kind::Unknown) {
        entry->kind = tagKind;
        entry->text = unmarshalString(body);
        const QString what = tagKind == Kind::Unknown ? QString(L("unknown kind letter ") + quoted(QString(tag)))
                                                      : QString(L("a value of kind ") + kindName(tagKind));
        problems->append(where + L(", offset ") + QString::number(t.origin.at(from)) + L(": ") + what
                         + L(" does not read back (the library reads null)"));
        return;
    }

    entry->value = ZEPValue::unmarshal(text);
    entry->kind = kindOfValue(entry->value);
    if (entry->kind == Kind::StringList) {
        entry->items = entry->value.asStringList();
        const QString held = unmarshalString(body);
        entry->heldList = !(entry->items.size() == 1 && entry->items.at(0) == held && !held.isEmpty());
        if (entry->heldList && !held.isEmpty())
            entry->cutShort |= checkListItems(traced(held, d), where + L(", "), problems);
    }
}

QVector<Entry> readLevel(const TracedText& t, const QString& path, int depth, QStringList* problems)
{
    QVector<Entry> entries;
    QStringList& log = libraryLog();
    const QStringList parts = stringSplit(t.text, QStringLiteral(","));
    int start = 0;
    for (int index = 0; index < parts.size(); ++index) {
        const QString& part = parts.at(index);
        const int itemStart = start;
        start += part.size() + 1;
        const QString prefix = path.isEmpty() ? QString(L("item ")) : QString(path + L(" > "));
        const QString item = prefix + QString::number(index);
        if (part.isEmpty()) {
            problems->append(item + L(", offset ") + QString::number(t.origin.at(itemStart)) + L(": empty item"));
            continue;
        }
        const QStringList keyAndValue = stringSplit(part, QStringLiteral("="));
        if (keyAndValue.size() != 2) {
            problems->append(item + L(", offset ") + QString::number(t.origin.at(itemStart))
                             + L(": not a key=value item: ") + quoted(part));
            continue;
        }
        Entry entry;
        entry.key = keyAndValue.at(0);
        const int valueStart = itemStart + entry.key.size() + 1;
        entry.written = part.mid(entry.key.size() + 1);
        const QString where = item + QLatin1Char(' ') + quoted(entry.key);

        const int logMark = log.size();
        const int problemMark = problems->size();
        // The value is what the library reads: the second part, without the
        // trailing "=" that stringSplit drops.
        readValue(t, valueStart, valueStart + keyAndValue.at(1).size(), where, depth, &entry, problems);
        if (problems->size() == problemMark) {
            for (int i = logMark; i < log.size(); ++i)
                problems->append(where + L(", offset ") + QString::number(t.origin.at(valueStart))
                                 + L(": the library reported: ") + log.at(i));
        }
        log.erase(log.begin() + logMark, log.end());
        entries.append(entry);
    }

    QHash<QString, int> last;
    for (int i = 0; i < entries.size(); ++i)
        last.insert(entries.at(i).key, i);
    for (int i = 0; i < entries.size(); ++i)
        entries[i].replaced = last.value(entries.at(i).key) != i;
    return entries;
}

} // namespace

void captureLibraryLog()
{
    qInstallMessageHandler(captureMessage);
}

TracedText traceInput(const QString& text)
{
    TracedText t;
    t.text = text;
    t.origin.reserve(text.size() + 1);
    int offset = 0;
    for (int i = 0; i < text.size(); ++i) {
        t.origin.append(offset);
        if (!(text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()))
            ++offset;
    }
    t.origin.append(offset);
    return t;
}

QString kindName(Kind kind)
{
    static const char* const names[] = {"null",    "empty",  "bool",       "long",       "double",    "object",
                                        "pointer", "string", "dictionary", "stringList", "unreadable"};
    return QLatin1String(names[int(kind)]);
}

bool kindFromName(const QString& name, Kind* kind)
{
    for (int k = int(Kind::Null); k <= int(Kind::Unknown); ++k) {
        if (name == kindName(Kind(k))) {
            *kind = Kind(k);
            return true;
        }
    }
    return false;
}

QVector<Entry> readDictionary(const TracedText& text, QStringList* problems)
{
    return readLevel(text, QString(), 0, problems);
}

QStringList checkEncodedString(const QString& encoded)
{
    QStringList problems;
    const TracedText t = traceInput(encoded);
    reportDecoding(decode(t, 0, encoded.size()), QString(), &problems);
    return problems;
}

QStringList checkEncodedList(const QString& encoded)
{
    QStringList problems;
    const QStringList items = unmarshalStringList(encoded);
    if (items.size() == 1 && items.at(0) == encoded && !encoded.isEmpty()) {
        problems.append(QStringLiteral("not an encoded list, read as one item"));
        return problems;
    }
    if (!encoded.isEmpty())
        checkListItems(traceInput(encoded), QString(), &problems);
    return problems;
}

QString quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '"':
            out += L("\\\"");
            break;
        case '\\':
            out += L("\\\\");
            break;
        case '\n':
            out += L("\\n");
            break;
        case '\r':
            out += L("\\r");
            break;
        case '\t':
            out += L("\\t");
            break;
        default:
            if (u < 0x20 || u == 0x7f)
                out += L("\\u") + QString::number(u, 16).rightJustified(4, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString utf8ToString(const QByteArray& bytes)
{
    // A leading "a" shields a byte-order mark from Qt 5's decoder, which drops it.
    return QString::fromUtf8(QByteArrayLiteral("a") + bytes).mid(1);
}

} // namespace zepdump
