#pragma once
// Attribute value storage. A node holds one Cell per attribute; a Cell is a 16-byte tagged value:
// unset (reads as the attribute's default), a number, a string, a data record, a compound's
// children, or a sparse array. Sparse arrays keep their elements sorted by logical index in one
// heap block, so reading a missing element allocates nothing and a dense array (logical ==
// physical) is found in O(1). Arrays of plain numbers (e.g. a skin cluster's "weights" row) store
// bare doubles, 12 bytes per element. Many arrays grown at once (every weight row of a skin
// cluster) may take their blocks from one shared allocation, freed with the last block in it, and
// arrays grown one after another (the rows a scene file fills) from a pool of such allocations, as
// may the children of compound elements made one after another.

#include "graph/Data.h"

#include <maya/MArrayTemplate.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace host {

constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// Heads an allocation carved into blocks; each block there follows a pointer back to it. The
// allocation is freed with the last of its users.
struct alignas(8) SharedAllocation {
    std::atomic<size_t> users;
    size_t bytes;

    // An allocation of `bytes` headed by its SharedAllocation, with no users yet.
    static SharedAllocation* make(size_t bytes)
    {
        SharedAllocation* shared = new (allocateArray(bytes)) SharedAllocation;
        shared->bytes = bytes;
        return shared;
    }
    static void drop(SharedAllocation* shared)
    {
        if (shared->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const size_t bytes = shared->bytes;
            shared->~SharedAllocation();
            freeArray(shared, bytes);
        }
    }
    // The allocation that a block carved from one lies in.
    static SharedAllocation* of(const void* block)
    {
        return *reinterpret_cast<SharedAllocation* const*>(static_cast<const char*>(block) - sizeof(SharedAllocation*));
    }
    // The bytes a block of `bytes` takes in an allocation, with its pointer back, 8-byte aligned.
    static size_t stride(size_t bytes) { return (sizeof(SharedAllocation*) + bytes + 7) / 8 * 8; }
};

// Hands out blocks made one after another (the rows a scene file fills in turn, the children of
// the elements it makes) from shared allocations, each twice the last up to `largest` bytes (few
// blocks cost little): an allocation is freed when the pool has moved on from it and the last
// block in it is gone. For one thread at a time.
class BlockPool {
public:
    explicit BlockPool(size_t largest = LARGE_ARRAY_BYTES) : largest_(largest) {}
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool() { leave(); }

    // Room for a block of `stride` bytes (SharedAllocation::stride), after its pointer back to the
    // allocation; the allocation counts the block as a user.
    char* take(size_t stride)
    {
        if (!shared_ || size_t(end_ - next_) < stride) {
            leave();
            bytes_ = std::min(largest_, bytes_ * 2);
            const size_t bytes = std::max(bytes_, sizeof(SharedAllocation) + stride);
            shared_ = SharedAllocation::make(bytes);
            shared_->users.store(1, std::memory_order_relaxed); // the pool's own hold
            char* base = reinterpret_cast<char*>(shared_);
            next_ = base + sizeof(SharedAllocation);
            end_ = base + bytes;
        }
        char* at = next_;
        next_ += stride;
        *reinterpret_cast<SharedAllocation**>(at) = shared_;
        shared_->users.fetch_add(1, std::memory_order_relaxed);
        return at + sizeof(SharedAllocation*);
    }

private:
    void leave()
    {
        if (shared_)
            SharedAllocation::drop(shared_);
        shared_ = nullptr;
    }

