#include <zepbase/ZEPSettingsPropertyMap.h>

#include <zepbase/ZEPBase.h>
#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPSettings.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtQml/QJSValue>

#include <cmath>
#include <limits>
#include <vector>

class ZEPSettingsPropertyMapPrivate
{
public:
    // The map made for the settings: this one's, or the one this map is nested in.
    ZEPSettingsPropertyMap* root = nullptr;
    // The path of the dictionary this map shows; empty for the root.
    QString prefix;
    // The nested maps, by key.
    QHash<QString, ZEPSettingsPropertyMap*> children;

    // The root's own.
    QPointer<ZEPSettings> settings;
    // The path that QML is writing: updateValue() shows it itself.
    QString writing;

    QString pathOf(const QString& key) const { return prefix.isEmpty() ? key : prefix + QLatin1Char('.') + key; }
    static ZEPSettingsPropertyMapPrivate* of(ZEPSettingsPropertyMap* map) { return map->d.get(); }

    void showAll();
    void show(const QString& path);
    // The nested map at `key` of `map`, made where there is none.
    ZEPSettingsPropertyMap* child(ZEPSettingsPropertyMap* map, const QString& key);
    void dropChild(const QString& key);
};

namespace {

// QQmlPropertyMap keeps these names for itself and refuses them as keys.
bool isReserved(const QString& key)
{
    for (const char* name :
         {"keys", "valueChanged", "QObject", "destroyed", "deleteLater", "objectName", "objectNameChanged"}) {
        if (key == QLatin1String(name))
            return true;
    }
    return false;
}

// The paths of the leaves among the own entries of `top` and the dictionaries nested
// in it: values other than a dictionary, and empty dictionaries. Keys holding "." are
// named by no path. Each dictionary is walked once, so one that holds itself ends.
void collectLeaves(ZEPDictionary* top, QSet<QString>* paths)
{
    struct Level
    {
        ZEPDictionary* dictionary;
        QString prefix;
    };
    std::vector<Level> pending{{top, QString()}};
    QSet<ZEPDictionary*> seen{top};
    while (!pending.empty()) {
        const Level level = pending.back();
        pending.pop_back();
        for (const auto& [key, value] : *level.dictionary) {
            if (key.contains(QLatin1Char('.')))
                continue;
            const QString path = level.prefix.isEmpty() ? key : level.prefix + QLatin1Char('.') + key;
            ZEPDictionary* nested = value.type() == eDictionary ? value.asDictionary() : nullptr;
            if (nested && !nested->isEmpty()) {
                if (!seen.contains(nested)) {
                    seen.insert(nested);
                    pending.push_back({nested, path});
                }
            } else {
                paths->insert(path);
            }
        }
    }
}

// A number written from QML as the kind the value has now: JavaScript has one kind of
// number, the settings two.
ZEPValue asKindOf(const ZEPValue& current, const ZEPValue& written)
{
    if (current.type() == eLong && written.type() == eDouble) {
        const double number = written.asDouble();
        if (std::isfinite(number) && number == std::trunc(number) && number >= std::numeric_limits<qint32>::min()
            && number <= std::numeric_limits<qint32>::max())
            return ZEPValue(qint32(number));
    }
    if (current.type() == eDouble && written.type() == eLong)
        return ZEPValue(double(written.asLong()));
    return written;
}

} // namespace

void ZEPSettingsPropertyMapPrivate::showAll()
{
    if (!settings)
        return;
    QSet<QString> paths;
    collectLeaves(settings->dictionary(), &paths);
    if (settings->defaults())
        collectLeaves(settings->defaults(), &paths);
    // In key order, so that keys() lists them so.
    QStringList ordered(paths.begin(), paths.end());
    ordered.sort();
    for (const QString& path : ordered)
        show(path);
}

