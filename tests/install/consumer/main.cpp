/*
 * Logs one line through zepbase and returns 0, needing just the library and QtCore.
 */
#include <QtCore/QString>
#include <zepbase/ZEPBase.h>
int main()
{
    ZEPBase::logDebug(QStringLiteral("installed zepbase answers"));
    return 0;
}
