#include "MessageCapture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QMutex>

#include <unistd.h>

namespace {

QMutex s_mutex;
QStringList s_raw;
QList<QtMsgType> s_types;

void handler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    QMutexLocker locker(&s_mutex);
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
    QMutexLocker locker(&s_mutex);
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
    QMutexLocker locker(&s_mutex);
    return s_types;
}

void MessageCapture::clear()
{
    QMutexLocker locker(&s_mutex);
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
