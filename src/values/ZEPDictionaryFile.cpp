// Dictionaries saved to and loaded from files, as their text and one line break.

#include <zepbase/ZEPDictionary.h>

#include <QtCore/QByteArray>
#include <QtCore/QSaveFile>

bool ZEPDictionary::saveToFile(const QString& path, QString* errorString) const
{
    QByteArray bytes = marshal().toUtf8();
    bytes.append('\n');
    // Nothing replaces the file before commit(): on any failure the temporary file is
    // removed when `file` goes, and the old file stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    if (errorString)
        errorString->clear();
    return true;
}
