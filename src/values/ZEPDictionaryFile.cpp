// Dictionaries saved to and loaded from files, as their text and one line break.

#include "ZEPDictionary_p.h"
#include "foundation/ZEPUtf8_p.h"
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

// The largest file that loadFromFile() reads, and so the largest text that saveToFile()
// writes: one that surely fits in a QString as Qt 5 counts it (a byte gives at most
// one UTF-16 unit), on Qt 5 and Qt 6 alike, so that a file that one build writes the other reads. docs/limits.md.
constexpr qint64 kMaxFileBytes = (qint64(1) << 30) - 64;

// The one line break that saveToFile() writes after the text.
constexpr char kLineBreak = '\n';
// UTF-8 byte-order mark, which loadFromFile() takes off the front of a file.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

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

QString fromNativePath(const zepport::NativePath& native)
{
#ifdef Q_OS_WIN
    return QDir::fromNativeSeparators(QString::fromWCharArray(native.data(), int(native.size())));
#else
    return QFile::decodeName(QByteArray(native.data(), int(native.size())));
#endif
}

// The index of the first byte that does not start a well-formed UTF-8 sequence (an
// unexpected continuation byte, a sequence cut short, an overlong form, a surrogate,
// beyond U+10FFFF), or the size when there is none: where QString::fromUtf8() puts its
// first U+FFFD for bytes it cannot read.
qsizetype firstBadUtf8(const QByteArray& bytes)
{
    zeptext::Utf8Bytes utf8;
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

bool ZEPDictionaryPrivate::fileBytes(const ZEPDictionary& dictionary, QByteArray* bytes, QString* errorString)
{
    QStringList firstLeftOut;
    const QString text = writtenText(dictionary, &firstLeftOut);
    if (!firstLeftOut.isEmpty()) {
        if (errorString) {
            *errorString = QStringLiteral("the key %1 holds \",\", \"=\", U+0000 or a lone surrogate, which the text "
                                          "cannot carry")
                               .arg(quotedKeyPath(firstLeftOut));
        }
        return false;
    }
    *bytes = text.toUtf8();
    // A text that starts with a byte-order mark of its own keeps it: loadFromFile() takes
    // one off the file.
    if (text.startsWith(QChar(0xFEFF)))
        bytes->prepend(kByteOrderMark);
    bytes->append(kLineBreak);
    if (bytes->size() > kMaxFileBytes) {
        bytes->clear();
        if (errorString)
            *errorString = QStringLiteral("the text is larger than loadFromFile() reads");
        return false;
    }
    return true;
}

bool ZEPDictionaryPrivate::writeFileBytes(const QString& path, const QByteArray& bytes, QString* errorString)
{
    const auto failure = [errorString](const QString& why) {
        if (errorString)
            *errorString = why;
        return false;
    };
    zepport::NativePath native;
    if (!nativePath(path, &native))
        return failure(QStringLiteral("not a file name"));
    zepport::NativePath finalPath;
    zepport::FileOwner owner;
    QString savedPath = path;
    switch (zepport::examineSaveTarget(native.c_str(), &finalPath, &owner)) {
    case zepport::SaveTarget::Absent:
    case zepport::SaveTarget::Unknown: // QSaveFile says what fails
        break;
    case zepport::SaveTarget::Regular:
        // QSaveFile is given the file at the end of the links, which it does not look up again.
        if (finalPath != native)
            savedPath = fromNativePath(finalPath);
        break;
    case zepport::SaveTarget::NotRegular:
        return failure(QStringLiteral("not a regular file"));
    case zepport::SaveTarget::DanglingLink:
        return failure(QStringLiteral("a symbolic link to nothing"));
    case zepport::SaveTarget::ForeignLink:
        return failure(QStringLiteral("a symbolic link that neither the caller nor the owner of its folder owns"));
    case zepport::SaveTarget::LinkLoop:
        return failure(QStringLiteral("too many levels of symbolic links"));
    }

    // Nothing replaces the file before commit(): on any failure the temporary file is
    // removed when `file` goes, and the old file stays. Unbuffered, so that a write that
    // fails says why (a buffered one would fail later, in commit(), as "Unknown error").
    QSaveFile file(savedPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(file.errorString());
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return failure(file.errorString());
        done += written;
    }
    zepport::keepOwner(file.handle(), owner);
    if (!file.commit())
        return failure(file.errorString());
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
        // leading byte-order mark off, the one saveToFile() writes before a text that
        // starts with one of its own.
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
    QByteArray bytes;
    return Private::fileBytes(*this, &bytes, errorString) && Private::writeFileBytes(path, bytes, errorString);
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
