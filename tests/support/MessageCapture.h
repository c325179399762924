#ifndef ZEPBASE_TESTS_MESSAGECAPTURE_H
#define ZEPBASE_TESTS_MESSAGECAPTURE_H

#include <zepbase/ZEPBase.h>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

// Installs a Qt message handler for its lifetime and records every message, with
// the "<pid>:" prefix of the library's log removed where present.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // Messages as the handler received them.
    QStringList raw() const;
    // Messages without the "<pid>:" prefix.
    QStringList messages() const;
    // Message types, in order.
    QList<QtMsgType> types() const;
    void clear();

private:
    QtMessageHandler m_previous;
};

// The current reference count of a ZEPBase object, read without changing it.
qint32 referenceCount(ZEPBase& object);

// "<pid>:" for the current process.
QString logPrefix();

#endif // ZEPBASE_TESTS_MESSAGECAPTURE_H