    size_t largest_;
    size_t bytes_ = 8 << 10;
    SharedAllocation* shared_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

class Cell;
// Whether a value may be moved to other memory by copying its bytes (it holds no pointer into
// itself), as the arrays of numbers and of cells move their elements when they grow.
template <class T>
struct MovesAsBytes : std::is_trivially_copyable<T> {};
template <>
struct MovesAsBytes<Cell> : std::true_type {};

// Elements sorted by logical index: [size, capacity][T value[capacity]][uint32 logical[capacity]].
template <class T>
class SparseArray {
public:
    SparseArray() = default;
    SparseArray(const SparseArray&) = delete;
    SparseArray& operator=(const SparseArray&) = delete;
    SparseArray(SparseArray&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
    SparseArray& operator=(SparseArray&& o) noexcept
    {
        if (this != &o) {
            clear();
            block_ = o.block_;
            o.block_ = nullptr;
        }
        return *this;
    }
    ~SparseArray() { clear(); }

    uint32_t size() const { return block_ ? block_->size : 0; }
    uint32_t logical(uint32_t physical) const { return logicals()[physical]; }
    T& value(uint32_t physical) { return values()[physical]; }
    const T& value(uint32_t physical) const { return values()[physical]; }

    // Physical index of an element, or kNoIndex when it does not exist.
    uint32_t find(uint32_t logical) const
    {
        const uint32_t n = size();
        if (n == 0)
            return kNoIndex;
        const uint32_t* l = logicals();
        if (logical < n && l[logical] == logical)
            return logical;
        if (l[n - 1] < logical) // past the last, as when an array is filled in order
            return kNoIndex;
        const uint32_t* it = std::lower_bound(l, l + n, logical);
        return (it != l + n && *it == logical) ? uint32_t(it - l) : kNoIndex;
    }

    // Physical index of an element; a missing one is inserted with the value init.
    uint32_t insert(uint32_t logical, T init, bool* created = nullptr)
    {
        const uint32_t n = size();
        uint32_t pos;
        if (n == 0 || logicals()[n - 1] < logical) {
            pos = n;
        } else {
            const uint32_t found = find(logical);
            if (found != kNoIndex) {
                if (created)
                    *created = false;
                return found;
            }
            const uint32_t* l = logicals();
            pos = uint32_t(std::lower_bound(l, l + n, logical) - l);
        }
        if (!block_ || n == capacity())
            grow(n + 1);
        T* v = values();
        uint32_t* l = logicals();
        if (pos == n) {
            new (v + n) T(std::move(init));
        } else {
            new (v + n) T(std::move(v[n - 1]));
            for (uint32_t i = n - 1; i > pos; --i)
                v[i] = std::move(v[i - 1]);
            v[pos] = std::move(init);
            std::memmove(l + pos + 1, l + pos, (n - pos) * sizeof(uint32_t));
        }
        l[pos] = logical;
        ++block_->size;
        if (created)
            *created = true;
        return pos;
    }

    void erase(uint32_t physical)
    {
        const uint32_t n = size();
        T* v = values();
        uint32_t* l = logicals();
        for (uint32_t i = physical; i + 1 < n; ++i)
            v[i] = std::move(v[i + 1]);
        v[n - 1].~T();
        std::memmove(l + physical, l + physical + 1, (n - physical - 1) * sizeof(uint32_t));
        --block_->size;
        if (block_->size == 0)
            clear();
    }

    void clear()
    {
        if (!block_)
            return;
        T* v = values();
        for (uint32_t i = 0; i < block_->size; ++i)
            v[i].~T();
        release(block_);
        block_ = nullptr;
    }

    // Pre-sizes for n elements (e.g. one weight row per vertex).
    void reserve(uint32_t n)
    {
        if (n > capacity())
            grow(n, /*exact=*/true);
    }

    // Gives arrays[i] room for exactly capacities[i] elements, keeping its elements, where it has
    // less: all the new blocks are carved from one allocation, freed when the last of them goes.
    static void reserveAll(SparseArray* const* arrays, const uint32_t* capacities, size_t count)
    {
        static_assert(alignof(T) <= alignof(Shared), "blocks in a shared allocation are 8-byte aligned");
        size_t bytes = sizeof(Shared), users = 0;
        for (size_t i = 0; i < count; ++i)
            if (capacities[i] > arrays[i]->capacity()) {
                bytes += sharedStride(capacities[i]);
                ++users;
            }
        if (users == 0)
            return;
        Shared* shared = newShared(bytes);
        char* next = reinterpret_cast<char*>(shared) + sizeof(Shared);
        users = 0; // an array listed twice grows once
        for (size_t i = 0; i < count; ++i) {
            if (capacities[i] <= arrays[i]->capacity())
                continue;
            *reinterpret_cast<Shared**>(next) = shared;
            arrays[i]->moveInto(reinterpret_cast<Block*>(next + sizeof(Shared*)), capacities[i], kSharedBlock);
            next += sharedStride(capacities[i]);
            ++users;
        }
        shared->users.store(users, std::memory_order_release);
    }

    // reserveAll for arrays that are all distinct, by parts: parts(count, body) calls
    // body(first, last) over disjoint parts of [0, count) that cover it, possibly at once on
    // several threads. The new blocks are sized and filled by parts (a large allocation is first
    // touched on every thread rather than one); the blocks let go of are freed on this thread.
    template <class Parts>
    static void reserveAllByParts(SparseArray* const* arrays, const uint32_t* capacities, size_t count,
                                  const Parts& parts)
    {
        static_assert(alignof(T) <= alignof(Shared), "blocks in a shared allocation are 8-byte aligned");
        // Each array's offset in the allocation; its stride first.
        std::vector<size_t, ArrayAllocator<size_t>> at(count + 1, 0);
        parts(count, [&](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i)
                at[i] = capacities[i] > arrays[i]->capacity() ? sharedStride(capacities[i]) : 0;
        });
        size_t bytes = sizeof(Shared), users = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t stride = at[i];
            at[i] = bytes;
            bytes += stride;
            users += stride != 0;
        }
        at[count] = bytes;
        if (users == 0)
            return;
        Shared* shared = newShared(bytes);
        char* const base = reinterpret_cast<char*>(shared);
        std::vector<Block*, ArrayAllocator<Block*>> old(count, nullptr);
        parts(count, [&](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i) {
                if (at[i + 1] == at[i])
                    continue;
                char* next = base + at[i];
                *reinterpret_cast<Shared**>(next) = shared;
                old[i] = arrays[i]->moveKeeping(reinterpret_cast<Block*>(next + sizeof(Shared*)), capacities[i],
                                                kSharedBlock);
            }
        });
        shared->users.store(users, std::memory_order_release);
        for (Block* block : old)
            if (block)
                release(block);
    }

    using Pool = BlockPool;

    // Pre-sizes for n elements as reserve does, taking the room from the pool.
    void reserve(uint32_t n, Pool& pool)
    {
        static_assert(alignof(T) <= alignof(Shared), "blocks in a shared allocation are 8-byte aligned");
        if (n > capacity())
            moveInto(reinterpret_cast<Block*>(pool.take(sharedStride(n))), n, kSharedBlock);
    }

    // Makes the array the n elements first, first + 1, ... with the given values. Every element it
    // holds must be one of them, and its capacity at least n.
    void assignRun(uint32_t first, uint32_t n, const T* from)
    {
        if (n == 0) {
            clear();
            return;
        }
        const uint32_t had = size();
        T* v = values();
        uint32_t* l = logicals();
        for (uint32_t i = 0; i < n; ++i) {
            if (i < had)
                v[i] = from[i];
            else
                new (v + i) T(from[i]);
            l[i] = first + i;
        }
        block_->size = n;
    }

    // assignRun with the n values copied from bytes, which hold them in memory order at any
    // alignment (the numbers of a file's record, say).
    void assignRunBytes(uint32_t first, uint32_t n, const char* bytes)
    {
        static_assert(std::is_trivially_copyable<T>::value, "the values are copied as bytes");
        if (n == 0) {
            clear();
            return;
        }
        std::memcpy(static_cast<void*>(values()), bytes, size_t(n) * sizeof(T));
        uint32_t* l = logicals();
        for (uint32_t i = 0; i < n; ++i)
            l[i] = first + i;
        block_->size = n;
    }

    // The elements the array holds room for without growing.
    uint32_t capacity() const { return block_ ? block_->capacity & ~kSharedBlock : 0; }

