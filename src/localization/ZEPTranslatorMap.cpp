// This file deliberately does not include ZEPTranslatorCache.h: the export attribute
// only takes effect on the first declaration of the instantiation that a translation
// unit sees, and here that must be the definition below.
#include <zepbase/zepbase_export.h>

#include <QtCore/QMap>
#include <QtCore/QString>

class QTranslator;

// ZEPTranslatorCache carries a QMap<QString, QTranslator*> by value, so clients that
// copy, assign or destroy a cache instance run this map's members. They are
// instantiated once here and exported, so that every client links against the one
// copy in the library instead of making its own; the public header declares the
// instantiation extern to match.
template class ZEPBASE_EXPORT QMap<QString, QTranslator*>;
