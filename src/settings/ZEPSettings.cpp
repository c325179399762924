// A settings file read into a user layer, merged with the file under its lock on each
// sync, and watched for the writes of others.

#include <zepbase/ZEPSettings.h>

#include "ZEPSettingsLeaves_p.h"
#include "ZEPSettings_p.h"
#include "values/ZEPDictionary_p.h"

#include <zepbase/ZEPBase.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPRef.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QLatin1Char>
#include <QtCore/QLatin1String>
#include <QtCore/QLockFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <utility>

void (*zepsettings::whileLocked)() = nullptr;

namespace {

using zepleaves::Apply;
using zepleaves::Change;
using zepleaves::Changes;
using Private = ZEPDictionaryPrivate;

// How long sync() waits for a lock that a live process holds.
constexpr int kLockTimeoutMs = 10000;
// The longest pause between two tries for the lock.
constexpr int kLockRetryMs = 8;
// How long after a change of the file it is read: one save changes the folder several
// times (the lock file made and removed, a temporary file renamed over the file), and a
// burst of saves is read once.
constexpr int kReloadDelayMs = 50;

QString pathText(const QStringList& steps)
{
    return steps.join(QChar(Private::kStepSeparator));
}

// Two values that a path shows, from the user layer or the defaults (null: none): the
// same leaf, or both groups, whose leaves are compared on their own paths.
bool sameEffective(const ZEPValue* a, const ZEPValue* b)
{
    if (a && b && a->type() == eDictionary && b->type() == eDictionary)
        return true;
    return zepleaves::sameLeaf(a, b);
}

QString lockFailure(const QLockFile& lock, const QString& lockPath)
{
    switch (lock.error()) {
    case QLockFile::LockFailedError:
        return QLatin1String("the lock file ") + lockPath
            + QLatin1String(" is held by another process that is still running");
    case QLockFile::PermissionError:
        return QLatin1String("cannot make the lock file ") + lockPath + QLatin1String(": permission denied");
    default:
        return QLatin1String("cannot make the lock file ") + lockPath;
    }
}

// Takes `lock` within kLockTimeoutMs. QLockFile::tryLock(timeout) doubles its pause after
// each try up to seconds, so a process beside busy writers misses the moments the lock is
// free and gives up; short pauses of random length give every waiter its turn.
bool takeLock(QLockFile& lock)
{
    QElapsedTimer clock;
    clock.start();
    for (int pause = 1;; pause = qMin(pause * 2, kLockRetryMs)) {
        if (lock.tryLock(0))
            return true;
        const qint64 left = kLockTimeoutMs - clock.elapsed();
        if (lock.error() != QLockFile::LockFailedError || left <= 0)
            return false;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 1 + QRandomGenerator::global()->bounded(pause))));
    }
}

} // namespace

class ZEPSettingsPrivate
{
public:
    // The file as read: null when it could not be read; `whole` false when it is damaged
    // and `dictionary` holds what could be read. `unchanged` when its bytes are those
    // that `base` holds, which `dictionary` then is.
    struct File
    {
        ZEPRef<ZEPDictionary> dictionary;
        bool whole = false;
        bool unchanged = false;
        QByteArray bytes;
    };

