// Internal, not API.
//
// The leaves of settings dictionaries, which ZEPSettings compares, merges and reports.
// A leaf is a value that is not a nested dictionary with entries; a nested dictionary
// with entries is a group, whose own entries are its children. Paths are lists of steps,
// each a whole key, so that keys holding "." compare and merge as they stand. Only own
// entries count: parents (the defaults) are never compared.

#ifndef ZEPBASE_ZEPSETTINGSLEAVES_P_H
#define ZEPBASE_ZEPSETTINGSLEAVES_P_H

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace zepleaves {

// One leaf that differs, and what it becomes: `value` where `present`, gone otherwise.
struct Change
{
    QStringList steps;
    bool present = false;
    ZEPValue value;
};
using Changes = QList<Change>;

// The leaves in which `to` differs from `from` (either may be null: no dictionary), in
// key order, depth first: each leaf that `to` holds with another value, or where `from`
// holds none, and each leaf of `from` that `to` does not hold. A leaf replaced by a group
// is removed before the group's leaves are given; a group replaced by a leaf gives the
// leaf before the group's leaves go. With `firstOnly`, at most one.
Changes differences(const ZEPDictionary* from, const ZEPDictionary* to, bool firstOnly = false);
// The same for the values `from` and `to` (either may be null) at the path `at`.
Changes differencesAt(const QStringList& at, const ZEPValue* from, const ZEPValue* to);

// How apply() treats a target that already has structure of its own.
enum class Apply {
    // Make the target hold what the changes say, exactly: each change replaces what is at
    // its path.
    Exactly,
    // Put changes over another writer's dictionary: an empty dictionary set where the
    // target holds a dictionary leaves that one (and its leaves) in place, and a removal
    // that empties a nested dictionary removes that too.
    Merging,
};
// Applies `changes` to the own entries of `target`, in their order; true when the target
// changed. Empty dictionaries are stored as new ones, never shared with the change.
bool apply(ZEPDictionary& target, const Changes& changes, Apply how);
// Removes the own leaf or group at `steps`, and each nested dictionary that this leaves
// empty on the way up; false when there is none.
bool removeAt(ZEPDictionary& target, const QStringList& steps);

// True when two leaves are the same: ZEPValue's ==, except that NaN equals NaN and two
// empty dictionaries are equal.
bool sameLeaf(const ZEPValue* a, const ZEPValue* b);

// `change` as the settings file carries it: its value as it reads back from its text.
// False when the text cannot carry a step or the value (a pointer, a group cut as a cycle
// or too deep, text that does not read back whole); such a change is not written.
bool storedForm(Change& change);

} // namespace zepleaves

#endif // ZEPBASE_ZEPSETTINGSLEAVES_P_H
