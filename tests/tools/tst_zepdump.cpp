// zepdump, run as a user runs it: one row per command line, with the file on its
// standard input, the exit code and both output streams. The texts it reads are kept
// beside this file:
//   corpus/*.txt          texts the library writes (tst_zepdump_corpus checks that they are)
//   corpus/unusual/*.txt  texts that read without problems but are not as the library writes them
//   corpus/damaged/*.txt  texts with bad escapes and values that do not read back
//   inputs/               other inputs; expected/ holds expected outputs

#include "ZepdumpCase.h"

#include <NestedText.h>
#include <RowName.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPParseError.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct CommandRow
{
    const char* name;
    QStringList arguments;
    // A file for the standard input, relative to tests/tools; nullptr for an empty one.
    const char* input;
    int exitCode;
    Expected out;
    Expected err;
};

void PrintTo(const CommandRow& row, std::ostream* os)
{
    *os << row.name;
}

class Command : public ::testing::TestWithParam<CommandRow>
{
};

TEST_P(Command, ExitCodeAndOutput)
{
    const CommandRow& row = GetParam();
    const QByteArray input = row.input ? caseFile(QString::fromUtf8(row.input)) : QByteArray();
    expectRun(runZepdump(row.arguments, input), row.exitCode, row.out, row.err);
}

const QByteArray kNestedTree = "inner: dictionary (1 item)\n  deep: dictionary (1 item)\n    s: string \"a b\"\n";