    ZEPSettingsPrivate(ZEPSettings* owner, const QString& file, ZEPDictionary* defaultsLayer)
        : q(owner)
        , path(file)
        , defaults(ZEPRef<ZEPDictionary>::share(defaultsLayer))
        , user(ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary(defaultsLayer)))
        , syncTimer(new QTimer(owner))
        , reloadTimer(new QTimer(owner))
    {
        syncTimer->setSingleShot(true);
        syncTimer->setInterval(0);
        QObject::connect(syncTimer, &QTimer::timeout, owner, [this] { q->sync(); });
        reloadTimer->setSingleShot(true);
        reloadTimer->setInterval(kReloadDelayMs);
        QObject::connect(reloadTimer, &QTimer::timeout, owner, [this] { reload(); });
    }

    // Sets the status; a missing file reads as an empty dictionary.
    File readFile()
    {
        File file;
        if (!Private::readFileBytes(path, &file.bytes)) {
            if (QFileInfo::exists(path)) {
                fail(ZEPSettings::AccessError, QLatin1String("cannot read the settings file ") + path);
                return {};
            }
            file.bytes = QByteArray();
        }
        succeed();
        file.whole = true;
        // A missing file and an empty one both hold nothing.
        if (baseIsFile && file.bytes == baseBytes) {
            file.dictionary = base;
            file.unchanged = true;
            return file;
        }
        ZEPParseError error;
        file.dictionary = Private::fromFileBytes(file.bytes, &error);
        if (error.kind == ZEPParseError::NoError)
            return file;
        file.whole = false;
        fail(ZEPSettings::FormatError,
             QLatin1String("the settings file ") + path + QLatin1String(" is damaged (") + error.errorString()
                 + QLatin1String(" at character ") + QString::number(error.offset)
                 + QLatin1String("); it is kept as it is and not written"));
        return file;
    }

    // Takes `dictionary` as what the file holds, its bytes being `bytes`.
    void setBase(const ZEPRef<ZEPDictionary>& dictionary, const QByteArray& bytes)
    {
        base = dictionary;
        baseBytes = bytes;
        baseIsFile = true;
    }

    // The value that `steps` shows: the user layer's own, or else the defaults'.
    const ZEPValue* effective(const QStringList& steps) const
    {
        if (const ZEPValue* own = Private::valueAt(*user, steps, false))
            return own;
        return defaults ? Private::valueAt(*defaults, steps, true) : nullptr;
    }

    // Runs `edit` on the user layer, and gives the paths among `candidates` whose
    // effective value it changed.
    template <typename Edit>
    QStringList changeUser(const Changes& candidates, Edit&& edit)
    {
        // The effective values before, as changes without steps (a container of a
        // hidden type: one of ZEPValue would be exported with it).
        Changes before;
        before.reserve(candidates.size());
        for (const Change& candidate : candidates) {
            const ZEPValue* value = effective(candidate.steps);
            before.append(Change{{}, value != nullptr, value ? *value : ZEPValue()});
        }
        edit();
        QStringList paths;
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const Change& old = before.at(i);
            if (!sameEffective(old.present ? &old.value : nullptr, effective(candidates.at(i).steps)))
                paths.append(pathText(candidates.at(i).steps));
        }
        return paths;
    }

    // Makes the user layer hold what `merged` holds.
    QStringList adopt(const ZEPDictionary& merged)
    {
        const Changes changes = zepleaves::differences(user.get(), &merged);
        if (changes.isEmpty())
            return {};
        return changeUser(changes, [&] { zepleaves::apply(*user, changes, Apply::Exactly); });
    }

    // Reads the file and puts this object's changes not yet written over it.
    bool reload()
    {
        const File file = readFile();
        if (!file.dictionary || !file.whole)
            return false;
        if (file.unchanged) {
            watch();
            return true;
        }
        const Changes own = zepleaves::differences(base.get(), user.get());
        ZEPRef<ZEPDictionary> merged = file.dictionary;
        if (!own.isEmpty()) {
            merged = file.dictionary->deepCopy();
            zepleaves::apply(*merged, own, Apply::Merging);
        }
        setBase(file.dictionary, file.bytes);
        const QStringList paths = adopt(*merged);
        watch();
        announce(paths);
        return true;
    }

    // Writes this object's changes `own` over what the file holds now, under its lock.
    bool write(Changes own)
    {
        QStringList paths;
        {
            const QString folder = QFileInfo(path).absolutePath();
            if (!QDir().mkpath(folder)) {
                fail(ZEPSettings::AccessError, QLatin1String("cannot make the folder ") + folder);
                return false;
            }
            const QString lockPath = path + QLatin1String(".lock");
            QLockFile lock(lockPath);
            if (!takeLock(lock)) {
                fail(ZEPSettings::AccessError, lockFailure(lock, lockPath));
                return false;
            }
            const File file = readFile();
            if (!file.dictionary || !file.whole)
                return false;
            if (zepsettings::whileLocked)
                zepsettings::whileLocked();
            Changes stored;
            stored.reserve(own.size());
            for (Change& change : own) {
                if (zepleaves::storedForm(change)) {
                    stored.append(std::move(change));
                    continue;
                }
                ZEPBase::logError(QLatin1String("settings: the value at ") + pathText(change.steps)
                                  + QLatin1String(" is not written to ") + path
                                  + QLatin1String(": the file's text cannot hold it"));
            }
            // An unchanged file is `base` itself, changed here in place.
            QByteArray bytes = file.bytes;
            if (zepleaves::apply(*file.dictionary, stored, Apply::Merging)) {
                QString saveError;
                if (!Private::fileBytes(*file.dictionary, &bytes, &saveError)
                    || !Private::writeFileBytes(path, bytes, &saveError)) {
                    if (file.unchanged)
                        base = Private::fromFileBytes(baseBytes, nullptr);
                    fail(ZEPSettings::AccessError,
                         QLatin1String("cannot write the settings file ") + path + QLatin1String(": ") + saveError);
                    return false;
                }
            }
            setBase(file.dictionary, bytes);
            paths = adopt(*base);
        }
        watch();
        announce(paths);
        return true;
    }

    // Sets status and text for a failure, and logs it.
    void fail(ZEPSettings::Status failure, const QString& text)
    {
        status = failure;
        errorText = text;
        ZEPBase::logError(QLatin1String("settings: ") + text);
    }

    void succeed()
    {
        status = ZEPSettings::NoError;
        errorText.clear();
    }

    void announce(const QStringList& paths)
    {
        if (!paths.isEmpty() && !quiet)
            Q_EMIT q->changed(paths);
    }

    // Sets `value` at `steps` in the user layer, or removes what is there when `value` is
    // null, and emits changed() for what that changed.
    void changeOwn(const QStringList& steps, const ZEPValue* value)
    {
        // The outermost value that the change replaces: a set makes nested dictionaries
        // where the path has none, replacing any value of another kind on the way.
        qsizetype replaced = 0;
        const ZEPValue* old = nullptr;
        for (const ZEPDictionary* current = user.get();; ++replaced) {
            old = Private::ownEntry(*current, steps.at(replaced));
            if (!old || old->type() != eDictionary || replaced + 1 == steps.size())
                break;
            current = old->asDictionary();
        }
        if (!value && (!old || replaced + 1 < steps.size()))
            return;
        ZEPValue made;
        const ZEPValue* becomes = value;
        if (value && replaced + 1 < steps.size()) {
            const ZEPRef<ZEPDictionary> tree = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary);
            Private::setOwnAt(*tree, steps.mid(replaced + 1), *value);
            made.set(tree.get());
            becomes = &made;
        }
        const Changes candidates = zepleaves::differencesAt(steps.mid(0, replaced + 1), old, becomes);
        if (candidates.isEmpty())
            return;
        const QStringList paths = changeUser(candidates, [&] {
            if (value)
                Private::setOwnAt(*user, steps, *value);
            else
                zepleaves::removeAt(*user, steps);
        });
        if (autoSync && !syncTimer->isActive())
            syncTimer->start();
        announce(paths);
    }

    // Begins the watch when it is on and has not begun: the file and its folder are
    // watched, and the file is read once more for what changed before.
    void startWatching()
    {
        if (!watching || watcher)
            return;
        watcher = new QFileSystemWatcher(q);
        const auto changedOnDisk = [this] {
            watch();
            if (!reloadTimer->isActive())
                reloadTimer->start();
        };
        QObject::connect(watcher, &QFileSystemWatcher::fileChanged, q, changedOnDisk);
        QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, q, changedOnDisk);
        watch();
        reloadTimer->start();
    }

    // Adds the file and its folder to the watch, each where it exists and is not watched
    // yet; nothing while the watch has not begun.
    void watch()
    {
        if (!watcher)
            return;
        const QFileInfo info(path);
        const QString folder = info.absolutePath();
        const QString file = info.absoluteFilePath();
        if (!watcher->directories().contains(folder) && QFileInfo(folder).isDir())
            watcher->addPath(folder);
        // A file replaced by a rename has dropped out of the watcher's list.
        if (!watcher->files().contains(file) && QFileInfo::exists(file))
            watcher->addPath(file);
    }

    ZEPSettings* const q;
    const QString path;
    const ZEPRef<ZEPDictionary> defaults;
    const ZEPRef<ZEPDictionary> user;
    // What the file held when this object last read or wrote it: the user layer's
    // differences from it are this object's changes not yet written.
    ZEPRef<ZEPDictionary> base;
    // The file's bytes that `base` was read from or written as, when `baseIsFile`; not
    // after a damaged read, whose bytes `base` does not hold whole.
    QByteArray baseBytes;
    bool baseIsFile = false;
    ZEPSettings::Status status = ZEPSettings::NoError;
    QString errorText;
    bool autoSync = true;
    bool watching = true;
    // Set while the destructor syncs: nothing is emitted from a dying object.
    bool quiet = false;
    QTimer* const syncTimer;
    QTimer* const reloadTimer;
    QFileSystemWatcher* watcher = nullptr;
};

