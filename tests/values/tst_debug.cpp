// qDebug() << of kinds, values and dictionaries.

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <QtCore/QDebug>
#include <QtCore/QString>

#include <cmath>
#include <functional>

namespace {

using Ref = ZEPRef<ZEPDictionary>;

// The temporary QDebug ends with its statement, so the text is complete when it is read on the
// next line. QDebug adds a space after an item by default, and trimmed() removes it.
template <typename T>
QString debugText(const T& item)
{
    QString text;
    QDebug(&text) << item;
    return text.trimmed();
}

TEST(Debug, EveryKindWithItsContent)
{
    // unmarshal() hands over a reference and adopt() takes it without adding one. In the text d1
    // reads as eLong 1 and ha!20b as the eString "a b", since !20 is a space.
    const Ref nested = Ref::adopt(ZEPDictionary::unmarshal(QStringLiteral("x=d1,y=ha!20b")));
    ZEPValue empty;
    empty.set();
    const struct
    {
        ZEPValue value;
        const char* text;
    } rows[] = {
        {ZEPValue(), "ZEPValue(eNull)"},
        {empty, "ZEPValue(eEmpty)"},
        {ZEPValue(true), "ZEPValue(eBool, true)"},
        {ZEPValue(qint32(-7)), "ZEPValue(eLong, -7)"},
        {ZEPValue(0.5), "ZEPValue(eDouble, 0.5)"},
        {ZEPValue(reinterpret_cast<QObject*>(quintptr(0x1234abcd))), "ZEPValue(eObject, 0x1234abcd)"},
        {ZEPValue(reinterpret_cast<void*>(quintptr(0x5678))), "ZEPValue(ePointer, 0x5678)"},
        {ZEPValue("say \"hi\""), "ZEPValue(eString, \"say \\\"hi\\\"\")"},
        {ZEPValue(QStringList{QStringLiteral("a"), QStringLiteral("b c")}), "ZEPValue(eStringList, (\"a\", \"b c\"))"},
        {ZEPValue(QStringList()), "ZEPValue(eStringList, ())"},
        {ZEPValue(nested.get()),
         "ZEPValue(eDictionary, ZEPDictionary(\"x\": ZEPValue(eLong, 1), \"y\": ZEPValue(eString, \"a b\")))"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(debugText(row.value), QString::fromUtf8(row.text));
}

TEST(Debug, KindNames)
{
    EXPECT_EQ(debugText(eNull), QStringLiteral("eNull"));
    EXPECT_EQ(debugText(eStringList), QStringLiteral("eStringList"));
    // A number the enumeration can hold (its values span 0 to 15) that is no kind.
    EXPECT_EQ(debugText(static_cast<eValueType>(15)), QStringLiteral("eValueType(15)"));
}

TEST(Debug, DictionariesNestedAndCyclic)
{
    // The i marks a nested dictionary, whose own text width=d640 sits inside with its equals sign
    // written as !3d.
    const Ref settings = Ref::adopt(ZEPDictionary::unmarshal(QStringLiteral("size=d3,window=iwidth!3dd640")));
    EXPECT_EQ(debugText(*settings),
              QStringLiteral("ZEPDictionary(\"size\": ZEPValue(eLong, 3), \"window\": ZEPValue(eDictionary, "
                             "ZEPDictionary(\"width\": ZEPValue(eLong, 640))))"));
    // The dictionary now holds a reference to itself. Printing has to cut this cycle: the second
    // visit gives ZEPDictionary(...) instead of the entries.
    settings->set(QStringLiteral("self"), settings.get());
    EXPECT_EQ(debugText(*settings),
              QStringLiteral("ZEPDictionary(\"self\": ZEPValue(eDictionary, ZEPDictionary(...)), \"size\": "
                             "ZEPValue(eLong, 3), \"window\": ZEPValue(eDictionary, ZEPDictionary(\"width\": "
                             "ZEPValue(eLong, 640))))"));
    // This entry has to go before settings does, since a dictionary that owns itself would keep
    // its count above zero.
    settings->remove(QStringLiteral("self"));
    const Ref empty = Ref::adopt(new ZEPDictionary);
    EXPECT_EQ(debugText(*empty), QStringLiteral("ZEPDictionary()"));
}

TEST(Debug, StreamStateIsKept)
{
    QString text;
    QDebug(&text) << ZEPValue(qint32(1)) << ZEPValue("a") << 2;
    EXPECT_EQ(text.trimmed(), QStringLiteral("ZEPValue(eLong, 1) ZEPValue(eString, \"a\") 2"));
    text.clear();
    // noquote() on the outer stream has to reach the string inside the value, so the quotes vanish
    // there too.
    QDebug(&text).noquote() << ZEPValue("a");
    EXPECT_EQ(text.trimmed(), QStringLiteral("ZEPValue(eString, a)"));
}

// Deeper than the bound: the nesting stops there, as in the conversions.
TEST(Debug, DeepNestingIsCut)
{
    const Ref top = Ref::adopt(new ZEPDictionary);
    ZEPDictionary* current = top.get();
    for (int level = 2; level <= 1500; ++level) {
        ZEPDictionary* next = new ZEPDictionary;
        // set() takes a reference of its own, so after release() the entry one level up is the
        // sole owner and the whole chain hangs on top.
        current->set(QStringLiteral("d"), next);
        next->release();
        current = next;
    }
    const QString text = debugText(*top);
    // 1024 dictionaries are written out and the next is cut. The cut one is counted too, because
    // ZEPDictionary(...) contains the searched text, which makes 1025.
    EXPECT_EQ(text.count(QStringLiteral("ZEPDictionary(")), 1025);
    EXPECT_TRUE(text.contains(QStringLiteral("ZEPDictionary(...)")));
}

} // namespace
