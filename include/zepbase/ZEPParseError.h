#ifndef ZEPBASE_ZEPPARSEERROR_H
#define ZEPBASE_ZEPPARSEERROR_H

#include <zepbase/zepbase_export.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

// The first problem that a reader met in a text: what it was, where it was, and in
// which item. The readers that fill one (the overloads of unmarshal, unmarshalString
// and unmarshalStringList taking a ZEPParseError*) return exactly what their plain
// forms return; this only says what those forms read past silently or with a log line.
// docs/format.md shows a text for each kind.
struct ZEPBASE_EXPORT ZEPParseError
{
    enum Kind {
        NoError = 0,
        // "!" not followed by a hexadecimal number ("ab!zz", a "!" at the end); the
        // text decoded before it is kept, the rest of that text is lost.
        BadEscape,
        // An escape with a single digit left before the end of its text ("ab!4"):
        // the text was most likely cut short.
        ShortEscape,
        // A zero byte ("!00" or a U+0000) ends the decoded text early.
        ZeroByte,
        // Escapes whose bytes are not UTF-8 ("!ff"); they read as U+FFFD.
        BadUtf8,
        // A character that encoded text never holds (a blank, a line break, anything
        // not ASCII) inside encoded text; it reads as it stands.
        Unescaped,
        // An item that does not split into key=value ("k=d1=2", "k=", no "="): dropped.
        NotAnItem,
        // Nothing between two commas, or a comma at the very end: nothing to read.
        EmptyItem,
        // A value text whose kind letter reads as no value ("x1", and the letters of
        // eObject and ePointer): it reads as eNull.
        UnknownTag,
        // A long or double whose text is not a number, or a long outside 32 bits: 0.
        BadNumber,
        // A bool whose text is neither "true" nor "false": false.
        BadBool,
        // A list text that is not an encoded list, or whose item count disagrees: it
        // reads as the one-item list holding the text.
        BadList,
        // A dictionary nested deeper than the readers follow (1024 levels, the
        // outermost counted as 1, key paths included): it reads as eNull.
        TooDeep,
        // ZEPDictionary::loadFromFile(): the file could not be read (missing, not a
        // regular file, not permitted, a failed read, or one that changed size while it
        // was read); nothing is read, and the offset is -1.
        NotReadable,
        // ZEPDictionary::loadFromFile(): the file is larger than the reader takes (1 GiB
        // less 64 bytes), or its text did not fit in the memory at hand; nothing is
        // read, and the offset is -1.
        TooLarge,
    };

    Kind kind = NoError;
    // Where the problem is: the index of the QChar in the text that was passed to the
    // reader, from 0, also for a problem inside a nested dictionary (there, the start
    // of the escape that the problem's character was written as). -1 for NoError.
    qsizetype offset = -1;
    // The keys of the items from the outermost dictionary down to the item that holds
    // the problem, that item's own key last; an item that has no key (NotAnItem,
    // EmptyItem) adds none. Empty for a problem outside any item.
    QStringList itemPath;

    // One line of English saying what `kind` means, for messages.
    QString errorString() const;
};

#endif // ZEPBASE_ZEPPARSEERROR_H
