// The class that zepbase-settingsc makes of every-type.json, used as a program uses
// it: defaults on an empty file, values through the file and back, clamping, enum
// names, defaults left out of the file, the property signals, and a change by a
// second process. The entries are reached through their Q_PROPERTY, as QML reaches
// them; the typed members are used where a row says what they give.

#include "EveryType.h"

#include <RowName.h>
#include <SettingsTestSupport.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPStrings.h>

#include <gtest/gtest.h>

#include <QtCore/QDebug>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTranslator>
#include <QtCore/QVariant>

#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <utility>

// Values in test failures as qDebug() shows them.
void PrintTo(const QVariant& value, std::ostream* out)
{
    QString text;
    QDebug(&text) << value;
    *out << text.toStdString();
}

namespace {

using Signal = void (EveryType::*)();

// One entry of the schema: its property and signal, its default as the getter and
// as the defaults layer give it, and another value in its range, as set and as stored.
struct EntryRow
{
    const char* name;
    const char* path;
    Signal changed;
    QVariant defaultValue;
    ZEPValue storedDefault;
    QVariant other;
    ZEPValue storedOther;
};

void PrintTo(const EntryRow& row, std::ostream* out)
{
    *out << row.name;
}

const QDateTime kEpoch(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
const QDateTime kLastRun(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
const QString kGreeting = QString::fromUtf8("Caf\xc3\xa9 \"100%\"");

// clang-format off
const EntryRow kEntries[] = {
    {"enabled", "enabled", &EveryType::enabledChanged, true, ZEPValue(true), false, ZEPValue(false)},
    {"windowWidth", "window.width", &EveryType::windowWidthChanged, 800, ZEPValue(800), 1024, ZEPValue(1024)},
    {"windowOffset", "window.offset", &EveryType::windowOffsetChanged, 0, ZEPValue(0),
     std::numeric_limits<int>::min(), ZEPValue(std::numeric_limits<qint32>::min())},
    {"historyLimit", "history.limit", &EveryType::historyLimitChanged, 50, ZEPValue(50), -7, ZEPValue(-7)},
    // Past 32 bits an int64 is stored as its digits.
    {"cacheBytes", "cache.bytes", &EveryType::cacheBytesChanged, qint64(5000000000), ZEPValue("5000000000"),
     qint64(12), ZEPValue(12)},
    {"zoom", "zoom", &EveryType::zoomChanged, 1.0, ZEPValue(1.0), 2.5, ZEPValue(2.5)},
    {"opacity", "opacity", &EveryType::opacityChanged, 0.9, ZEPValue(0.9), -3.0, ZEPValue(-3.0)},
    {"userName", "user.name", &EveryType::userNameChanged, "Kim Lee", ZEPValue("Kim Lee"), "Robin", ZEPValue("Robin")},
    {"userGreeting", "user.greeting", &EveryType::userGreetingChanged, kGreeting, ZEPValue(kGreeting), "",
     ZEPValue("")},
    // The library's localizable form: the default as (context, source, disambiguation),
    // a text set in its place encoded.
    {"title", "title", &EveryType::titleChanged, "Untitled", ZEPValue(marshalStringList({"EveryType", "Untitled", ""})),
     "My report", ZEPValue("My!20report")},
    {"recentFiles", "recent-files", &EveryType::recentFilesChanged, QStringList{"a.txt", "b c.txt"},
     ZEPValue(QStringList{"a.txt", "b c.txt"}), QStringList{}, ZEPValue(QStringList{})},
    // Dates as ISO 8601 text with milliseconds; no date as the empty text.
    {"lastRun", "last_run", &EveryType::lastRunChanged, QDateTime(), ZEPValue(""), kLastRun,
     ZEPValue("2025-01-02T03:04:05.678Z")},
    {"epoch", "epoch", &EveryType::epochChanged, kEpoch, ZEPValue("2024-05-01T12:00:00.000Z"), QDateTime(),
     ZEPValue("")},
    {"theme", "theme", &EveryType::themeChanged, "system", ZEPValue("system"), "dark", ZEPValue("dark")},
    {"fontPointSize", "ui.font-size", &EveryType::fontPointSizeChanged, 10.5, ZEPValue(10.5), 72.0, ZEPValue(72.0)},
};
// clang-format on

QByteArray capitalized(const char* name)
{
    QByteArray text(name);
    text[0] = char(QChar::toUpper(uint(text[0])));
    return text;
}

// The invokable is<Name>Default().
bool isDefault(EveryType& settings, const char* name)
{
    bool answer = false;
    const QByteArray method = "is" + capitalized(name) + "Default";
    EXPECT_TRUE(QMetaObject::invokeMethod(&settings, method.constData(), Q_RETURN_ARG(bool, answer)))
        << method.constData();
    return answer;
}

void reset(EveryType& settings, const char* name)
{
    const QByteArray method = "reset" + capitalized(name);
    EXPECT_TRUE(QMetaObject::invokeMethod(&settings, method.constData())) << method.constData();
}

// The emissions of every property's signal, by property.
class Emitted
{
public:
    explicit Emitted(EveryType& settings)
    {
        for (const EntryRow& row : kEntries) {
            const std::string name = row.name;
            QObject::connect(&settings, row.changed, &m_context, [this, name] { ++m_counts[name]; });
        }
    }
    // What was emitted since the last take().
    std::map<std::string, int> take() { return std::exchange(m_counts, {}); }

private:
    QObject m_context;
    std::map<std::string, int> m_counts;
};

class TypedSettings : public SettingsTest
{
protected:
    QString path() const { return folder.filePath(QStringLiteral("every-type.settings")); }
    // The file as it is now; an empty dictionary when there is none.
    ZEPRef<ZEPDictionary> file() const
    {
        const auto read = ZEPDictionary::loadFromFile(path());
        return read ? read : ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary);
    }
};

class Entry : public TypedSettings, public ::testing::WithParamInterface<EntryRow>
{
};

TEST_P(Entry, EmptyFileGivesTheDefault)
{
    const EntryRow& row = GetParam();
    EveryType settings(path());
    EXPECT_EQ(settings.property(row.name), row.defaultValue);
    EXPECT_TRUE(isDefault(settings, row.name));
    EXPECT_EQ(settings.value(row.path), row.storedDefault) << "the defaults layer";
}

TEST_P(Entry, ValueGoesThroughTheFileAndBack)
{
    const EntryRow& row = GetParam();
    {
        EveryType settings(path());
        ASSERT_TRUE(settings.setProperty(row.name, row.other));
        EXPECT_EQ(settings.property(row.name), row.other);
        EXPECT_FALSE(isDefault(settings, row.name));
        EXPECT_EQ(settings.value(row.path), row.storedOther);
        ASSERT_TRUE(settings.sync());
    }
    EXPECT_EQ(file()->getValue(row.path), row.storedOther);
    EveryType again(path());
    EXPECT_EQ(again.property(row.name), row.other);
}

// A value equal to its default leaves the file: setting it removes what was there,
// and on an empty file it writes nothing.
TEST_P(Entry, DefaultIsNotWritten)
{
    const EntryRow& row = GetParam();
    EveryType settings(path());
    ASSERT_TRUE(settings.setProperty(row.name, row.other));
    ASSERT_TRUE(settings.sync());
    ASSERT_TRUE(file()->exists(row.path));

    ASSERT_TRUE(settings.setProperty(row.name, row.defaultValue));
    EXPECT_TRUE(isDefault(settings, row.name));
    ASSERT_TRUE(settings.sync());
    EXPECT_FALSE(file()->exists(row.path));

    QTemporaryDir other;
    const QString fresh = other.filePath(QStringLiteral("fresh.settings"));
    EveryType unchanged(fresh);
    ASSERT_TRUE(unchanged.setProperty(row.name, row.defaultValue));
    ASSERT_TRUE(unchanged.sync());
    const auto written = ZEPDictionary::loadFromFile(fresh);
    EXPECT_TRUE(!written || !written->exists(row.path));
}

// Each change emits its property's signal once and no other; a set that changes
// nothing emits nothing; a reset to the default is a change.
TEST_P(Entry, SignalComesOncePerChange)
{
    const EntryRow& row = GetParam();
    EveryType settings(path());
    Emitted emitted(settings);
    const std::map<std::string, int> once{{row.name, 1}};
    ASSERT_TRUE(settings.setProperty(row.name, row.other));
    EXPECT_EQ(emitted.take(), once);
    ASSERT_TRUE(settings.setProperty(row.name, row.other));
    EXPECT_EQ(emitted.take(), (std::map<std::string, int>{}));
    reset(settings, row.name);
    EXPECT_EQ(settings.property(row.name), row.defaultValue);
    EXPECT_EQ(emitted.take(), once);
    reset(settings, row.name);
    EXPECT_EQ(emitted.take(), (std::map<std::string, int>{}));
}

INSTANTIATE_TEST_SUITE_P(TypedSettings, Entry, ::testing::ValuesIn(kEntries), rowName);

// A setter given a number outside the range stores the nearer end and logs one line;
// NaN, which no range holds, changes nothing.
struct ClampRow
{
    const char* name;
    const char* property;
    QVariant input;
    QVariant stored;
    const char* line;
};

void PrintTo(const ClampRow& row, std::ostream* out)
{
    *out << row.name;
}

class Clamp : public TypedSettings, public ::testing::WithParamInterface<ClampRow>
{
};

// clang-format off
const ClampRow kClamps[] = {
    {"int_below", "windowWidth", 140, 200, "EveryType::setWindowWidth: 140 is below the minimum 200; 200 is used"},
    {"int_above", "windowWidth", 99999, 4000, "EveryType::setWindowWidth: 99999 is above the maximum 4000; 4000 is used"},
    {"int_at_min", "windowWidth", 200, 200, nullptr},
    {"int_at_max", "windowWidth", 4000, 4000, nullptr},
    {"int_lowest_open_min", "windowOffset", std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), nullptr},
    {"int64_below", "cacheBytes", qint64(-1), qint64(0), "EveryType::setCacheBytes: -1 is below the minimum 0; 0 is used"},
    {"int64_above", "cacheBytes", std::numeric_limits<qint64>::max(), qint64(9000000000),
     "EveryType::setCacheBytes: 9223372036854775807 is above the maximum 9000000000; 9000000000 is used"},
    {"double_below", "zoom", 0.1, 0.25, "EveryType::setZoom: 0.1 is below the minimum 0.25; 0.25 is used"},
    {"double_above", "zoom", 1e300, 8.0, "EveryType::setZoom: 1e+300 is above the maximum 8; 8 is used"},
    {"double_infinity", "opacity", std::numeric_limits<double>::infinity(), 1.0,
     "EveryType::setOpacity: inf is above the maximum 1; 1 is used"},
    {"double_open_min", "opacity", -1e300, -1e300, nullptr},
    {"double_nan", "zoom", std::nan(""), 1.0, "Error  EveryType::setZoom: NaN is outside every range; the value stays as it was"},
};
// clang-format on

TEST_P(Clamp, StoresTheNearerEndWithOneLine)
{
    const ClampRow& row = GetParam();
    EveryType settings(path());
    messages.clear();
    ASSERT_TRUE(settings.setProperty(row.property, row.input));
    EXPECT_EQ(settings.property(row.property), row.stored);
    EXPECT_EQ(messages.take(), row.line ? QStringList{QString::fromUtf8(row.line)} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(TypedSettings, Clamp, ::testing::ValuesIn(kClamps), rowName);

// A date keeps its moment and its offset from UTC through the file, as the
// dictionary's own setter writes it; a local time is written with its offset.
TEST_F(TypedSettings, DateKeepsItsOffset)
{
    const QDateTime shifted(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::OffsetFromUTC, 3600);
    const QDateTime local(QDate(2025, 7, 1), QTime(9, 30), Qt::LocalTime);
    {
        EveryType settings(path());
        settings.setLastRun(shifted);
        settings.setEpoch(local);
        ZEPDictionary expected;
        expected.set(QStringLiteral("epoch"), local);
        EXPECT_EQ(settings.value(QStringLiteral("last_run")), ZEPValue("2025-01-02T03:04:05.678+01:00"));
        EXPECT_EQ(settings.value(QStringLiteral("epoch")), expected.getValue(QStringLiteral("epoch")));
        ASSERT_TRUE(settings.sync());
    }
    EveryType again(path());
    EXPECT_EQ(again.lastRun(), shifted);
    EXPECT_EQ(again.lastRun().offsetFromUtc(), 3600);
    EXPECT_EQ(again.epoch().toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
    EXPECT_EQ(again.epoch().offsetFromUtc(), local.offsetFromUtc());
}

TEST_F(TypedSettings, EnumRefusesUnknownNames)
{
    EveryType settings(path());
    settings.setTheme(QStringLiteral("dark"));
    Emitted emitted(settings);
    MessageCapture log;
    settings.setTheme(QStringLiteral("Dark"));
    EXPECT_EQ(settings.theme(), "dark");
    EXPECT_EQ(
        log.messages(),
        QStringList{"Error  EveryType::setTheme: \"Dark\" is not one of \"light\", \"dark\", \"system\"; the value "
                    "stays as it was"});
    EXPECT_TRUE(emitted.take().empty());
    EXPECT_EQ(EveryType::themeValues(), (QStringList{"light", "dark", "system"}));
}

// What the file holds where it holds something else than a setter writes (edited by
// hand, written by another program): the getter gives the default, or a number
// brought into the range.
struct ReadRow
{
    const char* name;
    QByteArray text;
    const char* property;
    QVariant read;
};

void PrintTo(const ReadRow& row, std::ostream* out)
{
    *out << row.name;
}

class ReadBack : public TypedSettings, public ::testing::WithParamInterface<ReadRow>
{
};

// clang-format off
const ReadRow kReads[] = {
    {"int_above_max", "window=iwidth!3dd99999", "windowWidth", 4000},
    {"int_as_text", "window=iwidth!3dh900", "windowWidth", 800},
    {"int_as_double", "window=iwidth!3de900", "windowWidth", 800},
    {"int64_digits", "cache=ibytes!3dh8000000000", "cacheBytes", qint64(8000000000)},
    {"int64_digits_above_max", "cache=ibytes!3dh9999999999", "cacheBytes", qint64(9000000000)},
    {"int64_not_digits", "cache=ibytes!3dh8e9", "cacheBytes", qint64(5000000000)},
    {"double_from_long", "zoom=d3", "zoom", 3.0},
    {"double_below_min", "zoom=e0!2e01", "zoom", 0.25},
    {"bool_as_long", "enabled=d0", "enabled", true},
    {"enum_unknown", "theme=hblue", "theme", "system"},
    {"string_as_list", "user=iname!3dj!21231!213ax", "userName", "Kim Lee"},
    {"list_as_string", "recent-files=hx", "recentFiles", QStringList{"a.txt", "b c.txt"}},
    {"datetime_not_iso", "epoch=hyesterday", "epoch", QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC)},
    {"datetime_none", "epoch=h", "epoch", QDateTime()},
    {"translatable_plain", "title=hMy!2120report", "title", "My report"},
};
// clang-format on

TEST_P(ReadBack, GivesTheDefaultOrTheRange)
{
    const ReadRow& row = GetParam();
    ASSERT_TRUE(writeBytes(path(), row.text + '\n'));
    EveryType settings(path());
    ASSERT_EQ(settings.status(), ZEPSettings::NoError) << settings.errorString().toStdString();
    EXPECT_EQ(settings.property(row.property), row.read);
}

INSTANTIATE_TEST_SUITE_P(TypedSettings, ReadBack, ::testing::ValuesIn(kReads), rowName);

// A second process that changes the file: this object's property signal comes, for
// that property only, and the getter gives the new value.
TEST_F(TypedSettings, ChangeByAnotherProcessEmitsTheSignal)
{
    EveryType settings(path());
    ASSERT_TRUE(settings.isWatching());
    Emitted emitted(settings);
    for (const char* theme : {"dark", "light"}) {
        QProcess writer;
        writer.start(QStringLiteral(ZEPBASE_TYPEDSETTINGS_WRITER), {path(), "theme", theme});
        ASSERT_TRUE(writer.waitForFinished(30000));
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
        std::map<std::string, int> seen;
        EXPECT_TRUE(runEventsUntil(
            [&] {
                for (const auto& [name, count] : emitted.take())
                    seen[name] += count;
                return !seen.empty();
            },
            5000))
            << theme;
        EXPECT_EQ(seen, (std::map<std::string, int>{{"theme", 1}})) << theme;
        EXPECT_EQ(settings.theme(), theme);
    }
}

// The default shows through the application's translators; a text set in its place
// does not, and a text equal to the translated default is the default.
class French : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "EveryType") == 0 && qstrcmp(source, "Untitled") == 0)
            return QStringLiteral("Sans titre");
        return QString();
    }
    bool isEmpty() const override { return false; }
};

TEST_F(TypedSettings, TranslatableDefaultIsTranslated)
{
    French french;
    QCoreApplication::installTranslator(&french);
    EveryType settings(path());
    EXPECT_EQ(settings.title(), "Sans titre");
    EXPECT_EQ(EveryType::titleDefault(), "Sans titre");
    EXPECT_EQ(settings.value("title"), marshalStringList({"EveryType", "Untitled", ""}));

    settings.setTitle(QStringLiteral("Sans titre"));
    EXPECT_TRUE(settings.isTitleDefault());
    EXPECT_FALSE(settings.dictionary()->keys().contains("title"));
    settings.setTitle(QStringLiteral("Untitled"));
    EXPECT_FALSE(settings.isTitleDefault());
    EXPECT_EQ(settings.title(), "Untitled");
    EXPECT_EQ(settings.value("title"), "Untitled");
    QCoreApplication::removeTranslator(&french);
}

TEST_F(TypedSettings, WithoutPathUsesTheConfigurationFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    EveryType settings;
    EXPECT_EQ(settings.fileName(),
              QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                  + QStringLiteral("/every-type.settings"));
    settings.setAutoSync(false);
    QStandardPaths::setTestModeEnabled(false);
}

} // namespace
