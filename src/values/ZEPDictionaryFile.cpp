// Dictionaries saved to and loaded from files, as their text and one line break.

#include "ZEPDictionary_p.h"
#include "marshalling/ZEPCodingTables_p.h"
#include "zepport_p.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPParseError.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>

#include <new>
#include <utility>

namespace {

using Private = ZEPDictionaryPrivate;

// The largest file that loadFromFile() reads: one that surely fits in a QString as Qt 5 counts it (a byte gives at most
// one UTF-16 unit), on Qt 5 and Qt 6 alike, so that a file that one build writes the other reads. docs/limits.md.
constexpr qint64 kMaxFileBytes = (qint64(1) << 30) - 64;

// The one line break that saveToFile() writes after the text.
constexpr char kLineBreak = '\n';

// The path in the port's form; false for one that no file can have (U+0000 would end it
// early and name another file).
bool nativePath(const QString& path, zepport::NativePath* native)
{
    if (path.contains(QChar(0)))
        return false;
#ifdef Q_OS_WIN
    const QString windows = QDir::toNativeSeparators(path);
    *native = zepport::NativePath(reinterpret_cast<const wchar_t*>(windows.utf16()), size_t(windows.size()));
#else
    const QByteArray bytes = QFile::encodeName(path);
    *native = zepport::NativePath(bytes.constData(), size_t(bytes.size()));
#endif
    return true;
}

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

// Closes the file it holds when it goes.
struct OpenFile
{
    zepport::FileHandle handle = zepport::kNoFile;
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { zepport::closeFile(handle); }
};

// The bytes of the regular file at `path`, all of them, into `bytes`: NoError, or why
// not. Throws std::bad_alloc when there is no room for them.
ZEPParseError::Kind readWholeFile(const QString& path, QByteArray& bytes)
{
    zepport::NativePath native;
    if (!nativePath(path, &native))
        return ZEPParseError::NotReadable;
    // Opened first and then looked at: a look at the path before the open would be a
    // second lookup of it, which another process may point elsewhere in between.
    OpenFile file;
    int64_t size = 0;
    if (zepport::openForReading(native.c_str(), &file.handle, &size) != zepport::OpenResult::Opened)
        return ZEPParseError::NotReadable;
    if (size > kMaxFileBytes)
        return ZEPParseError::TooLarge;
    // One byte more than the size: a file that grows while it is read fills it.
    bytes = QByteArray(int(size) + 1, Qt::Uninitialized);
    int64_t done = 0;
    for (;;) {
        const int64_t read = zepport::readFile(file.handle, bytes.data() + done, int64_t(bytes.size()) - done);
        if (read < 0)
            return ZEPParseError::NotReadable;
        if (read == 0)
            break;
        done += read;
        if (done == int64_t(bytes.size()))
            break;
    }
    // Shorter or longer than it was when it was opened: it changed while it was read,
    // and what was read may be half of an old text and half of a new one.
    if (done != size)
        return ZEPParseError::NotReadable;
    bytes.resize(int(size));
    return ZEPParseError::NoError;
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

bool ZEPDictionaryPrivate::readFileBytes(const QString& path, QByteArray* bytes, ZEPParseError::Kind* why)
{
    ZEPParseError::Kind read = ZEPParseError::TooLarge;
    try {
        read = readWholeFile(path, *bytes);
    } catch (const std::bad_alloc&) {
        bytes->clear();
    }
    if (why)
        *why = read;
    return read == ZEPParseError::NoError;
}

ZEPRef<ZEPDictionary> ZEPDictionaryPrivate::fromFileBytes(QByteArray bytes, ZEPParseError* error)
{
    report(error, ZEPParseError::NoError, -1);
    try {
        // The one line break that saveToFile() writes, or that an editor left.
        if (bytes.endsWith("\r\n"))
            bytes.chop(2);
        else if (bytes.endsWith(kLineBreak))
            bytes.chop(1);
        // With the size given, so that a zero byte reaches the reader instead of ending the
        // text here (Qt 5's fromUtf8 of a QByteArray stops there). fromUtf8 takes one
        // leading byte-order mark off.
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
    } catch (const std::bad_alloc&) {
        report(error, ZEPParseError::TooLarge, -1);
        return {};
    }
}

bool ZEPDictionary::saveToFile(const QString& path, QString* errorString) const
{
    return Private::writeFileBytes(path, Private::fileBytes(*this), errorString);
}

ZEPRef<ZEPDictionary> ZEPDictionary::loadFromFile(const QString& path, ZEPParseError* error)
{
    QByteArray bytes;
    ZEPParseError::Kind why = ZEPParseError::NoError;
    if (!Private::readFileBytes(path, &bytes, &why)) {
        report(error, why, -1);
        return {};
    }
    return Private::fromFileBytes(std::move(bytes), error);
}
