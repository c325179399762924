// Internal, not API.
//
// The text that a double's value text holds (docs/format.md, "Numbers"): the shortest
// decimal that reads back to the same double. Where that has at most six significant
// digits it is laid out as QString::number(value, 'g', 6) lays it out, the text that
// every earlier version wrote, so a text that already read back exactly is written the
// same; a longer one as QString::number(value, 'g', QLocale::FloatingPointShortest)
// does (fixed notation unless the exponent form is shorter). NaN and the infinities
// are "nan", "inf" and "-inf"; a negative zero is "-0".
//
// The digits come from std::to_chars where the standard library has it, otherwise
// from Qt's shortest "e" form; both give the same digits, the shortest that read back,
// nearest to the double.

#ifndef ZEPBASE_ZEPDOUBLETEXT_P_H
#define ZEPBASE_ZEPDOUBLETEXT_P_H

namespace zepdouble {

// The most characters doubleText() writes ("-2.2250738585072014e-308" has 24).
constexpr int kMaxText = 32;

enum class DigitSource { Fast, Qt };

// Writes the text of `value` into `out` (kMaxText characters, not terminated) and
// returns its length. ASCII: digits, "-", ".", "e", "+" and the letters of nan and inf.
int doubleText(double value, char* out, DigitSource source = DigitSource::Fast);

} // namespace zepdouble

#endif // ZEPBASE_ZEPDOUBLETEXT_P_H
