#ifndef ZEPBASE_TESTS_TRANSLATIONTESTSUPPORT_H
#define ZEPBASE_TESTS_TRANSLATIONTESTSUPPORT_H

#include "MessageCapture.h"

#include <zepbase/ZEPTranslatorCache.h>

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTranslator>

// The data directory with the translation files built for these tests, as ctest
// passes it in ORVOUTIL_DATA_DIR; read once at start-up, before any test changes it.
inline const QString& builtDataDir()
{
    static const QString dir = QString::fromLocal8Bit(qgetenv("ORVOUTIL_DATA_DIR"));
    return dir;
}
namespace {
const QString& kBuiltDataDirAtStartUp = builtDataDir();
}

// A built translation file, e.g. builtTranslation("de_DE", "app").
inline QString builtTranslation(const QString& locale, const QString& file)
{
    return builtDataDir() + QStringLiteral("/translations/") + locale + QLatin1Char('/') + file + QStringLiteral(".qm");
}

// An empty data directory of its own, made ORVOUTIL_DATA_DIR for its lifetime, into
// which a test puts (and from which it removes) translation files.
class ScratchDataDir
{
public:
    ScratchDataDir()
        : m_previous(qgetenv("ORVOUTIL_DATA_DIR"))
    {
        qputenv("ORVOUTIL_DATA_DIR", QFile::encodeName(m_dir.path()));
    }
    ~ScratchDataDir() { qputenv("ORVOUTIL_DATA_DIR", m_previous); }
    ScratchDataDir(const ScratchDataDir&) = delete;
    ScratchDataDir& operator=(const ScratchDataDir&) = delete;

    bool isValid() const { return m_dir.isValid(); }

    // The data root itself.
    QString root() const { return m_dir.path(); }

    // Where the cache looks for `file` of `locale`.
    QString pathOf(const QString& locale, const QString& file) const
    {
        return m_dir.path() + QStringLiteral("/translations/") + locale + QLatin1Char('/') + file;
    }

    // Copies a built file to "<locale>/<file>" (any existing one is replaced).
    bool install(const QString& builtPath, const QString& locale, const QString& file) const
    {
        return place(builtPath, pathOf(locale, file));
    }

    // Copies a built file to "<root>/<relativePath>", anywhere under the root.
    bool plant(const QString& builtPath, const QString& relativePath) const
    {
        return place(builtPath, root() + QLatin1Char('/') + relativePath);
    }

    bool remove(const QString& locale, const QString& file) const { return QFile::remove(pathOf(locale, file)); }

private:
    static bool place(const QString& builtPath, const QString& target)
    {
        QDir().mkpath(target.left(target.lastIndexOf(QLatin1Char('/'))));
        QFile::remove(target);
        return QFile::copy(builtPath, target);
    }

    QByteArray m_previous;
    QTemporaryDir m_dir;
};

// Every test starts and ends with no cache record and no data root set: TearDown
// releases until the cache reports its teardown, whatever count a test (or a failing
// one) left behind.
class TranslatorCacheTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ZEPTranslatorCache::setDataRoot(QString());
        for (int attempt = 0; attempt < 64; ++attempt) {
            log.clear();
            ZEPTranslatorCache::release();
            if (log.messages().contains(QStringLiteral("Deleting Translator Cache")))
                return;
        }
        ADD_FAILURE() << "the translator cache did not tear down";
    }

    MessageCapture log;
};

#endif // ZEPBASE_TESTS_TRANSLATIONTESTSUPPORT_H
