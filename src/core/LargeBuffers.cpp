/*
 * Asks the Linux kernel to back large fresh arrays with huge pages; on other platforms it does
 * nothing.
 */
#include "core/LargeBuffers.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

void adviseHugePages(void* begin, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < LARGE_BUFFER_BYTES)
        return;
    const std::uintptr_t PAGE = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Only whole pages are advised: begin rounds up and the end rounds down, so with 4096-byte
    // pages, begin 5000 gives first 8192.
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + PAGE - 1) & ~(PAGE - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(PAGE - 1);
    // A range holding no whole page is skipped.
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)bytes;
#endif
}
