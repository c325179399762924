// Included by the test files generated from the guides in docs/: everything their
// examples use.
#ifndef ZEPBASE_TESTS_DOCS_EXAMPLES_PRELUDE_H
#define ZEPBASE_TESTS_DOCS_EXAMPLES_PRELUDE_H

#include <ApplicationObject.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPDictionaryList.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPSettings.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPTranslatable.h>
#include <zepbase/ZEPTranslatorCache.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDebug>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTranslator>
#include <QtCore/QVariant>

#include <thread>
#include <vector>

// What a program's main() makes before anything else, for the examples that need an
// event loop.
using DocsApplication = ApplicationObject;

#endif // ZEPBASE_TESTS_DOCS_EXAMPLES_PRELUDE_H