private:
    struct Block {
        uint32_t size;
        uint32_t capacity; // with kSharedBlock set when the block lies in a Shared allocation
    };
    using Shared = SharedAllocation;
    static constexpr uint32_t kSharedBlock = 0x80000000u;

    static size_t blockBytes(uint32_t capacity)
    {
        return valuesOffset() + capacity * (sizeof(T) + sizeof(uint32_t));
    }
    static size_t sharedStride(uint32_t capacity) { return Shared::stride(blockBytes(capacity)); }
    // A block of its own is an array allocation (a large one is kept for the next when let go of).
    static void release(Block* block)
    {
        if (!(block->capacity & kSharedBlock)) {
            freeArray(block, blockBytes(block->capacity));
            return;
        }
        Shared::drop(Shared::of(block));
    }
    static Shared* newShared(size_t bytes) { return Shared::make(bytes); }
    static constexpr size_t valuesOffset() { return (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T); }

    T* values() const { return reinterpret_cast<T*>(reinterpret_cast<char*>(block_) + valuesOffset()); }
    uint32_t* logicals() const { return reinterpret_cast<uint32_t*>(values() + capacity()); }

    void grow(uint32_t minimum, bool exact = false)
    {
        const uint32_t old = capacity();
        const uint32_t wanted = exact ? minimum : std::max<uint32_t>(minimum, old ? old * 2 : 1);
        moveInto(static_cast<Block*>(allocateArray(blockBytes(wanted))), wanted, 0);
    }

    // Moves the elements into fresh (room for `room` elements; flags go into its capacity) and
    // lets the old block go.
    void moveInto(Block* fresh, uint32_t room, uint32_t flags)
    {
        if (Block* old = moveKeeping(fresh, room, flags))
            release(old);
    }
    // moveInto, returning the old block (emptied, or null) for the caller to release.
    Block* moveKeeping(Block* fresh, uint32_t room, uint32_t flags)
    {
        fresh->size = size();
        fresh->capacity = room | flags;
        Block* old = block_;
        if (old) {
            T* from = values();
            T* to = reinterpret_cast<T*>(reinterpret_cast<char*>(fresh) + valuesOffset());
            if (MovesAsBytes<T>::value) {
                // The old places are left as raw bytes: nothing is destroyed there.
                std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), old->size * sizeof(T));
            } else {
                for (uint32_t i = 0; i < old->size; ++i) {
                    new (to + i) T(std::move(from[i]));
                    from[i].~T();
                }
            }
            std::memcpy(reinterpret_cast<uint32_t*>(to + room), logicals(), old->size * sizeof(uint32_t));
        }
        block_ = fresh;
        return old;
    }

    Block* block_ = nullptr;
};

