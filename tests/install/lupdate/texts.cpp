#include "texts.h"

#include <zepbase/ZEPTranslatable.h>

void addTexts(ZEPDictionary& texts)
{
    texts.set(QStringLiteral("account"), ZEP_TRANSLATABLE("Notes", "Account settings"));
    texts.set(QStringLiteral("open"), ZEP_TRANSLATABLE3("Notes", "Open", "verb"));
    texts.set(QStringLiteral("count"), ZEP_TRANSLATABLE_N("Notes", "%n note(s)"));
    // Spread over lines, as lupdate must read it too.
    // clang-format off
    texts.set(QStringLiteral("folders"),
              ZEP_TRANSLATABLE_N3("Notes",
                                  "%n folder(s)",
                                  "sidebar"));
    // clang-format on
}