ZEPSettings::ZEPSettings(const QString& path, ZEPDictionary* defaults, QObject* parent)
    : QObject(parent)
    , d(new ZEPSettingsPrivate(this, path, defaults))
{
    const ZEPSettingsPrivate::File file = d->readFile();
    if (file.dictionary && file.whole)
        d->setBase(file.dictionary, file.bytes);
    else
        d->base = file.dictionary ? file.dictionary : ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary);
    Private::copyInto(*d->user, *d->base, true);
    // From the event loop: an object made and dropped within one function never pays
    // for a watcher, whose teardown waits for the kernel.
    QMetaObject::invokeMethod(
        this, [this] { d->startWatching(); }, Qt::QueuedConnection);
}

ZEPSettings::~ZEPSettings()
{
    d->quiet = true;
    if (hasPendingChanges())
        sync();
}

QString ZEPSettings::fileName() const
{
    return d->path;
}

ZEPDictionary* ZEPSettings::dictionary() const
{
    return d->user.get();
}

ZEPDictionary* ZEPSettings::defaults() const
{
    return d->defaults.get();
}

ZEPValue ZEPSettings::value(const QString& path) const
{
    return d->user->getValue(path);
}

bool ZEPSettings::contains(const QString& path) const
{
    return d->user->exists(path);
}