class Cell {
public:
    enum class Kind : uint8_t { Unset, Number, String, Data, Compound, NumberArray, CellArray };

    Cell() noexcept : number_(0) {}
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;
    Cell(Cell&& o) noexcept { take(o); }
    Cell& operator=(Cell&& o) noexcept
    {
        if (this != &o) {
            reset();
            take(o);
        }
        return *this;
    }
    ~Cell() { reset(); }

    Kind kind() const { return kind_; }
    bool isSet() const { return kind_ != Kind::Unset; }

    double number() const { return number_; }
    void setNumber(double value)
    {
        if (kind_ != Kind::Number) {
            reset();
            kind_ = Kind::Number;
        }
        number_ = value;
    }

    const std::string& string() const { return *string_; }
    void setString(std::string value)
    {
        if (kind_ == Kind::String) {
            *string_ = std::move(value);
            return;
        }
        reset();
        string_ = new std::string(std::move(value));
        kind_ = Kind::String;
    }

    DataRecord* data() const { return data_; }
    void setData(Ref<DataRecord> value)
    {
        DataRecord* raw = value.get();
        if (raw)
            raw->retain();
        reset();
        data_ = raw;
        kind_ = Kind::Data;
    }

    // Compound: a fixed number of child cells, made on first write.
    uint32_t childCount() const { return kind_ == Kind::Compound ? count_ : 0; }
    Cell& child(uint32_t i) { return children_[i]; }
    const Cell& child(uint32_t i) const { return children_[i]; }
    void makeCompound(uint32_t count)
    {
        reset();
        children_ = new Cell[count];
        count_ = count;
        kind_ = Kind::Compound;
    }
    // makeCompound with the children's room taken from the pool (the elements of a compound array
    // made one after another share a few allocations in place of one each).
    void makeCompound(uint32_t count, BlockPool& pool)
    {
        static_assert(alignof(Cell) <= alignof(SharedAllocation), "cells in a shared allocation are 8-byte aligned");
        reset();
        Cell* children = reinterpret_cast<Cell*>(pool.take(SharedAllocation::stride(size_t(count) * sizeof(Cell))));
        for (uint32_t i = 0; i < count; ++i)
            new (children + i) Cell();
        children_ = children;
        count_ = count;
        kind_ = Kind::Compound;
        pooled_ = true;
    }

