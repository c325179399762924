// Included by the test files generated from the guides in docs/: everything their
// examples use.
#ifndef ZEPBASE_TESTS_DOCS_EXAMPLES_PRELUDE_H
#define ZEPBASE_TESTS_DOCS_EXAMPLES_PRELUDE_H

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPDictionaryList.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPTranslatable.h>
#include <zepbase/ZEPTranslatorCache.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTranslator>
#include <QtCore/QVariant>

#endif // ZEPBASE_TESTS_DOCS_EXAMPLES_PRELUDE_H
