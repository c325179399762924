// zepdump internals, not API: what the tool's sinks of the library's text reader
// share (reader.cpp, tree.cpp).
#ifndef ZEPDUMP_READING_P_H
#define ZEPDUMP_READING_P_H

#include "zepdump_p.h"

#include "marshalling/ZEPTextReader_p.h"

namespace zepdump {

// Whether the item being read was cut short by a bad escape or a zero byte: its own
// problems come before its value (or its nested dictionary) does.
class CutShort
{
public:
    // A problem, with `openLevels` the level of the item being read.
    void note(const zepreader::ReadProblem& problem, int openLevels);
    // Whether the item was cut short; starts again for the next item.
    bool take();

private:
    bool m_cut = false;
};

// How the tool reads: to its own depth, with the problems and places it asks for.
zepreader::ReadOptions readingOptions(zepreader::ReadOptions::Problems problems, bool places);

// Where a problem is, as the lines show it: "item 0 "inner" > 1 "k", list item 2".
QString placeOf(const zepreader::ReadProblem& problem);

// The entry of an item whose value is not a nested dictionary. For the JSON form it
// keeps `written` and a list's items; `written` is kept for a value of no kind too,
// which shows it. A list's items are otherwise counted only (see listItems).
Entry entryFor(const zepreader::ItemText& item, zepreader::ParsedValue& parsed, bool forJson);

// The items of a list value's held text, as unmarshalStringList reads them, handed to
// `each` one at a time; false when the text is not an encoded list, whose one item is
// the text itself.
bool listItems(const QString& held, const std::function<void(const QString&)>& each);

} // namespace zepdump

#endif // ZEPDUMP_READING_P_H