// clang-format off
const CommandRow kCommands[] = {
    // The tree.
    {"tree_worked_example", {"corpus/worked-example.txt"}, nullptr, 0,
     fileContents("expected/worked-example.tree"), nothing()},
    {"tree_stdin_dash", {"-"}, "corpus/nested-example.txt", 0, exact(kNestedTree), nothing()},
    {"tree_stdin_default", {}, "corpus/nested-example.txt", 0, exact(kNestedTree), nothing()},
    {"tree_crlf", {"inputs/crlf.txt"}, nullptr, 0, exact(kNestedTree), nothing()},
    {"tree_no_line_break", {"inputs/no-line-break.txt"}, nullptr, 0, exact(kNestedTree), nothing()},
    {"tree_empty", {"corpus/empty.txt"}, nullptr, 0, nothing(), nothing()},
    {"tree_unusual", {"corpus/unusual/not-as-written.txt"}, nullptr, 0,
     fileContents("expected/not-as-written.tree"), nothing()},

    // Problems: every one reported with its place, what reads is printed all the same.
    {"tree_bad_escapes", {}, "corpus/damaged/bad-escapes.txt", 1, fileContents("expected/bad-escapes.tree"),
     exact("zepdump: <stdin>: item 0 \"a\", offset 5: bad escape \"!zz\"\n"
           "zepdump: <stdin>: item 1 \"b\", list item 1, offset 24: bad escape \"!zz\"\n"
           "zepdump: <stdin>: item 2 \"c\", offset 39: bad escape \"!2z\"\n"
           "zepdump: <stdin>: item 3 \"d\", offset 48: a zero byte ends the text early\n"
           "zepdump: <stdin>: item 4 \"e\", offset 59: bad escape \"!\"\n")},
    {"tree_unreadable_values", {"corpus/damaged/unreadable-values.txt"}, nullptr, 1,
     exact("o: object \"QObject instance at 0x1\" (reads back as null)\n"
           "p: pointer (reads back as null)\n"
           "x: unreadable \"x1\" (reads back as null)\n"),
     exact("zepdump: corpus/damaged/unreadable-values.txt: item 0 \"o\", offset 2: a value of kind object does not "
           "read back (the library reads null)\n"
           "zepdump: corpus/damaged/unreadable-values.txt: item 1 \"p\", offset 35: a value of kind pointer does not "
           "read back (the library reads null)\n"
           "zepdump: corpus/damaged/unreadable-values.txt: item 2 \"x\", offset 39: unknown kind letter \"x\" does "
           "not read back (the library reads null)\n")},
    // Texts that read as the library reads them, with what it reports all the same.
    {"tree_read_but_reported", {"corpus/damaged/read-but-reported.txt"}, nullptr, 1,
     exact("b: bool false\nl: stringList (1 item, the held text is not an encoded list)\n  - \"plain\"\n"
           "x: string \"ab\\u0004\"\ny: double 1\n"),
     exact("zepdump: corpus/damaged/read-but-reported.txt: item 0 \"b\", offset 2: a bool that is neither true nor "
           "false (the library reads false)\n"
           "zepdump: corpus/damaged/read-but-reported.txt: item 1 \"l\", offset 10: a list text that is not an "
           "encoded list (the library reads it as one item)\n"
           "zepdump: corpus/damaged/read-but-reported.txt: item 2 \"x\", offset 22: an escape cut short by the end "
           "of the text\n"
           "zepdump: corpus/damaged/read-but-reported.txt: item 3 \"y\", offset 28: a character that encoded text "
           "does not hold\n")},
    {"tree_unkeyed_items", {"inputs/unkeyed-items.txt"}, nullptr, 1,
     exact("ok: long 1\n\"\": long 5\nk2: null\nk3: long 1\n"),
     exact("zepdump: inputs/unkeyed-items.txt: item 0, offset 0: not a key=value item: \"k=d1=2\"\n"
           "zepdump: inputs/unkeyed-items.txt: item 1, offset 7: empty item\n")},
    // A bad escape two levels down: the offset is that of its outermost escape in the input.
    {"tree_nested_bad_escape", {"inputs/nested-bad-escape.txt"}, nullptr, 1,
     exact("inner: dictionary (1 item)\n  deep: dictionary (1 item)\n    s: string \"a\" (cut short)\nx: long 1\n"),
     exact("zepdump: inputs/nested-bad-escape.txt: item 0 \"inner\" > 0 \"deep\" > 0 \"s\", offset 23: bad escape "
           "\"!zz\"\n")},
    // Escaped bytes that break off a character read as one U+FFFD each; the places
    // after them still count every escape.
    {"tree_nested_broken_characters", {"inputs/nested-broken-utf8.txt"}, nullptr, 1,
     exact("x: dictionary (0 items)\ny: dictionary (0 items)\n"),
     exact("zepdump: inputs/nested-broken-utf8.txt: item 0 \"x\", offset 3: escaped bytes that are not UTF-8\n"
           "zepdump: inputs/nested-broken-utf8.txt: item 0 \"x\" > 0, offset 3: not a key=value item: "
           "\"\xef\xbf\xbd\xef\xbf\xbd\"\n"
           "zepdump: inputs/nested-broken-utf8.txt: item 0 \"x\" > 1, offset 12: not a key=value item: \"d\"\n"
           "zepdump: inputs/nested-broken-utf8.txt: item 1 \"y\", offset 17: escaped bytes that are not UTF-8\n"
           "zepdump: inputs/nested-broken-utf8.txt: item 1 \"y\" > 0, offset 17: not a key=value item: "
           "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"\n"
           "zepdump: inputs/nested-broken-utf8.txt: item 1 \"y\" > 1, offset 29: not a key=value item: \"d\"\n")},
    {"tree_not_utf8", {"inputs/not-utf8.txt"}, nullptr, 1, exact("caf\xef\xbf\xbd: long 1\n"),
     exact("zepdump: inputs/not-utf8.txt: the text is not valid UTF-8; malformed bytes read as U+FFFD\n")},
    // Offsets count characters, not bytes.
    {"tree_offsets_in_characters", {"inputs/wide-keys.txt"}, nullptr, 1,
     exact("Café: string \"x\"\n😀: string \"y\"\nk: string \"ab\" (cut short)\n"),
     exact("zepdump: inputs/wide-keys.txt: item 2 \"k\", offset 18: bad escape \"!\"\n")},

    // JSON, both ways; tst_zepdump_json holds the table of JSON inputs.
    {"json_worked_example", {"--json", "corpus/worked-example.txt"}, nullptr, 0,
     fileContents("expected/worked-example.json"), nothing()},
    {"json_from_worked_example", {"--from-json", "expected/worked-example.json"}, nullptr, 0,
     fileContents("corpus/worked-example.txt"), nothing()},
    {"json_bad_escapes_still_written", {"--json", "corpus/damaged/bad-escapes.txt"}, nullptr, 1,
     matches("\"raw\": \"hab!zz\""), matches("^(zepdump: corpus/damaged/bad-escapes.txt: [^\n]*\n)+$")},
    // A whole number past 32 bits is a double; the typed forms still insist on their kinds.
    {"json_bad_entries", {"--from-json", "inputs/bad-entries.json"}, nullptr, 1,
     exact("a=e3e!2b09,h=e2!2e5,i=einf,n=iy!3dd1\n"),
     exact("zepdump: inputs/bad-entries.json: \"b\": a list holds only strings\n"
           "zepdump: inputs/bad-entries.json: \"c\": a bool value is true or false\n"
           "zepdump: inputs/bad-entries.json: \"d,e\": a key holding \",\" or \"=\" does not read back\n"
           "zepdump: inputs/bad-entries.json: \"f\": an unreadable value needs its \"raw\" text\n"
           "zepdump: inputs/bad-entries.json: \"g\": \"raw\" is not the text of one value\n"
           "zepdump: inputs/bad-entries.json: \"n\" > \"x\": a long is a whole number from -2147483648 to "
           "2147483647\n")},
    {"json_truncated", {"--from-json", "inputs/truncated.json"}, nullptr, 2, nothing(),
     exact("zepdump: inputs/truncated.json: offset 7: not valid JSON: the text ends where \",\" or \"}\" should "
           "be\n")},
    {"json_not_an_object", {"--from-json", "inputs/array.json"}, nullptr, 2, nothing(),
     exact("zepdump: inputs/array.json: the JSON text is an array, not an object\n")},

    // Single strings and lists.
    {"encode", {"encode", "Café 100% done"}, nullptr, 0, exact("Caf!c3!a9!20100!25!20done\n"), nothing()},
    {"decode", {"decode", "Caf!c3!a9!20100!25!20done"}, nullptr, 0, exact("Café 100% done\n"), nothing()},
    {"decode_upper_case_digits", {"decode", "a!2Cb!2cc"}, nullptr, 0, exact("a,b,c\n"), nothing()},
    {"decode_bad_escape", {"decode", "ab!zz"}, nullptr, 1, exact("ab\n"),
     exact("zepdump: offset 2: bad escape \"!zz\"\n")},
    {"decode_bang_at_end", {"decode", "ab!"}, nullptr, 1, exact("ab\n"),
     exact("zepdump: offset 2: bad escape \"!\"\n")},
    {"decode_zero_byte", {"decode", "a!00b"}, nullptr, 1, exact("a\n"),
     exact("zepdump: offset 1: a zero byte ends the text early\n")},
    {"encode_list", {"encode-list", "a", "b c"}, nullptr, 0, exact("#2:a,b!20c\n"), nothing()},
    // A leading byte-order mark is a character like any other, both ways.
    {"encode_leading_bom", {"encode", QChar(0xFEFF) + QString("x")}, nullptr, 0, exact("!ef!bb!bfx\n"), nothing()},
    {"encode_list_leading_bom", {"encode-list", QChar(0xFEFF) + QString("x"), "y"}, nullptr, 0,
     exact("#2:!ef!bb!bfx,y\n"), nothing()},
    {"decode_leading_bom", {"decode", "!ef!bb!bfx"}, nullptr, 0, exact("\xef\xbb\xbfx\n"), nothing()},
    {"encode_list_none", {"encode-list"}, nullptr, 0, exact("#0:\n"), nothing()},
    {"decode_list", {"decode-list", "#2:a,b!20c"}, nullptr, 0, exact("a\nb c\n"), nothing()},
    {"decode_list_empty_last_item", {"decode-list", "#2:a,"}, nullptr, 0, exact("a\n\n"), nothing()},
    {"decode_list_empty", {"decode-list", "#0:"}, nullptr, 0, nothing(), nothing()},
    {"decode_list_not_a_list", {"decode-list", "plain words"}, nullptr, 1, exact("plain words\n"),
     exact("zepdump: not an encoded list, read as one item\n")},
    {"decode_list_count_mismatch", {"decode-list", "#2:a"}, nullptr, 1, exact("#2:a\n"),
     exact("zepdump: not an encoded list, read as one item\n")},
    {"decode_list_bad_escape", {"decode-list", "#3:a,!zz,b"}, nullptr, 1, exact("a\n\nb\n"),
     exact("zepdump: list item 1, offset 5: bad escape \"!zz\"\n")},

    // ts: the translatable values of dictionary texts as a .ts file, each message once
    // with every item that holds it; locations relative to the current folder.
    {"ts_translatable", {"ts", "inputs/translatable.txt"}, nullptr, 0, fileContents("expected/translatable.ts"),
     nothing()},
    {"ts_two_files", {"ts", "inputs/translatable.txt", "inputs/translatable-damaged.txt"}, nullptr, 1,
     matches("<location filename=\"inputs/translatable.txt:menu.open\"/>\n"
             "        <location filename=\"inputs/translatable-damaged.txt:open\"/>\n"
             "        <source>Open</source>\n"),
     matches("\"x\", offset 72")},
    {"ts_problems", {"ts", "inputs/translatable-damaged.txt"}, nullptr, 1,
     matches("<source>Cl</source>[^$]*<source>Open</source>"),
     exact("zepdump: inputs/translatable-damaged.txt: item \"x\", offset 72: an escape that does not read as a "
           "number (zepdump inputs/translatable-damaged.txt shows every problem)\n"
           "zepdump: inputs/translatable-damaged.txt: item \"close\": the translatable value holds an escape that "
           "does not read as a number\n")},
    {"ts_nothing_translatable", {"ts", "corpus/kinds.txt"}, nullptr, 0,
     exact("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n</TS>\n"), nothing()},
    {"ts_without_files", {"ts"}, nullptr, 2, nothing(),
     exact("zepdump: ts takes one FILE or more (see zepdump --help)\n")},
    {"ts_output_without_name", {"ts", "inputs/translatable.txt", "-o"}, nullptr, 2, nothing(),
     exact("zepdump: ts takes one -o OUTPUT (see zepdump --help)\n")},
    {"ts_unknown_option", {"ts", "--json", "inputs/translatable.txt"}, nullptr, 2, nothing(),
     exact("zepdump: unknown option \"--json\" (see zepdump --help)\n")},
    {"ts_missing_file", {"ts", "inputs/translatable.txt", "inputs/no-such-file.txt"}, nullptr, 2, nothing(),
     exact("zepdump: cannot read \"inputs/no-such-file.txt\"\n")},

    // Usage.
    {"help", {"--help"}, nullptr, 0, matches("^Usage: zepdump \\[--json \\| --from-json\\] \\[FILE \\| -\\]\n"),
     nothing()},
    {"usage_unknown_option", {"--jsn"}, nullptr, 2, nothing(),
     exact("zepdump: unknown option \"--jsn\" (see zepdump --help)\n")},
    {"usage_two_files", {"corpus/empty.txt", "corpus/kinds.txt"}, nullptr, 2, nothing(),
     exact("zepdump: one FILE at a time (see zepdump --help)\n")},
    {"usage_both_json_modes", {"--json", "--from-json"}, nullptr, 2, nothing(),
     exact("zepdump: --json and --from-json go one at a time (see zepdump --help)\n")},
    {"usage_encode_without_text", {"encode"}, nullptr, 2, nothing(),
     exact("zepdump: encode takes exactly one TEXT (see zepdump --help)\n")},
    {"usage_decode_two_texts", {"decode", "a", "b"}, nullptr, 2, nothing(),
     exact("zepdump: decode takes exactly one TEXT (see zepdump --help)\n")},
    {"usage_missing_file", {"inputs/no-such-file.txt"}, nullptr, 2, nothing(),
     matches("^zepdump: cannot read \"inputs/no-such-file.txt\": [^\n]+\n$")},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, Command, ::testing::ValuesIn(kCommands), rowName);

