// Capture of the library's log, shared by the tests, the fuzz targets and the
// benchmarks. Plain Qt, no test framework, so that a libFuzzer target or a Release
// benchmark can link it (the zepbase_logcapture library).

#ifndef ZEPBASE_TESTS_MESSAGECAPTURE_H
#define ZEPBASE_TESTS_MESSAGECAPTURE_H

#include <zepbase/ZEPBase.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

// Installs a Qt message handler for its lifetime and records every message, from
// any thread; the previous handler comes back on destruction. The record is one per
// process: a new capture starts it empty. With Discard nothing is kept, for runs
// that only need the log quiet.
class MessageCapture
{
public:
    enum Mode { Keep, Discard };

    explicit MessageCapture(Mode mode = Keep);
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // Messages as the handler received them.
    QStringList raw() const;
    // Messages with the "<pid>:" prefix of the library's log removed where present.
    QStringList messages() const;
    // Message types, in order.
    QList<QtMsgType> types() const;
    void clear();
    // messages() of what arrived since the last clear() or take(), then clear().
    QStringList take();

private:
    QtMessageHandler m_previous;
};

// The current reference count of a ZEPBase object, read without changing it.
qint32 referenceCount(ZEPBase& object);

// "<pid>:" for the current process (read afresh, so right in a forked child too).
QString logPrefix();

#endif // ZEPBASE_TESTS_MESSAGECAPTURE_H
