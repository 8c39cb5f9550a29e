/*
 * Defines ValueSlot's members for a T that lives in the slot's raw bytes_, so only units that
 * include this need T complete. Every constructor builds a T there with placement new, the
 * assignments forward to T's own assignment on the live object, and the destructor ends it with an
 * explicit ~T call. get() launders the cast pointer because the T was created in storage of
 * another type.
 */
#pragma once
// The members of host::ValueSlot (<maya/HostSlot.h>). A unit where T is complete includes this and
// instantiates its slot once: `template class host::ValueSlot<MPlug, 32>;`.

#include <maya/HostSlot.h>

#include <new>
#include <utility>

namespace host {

template <typename T, std::size_t Bytes>
T& ValueSlot<T, Bytes>::get()
{
    // The destructor calls this get, so every instantiated slot checks that T fits the bytes and
    // needs no more than 8-byte alignment.
    static_assert(sizeof(T) <= Bytes && alignof(T) <= 8, "the slot must be able to hold a T");
    return *std::launder(reinterpret_cast<T*>(bytes_));
}

template <typename T, std::size_t Bytes>
const T& ValueSlot<T, Bytes>::get() const
{
    return *std::launder(reinterpret_cast<const T*>(bytes_));
}

template <typename T, std::size_t Bytes>
ValueSlot<T, Bytes>::ValueSlot()
{
    new (bytes_) T();
}

template <typename T, std::size_t Bytes>
ValueSlot<T, Bytes>::ValueSlot(const T& value)
{
    new (bytes_) T(value);
}

template <typename T, std::size_t Bytes>
ValueSlot<T, Bytes>::ValueSlot(const ValueSlot& other)
{
    new (bytes_) T(other.get());
}

template <typename T, std::size_t Bytes>
ValueSlot<T, Bytes>::ValueSlot(ValueSlot&& other) noexcept
{
    // The source keeps a moved-from T, which its own destructor still destroys.
    new (bytes_) T(std::move(other.get()));
}

// The existing T is assigned in place, never destroyed and rebuilt.
template <typename T, std::size_t Bytes>
ValueSlot<T, Bytes>& ValueSlot<T, Bytes>::operator=(const ValueSlot& other)
{
    get() = other.get();
    return *this;
}

template <typename T, std::size_t Bytes>
ValueSlot<T, Bytes>& ValueSlot<T, Bytes>::operator=(ValueSlot&& other) noexcept
{
    get() = std::move(other.get());
    return *this;
}

template <typename T, std::size_t Bytes>
ValueSlot<T, Bytes>& ValueSlot<T, Bytes>::operator=(const T& value)
{
    get() = value;
    return *this;
}

template <typename T, std::size_t Bytes>
ValueSlot<T, Bytes>::~ValueSlot()
{
    get().~T();
}

} // namespace host