// One text of the corpus and the exit code of --json on it (1 where it holds problems).
struct CorpusText
{
    std::string name;
    QString path;
    int jsonExitCode;
};

void PrintTo(const CorpusText& row, std::ostream* os)
{
    *os << row.name;
}

std::vector<CorpusText> corpusTexts()
{
    std::vector<CorpusText> texts;
    for (const QString& group : {QString(), QStringLiteral("unusual"), QStringLiteral("damaged")}) {
        const QString folder = group.isEmpty() ? QStringLiteral("corpus") : QStringLiteral("corpus/") + group;
        const QDir dir(QDir(QStringLiteral(ZEPDUMP_CASES_DIR)).filePath(folder));
        for (const QString& file : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
            QString name = (group.isEmpty() ? QString() : group + QLatin1Char('_')) + file.chopped(4);
            name.replace(QLatin1Char('-'), QLatin1Char('_'));
            texts.push_back({name.toStdString(), folder + QLatin1Char('/') + file, group == QLatin1String("damaged")});
        }
    }
    return texts;
}

class RoundTrip : public ::testing::TestWithParam<CorpusText>
{
};

// --json | --from-json gives the text back byte for byte, damaged ones included: what
// the compact JSON cannot say travels as "raw".
TEST_P(RoundTrip, JsonGivesTheTextBack)
{
    const CorpusText& text = GetParam();
    const ToolRun json = runZepdump({QStringLiteral("--json"), text.path});
    ASSERT_TRUE(json.finished) << json.error.toStdString();
    EXPECT_EQ(json.exitCode, text.jsonExitCode) << json.err.toStdString();
    expectRun(runZepdump({QStringLiteral("--from-json"), QStringLiteral("-")}, json.out), 0, exact(caseFile(text.path)),
              nothing());
}

