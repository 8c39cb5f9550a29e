#pragma once
// The storage shared by every Maya array type: a growable sequence of values with Maya's
// members. An array type is `class MXxxArray : public host::ArrayTemplate<T>` plus
// `using ArrayTemplate::ArrayTemplate;`. Internal to the host; plug-in code names only MXxxArray.
// Slot is what the array stores: T itself, or a host::Slot for a T of which the array's header
// has only a declaration (an MPlug, an MString). ConstElement is what the const subscript gives:
// as in Maya, a number or a string by value, an element of a class type by const reference.

#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace host {

// Storage of array values. Blocks of LARGE_ARRAY_BYTES and more are aligned to that size and
// offered to the system as huge pages, so that filling a large new array (a skin cluster's
// weights of every vertex) does not take one page fault per 4 KB. allocateZeroedArray gives a
// block whose bytes are all 0: a large block fresh from the system is so already and is not
// touched (its pages are first touched by whoever fills them), a reused one is cleared on the
// host's threads.
constexpr std::size_t LARGE_ARRAY_BYTES = std::size_t(2) << 20;
void* allocateArray(std::size_t bytes);
void* allocateZeroedArray(std::size_t bytes);
void freeArray(void* block, std::size_t bytes) noexcept;

// All instances share one storage, so any of them frees what another allocated. One made with
// `zeroed` allocates zeroed blocks; a container it is moved into keeps its own allocator.
template <typename T>
struct ArrayAllocator {
    using value_type = T;
    using is_always_equal = std::true_type;
    ArrayAllocator() = default;
    explicit ArrayAllocator(bool zeroed) noexcept : zeroed(zeroed) {}
    template <typename U>
    ArrayAllocator(const ArrayAllocator<U>& other) noexcept : zeroed(other.zeroed)
    {
    }
    T* allocate(std::size_t n)
    {
        return static_cast<T*>(zeroed ? allocateZeroedArray(n * sizeof(T)) : allocateArray(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { freeArray(p, n * sizeof(T)); }
    // Growing without a value default-initialises (numbers stay unset, or 0 in a zeroed block):
    // only resizeForOverwrite and the growth of number arrays into zeroed blocks grow so; every
    // other member grows with a value.
    template <typename U>
    void construct(U* p)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    bool operator==(const ArrayAllocator&) const { return true; }
    bool operator!=(const ArrayAllocator&) const { return false; }

    bool zeroed = false;
};

template <typename T, typename Slot = T,
          typename ConstElement = std::conditional_t<std::is_arithmetic_v<T>, T, const T&>>
class ArrayTemplate;
// For host code that writes every value next: sets the length without initialising new slots
// and returns the first value (null when empty).
template <typename T>
T* resizeForOverwrite(ArrayTemplate<T>& array, unsigned int n);
// For host code that reads a number array as one block: its first value (null when empty).
template <typename T>
const T* arrayValues(const ArrayTemplate<T>& array);

template <typename T, typename Slot, typename ConstElement>
class ArrayTemplate {
public:
    ArrayTemplate() = default;
    // n copies of init.
    explicit ArrayTemplate(unsigned int n, const T& init = T())
    {
        if constexpr (NUMBERS) {
            const T zero = T();
            if (std::memcmp(&init, &zero, sizeof(T)) == 0) {
                setLength(n);
                return;
            }
        }
        items_.assign(n, init);
    }

    unsigned int length() const { return static_cast<unsigned int>(items_.size()); }
    // New slots are value-initialised (0 for numbers, Maya's defaults for value types). Numbers
    // that need a larger block get a zeroed one, so that the new slots of a large array are not
    // written here: its fresh pages are first touched by the code that fills them.
    MStatus setLength(unsigned int n)
    {
        if constexpr (NUMBERS) {
            const std::size_t old = items_.size();
            if (n > items_.capacity()) {
                Items grown{ArrayAllocator<Slot>(true)};
                grown.reserve(std::max<std::size_t>(n, 2 * old)); // growth by steps stays linear
                grown.assign(items_.begin(), items_.end());
                grown.resize(n);
                items_ = std::move(grown);
            } else {
                items_.resize(n);
                if (n > old)
                    std::memset(static_cast<void*>(items_.data() + old), 0, (n - old) * sizeof(Slot));
            }
        } else if constexpr (std::is_same_v<Slot, T>) {
            items_.resize(n, T());
        } else {
            items_.resize(n, Slot());
        }
        return MStatus::kSuccess;
    }

    T& operator[](unsigned int i)
    {
        assert(i < items_.size());
        return value(items_[i]);
    }
    ConstElement operator[](unsigned int i) const
    {
        assert(i < items_.size());
        return value(items_[i]);
    }

    MStatus append(const T& value)
    {
        items_.push_back(value);
        return MStatus::kSuccess;
    }
    // Inserts before index; index == length() appends. A larger index fails and changes nothing.
    MStatus insert(const T& value, unsigned int index)
    {
        if (index > items_.size())
            return MStatus::kFailure;
        items_.insert(items_.begin() + index, value);
        return MStatus::kSuccess;
    }
    // An index out of range fails and changes nothing.
    MStatus remove(unsigned int index)
    {
        if (index >= items_.size())
            return MStatus::kFailure;
        items_.erase(items_.begin() + index);
        return MStatus::kSuccess;
    }
    MStatus clear()
    {
        items_.clear();
        return MStatus::kSuccess;
    }

private:
    friend T* resizeForOverwrite<T>(ArrayTemplate<T>& array, unsigned int n);
    friend const T* arrayValues<T>(const ArrayTemplate<T>& array);
    template <typename S>
    static auto& value(S& slot)
    {
        if constexpr (std::is_same_v<std::remove_const_t<S>, T>)
            return slot;
        else
            return slot.get();
    }

    // Plain numbers, whose value 0 is all bits 0.
    static constexpr bool NUMBERS = std::is_arithmetic_v<Slot>;
    using Items = std::vector<Slot, ArrayAllocator<Slot>>;
    Items items_;
};

template <typename T>
T* resizeForOverwrite(ArrayTemplate<T>& array, unsigned int n)
{
    array.items_.resize(n);
    return n > 0 ? array.items_.data() : nullptr;
}

template <typename T>
const T* arrayValues(const ArrayTemplate<T>& array)
{
    return array.items_.empty() ? nullptr : array.items_.data();
}

} // namespace host
