/*
 * Collects Qt log messages in two process-wide lists, text and type, which one mutex keeps in
 * step. The installed handler appends to them, and readers copy or swap them out under the lock,
 * then strip the prefix outside it. Captures may nest but must end in reverse order, as each puts
 * back the handler it found.
 */
#include "MessageCapture.h"

#include <mutex>

#include <unistd.h>

namespace {

// A std::mutex rather than QMutex: the thread sanitizer sees its pthread calls, not
// the futex inside a QMutex of an uninstrumented Qt.
std::mutex s_mutex;
QStringList s_raw;
QList<QtMsgType> s_types;

void keep(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> locker(s_mutex);
    s_raw.append(message);
    s_types.append(type);
}

void discard(QtMsgType, const QMessageLogContext&, const QString&) { }

QStringList withoutPrefix(QStringList lines)
{
    if (lines.isEmpty())
        return lines;
    const QString prefix = logPrefix();
    for (QString& line : lines) {
        if (line.startsWith(prefix))
            line.remove(0, prefix.size());
    }
    return lines;
}

} // namespace

MessageCapture::MessageCapture(Mode mode)
{
    // Emptied before the handler goes in, so no new message is lost; a nested capture, even a
    // discarding one, empties the outer one's record too.
    clear();
    m_previous = qInstallMessageHandler(mode == Keep ? keep : discard);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList MessageCapture::raw() const
{
    std::lock_guard<std::mutex> locker(s_mutex);
    return s_raw;
}

QStringList MessageCapture::messages() const
{
    return withoutPrefix(raw());
}

QList<QtMsgType> MessageCapture::types() const
{
    std::lock_guard<std::mutex> locker(s_mutex);
    return s_types;
}

void MessageCapture::clear()
{
    std::lock_guard<std::mutex> locker(s_mutex);
    s_raw.clear();
    s_types.clear();
}

QStringList MessageCapture::take()
{
    QStringList lines;
    {
        std::lock_guard<std::mutex> locker(s_mutex);
        // Swapping and clearing under one lock leaves a message that arrives meanwhile for the
        // next take().
        lines.swap(s_raw);
        s_types.clear();
    }
    return withoutPrefix(lines);
}

qint32 referenceCount(ZEPBase& object)
{
    // release() returns the count after its decrement, so 2 goes to 3 and comes back as 2.
    object.retain();
    return object.release();
}

QString logPrefix()
{
    return QString::number(qint64(getpid())) + QLatin1Char(':');
}