INSTANTIATE_TEST_SUITE_P(Corpus, RoundTrip, ::testing::ValuesIn(corpusTexts()), rowName);

// A folder of the corpus that is missing or misnamed would leave its rows out unseen.
TEST(RoundTripCorpus, EveryFolderHasTexts)
{
    for (const char* folder : {"corpus", "corpus/unusual", "corpus/damaged"}) {
        const std::vector<CorpusText> texts = corpusTexts();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const CorpusText& t) {
            return t.path.section(QLatin1Char('/'), 0, -2) == QLatin1String(folder);
        })) << folder;
    }
}

// Every kind of problem that the library reports, in one text each: zepdump reports it
// at the offset the library's reporting reader gives, and exits with 1.
struct ProblemKindRow
{
    const char* name;
    QString text;
    ZEPParseError::Kind kind;
    qsizetype offset;
    // Where zepdump places it when that is not the library's offset: only TooDeep,
    // whose bound is zepdump's own.
    qsizetype toolOffset = -1;
};

void PrintTo(const ProblemKindRow& row, std::ostream* os)
{
    *os << row.name;
}

class ProblemKind : public ::testing::TestWithParam<ProblemKindRow>
{
};

TEST_P(ProblemKind, ReportedWithTheLibrarysOffset)
{
    const ProblemKindRow& row = GetParam();
    ZEPParseError error;
    ZEPDictionary* read = ZEPDictionary::unmarshal(row.text, &error);
    read->release();
    EXPECT_EQ(error.kind, row.kind) << error.errorString().toStdString();
    EXPECT_EQ(error.offset, row.offset);

    const ToolRun run = runZepdump({QStringLiteral("-")}, row.text.toUtf8() + '\n');
    ASSERT_TRUE(run.finished) << run.error.toStdString();
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QByteArray first = run.err.left(run.err.indexOf('\n'));
    const qsizetype offset = row.toolOffset >= 0 ? row.toolOffset : row.offset;
    EXPECT_TRUE(first.startsWith("zepdump: <stdin>: ")) << first.toStdString();
    EXPECT_TRUE(first.contains(", offset " + QByteArray::number(offset) + ": ")) << first.toStdString();
}

