#include "MessageCapture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>

#include <mutex>

#include <unistd.h>

namespace {

// A std::mutex rather than QMutex: the thread sanitizer sees its pthread calls, not
// the futex inside a QMutex of an uninstrumented Qt.
std::mutex s_mutex;
QStringList s_raw;
QList<QtMsgType> s_types;

void handler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> locker(s_mutex);
    s_raw.append(message);
    s_types.append(type);
}

} // namespace

MessageCapture::MessageCapture()
{
    clear();
    m_previous = qInstallMessageHandler(handler);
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
    const QString prefix = logPrefix();
    QStringList result;
    for (const QString& m : raw())
        result.append(m.startsWith(prefix) ? m.mid(prefix.size()) : m);
    return result;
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

qint32 referenceCount(ZEPBase& object)
{
    object.retain();
    return object.release();
}

QString logPrefix()
{
    return QString::number(qint64(getpid())) + QLatin1Char(':');
}
