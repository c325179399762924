// Internal, not API.
//
// A walk over a dictionary and the dictionaries nested in its own entries, depth first
// and in key order, for the conversions to QVariant and JSON and for the debug output.
// It keeps its own stack instead of recursing, so any depth walks on a small thread
// stack, and it is bounded as the text form is: a dictionary met again inside itself
// is not entered (a cycle), and neither is one nested deeper than the text format's
// bound (zepformat::kMaxNesting levels, the dictionary walked from being level 1).

#ifndef ZEPBASE_ZEPNESTEDWALK_P_H
#define ZEPBASE_ZEPNESTEDWALK_P_H

#include "foundation/ZEPTextFormat_p.h"

#include <zepbase/ZEPDictionary.h>

#include <algorithm>
#include <vector>

namespace zepnested {

// Why an own eDictionary entry is not entered.
enum class Cut {
    Cycle,   // its dictionary is open further up the walk
    TooDeep, // it would be level zepformat::kMaxNesting + 1
};

// Walks `top`, calling on `visitor`:
//   open(const QString* key)                    a dictionary begins: `top` (key null), or
//                                               the one held by the entry `key` of the
//                                               dictionary open before it
//   value(const QString& key, const ZEPValue&)  an own entry that holds no dictionary
//   cut(const QString& key, Cut why)            an own eDictionary entry not entered
//   close()                                     the innermost open dictionary ends
// The keys and values are borrowed from the dictionaries, which must not change
// during the walk.
template <class Visitor>
void walk(const ZEPDictionary& top, Visitor& visitor)
{
    struct Frame
    {
        const ZEPDictionary* dictionary;
        ZEPDictionary::const_iterator at;
        ZEPDictionary::const_iterator end;
    };
    std::vector<Frame> open;
    open.reserve(8);
    visitor.open(nullptr);
    open.push_back(Frame{&top, top.begin(), top.end()});
    while (!open.empty()) {
        Frame& frame = open.back();
        if (frame.at == frame.end) {
            open.pop_back();
            visitor.close();
            if (!open.empty())
                ++open.back().at;
            continue;
        }
        const ZEPDictionary::Entry entry = *frame.at;
        if (entry.value.type() != eDictionary) {
            visitor.value(entry.key, entry.value);
            ++frame.at;
            continue;
        }
        const ZEPDictionary* nested = entry.value.asDictionary();
        const bool cycle = std::any_of(open.cbegin(), open.cend(),
                                       [nested](const Frame& outer) { return outer.dictionary == nested; });
        if (cycle || open.size() >= std::size_t(zepformat::kMaxNesting)) {
            visitor.cut(entry.key, cycle ? Cut::Cycle : Cut::TooDeep);
            ++frame.at;
            continue;
        }
        visitor.open(&entry.key);
        // `frame` is not used again: the push may move it.
        open.push_back(Frame{nested, nested->begin(), nested->end()});
    }
}

} // namespace zepnested

#endif // ZEPBASE_ZEPNESTEDWALK_P_H
