// Internal, not API.
//
// ZEPValue's private machinery, for the text reader: a friend of the class, hidden as
// everything the library does not export.

#ifndef ZEPBASE_ZEPVALUE_P_H
#define ZEPBASE_ZEPVALUE_P_H

#include <zepbase/ZEPValue.h>

#include <QtCore/QString>

class ZEPValuePrivate
{
public:
    // Makes `value` an eStringList that holds `listText` as it stands, as reading the
    // value text "j" and that text encoded does.
    static void setListText(ZEPValue& value, QString listText);
};

#endif // ZEPBASE_ZEPVALUE_P_H
