#include <zepbase/ZEPBase.h>
#include <QtCore/QString>
int main() { ZEPBase::logDebug(QStringLiteral("installed zepbase answers")); return 0; }
