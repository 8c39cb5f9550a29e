/*
 * Checks GeometryMath::distanceToSegment against a table of points beside, beyond and off a
 * segment, and against zero-length segments; each case is run with and without a closest-point
 * output.
 */
#include "core/GeometryMath.h"

#include <gtest/gtest.h>

TEST(GeometryMath, DistanceToSegmentAddsTheAxialOverhangToThePerpendicularDistance)
{
    const struct {
        MVector start, end, point;
        // Past an end this is not the Euclidean distance: for (-1,1,0) against 0..2 on x, an
        // overhang of 1 plus a perpendicular of 1 gives 2, not √2.
        double distance;
        MVector closest;
    } cases[] = {
        {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, 1.0, {1, 0, 0}},
        {{0, 0, 0}, {2, 0, 0}, {-1, 1, 0}, 2.0, {0, 0, 0}},
        {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, 2.0, {2, 0, 0}},
        {{0, 0, 0}, {2, 0, 0}, {2, 0, 3}, 3.0, {2, 0, 0}},
        {{1, 1, 1}, {1, 1, 1}, {1, 4, 1}, 3.0, {1, 1, 1}}, // a point segment: the straight distance
        {{0, 0, 0}, {0, 0, 0}, {3, 4, 0}, 5.0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Seeded off the segment so a call that never writes the closest point fails the check.
        MVector closest(9, 9, 9);
        EXPECT_DOUBLE_EQ(GeometryMath::distanceToSegment(c.start, c.end, c.point, &closest), c.distance);
        EXPECT_TRUE(closest.isEquivalent(c.closest, 1e-12)) << closest.x << " " << closest.y << " " << closest.z;
        EXPECT_DOUBLE_EQ(GeometryMath::distanceToSegment(c.start, c.end, c.point, nullptr), c.distance);
    }
}
