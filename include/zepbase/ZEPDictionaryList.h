#ifndef ZEPBASE_ZEPDICTIONARYLIST_H
#define ZEPBASE_ZEPDICTIONARYLIST_H

#include <zepbase/ZEPBase.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QList>
#include <QtCore/QString>

class QTranslator;
class ZEPDictionaryBase;

// How far one interpolateString() call may expand its text: the text as it stands
// (filled and still to be read) grows to at most max(resultLengthThreshold,
// resultLengthFactor x the text's length) characters, in at most max(replacementThreshold,
// replacementFactor x the "%{name}" placeholders in the text) replacements. Each entry
// asked about a name is one lookup, and a call makes at most as many as a list of one
// entry can make within those two limits: the replacement limit, plus a quarter of the
// length limit (or of the text's length when longer), plus 1. Negative numbers count as
// 0; a default-made value holds the defaults (docs/limits.md).
struct ZEPInterpolationLimits
{
    qsizetype resultLengthThreshold = 8 * 1024 * 1024;
    qsizetype resultLengthFactor = 100;
    qsizetype replacementThreshold = 100000;
    qsizetype replacementFactor = 100;

    friend bool operator==(const ZEPInterpolationLimits& a, const ZEPInterpolationLimits& b)
    {
        return a.resultLengthThreshold == b.resultLengthThreshold && a.resultLengthFactor == b.resultLengthFactor
            && a.replacementThreshold == b.replacementThreshold && a.replacementFactor == b.replacementFactor;
    }
    friend bool operator!=(const ZEPInterpolationLimits& a, const ZEPInterpolationLimits& b) { return !(a == b); }
};

// An ordered list of dictionaries consulted in turn: for a name, the first entry
// whose contains() answers true wins. The list holds one reference per entry (the
// same dictionary may stand in it more than once); null pointers are skipped.
// Unsynchronized: callers serialize.
class ZEPBASE_EXPORT ZEPDictionaryList : public ZEPBase
{
public:
    ZEPDictionaryList();
    // Shares the other list's entries (one more reference each), literal ones staying
    // literal, and takes its limits.
    ZEPDictionaryList(const ZEPDictionaryList& other);
    explicit ZEPDictionaryList(const QList<ZEPDictionaryBase*>& list);
    // Releases every entry once, in list order.
    ~ZEPDictionaryList() override;

    // Takes the other list's entries, retaining each before the old ones are released,
    // and its limits. Assigning a plain list replaces the entries only, all plain.
    ZEPDictionaryList& operator=(const ZEPDictionaryList& other);
    ZEPDictionaryList& operator=(const QList<ZEPDictionaryBase*>& list);

    // Adds the dictionary at the end and retains it; null is ignored.
    void append(ZEPDictionaryBase* dictionary);
    // The same for a dictionary of values that users typed: a replacement found in this
    // entry is localized as any other, then put in as it stands, never searched for
    // placeholders again ("%{secret}" in a user name stays "%{secret}"), nor read with
    // the text around it. Copies of the list and assignments from one keep the mark;
    // assigning a plain QList makes every entry plain.
    void appendLiteral(ZEPDictionaryBase* dictionary);

    // The value of `name` in the first entry that holds it, or an eNull value. The
    // entry is stored in `*foundIn` (null when none), borrowed: no reference is added.
    ZEPValue search(const QString& name, ZEPDictionaryBase** foundIn);

    // `text` with every "%{name}" placeholder (name: one or more of A-Z a-z 0-9 - _)
    // that an entry holds replaced by its value passed through
    // ZEPTranslatorCache::localizeString, logging "found rep: <replacement> for <name>"
    // for each. Placeholders inside a replacement are filled in turn, except one that
    // would lead back to a name being filled, which is left as it is. Unknown names
    // stay unchanged. `translator` may be null. Bounded by interpolationLimits(): a
    // replacement that would pass a limit is not made, the placeholders still unfilled
    // stay as they stand, one "Error " line says which limit stopped the call.
    QString interpolateString(const QString& text, QTranslator* translator) const;
    // The same with a count: each value is localized with `n` (plural forms, "%n" and
    // "%Ln" filled as QCoreApplication::translate fills them), except that a value whose
    // translation has no plural forms keeps that translation for every count. `text`
    // itself is not searched for "%n". A negative `n` gives what the two-argument form
    // gives.
    QString interpolateString(const QString& text, QTranslator* translator, int n) const;

    // The limits of this list's interpolateString() calls; the defaults until set.
    ZEPInterpolationLimits interpolationLimits() const;
    void setInterpolationLimits(const ZEPInterpolationLimits& limits);

private:
    QList<ZEPDictionaryBase*> dictionaries;
};

#endif // ZEPBASE_ZEPDICTIONARYLIST_H
