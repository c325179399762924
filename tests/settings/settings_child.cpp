// The other processes of the settings tests: writers, readers and listeners of one
// settings file, started by tst_settings_processes.
//
//   writer FILE ID ROUNDS   ROUNDS times: sets p<ID>.round, counters.p<ID> and
//                           shared.last, then syncs; exits 1 on a failed sync
//   reader FILE WRITERS     reads FILE until FILE.stop exists; exits 1 when a read is
//                           damaged or a writer's round went back; prints the reads
//   listen FILE COUNT       prints each changed() as one line of paths joined by " ",
//                           and exits after COUNT of them (or after 10 seconds)
//   set FILE PATH VALUE     sets PATH to the string VALUE and syncs
//   sync FILE               syncs without changes
//   resave FILE             writes FILE again with what it holds (saveToFile)
//   hang FILE               sets "hung", syncs, and stops inside the sync holding the
//                           lock; prints "locked" when there
//   churn FILE KEYS         writes a file of KEYS keys again and again, each time with
//                           one key changed, until killed

#include "settings/ZEPSettings_p.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPSettings.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace {

QString key(const char* prefix, int id, const char* suffix = "")
{
    return QLatin1String(prefix) + QString::number(id) + QLatin1String(suffix);
}

void say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int fail(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    return 1;
}

int writer(const QString& file, int id, int rounds)
{
    ZEPSettings settings(file);
    settings.setAutoSync(false);
    settings.setWatching(false);
    for (int round = 1; round <= rounds; ++round) {
        settings.setValue(key("p", id, ".round"), round);
        settings.setValue(key("counters.p", id), round);
        settings.setValue(QStringLiteral("shared.last"), key("p", id, ":") + QString::number(round));
        QString error;
        if (!settings.sync(&error))
            return fail(QStringLiteral("writer %1, round %2: %3").arg(id).arg(round).arg(error));
    }
    return 0;
}

int reader(const QString& file, int writers)
{
    const QString stop = file + QLatin1String(".stop");
    std::map<QString, qint32> seen;
    int reads = 0;
    for (; !QFileInfo::exists(stop); std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
        if (!QFileInfo::exists(file))
            continue;
        ZEPParseError error;
        const ZEPRef<ZEPDictionary> read = ZEPDictionary::loadFromFile(file, &error);
        if (!read) // replaced between the two looks
            continue;
        ++reads;
        if (error.kind != ZEPParseError::NoError)
            return fail(
                QStringLiteral("read %1 is damaged: %2 at %3").arg(reads).arg(error.errorString()).arg(error.offset));
        for (int id = 0; id < writers; ++id) {
            for (const QString& path : {key("p", id, ".round"), key("counters.p", id)}) {
                const qint32 round = read->getLong(path);
                if (round < seen[path])
                    return fail(QStringLiteral("read %1: %2 went back from %3 to %4")
                                    .arg(reads)
                                    .arg(path)
                                    .arg(seen[path])
                                    .arg(round));
                seen[path] = round;
            }
        }
    }
    say(QString::number(reads));
    return 0;
}

int listen(const QString& file, int count)
{
    ZEPSettings settings(file);
    int heard = 0;
    QObject::connect(&settings, &ZEPSettings::changed, [&](const QStringList& paths) {
        say(paths.join(QLatin1Char(' ')));
        if (++heard == count)
            QCoreApplication::exit(0);
    });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(2); });
    // Once the event loop runs, the watch has begun.
    QTimer::singleShot(0, [] { say(QStringLiteral("listening")); });
    return QCoreApplication::exec();
}

int hang(const QString& file)
{
    zepsettings::whileLocked = [] {
        say(QStringLiteral("locked"));
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    ZEPSettings settings(file);
    settings.setValue(QStringLiteral("hung"), true);
    settings.sync();
    return 1;
}

int churn(const QString& file, int keys)
{
    ZEPSettings settings(file);
    settings.setAutoSync(false);
    settings.setWatching(false);
    for (int i = 0; i < keys; ++i)
        settings.setValue(key("k", i), i);
    for (qint32 round = 0;; ++round) {
        settings.setValue(key("k", round % keys), round);
        settings.sync();
        if (round == 0)
            say(QStringLiteral("writing"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString mode = args.value(0);
    const QString file = args.value(1);
    if (mode == QLatin1String("writer") && args.size() == 4)
        return writer(file, args.at(2).toInt(), args.at(3).toInt());
    if (mode == QLatin1String("reader") && args.size() == 3)
        return reader(file, args.at(2).toInt());
    if (mode == QLatin1String("listen") && args.size() == 3)
        return listen(file, args.at(2).toInt());
    if (mode == QLatin1String("set") && args.size() == 4) {
        ZEPSettings settings(file);
        settings.setValue(args.at(2), args.at(3));
        QString error;
        return settings.sync(&error) ? 0 : fail(error);
    }
    if (mode == QLatin1String("sync") && args.size() == 2) {
        ZEPSettings settings(file);
        QString error;
        return settings.sync(&error) ? 0 : fail(error);
    }
    if (mode == QLatin1String("resave") && args.size() == 2) {
        const ZEPRef<ZEPDictionary> read = ZEPDictionary::loadFromFile(file);
        QString error;
        return read && read->saveToFile(file, &error) ? 0 : fail(error);
    }
    if (mode == QLatin1String("hang") && args.size() == 2)
        return hang(file);
    if (mode == QLatin1String("churn") && args.size() == 3)
        return churn(file, args.at(2).toInt());
    return fail(QStringLiteral("usage: settings_child MODE FILE ..."));
}
