#include <maya/MArrayTemplate.h>

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace host {

namespace {

std::size_t roundedUp(std::size_t bytes)
{
    return (bytes + LARGE_ARRAY_BYTES - 1) / LARGE_ARRAY_BYTES * LARGE_ARRAY_BYTES;
}

} // namespace

void* allocateArray(std::size_t bytes)
{
    if (bytes < LARGE_ARRAY_BYTES)
        return ::operator new(bytes);
    void* block = std::aligned_alloc(LARGE_ARRAY_BYTES, roundedUp(bytes));
    if (!block)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // Only advice: without huge pages the block is used as it is.
    madvise(block, roundedUp(bytes), MADV_HUGEPAGE);
#endif
    return block;
}

void freeArray(void* block, std::size_t bytes) noexcept
{
    if (bytes < LARGE_ARRAY_BYTES)
        ::operator delete(block);
    else
        std::free(block);
}

} // namespace host
