// zepdump --from-json on JSON texts given on its standard input: what the strict
// reader accepts and what it makes of it, and for what it refuses, the exit code and
// the one line that says where and why.

#include "ZepdumpCase.h"

#include <RowName.h>

#include <zepbase/ZEPDictionary.h>

#include <string>
#include <vector>

namespace {

// One run of the tool and what it must leave behind. The helpers below build the rows, so that an
// exit code can't be paired with the wrong kind of output; FromJson then feeds json to the tool
// and compares the other fields. A new row should go through a helper rather than fill the fields
// by hand.
struct JsonRow
{
    std::string name;
    QByteArray json;
    int exitCode;
    Expected out;
    // Checked for accepted texts too: a run that converts correctly but also prints something on
    // stderr fails its row.
    Expected err;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// JsonRow. Without it a failing test would show the row as a dump of raw bytes.
void PrintTo(const JsonRow& row, std::ostream* os)
{
    *os << row.name;
}

// Accepted without a problem: the dictionary text, with its line break.
JsonRow reads(const char* name, const QByteArray& json, const QByteArray& text)
{
    // The text is given without its line break, which is added here. The row for "{}" passes an
    // empty text and so expects a single line break on stdout, not empty output.
    return {name, json, 0, exact(text + '\n'), nothing()};
}

// Read, but with entries left out (exit code 1): the text of the rest and the problems.
JsonRow leavesOut(const char* name, const QByteArray& json, const QByteArray& text, const QByteArray& problems)
{
    // Unlike in refuses, the problems are passed as complete lines, prefix and line break
    // included, because there can be several. Their order is part of the check: it follows the
    // sorted keys, not the JSON text. In zero_in_keys_and_strings the members come as a, s, l, r,
    // n, o, ok, but the problems as a, l, n, o, r, s. A nested dictionary that loses its only
    // entry still stays, as "n=i" shows.
    return {name, json, 1, exact(text + '\n'), exact(problems)};
}

// Refused as a whole (exit code 2), with nothing written: the one line of stderr
// after "zepdump: <stdin>: ".
JsonRow refuses(const char* name, const QByteArray& json, const QByteArray& problem)
{
    // Prefix and line break are added here, so a row gives just the middle part. Expecting nothing
    // on stdout means that an error near the end of the input, such as the "x" in {"a": 1}x, must
    // be found before any of the result is written.
    return {name, json, 2, nothing(), exact("zepdump: <stdin>: " + problem + '\n')};
}

// `levels` containers, each the only member "k" (objects) or item (arrays) of the one
// around it, the innermost holding `innermost`; the outermost is always an object.
QByteArray nestedJson(int levels, bool arrays, const QByteArray& innermost)
{
    // One level is always the object that the other form does not repeat: the outermost for
    // arrays, the innermost for objects. With 3 levels inner is 2. A count below 1 gives the same
    // text as 1, since repeated() returns an empty array for it.
    const int inner = levels - 1;
    // Here innermost is a bare value: 3 levels around 1 give {"k":[[1]]}. The prefix takes 5
    // characters, so with 1025 levels the last of the 1024 brackets stands at offset 5 + 1023 =
    // 1028, the offset that arrays_past_the_limit expects.
    if (arrays)
        return "{\"k\":" + QByteArray("[").repeated(inner) + innermost + QByteArray("]").repeated(inner) + '}';
    // Here innermost is a member with its key: 3 levels around "s":1 give {"k":{"k":{"s":1}}}.
    // Each outer level takes 5 characters before the next brace, so with 1025 levels the innermost
    // brace stands at offset 1024 * 5 = 5120, as objects_past_the_limit expects. Changing the
    // key's length would shift that number.
    return QByteArray("{\"k\":").repeated(inner) + '{' + innermost + '}' + QByteArray("}").repeated(inner);
}

// Holds no state of its own; it only ties the row type to the suite, so that each row becomes a
// separate test and one failure does not hide the others.
class FromJson : public ::testing::TestWithParam<JsonRow>
{
};

TEST_P(FromJson, ResultAndExitCode)
{
    const JsonRow& row = GetParam();
    // The final "-" names standard input as the source, which is why the messages speak of
    // <stdin>. The row's bytes go in unchanged, including zero bytes and malformed UTF-8.
    expectRun(runZepdump({QStringLiteral("--from-json"), QStringLiteral("-")}, row.json), row.exitCode, row.out,
              row.err);
}

// Offsets count from 0 in characters, not bytes or UTF-16 units: in offset_in_characters the
// two-byte and the four-byte character count one each, so "01" is at 7, where bytes would give 11.
// A leading byte-order mark counts as one too. When writing rows, give QByteArray a length if the
// text holds a zero byte, since a plain literal would end there, and split a literal after a \x
// escape if a hexadecimal digit follows, since the escape would take it in.
std::vector<JsonRow> jsonRows()
{
    // In the expected texts the letter after "=" tells the kind: d long, e double, h string, i
    // dictionary, j list. Escapes are "!" and two hexadecimal digits, so 0.5 becomes e0!2e5. Each
    // enclosing dictionary turns "!" into "!21", so a comma grows from !2c to !212c to !21212c,
    // two characters a level. In out_of_all_proportion a comma at level 1000 would take 3 + 2 *
    // 999 = 2001 characters, about 200 million for the 100000 commas, against a JSON text of
    // 106002.
    return {
        // Numbers: written as a whole number and inside 32 bits, a long; every other
        // number a double, which the library writes exactly.
        reads("whole_numbers_are_longs", R"({"a": 0, "b": -0, "c": 2147483647, "d": -2147483648, "e": 7})",
              "a=d0,b=d0,c=d2147483647,d=d-2147483648,e=d7"),
        reads("whole_numbers_past_32_bits_are_doubles",
              R"({"a": 2147483648, "b": -2147483649, "c": 3000000000, "d": 1e22, "e": 123456789012345678901234567890})",
              "a=e2147483648,b=e-2147483649,c=e3e!2b09,d=e1e!2b22,e=e1!2e2345678901234568e!2b29"),
        reads("fractions_and_exponents_are_doubles",
              R"({"a": 1.0, "b": -0.0, "c": 1e2, "d": 0.5, "e": 1E-2, "f": 2.5e+0})",
              "a=e1,b=e-0,c=e100,d=e0!2e5,e=e0!2e01,f=e2!2e5"),
        // Too small for a double is zero, however the exponent is written.
        reads("numbers_below_the_smallest_double",
              R"({"a": 1e-400, "b": -1e-330, "c": 0e400, "d": 0.0000000000000000000001e-310, "e": 1000e-330})",
              "a=e0,b=e-0,c=e0,d=e0,e=e0"),
        reads("largest_and_smallest_doubles", R"({"a": 1.7976931348623157e308, "b": 4.9e-324})",
              "a=e1!2e7976931348623157e!2b308,b=e4!2e94066e-324"),
        leavesOut("numbers_past_the_largest_double",
                  R"({"a": 1e400, "b": -1e400, "c": 1.8e308, "d": 0.00018e312, "e": 1)" + QByteArray(400, '0')
                      + R"(, "f": 1})",
                  "f=d1",
                  "zepdump: <stdin>: \"a\": a number beyond the range of a double\n"
                  "zepdump: <stdin>: \"b\": a number beyond the range of a double\n"
                  "zepdump: <stdin>: \"c\": a number beyond the range of a double\n"
                  "zepdump: <stdin>: \"d\": a number beyond the range of a double\n"
                  "zepdump: <stdin>: \"e\": a number beyond the range of a double\n"),
        // The typed forms say the kind; a long still has to fit.
        reads("typed_numbers",
              R"({"a": {"kind": "long", "value": 1.0}, "b": {"kind": "double", "value": 2},)"
              R"( "c": {"kind": "double", "value": "-inf"}, "d": {"kind": "double", "value": 1e22}})",
              "a=d1,b=e2,c=e-inf,d=e1e!2b22"),
        leavesOut("typed_numbers_out_of_range",
                  R"({"a": {"kind": "long", "value": 2147483648}, "b": {"kind": "double", "value": 1e999}, "c": 1})",
                  "c=d1",
                  "zepdump: <stdin>: \"a\": a long is a whole number from -2147483648 to 2147483647\n"
                  "zepdump: <stdin>: \"b\": a number beyond the range of a double\n"),

        // Strings and keys.
        reads("escapes", R"({"s": "\"\\\/\b\f\n\r\t", "u": "\u00e9\u00E9", "pair": "\ud83d\ude00"})",
              "pair=h!f0!9f!98!80,s=h!22!5c!2f!08!0c!0a!0d!09,u=h!c3!a9!c3!a9"),
        reads("raw_utf8", "{\"s\": \"Caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x98\x80\"}",
              "s=hCaf!c3!a9!20!e2!80!a8!20!f0!9f!98!80"),
        reads("keys_in_utf16_order", "{\"\xef\xbd\x9a\": 4, \"\xf0\x9f\x98\x80\": 3, \"\xc3\xa9\": 2, \"z\": 1}",
              "z=d1,\xc3\xa9=d2,\xf0\x9f\x98\x80=d3,\xef\xbd\x9a=d4"),
        reads("repeated_key_keeps_the_last", R"({"a": 1, "b": 2, "a": {"kind": "string", "value": "x"}})", "a=hx,b=d2"),
        // Keys and strings are written as they stand or encoded: U+0000 would end the text.
        leavesOut("zero_in_keys_and_strings",
                  R"({"a\u0000b": 1, "s": "x\u0000", "l": ["\u0000"], "r": {"kind": "long", "raw": "d1\u0000"},)"
                  R"( "n": {"k\u0000": 1}, "o": {"kind": "object", "value": "\u0000"}, "ok": 1})",
                  "n=i,ok=d1",
                  "zepdump: <stdin>: \"a\\u0000b\": a key holding U+0000 does not read back\n"
                  "zepdump: <stdin>: \"l\": a list item holding U+0000 does not read back (the library's text ends "
                  "there)\n"
                  "zepdump: <stdin>: \"n\" > \"k\\u0000\": a key holding U+0000 does not read back\n"
                  "zepdump: <stdin>: \"o\": a string holding U+0000 does not read back (the library's text ends "
                  "there)\n"
                  "zepdump: <stdin>: \"r\": a \"raw\" text holding U+0000 does not read back\n"
                  "zepdump: <stdin>: \"s\": a string holding U+0000 does not read back (the library's text ends "
                  "there)\n"),
        refuses("raw_zero_in_a_string", QByteArray("{\"s\": \"a\0b\"}", 12),
                "offset 8: not valid JSON: U+0000 in a string is written as an escape"),
        refuses("raw_tab_in_a_string", "{\"s\": \"a\tb\"}",
                "offset 8: not valid JSON: U+0009 in a string is written as an escape"),
        refuses("escape_x", R"({"s": "\x00"})", R"(offset 7: not valid JSON: \x is not a JSON escape)"),
        refuses("escape_apostrophe", R"({"s": "\'"})", R"(offset 7: not valid JSON: \' is not a JSON escape)"),
        refuses("escape_control", "{\"s\": \"\\\x01\"}",
                R"(offset 7: not valid JSON: \ followed by U+0001 is not a JSON escape)"),
        refuses("escape_u_short", R"({"s": "\u12"})",
                R"(offset 7: not valid JSON: \u12 is not a JSON escape: \u takes four hexadecimal digits)"),
        refuses("escape_u_not_hex", R"({"s": "\uZZZZ"})",
                R"(offset 7: not valid JSON: \u is not a JSON escape: \u takes four hexadecimal digits)"),
        refuses("lone_high_surrogate", R"({"s": "\ud800"})",
                R"(offset 7: not valid JSON: \ud800 is half of a surrogate pair, without its second half)"),
        refuses("high_surrogate_then_letter", R"({"s": "\ud800\u0041"})",
                R"(offset 7: not valid JSON: \ud800 is half of a surrogate pair, without its second half)"),
        refuses("lone_low_surrogate", R"({"s": "\udc00"})",
                R"(offset 7: not valid JSON: \udc00 is half of a surrogate pair, without its first half)"),
        refuses("string_not_closed", R"({"s": "abc)", "offset 10: not valid JSON: the text ends inside a string"),
        refuses("escape_at_the_end", R"({"s": "abc\)", "offset 11: not valid JSON: the text ends inside a string"),

        // UTF-8: only well-formed sequences, counted as characters in offsets.
        refuses("byte_ff", "{\"s\": \"\xff\"}", "offset 7: not valid JSON: the byte 0xff (not UTF-8) in a string"),
        refuses("lone_continuation_byte", "{\"s\": \"\x80\"}",
                "offset 7: not valid JSON: the byte 0x80 (not UTF-8) in a string"),
        refuses("overlong_slash", "{\"s\": \"\xc0\xaf\"}",
                "offset 7: not valid JSON: the byte 0xc0 (not UTF-8) in a string"),
        refuses("encoded_surrogate", "{\"s\": \"\xed\xa0\x80\"}",
                "offset 7: not valid JSON: the byte 0xed (not UTF-8) in a string"),
        refuses("past_the_last_code_point", "{\"s\": \"\xf4\x90\x80\x80\"}",
                "offset 7: not valid JSON: the byte 0xf4 (not UTF-8) in a string"),
        refuses("sequence_cut_short", "{\"s\": \"\xc3\"}",
                "offset 7: not valid JSON: the byte 0xc3 (not UTF-8) in a string"),
        refuses("offset_in_characters", "{\"\xc3\xa9\xf0\x9f\x98\x80\": 01}",
                R"(offset 7: not valid JSON: "01" is not a JSON number)"),
        refuses("non_breaking_space_as_blank",
                "{\"a\":\xc2\xa0"
                "1}",
                "offset 5: not valid JSON: U+00A0 where a value should be"),
        refuses("byte_outside_a_string", "{\"a\": \xff}",
                "offset 6: not valid JSON: the byte 0xff (not UTF-8) where a value should be"),
        // A byte-order mark at the start is passed over (RFC 8259 allows it), nowhere else.
        reads("leading_byte_order_mark", "\xef\xbb\xbf{\"a\": 1}", "a=d1"),
        refuses("byte_order_mark_alone", "\xef\xbb\xbf",
                "offset 1: not valid JSON: the text ends where a value should be"),
        refuses("byte_order_mark_inside", "{\xef\xbb\xbf\"a\": 1}",
                "offset 1: not valid JSON: U+FEFF where a key (a string) should be"),

        // Numbers the grammar does not have.
        refuses("leading_zero", R"({"a": 01})", R"(offset 6: not valid JSON: "01" is not a JSON number)"),
        refuses("minus_leading_zero", R"({"a": -01})", R"(offset 6: not valid JSON: "-01" is not a JSON number)"),
        refuses("minus_alone", R"({"a": -})", R"(offset 6: not valid JSON: "-" is not a JSON number)"),
        refuses("point_without_digits", R"({"a": -2.})", R"(offset 6: not valid JSON: "-2." is not a JSON number)"),
        refuses("point_before_exponent", R"({"a": 1.e3})", R"(offset 6: not valid JSON: "1.e3" is not a JSON number)"),
        refuses("point_first", R"({"a": .5})", R"(offset 6: not valid JSON: ".5" is not a JSON number)"),
        refuses("plus_sign", R"({"a": +1})", R"(offset 6: not valid JSON: "+1" is not a JSON number)"),
        refuses("exponent_without_digits", R"({"a": 1e+})", R"(offset 6: not valid JSON: "1e+" is not a JSON number)"),
        refuses("hexadecimal", R"({"a": 0x1F})", R"(offset 6: not valid JSON: "0x1F" is not a JSON number)"),
        refuses("minus_infinity", R"({"a": -Infinity})",
                R"(offset 6: not valid JSON: "-Infinity" is not a JSON number)"),
        refuses("long_run_shown_cut_short", "{\"a\": 0" + QByteArray(100, '1') + "}",
                R"(offset 6: not valid JSON: "011111111111111111111111..." is not a JSON number)"),
        refuses("infinity", R"({"a": Infinity})", R"(offset 6: not valid JSON: "Infinity" is not a JSON value)"),
        refuses("nan", R"({"a": NaN})", R"(offset 6: not valid JSON: "NaN" is not a JSON value)"),

        // Words and structure.
        refuses("true_cut_short", R"({"a": tru})", R"(offset 6: not valid JSON: "tru" is not a JSON value)"),
        refuses("true_capitalised", R"({"a": True})", R"(offset 6: not valid JSON: "True" is not a JSON value)"),
        refuses("null_run_on", R"({"a": nullx})", R"(offset 6: not valid JSON: "nullx" is not a JSON value)"),
        refuses("empty_text", "", "offset 0: not valid JSON: the text ends where a value should be"),
        refuses("blanks_only", " \t\r\n ", "offset 5: not valid JSON: the text ends where a value should be"),
        refuses("object_not_closed", R"({"a": 1)",
                R"(offset 7: not valid JSON: the text ends where "," or "}" should be)"),
        refuses("array_not_closed", R"({"a": [1)",
                R"(offset 8: not valid JSON: the text ends where "," or "]" should be)"),
        refuses("trailing_comma_in_object", R"({"a": 1,})",
                R"(offset 8: not valid JSON: "}" where a key (a string) should be)"),
        refuses("trailing_comma_in_array", R"({"a": [1,]})",
                R"(offset 9: not valid JSON: "]" where a value should be)"),
        refuses("comma_first_in_array", R"({"a": [,1]})", R"(offset 7: not valid JSON: "," where a value should be)"),
        refuses("missing_colon", R"({"a" 1})", R"(offset 5: not valid JSON: "1" where ":" should be)"),
        refuses("missing_value", R"({"a": })", R"(offset 6: not valid JSON: "}" where a value should be)"),
        refuses("missing_comma", R"({"a": 1 "b": 2})", R"(offset 8: not valid JSON: "\"" where "," or "}" should be)"),
        refuses("unquoted_key", R"({a: 1})", R"(offset 1: not valid JSON: "a" where a key (a string) should be)"),
        refuses("number_as_key", R"({1: 1})", R"(offset 1: not valid JSON: "1" where a key (a string) should be)"),
        refuses("single_quotes", R"({'a': 1})", R"(offset 1: not valid JSON: "'" where a key (a string) should be)"),
        refuses("comment", R"({"a": 1 /* c */})", R"(offset 8: not valid JSON: "/" where "," or "}" should be)"),
        refuses("form_feed_as_blank", "{\"a\":\f1}", "offset 5: not valid JSON: U+000C where a value should be"),
        refuses("closing_bracket_of_another_kind", R"({"a": [1}})",
                R"(offset 8: not valid JSON: "}" where "," or "]" should be)"),
        refuses("more_after_the_value", R"({"a": 1}x)",
                R"(offset 8: not valid JSON: "x" after the end of the JSON value)"),
        refuses("two_values", R"({} {})", R"(offset 3: not valid JSON: "{" after the end of the JSON value)"),
        reads("blanks_everywhere", " \t\r\n{ \"a\" :\n[ \"x\" , \"y\" ] ,\r\n\"b\"\t: { } }\n\t",
              "a=j!232!3ax!2cy,b=i"),
        reads("empty_object", "{}", ""),

        // The JSON text holds one dictionary: an object.
        refuses("top_level_number", "42", "the JSON text is a number, not an object"),
        refuses("top_level_string", R"("x")", "the JSON text is a string, not an object"),
        refuses("top_level_null", "null", "the JSON text is null, not an object"),
        refuses("top_level_bool", "true", "the JSON text is a bool, not an object"),
        refuses("top_level_array", "[]", "the JSON text is an array, not an object"),

        // Nesting: as deep as the library reads, and no deeper.
        reads("nested_three_levels", R"({"a": {"b": {"c": "x,y", "d": 1}}})", "a=ib!3dic!213dhx!21212cy!212cd!213dd1"),
        refuses("objects_past_the_limit", nestedJson(1025, false, "\"s\":1"),
                "offset 5120: JSON nested deeper than 1024 levels is not read"),
        refuses("arrays_past_the_limit", nestedJson(1025, true, "1"),
                "offset 1028: JSON nested deeper than 1024 levels is not read"),
        refuses("unclosed_arrays_past_the_limit", QByteArray(100000, '['),
                "offset 1024: JSON nested deeper than 1024 levels is not read"),
        // Every level lengthens the escapes below it: a deep text of many escapes is
        // refused before it is made rather than written out at gigabytes.
        refuses("out_of_all_proportion", nestedJson(1000, false, "\"s\":\"" + QByteArray(100000, ',') + "\""),
                "the dictionary text would be more than 100 times as long as the JSON text and longer than 8 Mi "
                "characters (each level of nesting lengthens the escapes below it); not written"),
    };
}

