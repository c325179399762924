// Arguments that the value and dictionary overloads must refuse at compile time, one
// case per ZEPBASE_REFUSED_<name> (CMakeLists.txt builds each on its own and expects
// its message). Without a case the file compiles: what fails is the case's line.

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPDictionaryList.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QObject>
#include <QtCore/QString>

namespace {

// Only its address matters, as the function pointer of the SetFunction case.
void someFunction() { }

} // namespace

void zepbaseRefusedCase(ZEPDictionary& dictionary, const ZEPDictionary* constDictionary, ZEPValue& value,
                        ZEPDictionaryBase* base, ZEPDictionaryList* list);
void zepbaseRefusedCase(ZEPDictionary& dictionary, const ZEPDictionary* constDictionary, ZEPValue& value,
                        ZEPDictionaryBase* base, ZEPDictionaryList* list)
{
    const QString key = QStringLiteral("k");
    // Each build uses few of these names. The casts count as uses, so warnings about unused ones
    // do not mix with the expected message.
    static_cast<void>(key);
    static_cast<void>(dictionary);
    static_cast<void>(constDictionary);
    static_cast<void>(value);
    static_cast<void>(base);
    static_cast<void>(list);
    static_cast<void>(&someFunction);
#if defined(ZEPBASE_REFUSED_SetConstDictionary)
    // A pointer to const does not convert to ZEPDictionary* or void*, but it does convert to bool,
    // so a plain bool overload would store true.
    dictionary.set(key, constDictionary);
#elif defined(ZEPBASE_REFUSED_ConstructFromConstDictionary)
    const ZEPValue made(constDictionary);
#elif defined(ZEPBASE_REFUSED_ValueSetConstDictionary)
    value.set(constDictionary);
#elif defined(ZEPBASE_REFUSED_CompareWithConstDictionary)
    static_cast<void>(value == constDictionary);
#elif defined(ZEPBASE_REFUSED_SetConstQObject)
    dictionary.set(key, static_cast<const QObject*>(nullptr));
#elif defined(ZEPBASE_REFUSED_SetConstVoid)
    dictionary.set(key, static_cast<const void*>(nullptr));
#elif defined(ZEPBASE_REFUSED_SetConstInt)
    static const int number = 1;
    dictionary.set(key, &number);
#elif defined(ZEPBASE_REFUSED_SetFunction)
    // Function pointers do not convert to void* either; bool is again the conversion that would
    // accept them silently.
    dictionary.set(key, &someFunction);
#elif defined(ZEPBASE_REFUSED_SetMemberFunction)
    dictionary.set(key, &ZEPDictionary::keys);
#elif defined(ZEPBASE_REFUSED_SetBytes)
    // A writable byte array decays to a pointer that converts to void*, which would store the
    // address instead of the bytes.
    static unsigned char bytes[] = {1, 2, 0};
    dictionary.set(key, bytes);
#elif defined(ZEPBASE_REFUSED_SetDictionaryBase)
    dictionary.set(key, base);
#elif defined(ZEPBASE_REFUSED_SetDictionaryList)
    dictionary.set(key, list);
#elif defined(ZEPBASE_REFUSED_ArgOfValue)
    static_cast<void>(QStringLiteral("%1").arg(value));
#elif defined(ZEPBASE_REFUSED_RefFromRawPointer)
    // A raw pointer does not tell whether its reference is handed over; ZEPRef::adopt() states
    // that by name.
    ZEPRef<ZEPDictionary> ref = &dictionary;
#endif
}
