#include <zepbase/ZEPStrings.h>

#include <orvoutil/orvoutil.h>

#include <QtCore/QByteArray>
#include <QtCore/QStringView>

#include <cstdint>
#include <cstring>

namespace {

// Characters a separator takes out of the text once it has been found. An empty
// separator is "found" everywhere without covering anything, so one character goes
// instead; that keeps stringPopFront making progress and stringSplit finite.
qsizetype separatorSpan(const QString& separator)
{
    return separator.isEmpty() ? 1 : separator.size();
}

} // namespace

QString stringJoin(const QStringList& items, const QString& separator)
{
    return items.join(separator);
}

QString stringPopFront(QString& text, const QString& separator)
{
    if (text.isEmpty())
        return QString();
    const qsizetype found = separator.isEmpty() ? 0 : text.indexOf(separator);
    if (found < 0) {
        QString front = text;
        text.clear();
        return front;
    }
    QString front = text.left(found);
    text.remove(0, found + separatorSpan(separator));
    return front;
}

QStringList stringSplit(const QString& text, const QString& separator)
{
    // Walks the text by index: each step is what stringPopFront does to the rest of
    // the text, without copying that rest.
    QStringList parts;
    const qsizetype length = text.size();
    const qsizetype span = separatorSpan(separator);
    qsizetype position = 0;
    while (position < length) {
        const qsizetype found = separator.isEmpty() ? position : text.indexOf(separator, position);
        if (found < 0) {
            parts.append(text.mid(position));
            break;
        }
        parts.append(text.mid(position, found - position));
        position = found + span;
    }
    return parts;
}

char* stringToUtf8(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::size_t length = std::size_t(utf8.size());
    if (length >= UINT32_MAX)
        return nullptr;
    auto* block = static_cast<char*>(memory_allocate(uint32_t(length + 1)));
    if (!block)
        return nullptr;
    // The block is zero-filled, so the copy is terminated wherever it stops.
    const void* zero = std::memchr(utf8.constData(), 0, length);
    const std::size_t copied = zero ? std::size_t(static_cast<const char*>(zero) - utf8.constData()) : length;
    std::memcpy(block, utf8.constData(), copied);
    return block;
}

unsigned short* stringToUtf16(const QString& text)
{
    const std::size_t length = std::size_t(text.size());
    if (length > (UINT32_MAX - 2) / 2)
        return nullptr;
    void* handle = str_from(text.utf16(), uint32_t(2 * length + 2), 2);
    const TStr wrapped(handle);
    return wrapped.utf16le_alloc();
}

QString toUpper(const QString& text)
{
    return text.toUpper();
}
