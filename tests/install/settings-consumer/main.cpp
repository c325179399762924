/*
 * Checks that one settings change reaches three readers: the C++ getter, a binding on the QML
 * singleton and a binding on the property map, which QML sees as "map".
 */
#include "ConsumerSettings.h"

#include <zepbase/ZEPSettingsPropertyMap.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QScopedPointer>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

#include <cstdio>

// Prints "volume <C++> <QML, generated property> <QML, property map>" after a change
// made in C++, and exits 0 when the sync succeeds.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    ConsumerSettings settings(folder.filePath(QStringLiteral("consumer.settings")));
    QQmlEngine engine;
    // The singleton and the context property must exist before create(), as the QML text imports
    // Consumer 1.0 and reads map.
    settings.registerQmlSingleton("Consumer", 1, 0);
    ZEPSettingsPropertyMap map(&settings);
    engine.rootContext()->setContextProperty(QStringLiteral("map"), &map);
    QQmlComponent component(&engine);
    component.setData(
        "import QtQml 2.12\nimport Consumer 1.0\n"
        "QtObject { property int typed: ConsumerSettings.soundVolume; property int mapped: map.sound.volume }",
        QUrl());
    QScopedPointer<QObject> root(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", component.errorString().toUtf8().constData());
        return 1;
    }
    // The bindings already hold the old value here, so they show the new one only if they are
    // evaluated again.
    settings.setSoundVolume(140);
    std::printf("volume %d %d %d\n", settings.soundVolume(), root->property("typed").toInt(),
                root->property("mapped").toInt());
    return settings.sync() ? 0 : 1;
}
