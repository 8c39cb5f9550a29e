/*
 * Measures a point's distance from a line segment, optionally reporting the segment's closest
 * point.
 */
#include "core/GeometryMath.h"

#include <cmath>

namespace GeometryMath {

double distanceToSegment(const MVector& start, const MVector& end, const MVector& point, MVector* closest)
{
    const MVector axis = end - start;
    const double length = axis.length();
    const MVector direction = length > 0.0 ? axis / length : MVector(0.0, 0.0, 0.0);
    const MVector offset = point - start;
    const double t = offset * direction;
    const double perpendicular = (offset - direction * t).length();
    if (t <= 0.0) {
        if (closest)
            *closest = start;
        return std::fabs(t) + perpendicular;
    }
    if (t < length) {
        if (closest)
            *closest = start + direction * t;
        return perpendicular;
    }
    if (closest)
        *closest = end;
    // Past end, the axial and perpendicular parts add: start (0,0,0), end (2,0,0), point (3,1,0)
    // gives t 3 and returns 1 + 1 = 2.
    return (t - length) + perpendicular;
}

} // namespace GeometryMath
