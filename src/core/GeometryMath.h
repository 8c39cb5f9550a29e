#pragma once
// Small geometric measures of the weight engines.

#include <maya/MVector.h>

namespace GeometryMath {

// Distance of point from the segment start-end: beside the segment the perpendicular distance;
// past an end, the axial distance past that end plus the perpendicular distance (not their
// Euclidean combination). A zero-length segment measures the straight distance to start. Writes
// the segment's closest point to closest unless it is null.
double distanceToSegment(const MVector& start, const MVector& end, const MVector& point, MVector* closest);

} // namespace GeometryMath
