#ifndef ZEPBASE_ZEPDICTIONARYLIST_H
#define ZEPBASE_ZEPDICTIONARYLIST_H

#include <zepbase/ZEPBase.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QList>
#include <QtCore/QString>

class QTranslator;
class ZEPDictionaryBase;

// An ordered list of dictionaries consulted in turn: for a name, the first entry
// whose contains() answers true wins. The list holds one reference per entry (the
// same dictionary may stand in it more than once); null pointers are skipped.
// Unsynchronized: callers serialize.
class ZEPBASE_EXPORT ZEPDictionaryList : public ZEPBase
{
public:
    ZEPDictionaryList();
    ZEPDictionaryList(const ZEPDictionaryList& other);
    explicit ZEPDictionaryList(const QList<ZEPDictionaryBase*>& list);
    // Releases every entry once, in list order.
    ~ZEPDictionaryList() override;

    // Takes the other list's entries, retaining each before the old ones are released.
    ZEPDictionaryList& operator=(const ZEPDictionaryList& other);
    ZEPDictionaryList& operator=(const QList<ZEPDictionaryBase*>& list);

    // Adds the dictionary at the end and retains it; null is ignored.
    void append(ZEPDictionaryBase* dictionary);

    // The value of `name` in the first entry that holds it, or an eNull value. The
    // entry is stored in `*foundIn` (null when none), borrowed: no reference is added.
    ZEPValue search(const QString& name, ZEPDictionaryBase** foundIn);

    // `text` with every "%{name}" placeholder (name: one or more of A-Z a-z 0-9 - _)
    // that an entry holds replaced by its value passed through
    // ZEPTranslatorCache::localizeString, logging "found rep: <replacement> for <name>"
    // for each. Placeholders inside a replacement are filled in turn, except one that
    // would lead back to a name being filled, which is left as it is. Unknown names
    // stay unchanged. `translator` may be null.
    QString interpolateString(const QString& text, QTranslator* translator) const;
    // The same with a count: each value is localized with `n` (plural forms, "%n" and
    // "%Ln" filled as QCoreApplication::translate fills them). `text` itself is not
    // searched for "%n". A negative `n` gives what the two-argument form gives.
    QString interpolateString(const QString& text, QTranslator* translator, int n) const;

private:
    QList<ZEPDictionaryBase*> dictionaries;
};

#endif // ZEPBASE_ZEPDICTIONARYLIST_H
