#include "reading_p.h"

#include <QtCore/QLatin1String>
#include <QtCore/QLocale>

#include <algorithm>
#include <vector>

// The tree is written as the text is read, so that it takes no memory in proportion to
// the text. What a line says before the items it stands for are read (how many
// items a nested dictionary has, whether a later item replaces this one) comes from a
// first reading of the same text: TreeShape.

namespace zepdump {

namespace {

QLatin1String L(const char* text)
{
    return QLatin1String(text);
}

QString count(qsizetype n)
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

QString describe(const Entry& e, qsizetype children)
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
        return L("stringList (") + count(e.itemCount)
            + (e.heldList ? L(")") : L(", the held text is not an encoded list)"));
    case Kind::Dictionary:
        return L("dictionary (") + count(children) + L(")");
    case Kind::Object:
        return L("object ") + quoted(e.text) + L(" (reads back as null)");
    case Kind::Pointer:
        return L("pointer (reads back as null)");
    case Kind::Unknown:
        break;
    }
    return L("unreadable ") + quoted(e.written) + L(" (reads back as null)");
}

// A 64-bit hash of a key, for telling repeated keys of a dictionary apart.
quint64 keyHash(const QString& key)
{
    return quint64(qHash(key, 0x9e3779b9u)) << 32 ^ quint64(qHash(key, 0x85ebca6bu));
}

// The first reading: the entries (items that read) numbered in the order of the text,
// which of them a later item of the same dictionary replaces, and how many entries
// each nested dictionary holds, numbered in the order they open. Repeated keys are
// found by their 64-bit hashes, sorted, and only in a dictionary whose keys are not in
// order: the library writes them in order, one each.
class TreeShape final : public zepreader::ReaderSink
{
public:
    TreeShape() { m_open.emplace_back(); }

    // Whether the text holds any problem: only then is it read for them once more.
    void problem(const zepreader::ReadProblem&) override { sawProblem = true; }
    bool sawProblem = false;

    void openDictionary(int level, const zepreader::ItemText& item, QStringView, bool) override
    {
        entry(level, item.key);
        Open nested;
        nested.slot = m_counts.size();
        m_counts.push_back(0);
        m_open.push_back(std::move(nested));
    }

    void closeDictionary(int) override
    {
        finish(m_open.back());
        m_open.pop_back();
    }

    void value(int level, const zepreader::ItemText& item, zepreader::ParsedValue&) override { entry(level, item.key); }

    void finish() { finish(m_open.back()); }

    std::vector<bool> replaced;
    std::vector<qsizetype> m_counts;

private:
    struct Open
    {
        std::vector<std::pair<quint64, qsizetype>> keys;
        QString last;
        bool inOrder = true;
        qsizetype entries = 0;
        qsizetype slot = -1;
    };

    void entry(int level, const QString& key)
    {
        Open& open = m_open[std::size_t(level)];
        if (open.entries > 0 && !(open.last < key))
            open.inOrder = false;
        open.last = key;
        ++open.entries;
        open.keys.emplace_back(keyHash(key), qsizetype(replaced.size()));
        replaced.push_back(false);
    }

    void finish(Open& open)
    {
        if (open.slot >= 0)
            m_counts[std::size_t(open.slot)] = open.entries;
        if (open.inOrder)
            return;
        std::sort(open.keys.begin(), open.keys.end());
        for (std::size_t i = 0; i + 1 < open.keys.size(); ++i) {
            if (open.keys[i].first == open.keys[i + 1].first)
                replaced[std::size_t(open.keys[i].second)] = true;
        }
    }

    std::vector<Open> m_open;
};

// The second reading writes the lines.
class TreeWriter final : public zepreader::ReaderSink
{
public:
    TreeWriter(const TreeShape& shape, Output& out)
        : m_shape(shape)
        , m_out(out)
    {
    }

    void problem(const zepreader::ReadProblem& problem) override { m_cut.note(problem, m_level); }

    void openDictionary(int level, const zepreader::ItemText& item, QStringView, bool) override
    {
        Entry entry;
        entry.key = item.key;
        entry.kind = Kind::Dictionary;
        entry.cutShort = m_cut.take();
        write(level, entry, m_shape.m_counts[std::size_t(m_dictionaries++)]);
        m_level = level + 1;
    }

    void closeDictionary(int level) override { m_level = level - 1; }

    void value(int level, const zepreader::ItemText& item, zepreader::ParsedValue& parsed) override
    {
        Entry entry = entryFor(item, parsed, false);
        entry.cutShort = m_cut.take() || entry.cutShort;
        write(level, entry, 0);
        // Each item is decoded and written in turn: a list of millions takes no memory
        // of its own.
        const QString inner = indent(level + 1) + L("- ");
        if (entry.kind == Kind::StringList)
            listItems(parsed.text, [&](const QString& listItem) { m_out.line(inner + quoted(listItem)); });
    }

private:
    static QString indent(int level) { return QString(2 * level, QLatin1Char(' ')); }

    void write(int level, const Entry& entry, qsizetype children)
    {
        QString line = indent(level) + keyText(entry.key) + L(": ") + describe(entry, children);
        if (entry.cutShort)
            line += L(" (cut short)");
        if (m_shape.replaced[std::size_t(m_entries++)])
            line += L(" (replaced by a later item)");
        m_out.line(line);
    }

    const TreeShape& m_shape;
    Output& m_out;
    int m_level = 0;
    qsizetype m_entries = 0;
    qsizetype m_dictionaries = 0;
    CutShort m_cut;
};

} // namespace

bool writeTree(const QString& text, Output& out)
{
    TreeShape shape;
    zepreader::TextReader(shape, readingOptions(zepreader::ReadOptions::Problems::First, false)).readDictionary(text);
    shape.finish();
    TreeWriter writer(shape, out);
    zepreader::TextReader(writer, readingOptions(zepreader::ReadOptions::Problems::Every, false)).readDictionary(text);
    return shape.sawProblem;
}

} // namespace zepdump
