// Texts that the library writes, made here from dictionaries built in code, read by
// zepdump: each reads without a problem reported, and --json | --from-json gives it
// back byte for byte. Settings files loaded as dictionaries are the shapes of interest:
// "group.key" keys on one dictionary, a dictionary per group whose keys may hold dots,
// a dotted key beside a nested dictionary of its first step.

#include "ZepdumpCase.h"

#include <RowName.h>
#include <SettingsShapes.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include <functional>
#include <limits>
#include <ostream>

namespace {

ZEPDictionary* dottedKeyBesideItsGroup()
{
    auto* dictionary = new ZEPDictionary;
    dictionary->set(QStringLiteral("fs.protected_fifos"), qint32(1)); // no "fs" yet: stored whole
    auto* fs = new ZEPDictionary;
    fs->set(QStringLiteral("protected_regular"), qint32(2));
    dictionary->set(QStringLiteral("fs"), fs);
    fs->release();
    return dictionary;
}

// Every kind that reads back, a dictionary that holds itself (written empty inside) and
// one held twice side by side.
ZEPDictionary* kindsAndSharing()
{
    auto* dictionary = new ZEPDictionary;
    dictionary->set(QStringLiteral("bool"), true);
    dictionary->set(QStringLiteral("long"), std::numeric_limits<qint32>::min());
    dictionary->set(QStringLiteral("double"), -1.5e-7);
    dictionary->set(QStringLiteral("string"), "a, b = c! d");
    dictionary->set(QStringLiteral("list"), QStringList{QStringLiteral("x"), QString(), QStringLiteral("y,z")});
    dictionary->set(QStringLiteral("empty"));
    dictionary->set(QStringLiteral("null"), ZEPValue());
    auto* shared = new ZEPDictionary;
    shared->set(QStringLiteral("k.v"), "in a shared one");
    dictionary->set(QStringLiteral("first"), shared);
    dictionary->set(QStringLiteral("second"), shared);
    shared->release();
    dictionary->set(QStringLiteral("self"), dictionary);
    return dictionary;
}

// A chain of nested dictionaries, each level with a dotted key of its own.
ZEPDictionary* deepChain()
{
    auto* below = new ZEPDictionary;
    below->set(QStringLiteral("leaf"), "bottom");
    for (int level = 0; level < 200; ++level) {
        auto* above = new ZEPDictionary;
        above->set(QStringLiteral("x.y"), qint32(level));
        above->set(QStringLiteral("k"), below);
        below->release();
        below = above;
    }
    return below;
}

struct LibraryText
{
    const char* name;
    std::function<ZEPDictionary*()> make;
};

void PrintTo(const LibraryText& row, std::ostream* os)
{
    *os << row.name;
}

class LibraryTexts : public ::testing::TestWithParam<LibraryText>
{
};

TEST_P(LibraryTexts, ReadWithoutProblemsAndBackFromJson)
{
    ZEPDictionary* dictionary = GetParam().make();
    const QByteArray text = dictionary->marshal().toUtf8() + '\n';
    // Emptied first: a dictionary that holds itself is not freed by its count.
    dictionary->clear();
    dictionary->release();

    const ToolRun tree = runZepdump({QStringLiteral("-")}, text);
    expectRun(tree, 0, matches("."), nothing());

    const ToolRun json = runZepdump({QStringLiteral("--json"), QStringLiteral("-")}, text);
    expectRun(json, 0, matches("^\\{"), nothing());
    const ToolRun back = runZepdump({QStringLiteral("--from-json"), QStringLiteral("-")}, json.out);
    expectRun(back, 0, exact(text), nothing());
}

INSTANTIATE_TEST_SUITE_P(Dictionaries, LibraryTexts,
                         ::testing::Values(LibraryText{"FlatGroupKeys", loadFlatSettings},
                                           LibraryText{"Groups", loadGroupedSettings},
                                           LibraryText{"DottedKeyBesideItsGroup", dottedKeyBesideItsGroup},
                                           LibraryText{"KindsAndSharing", kindsAndSharing},
                                           LibraryText{"DeepChain", deepChain}),
                         rowName);

} // namespace
