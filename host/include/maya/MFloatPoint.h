#pragma once
// A homogeneous float point (x, y, z, w); the default is the origin with w = 1.

#include <maya/MFloatVector.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <cmath>

class MFloatPoint {
public:
    MFloatPoint() = default;
    MFloatPoint(float x, float y, float z = 0, float w = 1) : x(x), y(y), z(z), w(w) {}
    explicit MFloatPoint(const MPoint& point);

    float& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    float operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    MFloatVector operator-(const MFloatPoint& p) const
    {
        return MFloatVector(x - p.x, y - p.y, z - p.z);
    }
    MFloatPoint operator+(const MFloatVector& v) const
    {
        return MFloatPoint(x + v.x, y + v.y, z + v.z, w);
    }
    MFloatPoint operator-(const MFloatVector& v) const
    {
        return MFloatPoint(x - v.x, y - v.y, z - v.z, w);
    }
    bool operator==(const MFloatPoint& p) const
    {
        return x == p.x && y == p.y && z == p.z && w == p.w;
    }
    bool operator!=(const MFloatPoint& p) const { return !(*this == p); }

    // Distance between the (x, y, z) parts.
    float distanceTo(const MFloatPoint& p) const { return (*this - p).length(); }

    float x = 0, y = 0, z = 0, w = 1;
};

// The other point and vector classes come after this one: each needs at most one of them whole.
#include <maya/MPoint.h>
#include <maya/MVector.h>
