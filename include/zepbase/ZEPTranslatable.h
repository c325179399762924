#ifndef ZEPBASE_ZEPTRANSLATABLE_H
#define ZEPBASE_ZEPTRANSLATABLE_H

#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

// A translatable value written so that lupdate finds its text: an eString holding the
// encoded list of context, source text and disambiguation, which
// ZEPTranslatorCache::localizeString() and ZEPDictionaryList::interpolateString()
// translate. The arguments are string literals in UTF-8, as for QT_TRANSLATE_NOOP:
//
//     settings->set("title", ZEP_TRANSLATABLE("Settings", "Account settings"));
//     settings->set("open", ZEP_TRANSLATABLE3("Menu", "Open", "verb"));
//
// lupdate takes them for QT_TRANSLATE_NOOP and QT_TRANSLATE_NOOP3 when it is told
// that they stand for those (zepbase_add_translations(... LUPDATE_SOURCES ...) does):
//
//     lupdate -tr-function-alias QT_TRANSLATE_NOOP+=ZEP_TRANSLATABLE,QT_TRANSLATE_NOOP3+=ZEP_TRANSLATABLE3
#define ZEP_TRANSLATABLE(context, source) ZEPDetail::translatable(context, source, "")
#define ZEP_TRANSLATABLE3(context, source, disambiguation) ZEPDetail::translatable(context, source, disambiguation)

namespace ZEPDetail {

// Not API: what the macros above expand to.
inline ZEPValue translatable(const char* context, const char* source, const char* disambiguation)
{
    return ZEPValue(marshalStringList(
        {QString::fromUtf8(context), QString::fromUtf8(source), QString::fromUtf8(disambiguation)}));
}

} // namespace ZEPDetail

#endif // ZEPBASE_ZEPTRANSLATABLE_H
