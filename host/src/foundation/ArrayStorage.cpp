#include <maya/MArrayTemplate.h>

#include <cstdlib>
#include <iterator>
#include <list>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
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
};

// Never destroyed: arrays may be let go of by static destructors.
Cache& cache()
{
    static Cache* instance = new Cache;
    return *instance;
}

} // namespace

void* allocateArray(std::size_t bytes)
{
    if (bytes < LARGE_ARRAY_BYTES)
        return ::operator new(bytes);
    const std::size_t size = roundedUp(bytes);
    {
        Cache& c = cache();
        std::lock_guard<std::mutex> lock(c.mutex);
        // The smallest kept block that fits and wastes at most a quarter of itself.
        auto best = c.blocks.end();
        for (auto it = c.blocks.begin(); it != c.blocks.end(); ++it)
            if (it->bytes >= size && it->bytes - size <= it->bytes / 4 &&
                (best == c.blocks.end() || it->bytes < best->bytes))
                best = it;
        if (best != c.blocks.end()) {
            void* block = best->block;
            c.bytes -= best->bytes;
            c.blocks.erase(best);
            return block;
        }
    }
    void* block = std::aligned_alloc(LARGE_ARRAY_BYTES, size);
    if (!block)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // Only advice: without huge pages the block is used as it is.
    madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void freeArray(void* block, std::size_t bytes) noexcept
{
    if (bytes < LARGE_ARRAY_BYTES) {
        ::operator delete(block);
        return;
    }
    // A block taken from the cache goes back with the size it was asked for: the rounded size of
    // that request is at most its own, so the cache only ever undercounts it.
    const std::size_t size = roundedUp(bytes);
    Cache& c = cache();
    std::list<Cached> evicted;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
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
    std::free(block);
    for (const Cached& old : evicted)
        std::free(old.block);
}

} // namespace host
