// Dictionaries saved to and loaded from files, as their text and one line break.

#include "ZEPDictionary_p.h"
#include "marshalling/ZEPCodingTables_p.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPParseError.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <utility>

namespace {

using Private = ZEPDictionaryPrivate;

// The index of the first byte that does not start a well-formed UTF-8 sequence (an
// unexpected continuation byte, a sequence cut short, an overlong form, a surrogate,
// beyond U+10FFFF), or the size when there is none: where QString::fromUtf8() puts its
// first U+FFFD for bytes it cannot read.
qsizetype firstBadUtf8(const QByteArray& bytes)
{
    zepcoding::Utf8Bytes utf8;
    qsizetype lead = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (!utf8.pending())
            lead = i;
        if (!utf8.take(uchar(bytes.at(i))))
            return lead;
    }
    return utf8.pending() ? lead : bytes.size();
}

void report(ZEPParseError* error, ZEPParseError::Kind kind, qsizetype offset)
{
    if (!error)
        return;
    error->kind = kind;
    error->offset = offset;
    error->itemPath.clear();
}

} // namespace

QByteArray ZEPDictionaryPrivate::fileBytes(const ZEPDictionary& dictionary)
{
    QByteArray bytes = dictionary.marshal().toUtf8();
    bytes.append('\n');
    return bytes;
}

bool ZEPDictionaryPrivate::writeFileBytes(const QString& path, const QByteArray& bytes, QString* errorString)
{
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

bool ZEPDictionaryPrivate::readFileBytes(const QString& path, QByteArray* bytes)
{
    // Only a regular file: a device or a pipe could give bytes without end, or none.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

ZEPRef<ZEPDictionary> ZEPDictionaryPrivate::fromFileBytes(QByteArray bytes, ZEPParseError* error)
{
    report(error, ZEPParseError::NoError, -1);
    // The one line break that saveToFile() writes, or that an editor left.
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    else if (bytes.endsWith('\n'))
        bytes.chop(1);
    // With the size given, so that a zero byte reaches the reader instead of ending the
    // text here (Qt 5's fromUtf8 of a QByteArray stops there). A leading byte-order mark
    // is dropped by fromUtf8.
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    ZEPRef<ZEPDictionary> dictionary = ZEPRef<ZEPDictionary>::adopt(ZEPDictionary::unmarshal(text, error));
    if (!error)
        return dictionary;
    // Bytes that are not UTF-8 are met first, when the file is decoded; what the
    // reader makes of their U+FFFD follows from them.
    const qsizetype badUtf8 = firstBadUtf8(bytes);
    if (badUtf8 < bytes.size())
        report(error, ZEPParseError::BadUtf8, QString::fromUtf8(bytes.constData(), badUtf8).size());
    return dictionary;
}

bool ZEPDictionary::saveToFile(const QString& path, QString* errorString) const
{
    return Private::writeFileBytes(path, Private::fileBytes(*this), errorString);
}

ZEPRef<ZEPDictionary> ZEPDictionary::loadFromFile(const QString& path, ZEPParseError* error)
{
    QByteArray bytes;
    if (!Private::readFileBytes(path, &bytes)) {
        report(error, ZEPParseError::NotReadable, -1);
        return {};
    }
    return Private::fromFileBytes(std::move(bytes), error);
}
