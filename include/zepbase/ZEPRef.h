#ifndef ZEPBASE_ZEPREF_H
#define ZEPBASE_ZEPREF_H

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

// An owning pointer to a reference-counted library object (anything derived from
// ZEPBase: ZEPDictionary, ZEPDictionaryList, ...). It holds exactly one reference,
// taken over or added when it is made, and gives it back with release() when it is
// reset or destroyed; copies hold a reference each.
//
// Two ways in, one for each kind of pointer the library hands out:
//   ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary)       takes over the creator's reference
//   ZEPRef<ZEPDictionary>::adopt(d->getDictionary("a"))   takes over the one handed to the caller
//   ZEPRef<ZEPDictionary>::share(value.asDictionary())    adds one to a borrowed pointer
//
// Why not std::unique_ptr: it deletes the object when it goes, whoever else still holds
// a reference. A dictionary stored in an entry or used as a parent is held by that entry
// or child too, so deleting it leaves the entry pointing at freed memory; the count must
// be dropped with release() instead, which deletes only at 0.
//
// As synchronized as the count it works on: one ZEPRef, like one object, is used by one
// thread at a time.
template <class T>
class ZEPRef
{
public:
    using element_type = T;

    // Null.
    constexpr ZEPRef() noexcept = default;
    constexpr ZEPRef(std::nullptr_t) noexcept { }

    // Takes over the reference that `object` came with (from new, unmarshal(),
    // getDictionary(), fromVariantMap() ...); nothing is added. Null gives a null ZEPRef.
    static ZEPRef adopt(T* object) noexcept
    {
        ZEPRef ref;
        ref.m_object = object;
        return ref;
    }
    // Adds a reference of its own to `object`, whose holder keeps its own: for borrowed
    // pointers (asDictionary(), the out-parameter of ZEPDictionaryList::search()).
    static ZEPRef share(T* object) noexcept
    {
        retainObject(object);
        return adopt(object);
    }

    ZEPRef(const ZEPRef& other) noexcept
        : m_object(other.m_object)
    {
        retainObject(m_object);
    }
    ZEPRef(ZEPRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    // From a ZEPRef to a derived class (ZEPRef<ZEPDictionary> to ZEPRef<ZEPBase>, or to
    // ZEPRef<const ZEPDictionary>).
    template <class U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
    ZEPRef(const ZEPRef<U>& other) noexcept
        : m_object(other.get())
    {
        retainObject(m_object);
    }
    template <class U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
    ZEPRef(ZEPRef<U>&& other) noexcept
        : m_object(other.take())
    {
    }

    ~ZEPRef() { releaseObject(m_object); }

    // The new reference is taken before the old one goes: the old object may be what
    // keeps the new one alive (an entry of a dictionary held only by this ZEPRef).
    ZEPRef& operator=(const ZEPRef& other) noexcept
    {
        ZEPRef(other).swap(*this);
        return *this;
    }
    ZEPRef& operator=(ZEPRef&& other) noexcept
    {
        ZEPRef(std::move(other)).swap(*this);
        return *this;
    }
    ZEPRef& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    // The object, borrowed: no reference is added. Null when empty.
    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    // Releases the reference held, if any; the ZEPRef becomes null.
    void reset() noexcept { ZEPRef().swap(*this); }
    // Hands the reference held over to the caller, who releases it; the ZEPRef becomes
    // null. For calls that take over a reference.
    T* take() noexcept { return std::exchange(m_object, nullptr); }
    void swap(ZEPRef& other) noexcept { std::swap(m_object, other.m_object); }

private:
    // retain() and release() are not const: a ZEPRef<const T> still counts.
    using Counted = std::remove_const_t<T>;
    static void retainObject(T* object) noexcept
    {
        if (object)
            const_cast<Counted*>(object)->retain();
    }
    static void releaseObject(T* object) noexcept
    {
        if (object)
            const_cast<Counted*>(object)->release();
    }

    T* m_object = nullptr;
};

// Comparison by the address held, between ZEPRefs and with plain pointers and null.
template <class T, class U>
bool operator==(const ZEPRef<T>& a, const ZEPRef<U>& b) noexcept
{
    return a.get() == b.get();
}
template <class T, class U>
bool operator!=(const ZEPRef<T>& a, const ZEPRef<U>& b) noexcept
{
    return a.get() != b.get();
}
template <class T, class U>
bool operator==(const ZEPRef<T>& a, U* b) noexcept
{
    return a.get() == b;
}
template <class T, class U>
bool operator!=(const ZEPRef<T>& a, U* b) noexcept
{
    return a.get() != b;
}
template <class T, class U>
bool operator==(T* a, const ZEPRef<U>& b) noexcept
{
    return a == b.get();
}
template <class T, class U>
bool operator!=(T* a, const ZEPRef<U>& b) noexcept
{
    return a != b.get();
}
template <class T>
bool operator==(const ZEPRef<T>& a, std::nullptr_t) noexcept
{
    return !a;
}
template <class T>
bool operator!=(const ZEPRef<T>& a, std::nullptr_t) noexcept
{
    return bool(a);
}
template <class T>
bool operator==(std::nullptr_t, const ZEPRef<T>& b) noexcept
{
    return !b;
}
template <class T>
bool operator!=(std::nullptr_t, const ZEPRef<T>& b) noexcept
{
    return bool(b);
}
// An order by address, for sorted containers.
template <class T, class U>
bool operator<(const ZEPRef<T>& a, const ZEPRef<U>& b) noexcept
{
    return std::less<const void*>()(a.get(), b.get());
}

template <class T>
void swap(ZEPRef<T>& a, ZEPRef<T>& b) noexcept
{
    a.swap(b);
}

#endif // ZEPBASE_ZEPREF_H
