// Another process on a settings file: sets one property of the generated class and
// syncs. Exit status 0 when the sync succeeded, 1 when it failed, 2 for bad arguments.
//
//   zepbase_typedsettings_writer FILE PROPERTY VALUE

#include "EveryType.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QVariant>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4)
        return 2;
    EveryType settings(arguments.at(1));
    if (!settings.setProperty(arguments.at(2).toUtf8().constData(), arguments.at(3)))
        return 2;
    return settings.sync() ? 0 : 1;
}
