/*
 * Tests VertexRange as an index span. It starts empty with first 0xFFFFFFFF, last 0 and length 0,
 * and addVertex widens it so length = last - first + 1. setToAllVerts covers 0 to n - 1, and
 * expandWith takes the union of two spans. The last two keep the range's own changeTypes bits.
 */
#include "core/VertexRange.h"

#include <gtest/gtest.h>

namespace {

void expectRange(const VertexRange& range, unsigned first, unsigned last, unsigned length, unsigned bits)
{
    EXPECT_EQ(range.first, first);
    EXPECT_EQ(range.last, last);
    EXPECT_EQ(range.length, length);
    EXPECT_EQ(range.changeTypes, bits);
}

} // namespace

TEST(VertexRange, NewAndResetRangesAreEmpty)
{
    VertexRange range;
    EXPECT_TRUE(range.empty());
    // first starts above any vertex, so the first addVertex sets both ends, as 20, 20, 1 shows.
    expectRange(range, 0xFFFFFFFFu, 0, 0, 0);
    range.addVertex(4);
    range.changeTypes = 3;
    range.reset();
    expectRange(range, 0xFFFFFFFFu, 0, 0, 0);
}

TEST(VertexRange, AddingVerticesGrowsTheSpanBothWays)
{
    VertexRange range;
    range.addVertex(20);
    expectRange(range, 20, 20, 1, 0);
    range.addVertex(10);
    // Adding 10 below 20 gives length 20 - 10 + 1 = 11.
    expectRange(range, 10, 20, 11, 0);
    range.addVertex(15);
    // A vertex already inside the span changes nothing.
    expectRange(range, 10, 20, 11, 0);
    range.addVertex(0);
    expectRange(range, 0, 20, 21, 0);
}

TEST(VertexRange, WholeMeshKeepsTheBitsAndZeroVerticesIsEmpty)
{
    VertexRange range;
    range.addVertex(7);
    range.changeTypes = 2;
    range.setToAllVerts(8);
    expectRange(range, 0, 7, 8, 2);
    // Zero vertices leaves the range empty, but changeTypes stays 2.
    range.setToAllVerts(0);
    EXPECT_TRUE(range.empty());
    EXPECT_EQ(range.changeTypes, 2u);
}

TEST(VertexRange, ExpandingCoversBothSpansButKeepsOnlyItsOwnBits)
{
    VertexRange range;
    range.addVertex(5);
    range.changeTypes = 1;
    VertexRange other;
    other.addVertex(9);
    other.addVertex(12);
    other.changeTypes = 2;

    range.expandWith(other);
    expectRange(range, 5, 12, 8, 1);
    // isChangeType holds for any mask sharing a bit with changeTypes: 3 shares bit 1, while 2
    // shares none.
    EXPECT_TRUE(range.isChangeType(1));
    EXPECT_FALSE(range.isChangeType(2));
    EXPECT_TRUE(range.isChangeType(3));

    // Expanding with an empty range changes nothing.
    range.expandWith(VertexRange());
    expectRange(range, 5, 12, 8, 1);

    VertexRange empty;
    empty.expandWith(other);
    // An empty range takes the other span, 9 to 12 with length 4, but not its bits.
    expectRange(empty, 9, 12, 4, 0);
}