    SparseArray<double>& numbers() { return numbers_; }
    const SparseArray<double>& numbers() const { return numbers_; }
    void makeNumberArray()
    {
        reset();
        new (&numbers_) SparseArray<double>();
        kind_ = Kind::NumberArray;
    }

    SparseArray<Cell>& cells() { return cells_; }
    const SparseArray<Cell>& cells() const { return cells_; }
    void makeCellArray()
    {
        reset();
        new (&cells_) SparseArray<Cell>();
        kind_ = Kind::CellArray;
    }

    // Element count of either array kind; 0 for anything else.
    uint32_t arraySize() const
    {
        if (kind_ == Kind::NumberArray)
            return numbers_.size();
        if (kind_ == Kind::CellArray)
            return cells_.size();
        return 0;
    }
    uint32_t arrayLogical(uint32_t physical) const
    {
        return kind_ == Kind::NumberArray ? numbers_.logical(physical) : cells_.logical(physical);
    }
    uint32_t arrayFind(uint32_t logical) const
    {
        if (kind_ == Kind::NumberArray)
            return numbers_.find(logical);
        if (kind_ == Kind::CellArray)
            return cells_.find(logical);
        return kNoIndex;
    }

    // A deep copy; data records are cloned (copy-on-write payloads stay shared).
    Cell copy() const
    {
        Cell c;
        switch (kind_) {
        case Kind::Unset: break;
        case Kind::Number: c.setNumber(number_); break;
        case Kind::String: c.setString(*string_); break;
        case Kind::Data: c.setData(data_ ? data_->clone() : Ref<DataRecord>()); break;
        case Kind::Compound:
            c.makeCompound(count_);
            for (uint32_t i = 0; i < count_; ++i)
                c.children_[i] = children_[i].copy();
            break;
        case Kind::NumberArray:
            c.makeNumberArray();
            c.numbers_.reserve(numbers_.size());
            for (uint32_t i = 0; i < numbers_.size(); ++i)
                c.numbers_.insert(numbers_.logical(i), numbers_.value(i));
            break;
        case Kind::CellArray:
            c.makeCellArray();
            c.cells_.reserve(cells_.size());
            for (uint32_t i = 0; i < cells_.size(); ++i)
                c.cells_.insert(cells_.logical(i), cells_.value(i).copy());
            break;
        }
        return c;
    }

    void reset() noexcept
    {
        switch (kind_) {
        case Kind::Unset:
        case Kind::Number: break;
        case Kind::String: delete string_; break;
        case Kind::Data:
            if (data_)
                data_->release();
            break;
        case Kind::Compound:
            if (pooled_) {
                for (uint32_t i = 0; i < count_; ++i)
                    children_[i].~Cell();
                SharedAllocation::drop(SharedAllocation::of(children_));
            } else {
                delete[] children_;
            }
            break;
        case Kind::NumberArray: numbers_.~SparseArray<double>(); break;
        case Kind::CellArray: cells_.~SparseArray<Cell>(); break;
        }
        kind_ = Kind::Unset;
        pooled_ = false;
        count_ = 0;
        number_ = 0;
    }

private:
    void take(Cell& o) noexcept
    {
        kind_ = o.kind_;
        pooled_ = o.pooled_;
        count_ = o.count_;
        switch (kind_) {
        case Kind::NumberArray: new (&numbers_) SparseArray<double>(std::move(o.numbers_)); break;
        case Kind::CellArray: new (&cells_) SparseArray<Cell>(std::move(o.cells_)); break;
        default: std::memcpy(static_cast<void*>(&number_), static_cast<const void*>(&o.number_), sizeof(number_)); break;
        }
        if (kind_ == Kind::NumberArray)
            o.numbers_.~SparseArray<double>();
        else if (kind_ == Kind::CellArray)
            o.cells_.~SparseArray<Cell>();
        o.kind_ = Kind::Unset;
        o.pooled_ = false;
        o.count_ = 0;
        o.number_ = 0;
    }

    Kind kind_ = Kind::Unset;
    bool pooled_ = false; // a compound's children lie in a pool's allocation
    uint32_t count_ = 0;
    union {
        double number_;
        std::string* string_;
        DataRecord* data_;
        Cell* children_;
        SparseArray<double> numbers_;
        SparseArray<Cell> cells_;
    };
};

static_assert(sizeof(Cell) == 16, "a cell is a tag plus one word");

} // namespace host
