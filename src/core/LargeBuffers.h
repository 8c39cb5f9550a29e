#pragma once
// Large arrays that are filled right after they are made (a layer's cells, a stream's gathered
// columns, stored layer bytes). On Linux the kernel is asked to back them with huge pages, so that
// filling a fresh array takes one page fault per 2 MiB rather than one per 4 KiB; elsewhere, and
// wherever the kernel declines, the memory is used as it is.

#include <cstddef>

// Only advice, for arrays of LARGE_BUFFER_BYTES and more: the whole pages inside
// [begin, begin + bytes), which must be memory of this process that nothing has touched yet.
constexpr std::size_t LARGE_BUFFER_BYTES = std::size_t(4) << 20;
void adviseHugePages(void* begin, std::size_t bytes);
