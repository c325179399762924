// `zepdump ts`: the translatable values of dictionary texts as a Qt .ts file, for
// lupdate to merge into an application's translation sources (docs/translations.md).
//
// The texts are read with the library's public reader (ZEPDictionary::loadFromFile),
// so a value counts as translatable exactly when ZEPTranslatorCache::localizeString()
// would translate it: a string or string list whose text is an encoded list of three
// items.

#include "ts_p.h"
#include "zepdump_p.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPStrings.h>

#include <QtCore/QHash>
#include <QtCore/QSaveFile>

#include <utility>
#include <vector>

namespace zepdump {

namespace {

struct Message
{
    QString source;
    QString disambiguation;
    // "<file>:<item path>" of every item that holds the message, in the order met.
    QStringList locations;
};

struct Context
{
    QString name;
    std::vector<Message> messages;
    // Source and disambiguation, joined by U+0000 (which neither holds), to message.
    QHash<QString, size_t> index;
};

// The messages of all files, contexts and messages in the order they are first met:
// files as given, items in key order, nested dictionaries where they stand.
class Messages
{
public:
    void add(const QStringList& items, const QString& location)
    {
        auto found = m_contexts.constFind(items.at(0));
        if (found == m_contexts.constEnd()) {
            found = m_contexts.insert(items.at(0), m_list.size());
            m_list.push_back(Context{items.at(0), {}, {}});
        }
        Context& context = m_list[found.value()];
        const QString key = items.at(1) + QChar(0) + items.at(2);
        auto message = context.index.constFind(key);
        if (message == context.index.constEnd()) {
            message = context.index.insert(key, context.messages.size());
            context.messages.push_back(Message{items.at(1), items.at(2), {}});
        }
        context.messages[message.value()].locations.append(location);
    }

    const std::vector<Context>& contexts() const { return m_list; }

private:
    std::vector<Context> m_list;
    QHash<QString, size_t> m_contexts;
};

// `text` as XML character data: the five special characters as entities, and control
// characters, which XML 1.0 cannot hold, as the <byte value="x1"/> elements that Qt's
// translation tools write and read for them.
QString xmlText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            escaped += QLatin1String("&amp;");
            break;
        case u'<':
            escaped += QLatin1String("&lt;");
            break;
        case u'>':
            escaped += QLatin1String("&gt;");
            break;
        case u'"':
            escaped += QLatin1String("&quot;");
            break;
        case u'\'':
            escaped += QLatin1String("&apos;");
            break;
        case u'\t':
        case u'\n':
        case u'\r':
            escaped += c;
            break;
        default:
            if (c.unicode() < 0x20) {
                escaped += QLatin1String("<byte value=\"x") + QString::number(c.unicode(), 16) + QLatin1String("\"/>");
            } else {
                escaped += c;
            }
            break;
        }
    }
    return escaped;
}

// An attribute value holds no element: a control character becomes "\x" and two hex
// digits, the rest is escaped as character data.
QString xmlAttribute(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20)
            plain += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            plain += c;
    }
    return xmlText(plain);
}

QString tsText(const Messages& messages)
{
    QString ts = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n");
    for (const Context& context : messages.contexts()) {
        ts += QLatin1String("<context>\n    <name>") + xmlText(context.name) + QLatin1String("</name>\n");
        for (const Message& message : context.messages) {
            ts += QLatin1String("    <message>\n");
            for (const QString& location : message.locations)
                ts += QLatin1String("        <location filename=\"") + xmlAttribute(location) + QLatin1String("\"/>\n");
            ts += QLatin1String("        <source>") + xmlText(message.source) + QLatin1String("</source>\n");
            if (!message.disambiguation.isEmpty())
                ts += QLatin1String("        <comment>") + xmlText(message.disambiguation)
                    + QLatin1String("</comment>\n");
            ts += QLatin1String("        <translation type=\"unfinished\"></translation>\n    </message>\n");
        }
        ts += QLatin1String("</context>\n");
    }
    return ts + QLatin1String("</TS>\n");
}

// "item "a" > "b"" for the keys from the outermost dictionary down.
QString itemPlace(const QStringList& keys)
{
    QStringList quotedKeys;
    for (const QString& key : keys)
        quotedKeys.append(quoted(key));
    return QLatin1String("item ") + quotedKeys.join(QLatin1String(" > "));
}

