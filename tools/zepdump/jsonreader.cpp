#include "zepdump_p.h"

#include "foundation/ZEPTextFormat_p.h"

#include <QtCore/QLatin1String>

#include <algorithm>
#include <cmath>
#include <limits>

// A strict reader of JSON text (RFC 8259), written out here because Qt's reader
// accepts text that the grammar does not (and reads every number as a double, so
// that 1 and 1.0 cannot be told apart). It takes one pass over the bytes with an
// explicit stack of open containers instead of recursion, so that the nesting limit,
// not the call stack, decides how deep a text may go.

namespace zepdump {

namespace {

QLatin1String L(const char* text)
{
    return QLatin1String(text);
}

// The longest run of a word or a number shown in a message.
const qsizetype kShownRun = 24;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The characters that can run on in a word or a number: a value ends at anything
// else (a blank, a bracket, a comma, a colon), so the whole run is what was meant.
bool isRunOn(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.'
        || c == '_';
}

int hexDigit(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence at bytes[at] (1 to 4) and its code
// point, or 0 when the bytes there are not one: overlong forms, encoded surrogates,
// code points past U+10FFFF and cut-short sequences are not UTF-8.
int utf8Sequence(const QByteArray& bytes, qsizetype at, char32_t* codePoint)
{
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes.at(i)) : 0u; };
    const uint lead = byte(at);
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    int length;
    uint low = 0x80;
    uint high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    char32_t value = lead & (0x7f >> length);
    for (int i = 1; i < length; ++i) {
        const uint next = byte(at + i);
        if (next < low || next > high)
            return 0;
        low = 0x80;
        high = 0xbf;
        value = (value << 6) | (next & 0x3f);
    }
    *codePoint = value;
    return length;
}

void appendCodePoint(QString* text, char32_t codePoint)
{
    if (QChar::requiresSurrogates(codePoint)) {
        text->append(QChar(QChar::highSurrogate(codePoint)));
        text->append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        text->append(QChar(ushort(codePoint)));
    }
}

QString codePointName(char32_t codePoint)
{
    return L("U+") + QString::number(uint(codePoint), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// Whether a well-formed JSON number that does not convert to a double lies past the
// largest one rather than below the smallest: whether the power of ten of its first
// significant digit (2 for "123", -3 for "0.00123") is above zero. Powers are held
// to 2^40 either way, which keeps the sum exact and far past either limit.
bool pastLargestDouble(const QByteArray& number)
{
    const qint64 bound = qint64(1) << 40;
    qsizetype i = number.startsWith('-') ? 1 : 0;
    qint64 exponent = -1;
    bool significant = false;
    for (; i < number.size() && isDigit(number.at(i)); ++i) {
        significant |= number.at(i) != '0';
        if (significant)
            ++exponent;
    }
    if (i < number.size() && number.at(i) == '.') {
        for (++i; i < number.size() && isDigit(number.at(i)); ++i) {
            if (!significant && number.at(i) != '0')
                significant = true;
            else if (!significant)
                exponent = qMax(-bound, exponent - 1);
        }
    }
    qint64 power = 0;
    if (i < number.size()) {
        const bool negative = number.at(i + 1) == '-';
        for (i += number.at(i + 1) == '-' || number.at(i + 1) == '+' ? 2 : 1; i < number.size(); ++i)
            power = qMin(bound, power * 10 + (number.at(i) - '0'));
        if (negative)
            power = -power;
    }
    return significant && exponent + power > 0;
}

bool memberKeyLess(const JsonMember& a, const JsonMember& b)
{
    return a.key < b.key;
}

class Reader
{
public:
    explicit Reader(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }

    bool read(JsonValue* root, QString* problem);

private:
    bool atEnd() const { return m_at >= m_bytes.size(); }
    char peek() const { return atEnd() ? '\0' : m_bytes.at(m_at); }
    void skipBlanks()
    {
        while (!atEnd() && isBlank(m_bytes.at(m_at)))
            ++m_at;
    }

    bool fail(qsizetype at, const QString& what);
    bool failHere(const QString& where);
    QString shown(qsizetype at) const;
    QString run(qsizetype from, qsizetype to) const;
    QString escapeText(qsizetype from, qsizetype to) const;

    bool readString(QString* text);
    bool readEscape(QString* text);
    bool readNumber(JsonValue* value);
    bool readWord(JsonValue* value);
    bool open(JsonValue* value, JsonValue::Type type);
    bool close();
    bool readKey();
    bool nextChild(JsonValue** slot);

    const QByteArray& m_bytes;
    qsizetype m_at = 0;
    QString m_problem;
    // The open containers, outermost first; each is the last child of the one before.
    std::vector<JsonValue*> m_open;
};

// The character offset of byte `at`: the bytes before it are well-formed UTF-8
// (the reader has checked them), so it is the number of bytes that start a character.
qsizetype characterOffset(const QByteArray& bytes, qsizetype at)
{
    qsizetype offset = 0;
    for (qsizetype i = 0; i < at && i < bytes.size(); ++i) {
        if ((uchar(bytes.at(i)) & 0xc0) != 0x80)
            ++offset;
    }
    return offset;
}

bool Reader::fail(qsizetype at, const QString& what)
{
    m_problem = L("offset ") + QString::number(characterOffset(m_bytes, at)) + L(": not valid JSON: ") + what;
    return false;
}

// What stands at byte `at`, for a message: a printable ASCII character in quotes, a
// code point by its number, or a byte that does not start a UTF-8 character.
QString Reader::shown(qsizetype at) const
{
    if (at >= m_bytes.size())
        return L("the end of the text");
    const uchar c = uchar(m_bytes.at(at));
    if (c >= 0x20 && c < 0x7f)
        return quoted(QString(QLatin1Char(char(c))));
    char32_t codePoint;
    if (utf8Sequence(m_bytes, at, &codePoint) == 0)
        return L("the byte 0x") + QString::number(uint(c), 16).rightJustified(2, QLatin1Char('0')) + L(" (not UTF-8)");
    return codePointName(codePoint);
}

// bytes[from, to), quoted, cut short with "..." past kShownRun characters.
QString Reader::run(qsizetype from, qsizetype to) const
{
    const QString text = QString::fromLatin1(m_bytes.constData() + from, int(qMin(to - from, kShownRun)));
    return quoted(to - from > kShownRun ? text + L("...") : text);
}

// A \u escape as written: a backslash and hexadecimal digits, shown without quotes.
QString Reader::escapeText(qsizetype from, qsizetype to) const
{
    return QString::fromLatin1(m_bytes.constData() + from, int(to - from));
}

bool Reader::failHere(const QString& where)
{
    if (atEnd())
        return fail(m_at, L("the text ends ") + where);
    return fail(m_at, shown(m_at) + L(" ") + where);
}

bool Reader::readEscape(QString* text)
{
    const qsizetype start = m_at;
    const char c = m_at + 1 < m_bytes.size() ? m_bytes.at(m_at + 1) : '\0';
    const char* simple = "\"\"\\\\//b\bf\fn\nr\rt\t";
    for (const char* s = simple; *s; s += 2) {
        if (c == s[0]) {
            text->append(QLatin1Char(s[1]));
            m_at += 2;
            return true;
        }
    }
    if (c != 'u') {
        if (m_at + 1 >= m_bytes.size())
            return fail(m_at + 1, L("the text ends inside a string"));
        const uchar u = uchar(c);
        const QString escape = u > 0x20 && u < 0x7f ? QString(QLatin1Char('\\') + QLatin1Char(c))
                                                    : QString(L("\\ followed by ") + shown(m_at + 1));
        return fail(start, escape + L(" is not a JSON escape"));
    }
    const auto unit = [&](qsizetype at, uint* value) {
        *value = 0;
        for (qsizetype i = at + 2; i < at + 6; ++i) {
            const int digit = i < m_bytes.size() ? hexDigit(m_bytes.at(i)) : -1;
            if (digit < 0)
                return false;
            *value = *value * 16 + uint(digit);
        }
        return true;
    };
    uint first;
    if (!unit(start, &first)) {
        qsizetype end = start + 2;
        while (end < start + 6 && end < m_bytes.size() && hexDigit(m_bytes.at(end)) >= 0)
            ++end;
        return fail(start, escapeText(start, end) + L(" is not a JSON escape: \\u takes four hexadecimal digits"));
    }
    m_at += 6;
    if (QChar::isLowSurrogate(first))
        return fail(start, escapeText(start, start + 6) + L(" is half of a surrogate pair, without its first half"));
    if (QChar::isHighSurrogate(first)) {
        uint second;
        if (m_at + 1 >= m_bytes.size() || m_bytes.at(m_at) != '\\' || m_bytes.at(m_at + 1) != 'u'
            || !unit(m_at, &second) || !QChar::isLowSurrogate(second))
            return fail(start,
                        escapeText(start, start + 6) + L(" is half of a surrogate pair, without its second half"));
        m_at += 6;
        appendCodePoint(text, QChar::surrogateToUcs4(ushort(first), ushort(second)));
        return true;
    }
    text->append(QChar(ushort(first)));
    return true;
}

bool Reader::readString(QString* text)
{
    ++m_at;
    while (true) {
        if (atEnd())
            return fail(m_at, L("the text ends inside a string"));
        const uchar c = uchar(m_bytes.at(m_at));
        if (c == '"') {
            ++m_at;
            return true;
        }
        if (c == '\\') {
            if (!readEscape(text))
                return false;
            continue;
        }
        if (c < 0x20)
            return fail(m_at, codePointName(c) + L(" in a string is written as an escape"));
        char32_t codePoint;
        const int length = utf8Sequence(m_bytes, m_at, &codePoint);
        if (length == 0)
            return fail(m_at, shown(m_at) + L(" in a string"));
        appendCodePoint(text, codePoint);
        m_at += length;
    }
}

// number = [ "-" ] ( "0" / digit1-9 *digit ) [ "." 1*digit ] [ ( "e" / "E" ) [ "-" / "+" ] 1*digit ]
bool Reader::readNumber(JsonValue* value)
{
    const qsizetype start = m_at;
    qsizetype end = start;
    while (end < m_bytes.size() && isRunOn(m_bytes.at(end)))
        ++end;
    const auto at = [&](qsizetype i) { return i < end ? m_bytes.at(i) : '\0'; };
    const auto digits = [&](qsizetype i) {
        while (isDigit(at(i)))
            ++i;
        return i;
    };
    qsizetype i = start;
    if (at(i) == '-')
        ++i;
    bool ok = isDigit(at(i));
    i = at(i) == '0' ? i + 1 : digits(i);
    bool integer = true;
    if (ok && at(i) == '.') {
        integer = false;
        ok = isDigit(at(i + 1));
        i = digits(i + 1);
    }
    if (ok && (at(i) == 'e' || at(i) == 'E')) {
        integer = false;
        ++i;
        if (at(i) == '+' || at(i) == '-')
            ++i;
        ok = isDigit(at(i));
        i = digits(i);
    }
    if (!ok || i != end)
        return fail(start, run(start, end) + L(" is not a JSON number"));

    value->type = JsonValue::Type::Number;
    value->integer = integer;
    bool converted = false;
    const QByteArray text = m_bytes.mid(start, end - start);
    value->number = text.toDouble(&converted);
    // Qt reports a number out of range as not converted (with a value that differs
    // between Qt 5 and Qt 6): past the largest double it is an infinity, kept for the
    // writer to refuse; below the smallest it is zero.
    if (!converted) {
        const double sign = text.startsWith('-') ? -1.0 : 1.0;
        value->number = sign * (pastLargestDouble(text) ? std::numeric_limits<double>::infinity() : 0.0);
    }
    m_at = end;
    return true;
}

bool Reader::readWord(JsonValue* value)
{
    qsizetype end = m_at;
    while (end < m_bytes.size() && isRunOn(m_bytes.at(end)))
        ++end;
    const QByteArray word = m_bytes.mid(m_at, end - m_at);
    if (word == "true" || word == "false") {
        value->type = JsonValue::Type::Bool;
        value->boolean = word == "true";
    } else if (word == "null") {
        value->type = JsonValue::Type::Null;
    } else {
        return fail(m_at, run(m_at, end) + L(" is not a JSON value"));
    }
    m_at = end;
    return true;
}

bool Reader::open(JsonValue* value, JsonValue::Type type)
{
    if (m_open.size() >= size_t(zepformat::kMaxNesting)) {
        m_problem = L("offset ") + QString::number(characterOffset(m_bytes, m_at)) + L(": JSON nested deeper than ")
            + QString::number(zepformat::kMaxNesting) + L(" levels is not read");
        return false;
    }
    value->type = type;
    m_open.push_back(value);
    ++m_at;
    return true;
}

// Ends the innermost container. An object keeps one member per key, the last one
// written, sorted by key: the order in which a dictionary writes its items.
bool Reader::close()
{
    JsonValue* value = m_open.back();
    m_open.pop_back();
    ++m_at;
    if (value->type != JsonValue::Type::Object)
        return true;
    std::vector<JsonMember>& members = value->children;
    std::stable_sort(members.begin(), members.end(), memberKeyLess);
    auto kept = members.begin();
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (std::next(it) != members.end() && std::next(it)->key == it->key)
            continue;
        if (kept != it)
            *kept = std::move(*it);
        ++kept;
    }
    members.erase(kept, members.end());
    return true;
}

// Adds the next member or item to the innermost container; `slot` is where its value goes.
bool Reader::nextChild(JsonValue** slot)
{
    JsonValue* container = m_open.back();
    if (container->type == JsonValue::Type::Object) {
        if (!readKey())
            return false;
    } else {
        container->children.emplace_back();
    }
    *slot = &container->children.back().value;
    return true;
}

bool Reader::readKey()
{
    skipBlanks();
    if (peek() != '"')
        return failHere(L("where a key (a string) should be"));
    JsonMember member;
    if (!readString(&member.key))
        return false;
    skipBlanks();
    if (peek() != ':')
        return failHere(L("where \":\" should be"));
    ++m_at;
    m_open.back()->children.push_back(std::move(member));
    return true;
}

bool Reader::read(JsonValue* root, QString* problem)
{
    // A leading byte-order mark is passed over, as RFC 8259 allows.
    if (m_bytes.startsWith("\xef\xbb\xbf"))
        m_at = 3;
    JsonValue* slot = root;
    bool ok = true;
    bool valueNext = true;
    while (ok) {
        skipBlanks();
        if (valueNext) {
            const char c = peek();
            if (c == '{' || c == '[') {
                const bool object = c == '{';
                ok = open(slot, object ? JsonValue::Type::Object : JsonValue::Type::Array);
                skipBlanks();
                if (!ok)
                    break;
                if (peek() == (object ? '}' : ']')) {
                    ok = close();
                    valueNext = false;
                } else {
                    ok = nextChild(&slot);
                }
                continue;
            }
            if (c == '"') {
                slot->type = JsonValue::Type::String;
                ok = readString(&slot->string);
            } else if (c == '-' || c == '+' || c == '.' || isDigit(c)) {
                ok = readNumber(slot);
            } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                ok = readWord(slot);
            } else {
                ok = failHere(L("where a value should be"));
            }
            valueNext = false;
            continue;
        }
        // A value has ended: what may follow depends on the container it is in.
        if (m_open.empty())
            break;
        JsonValue* container = m_open.back();
        const bool object = container->type == JsonValue::Type::Object;
        const char c = peek();
        if (c == ',') {
            ++m_at;
            ok = nextChild(&slot);
            valueNext = true;
        } else if (c == (object ? '}' : ']')) {
            ok = close();
        } else {
            ok = failHere(object ? L("where \",\" or \"}\" should be") : L("where \",\" or \"]\" should be"));
        }
    }
    if (ok && !atEnd())
        ok = fail(m_at, shown(m_at) + L(" after the end of the JSON value"));
    if (!ok)
        *problem = m_problem;
    return ok;
}

} // namespace

const JsonValue* JsonValue::member(QLatin1String key) const
{
    if (type != Type::Object)
        return nullptr;
    const QString name = key;
    const auto it = std::lower_bound(children.begin(), children.end(), name,
                                     [](const JsonMember& m, const QString& k) { return m.key < k; });
    return it != children.end() && it->key == name ? &it->value : nullptr;
}

bool readJson(const QByteArray& bytes, JsonValue* value, QString* problem)
{
    *value = JsonValue();
    return Reader(bytes).read(value, problem);
}

} // namespace zepdump