std::vector<ProblemKindRow> problemKindRows()
{
    // The value whose dictionary would be the first level past each bound: the
    // library's 1,024 levels, zepdump's 256.
    std::vector<qsizetype> valueAt;
    const QString deep = nestedDictionaryText(1025, &valueAt);
    const qsizetype libraryDeepAt = valueAt[1023];
    const qsizetype toolDeepAt = valueAt[255];
    return {
        {"BadEscape", QStringLiteral("a=d1,b=hab!zz"), ZEPParseError::BadEscape, 10},
        {"ShortEscape", QStringLiteral("a=hab!4"), ZEPParseError::ShortEscape, 5},
        {"ZeroByte", QStringLiteral("a=ix!3dha!2100b"), ZEPParseError::ZeroByte, 9},
        {"BadUtf8", QStringLiteral("a=hx!c3"), ZEPParseError::BadUtf8, 4},
        {"Unescaped", QStringLiteral("s=ha b"), ZEPParseError::Unescaped, 4},
        {"NotAnItem", QStringLiteral("a=ik!3dd1!3d2"), ZEPParseError::NotAnItem, 3},
        {"EmptyItem", QStringLiteral("a=d1,,b=d2"), ZEPParseError::EmptyItem, 5},
        {"UnknownTag", QStringLiteral("a=ix!3dd1!2cy!3dx1"), ZEPParseError::UnknownTag, 16},
        {"BadNumber", QStringLiteral("startCount=d4x,title=hOK"), ZEPParseError::BadNumber, 11},
        {"BadBool", QStringLiteral("b=cTrue"), ZEPParseError::BadBool, 2},
        {"BadList", QStringLiteral("a=il!3dj!21232!213aa"), ZEPParseError::BadList, 7},
        {"TooDeep", deep, ZEPParseError::TooDeep, libraryDeepAt, toolDeepAt},
    };
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ProblemKind, ::testing::ValuesIn(problemKindRows()), rowName);