void ZEPSettings::setValue(const QString& path, const ZEPValue& value)
{
    if (value.type() == eObject || value.type() == ePointer) {
        ZEPBase::logError(QLatin1String("settings: a pointer is not a setting; ") + path
                          + QLatin1String(" is not set"));
        return;
    }
    // A dictionary of the caller's is copied, so that its later changes do not reach the
    // user layer unseen.
    ZEPValue stored = value;
    if (const ZEPDictionary* dictionary = value.asDictionary())
        stored.set(dictionary->deepCopy().get());
    d->changeOwn(path.split(QChar(ZEPDictionaryPrivate::kStepSeparator)), &stored);
}

void ZEPSettings::remove(const QString& path)
{
    d->changeOwn(path.split(QChar(ZEPDictionaryPrivate::kStepSeparator)), nullptr);
}

bool ZEPSettings::sync(QString* errorString)
{
    d->syncTimer->stop();
    Changes own = zepleaves::differences(d->base.get(), d->user.get());
    const bool written = own.isEmpty() ? d->reload() : d->write(std::move(own));
    if (errorString)
        *errorString = d->errorText;
    return written;
}

ZEPSettings::Status ZEPSettings::status() const
{
    return d->status;
}

QString ZEPSettings::errorString() const
{
    return d->errorText;
}

bool ZEPSettings::hasPendingChanges() const
{
    return !zepleaves::differences(d->base.get(), d->user.get(), true).isEmpty();
}

void ZEPSettings::setAutoSync(bool enabled)
{
    d->autoSync = enabled;
    if (!enabled)
        d->syncTimer->stop();
}

bool ZEPSettings::autoSync() const
{
    return d->autoSync;
}

void ZEPSettings::setWatching(bool enabled)
{
    d->watching = enabled;
    if (enabled) {
        d->startWatching();
        return;
    }
    delete d->watcher;
    d->watcher = nullptr;
    d->reloadTimer->stop();
}

bool ZEPSettings::isWatching() const
{
    return d->watching;
}
