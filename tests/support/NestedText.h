// A dictionary text nested as deep as asked (header-only), for the tests and the
// benchmarks of the readers on deep nesting.

#ifndef ZEPBASE_TESTS_NESTEDTEXT_H
#define ZEPBASE_TESTS_NESTEDTEXT_H

#include <QtCore/QLatin1String>
#include <QtCore/QString>

#include <vector>

// `levels` dictionaries, each the only item "k" of the one around it, written
// straight rather than level by level: the "=" of level m (from 0) is "!", m - 1 times
// "21", then "3d". The text is about levels * levels characters. `valueAt[m]`, when
// given, gets the offset of level m's value text (its "i").
inline QString nestedDictionaryText(int levels, std::vector<qsizetype>* valueAt = nullptr)
{
    QString text;
    text.reserve(qsizetype(levels) * (levels + 3));
    for (int level = 0; level < levels; ++level) {
        text += QLatin1Char('k');
        if (level == 0) {
            text += QLatin1Char('=');
        } else {
            text += QLatin1Char('!');
            for (int i = 1; i < level; ++i)
                text += QLatin1String("21");
            text += QLatin1String("3d");
        }
        if (valueAt)
            valueAt->push_back(text.size());
        text += QLatin1Char('i');
    }
    return text;
}

#endif // ZEPBASE_TESTS_NESTEDTEXT_H
