/*
 * Keeps a span of vertex indices whose length follows from first and last, so the empty marker
 * (first above last) keeps length 0.
 */
#include "core/VertexRange.h"

#include <algorithm>

void VertexRange::reset()
{
    first = 0xFFFFFFFFu;
    last = 0;
    length = 0;
    changeTypes = 0;
}

void VertexRange::setToAllVerts(std::uint32_t count)
{
    if (count == 0) {
        first = 0xFFFFFFFFu;
        last = 0;
        length = 0;
        return;
    }
    first = 0;
    last = count - 1;
    length = count;
}

void VertexRange::addVertex(std::uint32_t vertex)
{
    first = std::min(first, vertex);
    last = std::max(last, vertex);
    recalcLength();
}

void VertexRange::expandWith(const VertexRange& other)
{
    if (other.empty())
        return;
    first = std::min(first, other.first);
    last = std::max(last, other.last);
    recalcLength();
}

void VertexRange::recalcLength()
{
    // First 3 and last 7 give 5; on an empty range, addVertex(4) gives first 4, last 4 and length
    // 1.
    length = first <= last ? last - first + 1 : 0;
}
