#include <zepbase/ZEPSettings.h>

#include <zepbase/ZEPRef.h>

class ZEPSettingsPrivate
{
public:
    QString path;
    ZEPRef<ZEPDictionary> defaults;
    ZEPRef<ZEPDictionary> user;
    ZEPSettings::Status status = ZEPSettings::NoError;
    QString errorString;
    bool autoSync = true;
    bool watching = true;
};

ZEPSettings::ZEPSettings(const QString& path, ZEPDictionary* defaults, QObject* parent)
    : QObject(parent)
    , d(new ZEPSettingsPrivate)
{
    d->path = path;
    d->defaults = ZEPRef<ZEPDictionary>::share(defaults);
    d->user = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary(defaults));
}

ZEPSettings::~ZEPSettings() = default;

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
    d->user->setOwn(path, value);
}

void ZEPSettings::remove(const QString& path)
{
    d->user->remove(path);
}

bool ZEPSettings::sync(QString* errorString)
{
    if (errorString)
        *errorString = d->errorString;
    return d->status == NoError;
}

ZEPSettings::Status ZEPSettings::status() const
{
    return d->status;
}

QString ZEPSettings::errorString() const
{
    return d->errorString;
}

bool ZEPSettings::hasPendingChanges() const
{
    return false;
}

void ZEPSettings::setAutoSync(bool enabled)
{
    d->autoSync = enabled;
}

bool ZEPSettings::autoSync() const
{
    return d->autoSync;
}

void ZEPSettings::setWatching(bool enabled)
{
    d->watching = enabled;
}

bool ZEPSettings::isWatching() const
{
    return d->watching;
}