// Adds the translatable values of `dictionary` and of the dictionaries nested in it,
// depth first in key order, with a list of its own instead of recursion. Returns the
// number of values whose list text has a problem, each reported to `error`.
int collect(const ZEPDictionary& dictionary, const QString& file, Messages& messages,
            const std::function<void(const QString&)>& error)
{
    struct Level
    {
        ZEPDictionary::const_iterator at;
        ZEPDictionary::const_iterator end;
        QStringList keys;
    };
    std::vector<Level> levels;
    levels.push_back(Level{dictionary.begin(), dictionary.end(), {}});
    int problems = 0;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.at == level.end) {
            levels.pop_back();
            continue;
        }
        const ZEPDictionary::Entry entry = *level.at;
        ++level.at;
        QStringList keys = level.keys;
        keys.append(entry.key);
        const eValueType kind = entry.value.type();
        if (kind == eDictionary) {
            if (const ZEPDictionary* nested = entry.value.asDictionary())
                levels.push_back(Level{nested->begin(), nested->end(), keys});
            continue;
        }
        // Only a text that begins with "#" can be a list: localizeString's rule.
        const QString text = entry.value.asString();
        if ((kind != eString && kind != eStringList) || !text.startsWith(QLatin1Char('#')))
            continue;
        ZEPParseError problem;
        const QStringList items = unmarshalStringList(text, &problem);
        if (items.size() != 3)
            continue;
        if (problem.kind != ZEPParseError::NoError) {
            error(file + QLatin1String(": ") + itemPlace(keys) + QLatin1String(": the translatable value holds ")
                  + problem.errorString());
            ++problems;
        }
        // An empty source text is nothing to translate.
        if (!items.at(1).isEmpty())
            messages.add(items, file + QLatin1Char(':') + keys.join(QLatin1Char('.')));
    }
    return problems;
}

} // namespace

int writeTranslationSource(const QStringList& arguments, const std::function<void(const QString&)>& out,
                           const std::function<void(const QString&)>& error)
{
    QString output;
    QStringList files;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("-o")) {
            if (i + 1 >= arguments.size() || !output.isNull()) {
                error(QStringLiteral("ts takes one -o OUTPUT (see zepdump --help)"));
                return 2;
            }
            output = arguments.at(++i);
        } else if (argument.startsWith(QLatin1Char('-'))) {
            error(QLatin1String("unknown option ") + quoted(argument) + QLatin1String(" (see zepdump --help)"));
            return 2;
        } else {
            files.append(argument);
        }
    }
    if (files.isEmpty()) {
        error(QStringLiteral("ts takes one FILE or more (see zepdump --help)"));
        return 2;
    }

    Messages messages;
    int problems = 0;
    for (const QString& file : std::as_const(files)) {
        ZEPParseError problem;
        const ZEPRef<ZEPDictionary> dictionary = ZEPDictionary::loadFromFile(file, &problem);
        if (!dictionary) {
            error(QLatin1String("cannot read ") + quoted(file));
            return 2;
        }
        if (problem.kind != ZEPParseError::NoError) {
            const QString place
                = problem.itemPath.isEmpty() ? QString() : itemPlace(problem.itemPath) + QLatin1String(", ");
            error(file + QLatin1String(": ") + place + QLatin1String("offset ") + QString::number(problem.offset)
                  + QLatin1String(": ") + problem.errorString() + QLatin1String(" (zepdump ") + file
                  + QLatin1String(" shows every problem)"));
            ++problems;
        }
        problems += collect(*dictionary, file, messages, error);
    }

    const QString ts = tsText(messages);
    if (output.isNull()) {
        out(ts);
    } else {
        // Written whole or not at all: an earlier file stays as it was on any failure.
        QSaveFile file(output);
        if (!file.open(QIODevice::WriteOnly) || file.write(ts.toUtf8()) < 0 || !file.commit()) {
            error(QLatin1String("cannot write ") + quoted(output) + QLatin1String(": ") + file.errorString());
            return 2;
        }
    }
    return problems > 0 ? 1 : 0;
}

} // namespace zepdump
