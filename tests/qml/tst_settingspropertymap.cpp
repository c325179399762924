// ZEPSettingsPropertyMap in a QQmlEngine without a window: what QML sees of a
// ZEPSettings without a schema, bindings that follow changes made here, in another
// object on the file and in QML, and what QML writes, in the file after sync().

#include <SettingsTestSupport.h>

#include <zepbase/ZEPSettingsPropertyMap.h>

#include <QtCore/QScopedPointer>
#include <QtCore/QUrl>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

#include <memory>

namespace {

class PropertyMap : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        defaults = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary);
        defaults->setOwn(QStringLiteral("window.width"), 800);
        defaults->setOwn(QStringLiteral("window.height"), 600);
        defaults->set(QStringLiteral("theme"), "light");
        defaults->set(QStringLiteral("zoom"), 1.0);
        defaults->set(QStringLiteral("tags"), QStringList{"a", "b"});
    }

    // The settings of `file` over the defaults, shown in `map` as the context property
    // "settings".
    void open()
    {
        settings = std::make_unique<ZEPSettings>(file, defaults.get());
        settings->setAutoSync(false);
        map = std::make_unique<ZEPSettingsPropertyMap>(settings.get());
        engine.rootContext()->setContextProperty(QStringLiteral("settings"), map.get());
    }

    // An object of the QML `body`, written in a QtObject.
    QObject* create(const QByteArray& body)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.12\nQtObject {\n" + body + "\n}\n", QUrl());
        QObject* object = component.create();
        EXPECT_TRUE(object) << component.errorString().toStdString();
        objects.emplace_back(object);
        return object;
    }

    ZEPRef<ZEPDictionary> defaults;
    QQmlEngine engine;
    std::unique_ptr<ZEPSettings> settings;
    std::unique_ptr<ZEPSettingsPropertyMap> map;
    std::vector<std::unique_ptr<QObject>> objects;
};

const QByteArray kBindings = "property var width: settings.window.width\n"
                             "property var theme: settings.theme\n"
                             "property var zoom: settings.zoom\n"
                             "property var tags: settings.tags\n";

TEST_F(PropertyMap, ShowsTheFileOverTheDefaultsNested)
{
    ASSERT_TRUE(writeBytes(file, "extra=hx,window=iwidth!3dd1024\n"));
    open();
    EXPECT_EQ(map->keys(), (QStringList{"extra", "tags", "theme", "window", "zoom"}));
    QObject* ui = create(kBindings + "property var height: settings.window.height\nproperty var extra: settings.extra");
    ASSERT_TRUE(ui);
    EXPECT_EQ(ui->property("width"), QVariant(1024));
    EXPECT_EQ(ui->property("height"), QVariant(600));
    EXPECT_EQ(ui->property("theme"), QVariant("light"));
    EXPECT_EQ(ui->property("zoom"), QVariant(1.0));
    EXPECT_EQ(ui->property("tags").toStringList(), (QStringList{"a", "b"}));
    EXPECT_EQ(ui->property("extra"), QVariant("x"));
    EXPECT_EQ(map->settings(), settings.get());
}

TEST_F(PropertyMap, BindingsFollowChangesHere)
{
    open();
    QObject* ui = create(kBindings);
    ASSERT_TRUE(ui);
    settings->setValue(QStringLiteral("window.width"), 1024);
    settings->setValue(QStringLiteral("theme"), "dark");
    EXPECT_EQ(ui->property("width"), QVariant(1024));
    EXPECT_EQ(ui->property("theme"), QVariant("dark"));
    settings->remove(QStringLiteral("window.width"));
    EXPECT_EQ(ui->property("width"), QVariant(800));

    // A value that the settings did not have when the map was made shows too.
    settings->setValue(QStringLiteral("window.x"), 5);
    EXPECT_EQ(create("property var x: settings.window.x")->property("x"), QVariant(5));
    // A dictionary replaced by a value, and a value by a dictionary.
    settings->setValue(QStringLiteral("window"), 7);
    settings->setValue(QStringLiteral("theme.name"), "dark");
    EXPECT_EQ(create("property var window: settings.window\nproperty var name: settings.theme.name")->property("name"),
              QVariant("dark"));
    EXPECT_EQ(objects.back()->property("window"), QVariant(7));
}

