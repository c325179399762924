// ZEPSettings against QSettings (INI format) on the same 10,000 settings in 100 groups:
// the sync of one changed key, and the first load of the file.

#include "BenchRegistry.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPSettings.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <string>
#include <utility>

namespace bench {

namespace {

constexpr int kGroups = 100;

// The settings of both files: kGroups groups of `size / kGroups` keys, longs and short
// strings in turn.
QString groupName(int group)
{
    return QStringLiteral("group%1").arg(group);
}

QString keyName(int key)
{
    return QStringLiteral("key%1").arg(key);
}

bool isText(int key)
{
    return key % 2 != 0;
}

QString textFor(int group, int key)
{
    return QStringLiteral("value %1/%2").arg(group).arg(key);
}

// The changed key of the sync rows, and the key the load rows read.
const QString kChangedGroup = groupName(42);
const QString kChangedKey = keyName(16);

// ZEPSettings and QSettings need an application object for their file watching and
// events; the other rows run without one.
void ensureApplication()
{
    static int argc = 1;
    static char program[] = "zepbase_bench";
    static char* argv[] = {program, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// A folder with the same settings as a ZEPSettings file and as an INI file.
struct SettingsFiles
{
    explicit SettingsFiles(int size)
    {
        ensureApplication();
        ZEPSettings settings(zepFile());
        settings.setAutoSync(false);
        settings.setWatching(false);
        QSettings ini(iniFile(), QSettings::IniFormat);
        for (int group = 0; group < kGroups; ++group) {
            const QString name = groupName(group);
            ini.beginGroup(name);
            for (int key = 0; key < size / kGroups; ++key) {
                const QString path = name + QLatin1Char('.') + keyName(key);
                if (isText(key)) {
                    settings.setValue(path, textFor(group, key));
                    ini.setValue(keyName(key), textFor(group, key));
                } else {
                    settings.setValue(path, qint32(key));
                    ini.setValue(keyName(key), key);
                }
            }
            ini.endGroup();
        }
        ok = settings.sync() && (ini.sync(), ini.status() == QSettings::NoError);
    }

    QString zepFile() const { return folder.filePath(QStringLiteral("app.settings")); }
    QString iniFile() const { return folder.filePath(QStringLiteral("app.ini")); }

    QTemporaryDir folder;
    bool ok = false;
};

void syncOneKeyRow(benchmark::State& state, int size)
{
    const SettingsFiles files(size);
    ZEPSettings settings(files.zepFile());
    settings.setAutoSync(false);
    settings.setWatching(false);
    const QString path = kChangedGroup + QLatin1Char('.') + kChangedKey;
    qint32 round = 0;
    bool synced = files.ok;
    for (auto _ : state) {
        settings.setValue(path, ++round);
        synced = settings.sync() && synced;
    }
    const ZEPRef<ZEPDictionary> written = ZEPDictionary::loadFromFile(files.zepFile());
    if (!synced || !written || written->getLong(path) != round || written->count() != kGroups)
        return failRow(state, "the file does not hold the last sync");
    state.SetItemsProcessed(state.iterations());
}

void iniSyncOneKeyRow(benchmark::State& state, int size)
{
    const SettingsFiles files(size);
    QSettings settings(files.iniFile(), QSettings::IniFormat);
    const QString key = kChangedGroup + QLatin1Char('/') + kChangedKey;
    int round = 0;
    bool synced = files.ok;
    for (auto _ : state) {
        settings.setValue(key, ++round);
        settings.sync();
        synced = settings.status() == QSettings::NoError && synced;
    }
    const QSettings written(files.iniFile(), QSettings::IniFormat);
    if (!synced || written.value(key).toInt() != round || written.allKeys().size() != size)
        return failRow(state, "the INI file does not hold the last sync");
    state.SetItemsProcessed(state.iterations());
}

// QSettings keeps the files it read in a process-wide cache and reads one again only when
// its size or modification time changed: each load row moves the time first, so that
// both sides read the file each time.
void touch(const QString& path, qint64 round)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(1600000000000 + round * 1000),
                         QFileDevice::FileModificationTime);
}

// The first load of the file and a read of one value, or of every value (`everyKey`):
// QSettings parses a group of an INI file when one of its keys is first read.
void loadRow(benchmark::State& state, int size, bool everyKey)
{
    const SettingsFiles files(size);
    const QString path = kChangedGroup + QLatin1Char('.') + kChangedKey;
    QStringList paths;
    for (int group = 0; everyKey && group < kGroups; ++group) {
        for (int key = 0; key < size / kGroups; ++key)
            paths.append(groupName(group) + QLatin1Char('.') + keyName(key));
    }
    qint64 read = 0;
    qint64 round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        touch(files.zepFile(), ++round);
        state.ResumeTiming();
        const ZEPSettings settings(files.zepFile());
        read = settings.value(path).asLong();
        for (const QString& each : std::as_const(paths))
            read += settings.value(each).isNull() ? 0 : 1;
        benchmark::DoNotOptimize(read);
    }
    if (!files.ok || read != 16 + paths.size())
        return failRow(state, "the load does not read the file");
    state.SetItemsProcessed(state.iterations() * size);
}

void iniLoadRow(benchmark::State& state, int size, bool everyKey)
{
    const SettingsFiles files(size);
    const QString key = kChangedGroup + QLatin1Char('/') + kChangedKey;
    QStringList keys;
    for (int group = 0; everyKey && group < kGroups; ++group) {
        for (int each = 0; each < size / kGroups; ++each)
            keys.append(groupName(group) + QLatin1Char('/') + keyName(each));
    }
    qint64 read = 0;
    qint64 round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        touch(files.iniFile(), ++round);
        state.ResumeTiming();
        const QSettings settings(files.iniFile(), QSettings::IniFormat);
        read = settings.value(key).toInt();
        for (const QString& each : std::as_const(keys))
            read += settings.value(each).isValid() ? 1 : 0;
        benchmark::DoNotOptimize(read);
    }
    if (!files.ok || read != 16 + keys.size())
        return failRow(state, "the INI load does not read the file");
    state.SetItemsProcessed(state.iterations() * size);
}

} // namespace

void registerSettingsBenchmarks()
{
    for (int size : {10000}) {
        const std::string label = "/" + std::to_string(size);
        benchmark::RegisterBenchmark(("settings/sync/onekey" + label).c_str(), syncOneKeyRow, size);
        benchmark::RegisterBenchmark(("settings/anchor:QSettings::sync/onekey" + label).c_str(), iniSyncOneKeyRow,
                                     size);
        for (const bool everyKey : {false, true}) {
            const std::string shape = everyKey ? "/everykey" : "/first";
            benchmark::RegisterBenchmark(("settings/load" + shape + label).c_str(), loadRow, size, everyKey);
            benchmark::RegisterBenchmark(("settings/anchor:QSettings" + shape + label).c_str(), iniLoadRow, size,
                                         everyKey);
        }
    }
}

} // namespace bench