// `levels` dictionaries, each the only item "k" of the one around it: made here
// rather than kept (about 90 KB at 300 levels).
QByteArray nestedText(int levels)
{
    QByteArray text;
    for (int level = 0; level < levels; ++level) {
        text.replace("!", "!21").replace("=", "!3d").replace(",", "!2c");
        text.prepend("k=i");
    }
    return text + '\n';
}

// Nesting deeper than the reader follows is reported and not read; --json still
// carries the unread part in "raw", so the text comes back whole.
TEST(DeepText, DeeperThanTheReaderFollows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("deep-300.txt"));
    const QByteArray text = nestedText(300);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }

    expectRun(runZepdump({path}), 1, matches("^k: dictionary \\(1 item\\)\n  k: dictionary"),
              matches("^zepdump: [^\n]*deep-300.txt: item 0 \"k\"( > 0 \"k\")+, offset [0-9]+: nesting deeper than "
                      "256 levels is not read\n$"));

    const ToolRun json = runZepdump({QStringLiteral("--json"), path});
    ASSERT_TRUE(json.finished) << json.error.toStdString();
    EXPECT_EQ(json.exitCode, 1);
    expectRun(runZepdump({QStringLiteral("--from-json"), QStringLiteral("-")}, json.out), 0, exact(text), nothing());
}

// A megabyte of nesting, 999 levels: the tool shows its 256 levels, says once where
// it stopped, and the JSON form still gives the whole text back.
TEST(DeepText, AMegabyteOfNesting)
{
    const QByteArray text = nestedDictionaryText(999).toLatin1() + '\n';
    ASSERT_EQ(nestedDictionaryText(300).toLatin1() + '\n', nestedText(300));
    const ToolRun tree = runZepdump({QStringLiteral("-")}, text);
    ASSERT_TRUE(tree.finished) << tree.error.toStdString();
    EXPECT_EQ(tree.exitCode, 1);
    EXPECT_EQ(tree.out.count('\n'), 256);
    EXPECT_EQ(tree.err.count('\n'), 1);
    EXPECT_TRUE(tree.err.endsWith(": nesting deeper than 256 levels is not read\n")) << tree.err.toStdString();

    const ToolRun json = runZepdump({QStringLiteral("--json"), QStringLiteral("-")}, text);
    ASSERT_TRUE(json.finished) << json.error.toStdString();
    EXPECT_EQ(json.exitCode, 1);
    expectRun(runZepdump({QStringLiteral("--from-json"), QStringLiteral("-")}, json.out), 0, exact(text), nothing());
}

// A NUL byte is a character like any other to the reader: in a value it ends the
// decoded text, which is reported as such; in a key it is part of the key.
TEST(NulByte, ReadAsTheLibraryReadsIt)
{
    const char inValue[] = "a=hx\0y,b=d1\n";
    const char inKey[] = "k\0ey=hxy,b=d1\n";
    expectRun(runZepdump({QStringLiteral("-")}, QByteArray(inValue, sizeof inValue - 1)), 1,
              exact("a: string \"x\" (cut short)\nb: long 1\n"),
              exact("zepdump: <stdin>: item 0 \"a\", offset 4: a zero byte ends the text early\n"));
    expectRun(runZepdump({QStringLiteral("-")}, QByteArray(inKey, sizeof inKey - 1)), 0,
              exact("\"k\\u0000ey\": string \"xy\"\nb: long 1\n"), nothing());
}

} // namespace
