// Typed settings from a schema: editor.json describes a text editor's settings, and
// zepbase_add_settings makes the class EditorSettings of it at build time. The
// program uses the class from C++ and from QML, in a QQmlEngine without a window.
//
//   typed-settings [FILE]   the settings file; by default one in a new temporary folder

#include "EditorSettings.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPSettingsPropertyMap.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QScopedPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The library's lines ("<process id>:<text>") where they arrive.
void showLibraryLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    say(QStringLiteral("      log: ") + message);
}

void show(const EditorSettings& settings)
{
    say(QStringLiteral("   window %1 x %2, font %3 %4 pt, theme %5, autosave %6, recent files %7 (at most %8), "
                       "new documents \"%9\"")
            .arg(settings.windowWidth())
            .arg(settings.windowHeight())
            .arg(settings.fontFamily())
            .arg(settings.fontSize())
            .arg(settings.theme(), settings.autosave() ? QStringLiteral("on") : QStringLiteral("off"))
            .arg(settings.recentFiles().size())
            .arg(settings.recentLimit())
            .arg(settings.untitled()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    qInstallMessageHandler(showLibraryLog);
    QTemporaryDir folder;
    const QString path
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : folder.filePath(QStringLiteral("editor.settings"));

    say(QStringLiteral("1. The defaults, from the schema"));
    EditorSettings settings(path);
    show(settings);

    say(QStringLiteral("2. Set from C++"));
    settings.setWindowWidth(140);              // below the minimum: 200 is stored
    settings.setTheme(QStringLiteral("blue")); // no such theme: refused
    settings.setFontSize(14);
    settings.setRecentFiles({QStringLiteral("notes.txt"), QStringLiteral("todo.txt")});
    settings.setAutosave(true); // the default: nothing to write
    show(settings);

    say(QStringLiteral("3. The same settings in QML"));
    QQmlEngine engine;
    settings.registerQmlSingleton("Editor", 1, 0);
    // Any ZEPSettings, with a schema or without, as a QQmlPropertyMap.
    ZEPSettingsPropertyMap values(&settings);
    engine.rootContext()->setContextProperty(QStringLiteral("values"), &values);
    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(EXAMPLE_QML)));
    QScopedPointer<QObject> ui(component.create());
    if (!ui) {
        say(component.errorString());
        return 1;
    }
    say(QStringLiteral("   QML: ") + ui->property("summary").toString());
    settings.setWindowWidth(1024);
    say(QStringLiteral("   after setWindowWidth(1024) in C++, QML: ") + ui->property("summary").toString());
    QMetaObject::invokeMethod(ui.data(), "useDarkTheme");
    say(QStringLiteral("   after useDarkTheme() in QML, C++: theme ") + settings.theme());

    say(QStringLiteral("4. The file after sync(): only what differs from the defaults"));
    QString error;
    if (!settings.sync(&error)) {
        say(QStringLiteral("   sync failed: ") + error);
        return 1;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    say(QStringLiteral("   ") + QString::fromUtf8(file.readAll()).trimmed());
    const auto stored = ZEPDictionary::loadFromFile(path);
    say(QStringLiteral("   as JSON: ")
        + QString::fromUtf8(QJsonDocument(stored->toJsonObject()).toJson(QJsonDocument::Compact)));
    say(QStringLiteral("done"));
    return 0;
}
