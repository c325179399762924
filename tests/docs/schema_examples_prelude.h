// Included by the test file generated from docs/schema.md: what every guide's examples
// see, the class of the guide's schema, and QML.
#ifndef ZEPBASE_TESTS_SCHEMA_EXAMPLES_PRELUDE_H
#define ZEPBASE_TESTS_SCHEMA_EXAMPLES_PRELUDE_H

#include "AppSettings.h"
#include "docs_examples_prelude.h"

#include <zepbase/ZEPSettingsPropertyMap.h>

#include <QtCore/QUrl>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

#endif // ZEPBASE_TESTS_SCHEMA_EXAMPLES_PRELUDE_H
