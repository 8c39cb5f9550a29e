/*
 * Builds a single-precision point from a double MPoint by narrowing each coordinate.
 */
#include <maya/MFloatPoint.h>
#include <maya/MPoint.h>

MFloatPoint::MFloatPoint(const MPoint& point)
    : x(static_cast<float>(point.x)), y(static_cast<float>(point.y)),
      z(static_cast<float>(point.z)), w(static_cast<float>(point.w))
{
}
