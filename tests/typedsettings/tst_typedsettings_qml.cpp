// The generated class in a QQmlEngine without a window, registered as a singleton and
// as a context property: bindings to its properties follow changes made in C++ and
// by another process, and what QML writes is clamped or refused as in C++ and
// reaches the file with sync().

#include "EveryType.h"

#include <SettingsTestSupport.h>

#include <QtCore/QProcess>
#include <QtCore/QScopedPointer>
#include <QtCore/QUrl>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

namespace {

class TypedSettingsQml : public SettingsTest
{
protected:
    QString path() const { return folder.filePath(QStringLiteral("every-type.settings")); }

    QObject* create(const QByteArray& qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        QObject* object = component.create();
        EXPECT_TRUE(object) << component.errorString().toStdString();
        ui.reset(object);
        return object;
    }

    // Made before the engine and destroyed after it, as registerQmlSingleton() asks.
    EveryType settings{path()};
    QQmlEngine engine;
    QScopedPointer<QObject> ui;
};

// One registration a process: QML's type registry is process-wide.
TEST_F(TypedSettingsQml, SingletonBindsAndWrites)
{
    settings.setAutoSync(false);
    EXPECT_GE(settings.registerQmlSingleton("TypedSettingsTest", 1, 0), 0);
    QObject* object = create("import QtQml 2.12\nimport TypedSettingsTest 1.0\n"
                             "QtObject {\n"
                             "    property int width: EveryType.windowWidth\n"
                             "    property string theme: EveryType.theme\n"
                             "    function write() { EveryType.windowWidth = 140; EveryType.theme = 'dark' }\n"
                             "    function reset() { EveryType.windowWidth = undefined }\n"
                             "}\n");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->property("width"), QVariant(800));
    settings.setWindowWidth(1024);
    EXPECT_EQ(object->property("width"), QVariant(1024));

    messages.clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(object, "write"));
    EXPECT_EQ(settings.windowWidth(), 200);
    EXPECT_EQ(object->property("width"), QVariant(200));
    EXPECT_EQ(object->property("theme"), QVariant("dark"));
    EXPECT_EQ(messages.take(), QStringList{"EveryType::setWindowWidth: 140 is below the minimum 200; 200 is used"});
    ASSERT_TRUE(settings.sync());
    EXPECT_EQ(fileBytes(path()), "theme=hdark,window=iwidth!3dd200\n");

    ASSERT_TRUE(QMetaObject::invokeMethod(object, "reset"));
    EXPECT_EQ(object->property("width"), QVariant(800));
    ASSERT_TRUE(settings.sync());
    EXPECT_FALSE(ZEPDictionary::loadFromFile(path())->exists("window.width"));
}

TEST_F(TypedSettingsQml, ContextPropertyFollowsAnotherProcess)
{
    settings.setAsContextProperty(engine.rootContext());
    QObject* object = create("import QtQml 2.12\n"
                             "QtObject {\n"
                             "    property real zoom: everyType.zoom\n"
                             "    function refused() { everyType.theme = 'blue' }\n"
                             "}\n");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->property("zoom"), QVariant(1.0));

    QProcess writer;
    writer.start(QStringLiteral(ZEPBASE_TYPEDSETTINGS_WRITER), {path(), "zoom", "3.5"});
    ASSERT_TRUE(writer.waitForFinished(30000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_TRUE(runEventsUntil([&] { return object->property("zoom") == QVariant(3.5); }, 5000))
        << object->property("zoom").toString().toStdString();

    messages.clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(object, "refused"));
    EXPECT_EQ(settings.theme(), "system");
    EXPECT_EQ(messages.take().size(), 1);
}

} // namespace
