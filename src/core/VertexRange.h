#pragma once
// An inclusive span of vertex indices with the change-type bits gathered for it (see
// Flattener::CHANGE_TYPE_WEIGHTS and CHANGE_TYPE_DQ). Empty is first 0xFFFFFFFF, last 0, length 0;
// a new range is empty.

#include <cstdint>

struct VertexRange {
    std::uint32_t first = 0xFFFFFFFFu;
    std::uint32_t last = 0;
    std::uint32_t length = 0;
    std::uint32_t changeTypes = 0;

    void reset();
    // 0 to count - 1; the bits are kept. A count of 0 gives an empty range.
    void setToAllVerts(std::uint32_t count);
    void addVertex(std::uint32_t vertex);
    // Grows to cover other as well; the bits of other are not merged.
    void expandWith(const VertexRange& other);
    void recalcLength();
    bool isChangeType(std::uint32_t bits) const { return (changeTypes & bits) != 0; }
    bool empty() const { return length == 0; }
};