// ValuesIn copies the rows, so the temporary vector need not outlive this line. GoogleTest
// requires the generated test names to be unique and made of letters, digits and underscores, so
// keep row names to that form and don't use one twice.
INSTANTIATE_TEST_SUITE_P(Rows, FromJson, ::testing::ValuesIn(jsonRows()), rowName);

// At the deepest level read, the text is what the library writes for the same
// dictionaries, byte for byte.
TEST(FromJsonNesting, DeepestLevelAsTheLibraryWritesIt)
{
    // Built from the inside out: dictionary is the outermost one so far, beginning with the
    // innermost, which counts as level 1.
    ZEPDictionary* dictionary = new ZEPDictionary();
    // The comma matters: its escape grows with every level around it, from 3 characters here to 3
    // + 2 * 1023 = 2049 in the outermost text, so a slip at any depth shows. Key and value must
    // match the innermost member given to nestedJson below.
    dictionary->set(QStringLiteral("s"), "x,y");
    // Starting at 1 adds 1023 dictionaries around the first, 1024 in all. One more would be past
    // the limit that objects_past_the_limit checks.
    for (int level = 1; level < 1024; ++level) {
        ZEPDictionary* outer = new ZEPDictionary();
        outer->set(QStringLiteral("k"), dictionary);
        // Gives up this function's own hold once outer has been given the dictionary; from here on
        // only outer has to be released. Doing this before set would hand over a dictionary that
        // may already be gone.
        dictionary->release();
        dictionary = outer;
    }
    // The text has to be taken before the release below, which ends the use of the whole chain. It
    // is turned into UTF-8 because the tool's output is compared as bytes.
    const QByteArray text = dictionary->marshal().toUtf8();
    dictionary->release();

    // This also pins that the size limit needs both of its conditions. The 1024 equals signs alone
    // take 1 + 3 + 5 and so on, 1024 * 1024 = 1048576 characters, which is over 100 times the 6149
    // characters of JSON but well under 8 Mi, so the text must still be written.
    expectRun(
        runZepdump({QStringLiteral("--from-json"), QStringLiteral("-")}, nestedJson(1024, false, "\"s\":\"x,y\"")), 0,
        exact(text + '\n'), nothing());
}

} // namespace
