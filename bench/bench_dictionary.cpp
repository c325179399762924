// Dictionary stores and lookups against QMap<QString, QVariant> (single-step keys,
// parent chains walked by hand), boost::property_tree (dotted paths) and nested QHash
// (paths in wide trees).

#include "AllocationCounter.h"
#include "BenchInputs.h"
#include "BenchRegistry.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QStringView>
#include <QtCore/QVariant>

#include <boost/property_tree/ptree.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {

namespace {

using VariantMap = QMap<QString, QVariant>;

// Must stay a power of two: the loops wrap their index with & (kLookups - 1). It is also the
// length of every lookup list, so a wrapped index is always in range.
constexpr int kLookups = 4096;
// Both the number of lookups in the allocation pass and the divisor that turns its count into a
// figure per lookup.
constexpr int kAllocationProbeLookups = 1000;

// Releases a dictionary's one reference at the end of a scope.
struct DictionaryReleaser
{
    // Drops one reference instead of deleting, so a dictionary that another holder has also taken
    // a reference to can outlive this owner.
    void operator()(ZEPDictionary* dictionary) const
    {
        if (dictionary)
            dictionary->release();
    }
};
using DictionaryPtr = std::unique_ptr<ZEPDictionary, DictionaryReleaser>;

// A deep copy: a caller's key never shares its characters with the stored key,
// which would let QString's comparison stop early on the same data.
QString detached(const QString& key)
{
    // The constructor from a character pointer and a length copies the characters, whereas a plain
    // QString copy would share them.
    return QString(key.constData(), key.size());
}

// Gives -3, 4, 11 and so on. No index gives 0, since 7 x index is never 3, so a found entry cannot
// be mistaken for the 0 expected of a miss.
qint32 valueFor(int index)
{
    return index * 7 - 3;
}

// The lists hits, misses and order run in parallel: position i in each belongs to the same lookup,
// with hits[i] equal to keys[order[i]]. They are empty when the size is 0.
struct FlatInput
{
    // In key order; the entry for keys[i] holds valueFor(i).
    QVector<QString> keys;
    QVector<QString> hits;   // lookup order, detached copies
    QVector<QString> misses; // neighbours of hits that are absent
    QVector<int> order;
};

// Depends on the size alone, so a library row and its anchor of the same size look up the same
// keys in the same order.
FlatInput makeFlatInput(int size)
{
    FlatInput input;
    input.keys = makeKeys(size);
    // With no keys there is no index to pick, so the lookup lists stay empty. makePathInput()
    // relies on this for its smallest size.
    if (size == 0)
        return input;
    input.order = makeLookupOrder(size, kLookups, 4242u + static_cast<std::uint32_t>(size));
    for (int index : std::as_const(input.order)) {
        input.hits << detached(input.keys[index]);
        // The miss sorts right after the hit, so in an ordered container its search ends next to
        // an existing key and not at one edge.
        input.misses << missFor(input.keys[index]);
    }
    return input;
}

// Stores the entries in key order, as makeFlatMap() does, so both containers are filled by the
// same sequence of insertions.
DictionaryPtr makeFlatDictionary(const FlatInput& input)
{
    // The pointer takes charge of the reference that the new dictionary starts with.
    DictionaryPtr dictionary(new ZEPDictionary);
    for (int i = 0; i < input.keys.size(); ++i)
        dictionary->set(input.keys[i], valueFor(i));
    return dictionary;
}

VariantMap makeFlatMap(const FlatInput& input)
{
    VariantMap map;
    for (int i = 0; i < input.keys.size(); ++i)
        map.insert(input.keys[i], QVariant(valueFor(i)));
    return map;
}

// A separate pass after the timed loop, so counting does not disturb the timing. The keys must not
// be empty, because the index is taken modulo their number.
template <typename Lookup>
void reportAllocations(benchmark::State& state, const QVector<QString>& keys, Lookup lookup)
{
    // Without a working counter the figure is left out, since a count of 0 would read as a lookup
    // that allocates nothing.
    if (!allocationCountingAvailable())
        return;
    qint64 sum = 0;
    // Counting starts here and stops when the scope is destroyed; count() is the difference from
    // the total at this point.
    AllocationScope scope;
    for (int i = 0; i < kAllocationProbeLookups; ++i)
        sum += lookup(keys[i % keys.size()]);
    // Read before the counter below is stored, because creating that entry may itself allocate. A
    // count of 2,000 blocks over 1,000 lookups gives 2.0.
    const double perLookup = static_cast<double>(scope.count()) / kAllocationProbeLookups;
    benchmark::DoNotOptimize(sum);
    state.counters["allocs_per_lookup"] = perLookup;
}

// Cycles through the prepared keys, one lookup per iteration. The list must hold kLookups entries,
// as the index runs over that whole range whatever the size of the dictionary.
template <typename Lookup>
void lookupLoop(benchmark::State& state, const QVector<QString>& keys, Lookup lookup)
{
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup(keys[i]));
        // Wraps without a division: after 4095 comes 4096 & 4095 = 0.
        i = (i + 1) & (kLookups - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void setRow(benchmark::State& state, int size)
{
    const FlatInput input = makeFlatInput(size);
    for (auto _ : state) {
        // Built and destroyed in every iteration, so each pass starts empty and the time covers
        // construction, all stores and the release of the entries.
        ZEPDictionary dictionary;
        for (int i = 0; i < size; ++i)
            dictionary.set(input.keys[i], valueFor(i));
        // Passing the address makes the object visible to the outside, so the compiler cannot drop
        // the stores as unused.
        benchmark::DoNotOptimize(&dictionary);
    }
    state.SetItemsProcessed(state.iterations() * size);
}

// Mirrors setRow(): a fresh map per iteration, the same keys in the same order, and one item
// counted per insertion.
void qmapInsertRow(benchmark::State& state, int size)
{
    const FlatInput input = makeFlatInput(size);
    for (auto _ : state) {
        VariantMap map;
        for (int i = 0; i < size; ++i)
            map.insert(input.keys[i], QVariant(valueFor(i)));
        benchmark::DoNotOptimize(&map);
    }
    state.SetItemsProcessed(state.iterations() * size);
}

// Serves both hits and misses. The size must be at least 1, since the first lookup key is read for
// the check.
void getLongRow(benchmark::State& state, int size, bool hit)
{
    const FlatInput input = makeFlatInput(size);
    const DictionaryPtr dictionary = makeFlatDictionary(input);
    const QVector<QString>& keys = hit ? input.hits : input.misses;
    // A key that is absent is expected to read as 0.
    const qint32 expected = hit ? valueFor(input.order[0]) : 0;
    if (dictionary->getLong(keys[0]) != expected)
        return failRow(state, "getLong gives another value");
    auto lookup = [&](const QString& key) { return dictionary->getLong(key); };
    // The timed loop runs first, with counting off; the allocation pass then repeats the same
    // lookup on the same keys.
    lookupLoop(state, keys, lookup);
    reportAllocations(state, keys, lookup);
}

// The same lookups through a ZEPRef, which must cost nothing over the plain pointer.
void getLongThroughRefRow(benchmark::State& state, int size)
{
    const FlatInput input = makeFlatInput(size);
    // This release() is the one of unique_ptr: it gives up the pointer without running the
    // deleter, so the dictionary keeps its reference and the ZEPRef takes it over.
    const ZEPRef<ZEPDictionary> dictionary = ZEPRef<ZEPDictionary>::adopt(makeFlatDictionary(input).release());
    if (dictionary->getLong(input.hits[0]) != valueFor(input.order[0]))
        return failRow(state, "getLong gives another value");
    lookupLoop(state, input.hits, [&](const QString& key) { return dictionary->getLong(key); });
}

void qmapValueRow(benchmark::State& state, int size, bool hit)
{
    const FlatInput input = makeFlatInput(size);
    const VariantMap map = makeFlatMap(input);
    const QVector<QString>& keys = hit ? input.hits : input.misses;
    // For an absent key value() returns an invalid QVariant, whose toInt() is 0, matching the
    // answer expected of getLong(). The QVariant returned by value is part of the measured cost.
    auto lookup = [&](const QString& key) { return map.value(key).toInt(); };
    lookupLoop(state, keys, lookup);
    reportAllocations(state, keys, lookup);
}

// Three-step paths "group<g>.section<s>.value<v>" beside the flat entries: ten
// groups of ten sections of ten values, so 1,000 distinct paths.
struct PathInput
{
    FlatInput flat;
    QVector<QString> paths; // lookup order
    // The same paths as std::string, converted beforehand so that the ptree row is not charged for
    // the conversion.
    std::vector<std::string> stdPaths;
    QVector<qint32> expected;
};

// The three steps become decimal digits: group 3, section 4, value 5 gives 345. The path of three
// zeros gives 0.
qint32 pathValue(int group, int section, int value)
{
    return group * 100 + section * 10 + value;
}

// The size counts top-level entries, ten of which are the groups: 1000 means 990 flat entries and
// 10 groups, while 10 means the groups alone.
PathInput makePathInput(int size)
{
    PathInput input;
    input.flat = makeFlatInput(size > 10 ? size - 10 : 0);
    Lcg random(99u + static_cast<std::uint32_t>(size));
    // 4,096 draws from 1,000 paths, so paths repeat within the list. The three draws are separate
    // statements, which fixes their order and thus the data.
    for (int i = 0; i < kLookups; ++i) {
        const int g = static_cast<int>(random.below(10));
        const int s = static_cast<int>(random.below(10));
        const int v = static_cast<int>(random.below(10));
        input.paths << QStringLiteral("group%1.section%2.value%3").arg(g).arg(s).arg(v);
        input.stdPaths.push_back(input.paths.back().toStdString());
        input.expected << pathValue(g, s, v);
    }
    return input;
}

// Built from the inside out: a section is filled before it is stored in its group, and a group
// before it goes into the top. Each local pointer drops its own reference at the end of its pass,
// so the children live on only through the dictionary that holds them.
DictionaryPtr makePathDictionary(const PathInput& input)
{
    DictionaryPtr top = makeFlatDictionary(input.flat);
    for (int g = 0; g < 10; ++g) {
        DictionaryPtr group(new ZEPDictionary);
        for (int s = 0; s < 10; ++s) {
            DictionaryPtr section(new ZEPDictionary);
            for (int v = 0; v < 10; ++v)
                section->set(QStringLiteral("value%1").arg(v), pathValue(g, s, v));
            group->set(QStringLiteral("section%1").arg(s), section.get());
        }
        top->set(QStringLiteral("group%1").arg(g), group.get());
    }
    return top;
}

boost::property_tree::ptree makePathTree(const PathInput& input)
{
    using boost::property_tree::ptree;
    ptree tree;
    // Appended directly, since put() would treat the key as a path and search for it first. The
    // values are kept as text, the form in which ptree holds its data.
    for (int i = 0; i < input.flat.keys.size(); ++i)
        tree.push_back(ptree::value_type(input.flat.keys[i].toStdString(), ptree(std::to_string(valueFor(i)))));
    for (int g = 0; g < 10; ++g) {
        ptree group;
        for (int s = 0; s < 10; ++s) {
            ptree section;
            for (int v = 0; v < 10; ++v)
                section.put("value" + std::to_string(v), pathValue(g, s, v));
            // add_child() copies the subtree, so the section has to be complete by now; later
            // changes to the local would not reach the tree.
            group.add_child("section" + std::to_string(s), section);
        }
        tree.add_child("group" + std::to_string(g), group);
    }
    return tree;
}

void getLongPathRow(benchmark::State& state, int size)
{
    const PathInput input = makePathInput(size);
    const DictionaryPtr dictionary = makePathDictionary(input);
    // Checks the first 16 paths before timing, so a wrong step in the path lookup is more likely
    // to show than with a single one.
    for (int i = 0; i < 16; ++i) {
        if (dictionary->getLong(input.paths[i]) != input.expected[i])
            return failRow(state, "getLong of a path gives another value");
    }
    auto lookup = [&](const QString& key) { return dictionary->getLong(key); };
    lookupLoop(state, input.paths, lookup);
    reportAllocations(state, input.paths, lookup);
}

void ptreeGetRow(benchmark::State& state, int size)
{
    const PathInput input = makePathInput(size);
    const boost::property_tree::ptree tree = makePathTree(input);
    for (int i = 0; i < 16; ++i) {
        // This form of get() throws when the path is missing, which is fine here because every
        // drawn path exists in the tree.
        if (tree.get<int>(input.stdPaths[static_cast<std::size_t>(i)]) != input.expected[i])
            return failRow(state, "ptree gives another value");
    }
    // Repeats the scheme of lookupLoop() by hand, because the keys here are std::string and not
    // QString.
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.get<int>(input.stdPaths[i]));
        i = (i + 1) & (kLookups - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// A child whose own entries are few, below two more such levels, below the root
// that holds the `size` flat entries: every lookup passes three levels first.
constexpr int kChainLevels = 3;

// Looks up root keys from the far end of the chain, so each one misses in three small dictionaries
// before the fourth holds it.
void getLongParentRow(benchmark::State& state, int size)
{
    const FlatInput input = makeFlatInput(size);
    std::vector<DictionaryPtr> chain;
    chain.push_back(makeFlatDictionary(input));
    for (int level = 0; level < kChainLevels; ++level) {
        // The child is given a plain pointer to its parent. It stays valid when the vector grows,
        // because only the owning pointers move, not the dictionaries. The parents must stay in
        // the chain as long as the child is used.
        DictionaryPtr child(new ZEPDictionary(chain.back().get()));
        // The own keys, such as "own0_3", never match a flat key, so they cannot hide a value of
        // the root.
        for (int i = 0; i < 10; ++i)
            child->set(QStringLiteral("own%1_%2").arg(level).arg(i), i);
        chain.push_back(std::move(child));
    }
    const ZEPDictionary& child = *chain.back();
    if (child.getLong(input.hits[0]) != valueFor(input.order[0]))
        return failRow(state, "getLong through the parents gives another value");
    auto lookup = [&](const QString& key) { return child.getLong(key); };
    lookupLoop(state, input.hits, lookup);
    reportAllocations(state, input.hits, lookup);
}

// Here the nearest level comes first and the root last, the reverse of the vector in
// getLongParentRow(), so that a plain forward walk goes from child to root.
void qmapChainRow(benchmark::State& state, int size)
{
    const FlatInput input = makeFlatInput(size);
    std::vector<VariantMap> chain(kChainLevels + 1);
    chain[kChainLevels] = makeFlatMap(input);
    for (int level = 0; level < kChainLevels; ++level) {
        for (int i = 0; i < 10; ++i)
            chain[static_cast<std::size_t>(level)].insert(QStringLiteral("own%1_%2").arg(level).arg(i), i);
    }
    // The first map that has the key wins, as in a parent lookup. A hit in the root costs three
    // failed searches and a successful one; a key found nowhere gives 0.
    auto lookup = [&](const QString& key) {
        for (const VariantMap& map : chain) {
            const auto it = map.constFind(key);
            if (it != map.constEnd())
                return it.value().toInt();
        }
        return 0;
    };
    lookupLoop(state, input.hits, lookup);
}

// Three-step paths "group<g>.section<s>.value<v>" in a tree that is `fanOut` wide at
// every level: fanOut^3 leaves, each holding its own index below that count. A miss
// names a leaf that is not there, so that it walks the first two steps as a hit does.
struct TreeInput
{
    QVector<QString> hits; // lookup order, detached copies
    QVector<QString> misses;
    std::vector<std::string> stdHits;
    std::vector<std::string> stdMisses;
    // The values of hits, position by position. Misses need no list, since they are all expected
    // to give 0.
    QVector<qint32> expected;
};

// The lookup paths and all three trees take their step names from these helpers, so a change of a
// name reaches both sides together.
QString groupKey(int g)
{
    return QStringLiteral("group%1").arg(g);
}

QString sectionKey(int s)
{
    return QStringLiteral("section%1").arg(s);
}

QString leafKey(int v)
{
    return QStringLiteral("value%1").arg(v);
}

// Reads the steps as digits in base fanOut, so every leaf gets a different value. With a fan-out
// of 46, the leaf 1, 2, 3 holds (1 x 46 + 2) x 46 + 3 = 2211.
qint32 leafValue(int fanOut, int g, int s, int v)
{
    return (g * fanOut + s) * fanOut + v;
}

// Made on the first call for a fan-out, then returned again. References stay valid when other
// fan-outs are added, as std::map does not move its elements. The cache has no lock, so calls must
// not overlap.
const TreeInput& treeInput(int fanOut)
{
    static std::map<int, TreeInput> cache;
    auto it = cache.find(fanOut);
    if (it != cache.end())
        return it->second;
    TreeInput input;
    // Seeded by the fan-out only, so all three kinds of tree are asked for the same leaves.
    Lcg random(7717u + static_cast<std::uint32_t>(fanOut));
    const auto below = static_cast<std::uint32_t>(fanOut);
    for (int i = 0; i < kLookups; ++i) {
        const int g = static_cast<int>(random.below(below));
        const int s = static_cast<int>(random.below(below));
        const int v = static_cast<int>(random.below(below));
        const QString path = groupKey(g) + QLatin1Char('.') + sectionKey(s) + QLatin1Char('.') + leafKey(v);
        input.hits << detached(path);
        input.misses << missFor(path);
        input.stdHits.push_back(path.toStdString());
        // Converted from the QString miss just added, which keeps both forms of the list in step.
        input.stdMisses.push_back(input.misses.back().toStdString());
        input.expected << leafValue(fanOut, g, s, v);
    }
    return cache.emplace(fanOut, std::move(input)).first->second;
}

// The trees are large (a million leaves at the widest): each form is made once, on
// first use, and kept for every repetition of its rows.
const ZEPDictionary& treeDictionary(int fanOut)
{
    static std::map<int, DictionaryPtr> cache;
    auto it = cache.find(fanOut);
    if (it != cache.end())
        return *it->second;
    DictionaryPtr top(new ZEPDictionary);
    for (int g = 0; g < fanOut; ++g) {
        DictionaryPtr group(new ZEPDictionary);
        for (int s = 0; s < fanOut; ++s) {
            DictionaryPtr section(new ZEPDictionary);
            for (int v = 0; v < fanOut; ++v)
                section->set(leafKey(v), leafValue(fanOut, g, s, v));
            // The group has to keep the section alive from here on, since the local pointer
            // releases its reference at the end of this pass.
            group->set(sectionKey(s), section.get());
        }
        top->set(groupKey(g), group.get());
    }
    // Only the owning pointer moves into the cache; the dictionary itself stays where it is.
    return *cache.emplace(fanOut, std::move(top)).first->second;
}

const boost::property_tree::ptree& treePtree(int fanOut)
{
    using boost::property_tree::ptree;
    static std::map<int, std::unique_ptr<ptree>> cache;
    auto it = cache.find(fanOut);
    if (it != cache.end())
        return *it->second;
    auto top = std::make_unique<ptree>();
    for (int g = 0; g < fanOut; ++g) {
        // push_back() returns the position of the new child, which is then filled in place.
        // Building it apart and using add_child(), as makePathTree() does, would copy every
        // subtree, which is costly at a million leaves.
        ptree& group = top->push_back(ptree::value_type(groupKey(g).toStdString(), ptree()))->second;
        for (int s = 0; s < fanOut; ++s) {
            ptree& section = group.push_back(ptree::value_type(sectionKey(s).toStdString(), ptree()))->second;
            for (int v = 0; v < fanOut; ++v)
                section.push_back(
                    ptree::value_type(leafKey(v).toStdString(), ptree(std::to_string(leafValue(fanOut, g, s, v)))));
        }
    }
    return *cache.emplace(fanOut, std::move(top)).first->second;
}

// The hash tables a Qt program would nest for the same tree.
using LeafHash = QHash<QString, qint32>;
using SectionHash = QHash<QString, LeafHash>;
using GroupHash = QHash<QString, SectionHash>;

const GroupHash& treeHash(int fanOut)
{
    static std::map<int, std::unique_ptr<GroupHash>> cache;
    auto it = cache.find(fanOut);
    if (it != cache.end())
        return *it->second;
    auto top = std::make_unique<GroupHash>();
    for (int g = 0; g < fanOut; ++g) {
        // operator[] inserts an empty hash and returns a reference to it. The reference is used
        // only until the next insertion into the outer hash, which may move the elements.
        SectionHash& group = (*top)[groupKey(g)];
        for (int s = 0; s < fanOut; ++s) {
            LeafHash& section = group[sectionKey(s)];
            for (int v = 0; v < fanOut; ++v)
                section.insert(leafKey(v), leafValue(fanOut, g, s, v));
        }
    }
    return *cache.emplace(fanOut, std::move(top)).first->second;
}

// The nested hashes walked by hand: the path split at its dots, each step's key a
// QString over the path's own characters (no copy of them), 0 where a step is missing.
// The anchors' lookups are out of line, as the library's getLong() is, so that callgrind
// can count one lookup of each (--toggle-collect).
Q_NEVER_INLINE qint32 hashTreeLookup(const GroupHash& top, const QString& path)
{
    // For "group3.section4.value5" the dots are at 6 and 15, so the steps are 6 characters from 0,
    // 8 from 7 and 6 from 16.
    const qsizetype first = path.indexOf(QLatin1Char('.'));
    const qsizetype second = first < 0 ? -1 : path.indexOf(QLatin1Char('.'), first + 1);
    // Covers a path with one dot as well as one with none. Dots after the second are not split and
    // stay part of the leaf key.
    if (second < 0)
        return 0;
    const QChar* chars = path.constData();
    // The raw-data string only points into the path, so it must not outlive it; here it is gone at
    // the end of the statement.
    const auto group = top.constFind(QString::fromRawData(chars, int(first)));
    if (group == top.constEnd())
        return 0;
    const auto section = group->constFind(QString::fromRawData(chars + first + 1, int(second - first - 1)));
    if (section == group->constEnd())
        return 0;
    // value() returns a default-constructed 0 for a missing leaf, the same answer as for a missing
    // group or section.
    return section->value(QString::fromRawData(chars + second + 1, int(path.size() - second - 1)));
}

Q_NEVER_INLINE int ptreeTreeLookup(const boost::property_tree::ptree& tree, const std::string& path)
{
    // The form with a default returns 0 for a missing path instead of throwing, which the miss
    // rows need.
    return tree.get<int>(path, 0);
}

// The input and the tree come from their caches, so only the first row of a fan-out pays for
// building them, and it does so before its loop.
void getLongTreeRow(benchmark::State& state, int fanOut, bool hit)
{
    const TreeInput& input = treeInput(fanOut);
    const ZEPDictionary& tree = treeDictionary(fanOut);
    const QVector<QString>& paths = hit ? input.hits : input.misses;
    for (int i = 0; i < 16; ++i) {
        // A miss has to give 0. One leaf of the tree also holds 0, so a hit on that leaf looks the
        // same as a miss.
        if (tree.getLong(paths[i]) != (hit ? input.expected[i] : 0))
            return failRow(state, "getLong of a path gives another value");
    }
    auto lookup = [&](const QString& key) { return tree.getLong(key); };
    lookupLoop(state, paths, lookup);
    reportAllocations(state, paths, lookup);
}

void ptreeTreeRow(benchmark::State& state, int fanOut, bool hit)
{
    const TreeInput& input = treeInput(fanOut);
    const boost::property_tree::ptree& tree = treePtree(fanOut);
    const std::vector<std::string>& paths = hit ? input.stdHits : input.stdMisses;
    for (int i = 0; i < 16; ++i) {
        if (ptreeTreeLookup(tree, paths[static_cast<std::size_t>(i)]) != (hit ? input.expected[i] : 0))
            return failRow(state, "ptree gives another value");
    }
    // A loop of its own, as in ptreeGetRow(), for the std::string paths. The index wraps at
    // kLookups, the length of both lists.
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ptreeTreeLookup(tree, paths[i]));
        i = (i + 1) & (kLookups - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void hashTreeRow(benchmark::State& state, int fanOut, bool hit)
{
    const TreeInput& input = treeInput(fanOut);
    const GroupHash& tree = treeHash(fanOut);
    const QVector<QString>& paths = hit ? input.hits : input.misses;
    for (int i = 0; i < 16; ++i) {
        if (hashTreeLookup(tree, paths[i]) != (hit ? input.expected[i] : 0))
            return failRow(state, "the nested QHash gives another value");
    }
    // Times the lookups only; unlike getLongTreeRow(), this row reports no allocation count.
    lookupLoop(state, paths, [&](const QString& path) { return hashTreeLookup(tree, path); });
}

} // namespace

void registerDictionaryBenchmarks()
{
    const int sizes[] = {10, 1000, 100000};
    for (int size : sizes) {
        // For the path3 rows this number is the count of top-level entries, not of paths: even
        // "/10" has 1,000 distinct paths below its ten groups.
        const std::string n = "/" + std::to_string(size);
        benchmark::RegisterBenchmark(("dict/set/single" + n).c_str(), setRow, size);
        benchmark::RegisterBenchmark(("dict/anchor:QMap::insert/single" + n).c_str(), qmapInsertRow, size);
        benchmark::RegisterBenchmark(("dict/getLong/hit" + n).c_str(), getLongRow, size, true);
        // Uses the same hits as the plain getLong row above, so the difference between the two is
        // the cost of going through the reference.
        benchmark::RegisterBenchmark(("dict/getLong:ZEPRef/hit" + n).c_str(), getLongThroughRefRow, size);
        benchmark::RegisterBenchmark(("dict/anchor:QMap::value().toInt()/hit" + n).c_str(), qmapValueRow, size, true);
        benchmark::RegisterBenchmark(("dict/getLong/miss" + n).c_str(), getLongRow, size, false);
        benchmark::RegisterBenchmark(("dict/anchor:QMap::value().toInt()/miss" + n).c_str(), qmapValueRow, size, false);
        benchmark::RegisterBenchmark(("dict/getLong/path3" + n).c_str(), getLongPathRow, size);
        benchmark::RegisterBenchmark(("dict/anchor:ptree::get<int>/path3" + n).c_str(), ptreeGetRow, size);
        benchmark::RegisterBenchmark(("dict/getLong/parent3" + n).c_str(), getLongParentRow, size);
        benchmark::RegisterBenchmark(("dict/anchor:QMap-chain/parent3" + n).c_str(), qmapChainRow, size);
    }
    // Fan-out 10, 46 and 100: 1,000, 97,336 and 1,000,000 leaves.
    const int fanOuts[] = {10, 46, 100};
    for (int fanOut : fanOuts) {
        // The tree rows are named by their number of leaves, while the rows themselves receive the
        // fan-out.
        const std::string n = "/" + std::to_string(fanOut * fanOut * fanOut);
        for (bool hit : {true, false}) {
            const std::string shape = hit ? "tree3" : "tree3-miss";
            benchmark::RegisterBenchmark(("dict/getLong/" + shape + n).c_str(), getLongTreeRow, fanOut, hit);
            benchmark::RegisterBenchmark(("dict/anchor:ptree::get<int>/" + shape + n).c_str(), ptreeTreeRow, fanOut,
                                         hit);
            benchmark::RegisterBenchmark(("dict/anchor:QHash-nested/" + shape + n).c_str(), hashTreeRow, fanOut, hit);
        }
    }
}

} // namespace bench