void ZEPSettingsPropertyMapPrivate::show(const QString& path)
{
    const QStringList steps = path.split(QLatin1Char('.'));
    for (const QString& step : steps) {
        if (step.isEmpty() || isReserved(step))
            return;
    }
    const ZEPValue value = settings->value(path);
    // A value that is gone leaves the maps as they are, and makes none on its way.
    ZEPSettingsPropertyMap* level = root;
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        ZEPSettingsPropertyMapPrivate* at = of(level);
        if (value.type() == eNull && !at->children.contains(steps.at(i)))
            return;
        level = child(level, steps.at(i));
    }
    const QString& key = steps.last();
    ZEPSettingsPropertyMapPrivate* at = of(level);
    if (value.type() == eDictionary) {
        child(level, key);
        return;
    }
    at->dropChild(key);
    if (value.type() != eNull)
        level->insert(key, value.toVariant());
    else if (level->contains(key))
        level->clear(key);
}

ZEPSettingsPropertyMap* ZEPSettingsPropertyMapPrivate::child(ZEPSettingsPropertyMap* map, const QString& key)
{
    ZEPSettingsPropertyMapPrivate* at = of(map);
    ZEPSettingsPropertyMap* nested = at->children.value(key);
    if (!nested) {
        nested = new ZEPSettingsPropertyMap(root, at->pathOf(key), map);
        at->children.insert(key, nested);
        map->insert(key, QVariant::fromValue<QObject*>(nested));
    }
    return nested;
}

void ZEPSettingsPropertyMapPrivate::dropChild(const QString& key)
{
    // Later: QML may be reading the nested map at this moment.
    if (ZEPSettingsPropertyMap* nested = children.take(key))
        nested->deleteLater();
}

ZEPSettingsPropertyMap::ZEPSettingsPropertyMap(ZEPSettings* settings, QObject* parent)
    : QQmlPropertyMap(this, parent)
    , d(new ZEPSettingsPropertyMapPrivate)
{
    d->root = this;
    d->settings = settings;
    if (!settings)
        return;
    connect(settings, &ZEPSettings::changed, this, [this](const QStringList& paths) {
        for (const QString& path : paths) {
            if (path != d->writing)
                d->show(path);
        }
    });
    d->showAll();
}

ZEPSettingsPropertyMap::ZEPSettingsPropertyMap(ZEPSettingsPropertyMap* root, const QString& prefix, QObject* parent)
    : QQmlPropertyMap(this, parent)
    , d(new ZEPSettingsPropertyMapPrivate)
{
    d->root = root;
    d->prefix = prefix;
}

ZEPSettingsPropertyMap::~ZEPSettingsPropertyMap() = default;

ZEPSettings* ZEPSettingsPropertyMap::settings() const
{
    return ZEPSettingsPropertyMapPrivate::of(d->root)->settings;
}

QVariant ZEPSettingsPropertyMap::updateValue(const QString& key, const QVariant& input)
{
    ZEPSettingsPropertyMapPrivate* root = ZEPSettingsPropertyMapPrivate::of(d->root);
    ZEPSettings* settings = root->settings;
    if (!settings)
        return value(key);
    const QString path = d->pathOf(key);
    QVariant written = input;
    if (written.userType() == qMetaTypeId<QJSValue>())
        written = written.value<QJSValue>().toVariant();

    ZEPValue stored;
    const bool removes = !written.isValid() || written.userType() == QMetaType::Nullptr;
    if (!removes) {
        bool ok = false;
        stored = ZEPValue::fromVariant(written, &ok);
        if (!ok || stored.type() == eDictionary || stored.type() == eObject || stored.type() == ePointer) {
            ZEPBase::logError(QLatin1String("ZEPSettingsPropertyMap: ") + path + QLatin1String(": a ")
                              + QLatin1String(written.typeName()) + QLatin1String(" is no settings value; ") + path
                              + QLatin1String(" stays as it was"));
            return value(key);
        }
        stored = asKindOf(settings->value(path), stored);
    }

    root->writing = path;
    if (removes)
        settings->remove(path);
    else
        settings->setValue(path, stored);
    root->writing.clear();
    d->dropChild(key);
    if (!removes)
        return stored.toVariant();
    // What shows once the value is gone: the default, which may be a dictionary.
    const ZEPValue shown = settings->value(path);
    if (shown.type() == eDictionary) {
        root->show(path);
        return value(key);
    }
    return shown.toVariant();
}
