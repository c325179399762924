// The text of a double in a value text, for every double: both digit sources give the
// same text, it is the text made the plain way with Qt (six digits where they read
// back, otherwise Qt's shortest), and QString::toDouble reads it back to the same
// double. Each eight bytes of the input are one double. Built on the internal library,
// which has the double text.

#include "DoubleText.h"

#include "marshalling/ZEPDoubleText_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(int line, const char* what, double value, const QByteArray& text)
{
    std::fprintf(stderr, "line %d: %s\ndouble: %.17g, text: %s\n", line, what, value, text.constData());
    std::abort();
}

#define CHECK(condition, value, text)                                                                                  \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            fail(__LINE__, #condition, value, text);                                                                   \
    } while (false)

QByteArray textOf(double value, zepdouble::DigitSource source)
{
    char text[zepdouble::kMaxText];
    const int length = zepdouble::doubleText(value, text, source);
    return QByteArray(text, length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + sizeof(double) <= size; at += sizeof(double)) {
        double value = 0.0;
        std::memcpy(&value, data + at, sizeof value);
        const QByteArray fast = textOf(value, zepdouble::DigitSource::Fast);
        CHECK(fast == textOf(value, zepdouble::DigitSource::Qt), value, fast);
        CHECK(QString::fromLatin1(fast) == referenceDoubleText(value), value, fast);
        bool ok = false;
        const double back = QString::fromLatin1(fast).toDouble(&ok);
        CHECK(ok && sameDouble(back, value), value, fast);
    }
    return 0;
}
