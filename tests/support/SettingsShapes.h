// Settings files as callers load them into dictionaries (header-only): a table of
// group, key and value rows in the manner of INI files, with keys that hold dots
// (sysctl names, leading, doubled and trailing dots), loaded either as "group.key"
// keys on one dictionary or as one nested dictionary per group.

#ifndef ZEPBASE_TESTS_SETTINGSSHAPES_H
#define ZEPBASE_TESTS_SETTINGSSHAPES_H

#include <zepbase/ZEPDictionary.h>

#include <QtCore/QLatin1Char>
#include <QtCore/QString>

struct SettingRow
{
    const char* group;
    const char* key;
    const char* value; // UTF-8
};

inline constexpr SettingRow kSettingRows[] = {
    {"General", "language", "de_DE"},
    {"General", "window.width", "640"},
    {"Network", "proxy", "http://p:8080/"},
    {"Network", "no_proxy", "localhost, .example.org"},
    {"sysctl", "fs.protected_fifos", "1"},
    {"sysctl", "kernel.pid_max", "4194304"},
    {"sysctl", "net.ipv4.ip_forward", "0"},
    {"Paths", ".hidden", "leading dot"},
    {"Paths", "a..b", "two dots"},
    {"Paths", "trailing.", "trailing dot"},
    {"Unicode", "caf\xc3\xa9", "\xf0\x9f\x98\x80 = 100%"},
};

inline QString flatKey(const SettingRow& row)
{
    return QString::fromUtf8(row.group) + QLatin1Char('.') + QString::fromUtf8(row.key);
}

// Every row as a "group.key" string entry of a new dictionary; the caller owns it.
inline ZEPDictionary* loadFlatSettings()
{
    auto* dictionary = new ZEPDictionary;
    for (const SettingRow& row : kSettingRows)
        dictionary->set(flatKey(row), row.value);
    return dictionary;
}

// Every row as a "key" string entry of its group's nested dictionary; the caller owns
// the outer one.
inline ZEPDictionary* loadGroupedSettings()
{
    auto* dictionary = new ZEPDictionary;
    for (const SettingRow& row : kSettingRows) {
        const QString group = QString::fromUtf8(row.group);
        ZEPDictionary* groupDictionary = dictionary->getDictionary(group);
        if (!groupDictionary) {
            groupDictionary = new ZEPDictionary;
            dictionary->set(group, groupDictionary);
        }
        groupDictionary->set(QString::fromUtf8(row.key), row.value);
        groupDictionary->release();
    }
    return dictionary;
}

#endif // ZEPBASE_TESTS_SETTINGSSHAPES_H
