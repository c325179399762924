// Internal, not API.
//
// A value text read as ZEPValue::unmarshal reads it (foundation/ZEPTextFormat_p.h),
// but for a nested dictionary, which the text reader opens as a level of its own
// (ZEPTextReader_p.h). A body is decoded once, by the string coder; a number or a bool
// written as the writer writes it is read without decoding.

#ifndef ZEPBASE_ZEPVALUEPARSER_P_H
#define ZEPBASE_ZEPVALUEPARSER_P_H

#include "ZEPStringCoding_p.h"

#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace zepreader {

class DecodeReport;

// A value text as read: everything but a nested dictionary.
struct ParsedValue
{
    eValueType type = eNull;
    bool flag = false;
    qint32 number = 0;
    double real = 0.0;
    // eString: the string. A list ("j"): the held list text. A kind that does not
    // read back: its body, decoded when it holds an escape.
    QString text;
    bool isList = false;
    // A kind letter that reads as no value ("f", "g", or none of "a" to "j"): eNull,
    // logged.
    bool noKind = false;
    // A dictionary nested deeper than the reader follows: eNull, logged.
    bool tooDeep = false;
    // A bad escape or a zero byte ended the decoded body early.
    bool cutShort = false;
};

// Where the problems of a value text go, at positions of the text that holds it.
class ProblemTarget
{
public:
    virtual ~ProblemTarget();
    // Whether more problems are looked for.
    bool wantsMore() const { return m_wantsMore; }
    // A problem at `at`; `detail` is the escape's characters after its "!" for
    // BadEscape, the kind letter for UnknownTag. `listItem` is the index of the list
    // item that holds it, or -1.
    virtual void report(ZEPParseError::Kind kind, qsizetype at, QStringView detail, qsizetype listItem) = 0;

protected:
    // No more problems are looked for.
    void stop() { m_wantsMore = false; }

private:
    bool m_wantsMore = true;
};

// The value text `text`, which starts at `valueAt` of the text that holds it; its
// problems go to `target` when there is one. Logs as ZEPValue::unmarshal logs.
ParsedValue parseValue(QStringView text, qsizetype valueAt = 0, ProblemTarget* target = nullptr);

// The problems of a decoding of the encoded text at `at`, in order, to `target`.
void reportDecoding(const DecodeReport& report, const zepcoding::DecodeNotes& notes, qsizetype at,
                    ProblemTarget& target);

// Puts what `parsed` holds into `slot`, replacing what it held: eNull for what is
// not a plain value, the held text for a list.
void store(ZEPValue& slot, ParsedValue& parsed);

} // namespace zepreader

#endif // ZEPBASE_ZEPVALUEPARSER_P_H
