#include <zepbase/ZEPParseError.h>

#include "foundation/ZEPTextFormat_p.h"

QString ZEPParseError::errorString() const
{
    switch (kind) {
    case NoError:
        return QStringLiteral("no error");
    case BadEscape:
        return QStringLiteral("an escape that does not read as a number");
    case ShortEscape:
        return QStringLiteral("an escape cut short by the end of the text");
    case ZeroByte:
        return QStringLiteral("a zero byte ends the text early");
    case BadUtf8:
        return QStringLiteral("escaped bytes that are not UTF-8");
    case Unescaped:
        return QStringLiteral("a character that encoded text does not hold");
    case NotAnItem:
        return QStringLiteral("an item that is not key=value");
    case EmptyItem:
        return QStringLiteral("an empty item");
    case UnknownTag:
        return QStringLiteral("a value of no kind that reads back");
    case BadNumber:
        return QStringLiteral("a number that does not read");
    case BadBool:
        return QStringLiteral("a bool that is neither true nor false");
    case BadList:
        return QStringLiteral("a text that is not an encoded list");
    case TooDeep:
        return QStringLiteral("nesting deeper than %1 levels").arg(zepformat::kMaxNesting);
    case NotReadable:
        return QStringLiteral("a file that cannot be read");
    case TooLarge:
        return QStringLiteral("a file larger than the reader takes, or than the memory at hand");
    }
    return QStringLiteral("unknown problem");
}
