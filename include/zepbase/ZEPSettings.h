#ifndef ZEPBASE_ZEPSETTINGS_H
#define ZEPBASE_ZEPSETTINGS_H

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>
#include <zepbase/zepbase_export.h>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class ZEPSettingsPrivate;

// One settings file, shared with the other processes and the other ZEPSettings that use
// it: read into a user layer over optional defaults, written back by sync() without
// losing what other writers wrote since, and watched for their changes.
//
// Layers: dictionary() is the user layer, a ZEPDictionary whose parent is the defaults;
// it holds what the file holds. Getters that miss in the user layer answer from the
// defaults, and the defaults are never written to the file.
//
// Paths are the dictionary's key paths: split at every "." into steps, each step but the
// last naming a nested dictionary. A key that holds a "." (in a file written by other
// means) is read and written as it stands, but no path names it.
//
// Sync: sync() takes the file's lock, reads the file again, puts every value that this
// object set or removed since its last read over what the file holds now, writes the
// result (a temporary file renamed over the old one) and releases the lock. Values that
// this object did not touch take the file's. Merging is per leaf, a leaf being a value
// that is not a nested dictionary (or an empty one): two writers that set different keys
// of one nested dictionary both keep theirs; two that set the same key leave the value of
// the later sync.
//
// Thread use as a QObject's: the object belongs to the thread that made it, and it and
// its dictionary() are used from that thread only (unsynchronized). To hand settings to
// another thread, give it dictionary()->deepCopy().
class ZEPBASE_EXPORT ZEPSettings : public QObject
{
    Q_OBJECT

public:
    // What the last read or sync() met. A failed sync() leaves the file as it was and
    // keeps this object's changes for the next one.
    enum Status {
        NoError = 0,
        // The file or its lock could not be read, made or written (a folder without
        // permission, a lock held by a live process for too long, a full disk).
        AccessError,
        // The file is damaged: its text does not read back whole. It is read as far as
        // it can be, and never written over, since that would lose what could not be
        // read; repair or remove it.
        FormatError,
    };
    Q_ENUM(Status)

    // Reads the file at `path` into a new user layer whose parent is `defaults` (one
    // reference taken; may be null). A missing file is an empty layer, status NoError;
    // an unreadable or damaged one sets status() and errorString(). Watching and
    // automatic sync are on.
    explicit ZEPSettings(const QString& path, ZEPDictionary* defaults = nullptr, QObject* parent = nullptr);
    // Syncs when this object has changes not yet written (without emitting changed()),
    // then stops watching. A subclass that wants changed() for that last sync calls
    // sync() in its own destructor.
    ~ZEPSettings() override;

    // The path given to the constructor.
    QString fileName() const;
    // The user layer, borrowed (no reference added) and the same for the life of this
    // object: for reading (getters, paths, iteration) and for writing. Writes made here
    // directly are synced too, but emit no changed() and schedule no automatic sync, as
    // setValue() and remove() do. Note that its set() of a path can walk into the
    // defaults (see ZEPDictionary::set()); setValue() never does.
    ZEPDictionary* dictionary() const;
    // The defaults given to the constructor, borrowed; null when none.
    ZEPDictionary* defaults() const;

    // The value at `path`, from the user layer or else the defaults, as
    // dictionary()->getValue(path) answers; an eNull value when neither holds one.
    ZEPValue value(const QString& path) const;
    // True when the user layer or the defaults hold a value at `path`.
    bool contains(const QString& path) const;
    // Stores `value` at `path` in the user layer only, as ZEPDictionary::setOwn() does
    // (nested dictionaries are made where missing; the defaults never change); a
    // dictionary is stored as its deepCopy(). Emits changed() with the paths whose value
    // changed, and schedules a sync when automatic sync is on. A pointer (eObject,
    // ePointer), which the file cannot hold, is refused with a log line.
    void setValue(const QString& path, const ZEPValue& value);
    // Removes the value at `path` from the user layer, so that the default, if any,
    // shows again; the next sync() removes it from the file. Emits changed() as
    // setValue() does. Nothing happens when the user layer holds nothing there.
    void remove(const QString& path);

    // Writes this object's changes to the file and reads what other writers wrote, as
    // the class comment says; emits changed() for the values that the file changed here.
    // With no changes of its own it only reads, and takes no lock. The lock is a
    // QLockFile at fileName() + ".lock"; a lock left by a process that died is taken
    // over, one held by a live process is waited for up to 10 seconds. A missing folder
    // is made. False on failure, with status() and errorString() (and `*errorString`,
    // when given) saying what failed; true and NoError otherwise.
    bool sync(QString* errorString = nullptr);
    // The result of the last read or sync(), and its text: null for NoError.
    Status status() const;
    QString errorString() const;
    // True while the user layer differs from what this object last read from or wrote
    // to the file, that is, while sync() has something to write.
    bool hasPendingChanges() const;

    // With automatic sync on (the default), a change made through setValue() or
    // remove() is synced soon after, from the event loop of this object's thread,
    // as QSettings does. Off, only sync() and the destructor write.
    void setAutoSync(bool enabled);
    bool autoSync() const;

    // With watching on (the default), a change of the file by another process or by
    // another ZEPSettings (after its sync) is read soon after, from the event loop, and
    // emits changed() for the values it changed here; changes close together are read
    // once. The file and its folder are both watched, so that a file replaced by
    // renaming another over it (as every sync() does) stays watched. Changes of this
    // object not yet written are kept over what is read. The watch begins when the
    // event loop first runs after construction (or at setWatching(true)), and the file
    // is then read once more for what changed before.
    void setWatching(bool enabled);
    bool isWatching() const;

Q_SIGNALS:
    // The paths whose value (from the user layer or else the defaults) changed, in key
    // order, each once: after setValue() or remove() here, and after a sync() or a
    // reload that read other writers' changes. The paths are those of leaves; a whole
    // nested dictionary replaced by a value gives the paths of its leaves and its own.
    // A sync or reload that changes nothing emits nothing.
    void changed(const QStringList& paths);

private:
    Q_DISABLE_COPY(ZEPSettings)
    friend class ZEPSettingsPrivate;
    std::unique_ptr<ZEPSettingsPrivate> d;
};

#endif // ZEPBASE_ZEPSETTINGS_H
