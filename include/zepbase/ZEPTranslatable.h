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
// A value that is filled with a count (interpolateString(text, translator, n)) is
// written with ZEP_TRANSLATABLE_N or ZEP_TRANSLATABLE_N3: the same value, which lupdate
// marks as a message with plural forms for the translator to fill.
//
// lupdate takes them for QT_TRANSLATE_NOOP, QT_TRANSLATE_NOOP3, QT_TRANSLATE_N_NOOP and
// QT_TRANSLATE_N_NOOP3 when its option -tr-function-alias says that they stand for
// those (QT_TRANSLATE_NOOP+=ZEP_TRANSLATABLE, and so on), as
// zepbase_add_translations(... LUPDATE_SOURCES ...) has it do; see docs/translations.md.
#define ZEP_TRANSLATABLE(context, source) ZEPDetail::translatable(context, source, "")
#define ZEP_TRANSLATABLE3(context, source, disambiguation) ZEPDetail::translatable(context, source, disambiguation)
#define ZEP_TRANSLATABLE_N(context, source) ZEPDetail::translatable(context, source, "")
#define ZEP_TRANSLATABLE_N3(context, source, disambiguation) ZEPDetail::translatable(context, source, disambiguation)

namespace ZEPDetail {

// Not API: what the macros above expand to.
inline ZEPValue translatable(const char* context, const char* source, const char* disambiguation)
{
    return ZEPValue(
        marshalStringList({QString::fromUtf8(context), QString::fromUtf8(source), QString::fromUtf8(disambiguation)}));
}

} // namespace ZEPDetail

#endif // ZEPBASE_ZEPTRANSLATABLE_H
