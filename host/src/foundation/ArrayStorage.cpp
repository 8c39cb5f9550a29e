#include <maya/MArrayTemplate.h>

#include "foundation/Parts.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <mutex>
#include <unordered_map>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define HOST_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_LEAK_CHECKED 1
#endif
#endif
#if defined(HOST_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace host {

namespace {

std::size_t roundedUp(std::size_t bytes)
{
    return (bytes + LARGE_ARRAY_BYTES - 1) / LARGE_ARRAY_BYTES * LARGE_ARRAY_BYTES;
}

// Large blocks let go of are kept, up to CACHE_BYTES in all (the oldest go first), and given again
// to a request of their size or a little less: a new block costs the system a page fault and a
// page clear per page, a kept one nothing.
constexpr std::size_t CACHE_BYTES = std::size_t(1) << 30;

struct Cached {
    void* block;
    std::size_t bytes;
};

struct Cache {
    std::mutex mutex;
    std::list<Cached> blocks; // oldest first
    std::size_t bytes = 0;
    // The size of every large block in use, which a request of a little less than a kept block's
    // size does not give back when the block is let go of.
    std::unordered_map<void*, std::size_t> inUse;
};

// Never destroyed: arrays may be let go of by static destructors.
Cache& cache()
{
    static Cache* instance = new Cache;
    return *instance;
}

// A block of `size` bytes (a multiple of LARGE_ARRAY_BYTES) aligned to LARGE_ARRAY_BYTES. On Linux
// it is a mapping of its own, so its bytes are 0 until written; elsewhere `zeroed` clears it.
void* systemBlock(std::size_t size, bool zeroed)
{
#if defined(__linux__)
    const std::size_t mapped = size + LARGE_ARRAY_BYTES;
    void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        throw std::bad_alloc();
    char* first = static_cast<char*>(start);
    char* block = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(first) + LARGE_ARRAY_BYTES - 1) & ~(LARGE_ARRAY_BYTES - 1));
    if (block > first)
        munmap(first, std::size_t(block - first));
    if (first + mapped > block + size)
        munmap(block + size, std::size_t(first + mapped - (block + size)));
    // Only advice: without huge pages the block is used as it is.
    madvise(block, size, MADV_HUGEPAGE);
    (void)zeroed;
    return block;
#else
    void* block = std::aligned_alloc(LARGE_ARRAY_BYTES, size);
    if (!block)
        throw std::bad_alloc();
    if (zeroed)
        std::memset(block, 0, size);
    return block;
#endif
}

void releaseSystemBlock(void* block, std::size_t size) noexcept
{
#if defined(__linux__)
    munmap(block, size);
#else
    (void)size;
    std::free(block);
#endif
}

// A large block in use may hold the only pointers to other memory (the cells of a compound array
// point to their children). The leak checker does not look into mappings of the process's own, so
// it is told of each block while it is in use.
void watchBlock(void* block, std::size_t size) noexcept
{
#if defined(HOST_LEAK_CHECKED)
    __lsan_register_root_region(block, size);
#else
    (void)block;
    (void)size;
#endif
}

void unwatchBlock(void* block, std::size_t size) noexcept
{
#if defined(HOST_LEAK_CHECKED)
    __lsan_unregister_root_region(block, size);
#else
    (void)block;
    (void)size;
#endif
}

void* largeBlock(std::size_t bytes, bool zeroed)
{
    const std::size_t size = roundedUp(bytes);
    Cache& c = cache();
    void* block = nullptr;
    std::size_t blockSize = size;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        // The smallest kept block that fits and wastes at most a quarter of itself.
        auto best = c.blocks.end();
        for (auto it = c.blocks.begin(); it != c.blocks.end(); ++it)
            if (it->bytes >= size && it->bytes - size <= it->bytes / 4 &&
                (best == c.blocks.end() || it->bytes < best->bytes))
                best = it;
        if (best != c.blocks.end()) {
            block = best->block;
            blockSize = best->bytes;
            c.bytes -= best->bytes;
            c.blocks.erase(best);
        }
    }
    if (block) {
        // A kept block holds what its last array left in it.
        if (zeroed)
            inParts(bytes, std::size_t(16) << 20, [block](std::size_t first, std::size_t last) {
                std::memset(static_cast<char*>(block) + first, 0, last - first);
            });
    } else {
        block = systemBlock(size, zeroed);
    }
    try {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.inUse.emplace(block, blockSize);
    } catch (...) {
        releaseSystemBlock(block, blockSize);
        throw;
    }
    watchBlock(block, blockSize);
    return block;
}

} // namespace

void* allocateArray(std::size_t bytes)
{
    if (bytes < LARGE_ARRAY_BYTES)
        return ::operator new(bytes);
    return largeBlock(bytes, false);
}

void* allocateZeroedArray(std::size_t bytes)
{
    if (bytes < LARGE_ARRAY_BYTES) {
        void* block = ::operator new(bytes);
        std::memset(block, 0, bytes);
        return block;
    }
    return largeBlock(bytes, true);
}

void freeArray(void* block, std::size_t bytes) noexcept
{
    if (bytes < LARGE_ARRAY_BYTES) {
        ::operator delete(block);
        return;
    }
    Cache& c = cache();
    std::list<Cached> evicted;
    std::size_t size = roundedUp(bytes);
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        const auto found = c.inUse.find(block);
        if (found != c.inUse.end()) {
            size = found->second;
            c.inUse.erase(found);
            unwatchBlock(block, size);
        }
        if (size <= CACHE_BYTES) {
            try {
                c.blocks.push_back({block, size});
                c.bytes += size;
                block = nullptr;
            } catch (...) {
            }
        }
        while (c.bytes > CACHE_BYTES) {
            c.bytes -= c.blocks.front().bytes;
            evicted.splice(evicted.end(), c.blocks, c.blocks.begin());
        }
    }
    if (block)
        releaseSystemBlock(block, size);
    for (const Cached& old : evicted)
        releaseSystemBlock(old.block, old.bytes);
}

} // namespace host
