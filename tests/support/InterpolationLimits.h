// What the tests and the fuzz target of interpolateString expect of its limits,
// worked out from their definition rather than from the library's code (header-only).

#ifndef ZEPBASE_TESTS_INTERPOLATIONLIMITS_H
#define ZEPBASE_TESTS_INTERPOLATIONLIMITS_H

#include <zepbase/ZEPDictionaryList.h>

#include <QtCore/QLatin1String>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <algorithm>

// A placeholder "%{name}", the name captured.
inline const QRegularExpression& placeholderPattern()
{
    static const QRegularExpression pattern(QStringLiteral("%\\{([-_a-zA-Z0-9]+)\\}"));
    return pattern;
}

// The line logged when a call stops at its limit `what` ("result length",
// "replacement") of `limit`.
inline QString limitLine(const char* what, qsizetype limit)
{
    return QStringLiteral("Error  interpolateString stopped at its %1 limit (%2); the placeholders not yet filled are "
                          "left as they stand")
        .arg(QLatin1String(what))
        .arg(limit);
}

// The limits that `limits` sets for one call on `text`; a negative setting counts as 0.
// `lookups` counts the dictionaries asked about names: as many as a list of one can be
// asked within the other two, each placeholder asked about being filled (one more than
// the replacements when a limit refuses it) or left in the text of at most
// max(length, text length) characters, 4 characters or more each.
struct CallLimits
{
    qsizetype length;
    qsizetype replacements;
    qsizetype lookups;

    CallLimits(const ZEPInterpolationLimits& limits, const QString& text)
    {
        qsizetype placeholders = 0;
        for (QRegularExpressionMatchIterator it = placeholderPattern().globalMatch(text); it.hasNext(); it.next())
            ++placeholders;
        const auto atLeastZero = [](qsizetype v) { return std::max<qsizetype>(v, 0); };
        length = std::max(atLeastZero(limits.resultLengthThreshold),
                          atLeastZero(limits.resultLengthFactor) * qsizetype(text.size()));
        replacements
            = std::max(atLeastZero(limits.replacementThreshold), atLeastZero(limits.replacementFactor) * placeholders);
        lookups = replacements + std::max(length, qsizetype(text.size())) / 4 + 1;
    }
};

#endif // ZEPBASE_TESTS_INTERPOLATIONLIMITS_H
