#ifndef NOTES_TEXTS_H
#define NOTES_TEXTS_H

#include <zepbase/ZEPDictionary.h>

// The program's own translatable texts.
void addTexts(ZEPDictionary& texts);

#endif
