#ifndef ZEPBASE_ZEPSETTINGSPROPERTYMAP_H
#define ZEPBASE_ZEPSETTINGSPROPERTYMAP_H

#include <zepbase/zepbase_qml_export.h>

#include <QtQml/QQmlPropertyMap>

#include <memory>

class ZEPSettings;
class ZEPSettingsPropertyMapPrivate;

// The values of a ZEPSettings as properties for QML, for settings without a schema:
// one property for each value that the user layer or the defaults hold, a nested
// dictionary as a nested map, so that `settings.window.width` binds to the value at
// "window.width". The properties follow the settings: a change here, in another
// object on the file or in another process (as changed() reports it) updates them and
// the bindings on them.
//
// A value written from QML goes to ZEPSettings::setValue(), as the kind the value has
// now where a number can be taken so (a whole number for an integer, any number for a
// double); undefined or null removes it, so that its default shows again. What the
// settings cannot hold (an object, a map, a list that is not all strings) is refused,
// with one line logged, and the property keeps its value. sync() is the settings'.
//
// A key that a QQmlPropertyMap keeps for itself ("keys", "objectName", ...) or that
// holds a "." is not shown. The settings are borrowed and must stay in this map's
// thread; after they are destroyed the map keeps its last values. Unsynchronized.
class ZEPBASE_QML_EXPORT ZEPSettingsPropertyMap : public QQmlPropertyMap
{
    Q_OBJECT

public:
    explicit ZEPSettingsPropertyMap(ZEPSettings* settings, QObject* parent = nullptr);
    ~ZEPSettingsPropertyMap() override;

    // The settings shown; null once they are destroyed.
    ZEPSettings* settings() const;

protected:
    QVariant updateValue(const QString& key, const QVariant& input) override;

private:
    // A nested map, for the dictionary at `prefix`.
    ZEPSettingsPropertyMap(ZEPSettingsPropertyMap* root, const QString& prefix, QObject* parent);

    Q_DISABLE_COPY(ZEPSettingsPropertyMap)
    friend class ZEPSettingsPropertyMapPrivate;
    std::unique_ptr<ZEPSettingsPropertyMapPrivate> d;
};

#endif // ZEPBASE_ZEPSETTINGSPROPERTYMAP_H
