#pragma once
// Large arrays that are filled right after they are made (a layer's cells, a stream's gathered
// columns, stored layer bytes). On Linux the kernel is asked to back them with huge pages, so that
// filling a fresh array takes one page fault per 2 MiB rather than one per 4 KiB; elsewhere, and
// wherever the kernel declines, the memory is used as it is. Vectors that are written in full
// before they are read can be made without the zero fill of their elements (UnsetAllocator).

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Only advice, for arrays of LARGE_BUFFER_BYTES and more: the whole pages inside
// [begin, begin + bytes), which must be memory of this process that nothing has touched yet.
constexpr std::size_t LARGE_BUFFER_BYTES = std::size_t(4) << 20;
void adviseHugePages(void* begin, std::size_t bytes);

// The allocator of vectors whose every element is written before it is read: growing by resize
// leaves the new elements of a trivially constructible type unset (no zero fill of fresh memory);
// values given to resize, assign or insert are copied as usual.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};