TEST_F(PropertyMap, BindingsFollowAnotherWriterOfTheFile)
{
    open();
    QObject* ui = create(kBindings);
    ASSERT_TRUE(ui);
    ZEPSettings other(file);
    other.setValue(QStringLiteral("window.width"), 1280);
    ASSERT_TRUE(other.sync());
    EXPECT_TRUE(runEventsUntil([&] { return ui->property("width") == QVariant(1280); }, 5000))
        << ui->property("width").toString().toStdString();
}

// What QML writes goes to the settings as the kind the value has (JavaScript has one
// kind of number), and reaches the file with sync().
TEST_F(PropertyMap, WritesFromQmlReachTheFile)
{
    open();
    QObject* ui = create(kBindings
                         + "function write() {\n"
                           "    settings.window.width = 1024.0\n"
                           "    settings.theme = 'dark'\n"
                           "    settings.zoom = 2\n"
                           "    settings.tags = ['x', 'y z']\n"
                           "}\n");
    ASSERT_TRUE(ui);
    ASSERT_TRUE(QMetaObject::invokeMethod(ui, "write"));
    EXPECT_EQ(settings->value(QStringLiteral("window.width")), ZEPValue(1024));
    EXPECT_EQ(settings->value(QStringLiteral("theme")), ZEPValue("dark"));
    EXPECT_EQ(settings->value(QStringLiteral("zoom")), ZEPValue(2.0));
    EXPECT_EQ(settings->value(QStringLiteral("tags")), ZEPValue(QStringList{"x", "y z"}));
    EXPECT_EQ(ui->property("width"), QVariant(1024));
    EXPECT_EQ(ui->property("theme"), QVariant("dark"));

    EXPECT_TRUE(fileBytes(file).isEmpty());
    ASSERT_TRUE(settings->sync());
    const auto written = ZEPDictionary::loadFromFile(file);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->marshal(), "tags=j!232!3ax!2cy!2120z,theme=hdark,window=iwidth!3dd1024,zoom=e2");
}

// undefined or null takes the value out of the user layer, so that the default shows;
// what the settings cannot hold is refused with one line.
TEST_F(PropertyMap, UndefinedRemovesAndObjectsAreRefused)
{
    ASSERT_TRUE(writeBytes(file, "theme=hdark,window=iwidth!3dd1024\n"));
    open();
    QObject* ui = create(kBindings
                         + "function clear() { settings.window.width = undefined; settings.theme = null }\n"
                           "function refused() { settings.zoom = { a: 1 }; settings.tags = [1, 2] }\n");
    ASSERT_TRUE(ui);
    ASSERT_TRUE(QMetaObject::invokeMethod(ui, "clear"));
    EXPECT_EQ(ui->property("width"), QVariant(800));
    EXPECT_EQ(ui->property("theme"), QVariant("light"));
    EXPECT_FALSE(settings->dictionary()->keys().contains("theme"));

    messages.clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(ui, "refused"));
    EXPECT_EQ(settings->value(QStringLiteral("zoom")), ZEPValue(1.0));
    EXPECT_EQ(settings->value(QStringLiteral("tags")), ZEPValue(QStringList{"a", "b"}));
    const QStringList lines = messages.take();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.at(0).startsWith("Error  ZEPSettingsPropertyMap: zoom: a ")) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(0).endsWith(" is no settings value; zoom stays as it was")) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).startsWith("Error  ZEPSettingsPropertyMap: tags: a ")) << lines.at(1).toStdString();
}

TEST_F(PropertyMap, OutlivesItsSettings)
{
    open();
    QObject* ui = create(kBindings);
    ASSERT_TRUE(ui);
    settings.reset();
    EXPECT_EQ(map->settings(), nullptr);
    EXPECT_EQ(ui->property("width"), QVariant(800));
}

} // namespace
