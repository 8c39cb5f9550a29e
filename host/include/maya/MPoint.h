#pragma once
// A homogeneous double point (x, y, z, w); the default is the origin with w = 1.
// p * M uses the row-vector convention of MMatrix.

#include <maya/MStatus.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>

class MPoint {
public:
    MPoint() = default;
    MPoint(double x, double y, double z = 0, double w = 1) : x(x), y(y), z(z), w(w) {}
    MPoint(const MFloatPoint& p);
    explicit MPoint(const MVector& v) : x(v.x), y(v.y), z(v.z) {}

    double& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    MVector operator-(const MPoint& p) const { return MVector(x - p.x, y - p.y, z - p.z); }
    MPoint operator+(const MVector& v) const { return MPoint(x + v.x, y + v.y, z + v.z, w); }
    MPoint operator-(const MVector& v) const { return MPoint(x - v.x, y - v.y, z - v.z, w); }
    MPoint& operator+=(const MVector& v) { return *this = *this + v; }
    MPoint& operator-=(const MVector& v) { return *this = *this - v; }
    MPoint operator*(const MMatrix& m) const;
    MPoint& operator*=(const MMatrix& m) { return *this = *this * m; }
    bool operator==(const MPoint& p) const
    {
        return x == p.x && y == p.y && z == p.z && w == p.w;
    }
    bool operator!=(const MPoint& p) const { return !(*this == p); }
    bool isEquivalent(const MPoint& p, double tolerance = 1e-10) const
    {
        return (*this - p).length() <= tolerance && std::fabs(w - p.w) <= tolerance;
    }

    // Distance between the (x, y, z) parts.
    double distanceTo(const MPoint& p) const { return (*this - p).length(); }
    // Divides x, y and z by w and sets w to 1; w = 0 leaves the point unchanged.
    MPoint& cartesianize()
    {
        if (w != 0 && w != 1) {
            x /= w;
            y /= w;
            z /= w;
            w = 1;
        }
        return *this;
    }

    static const MPoint origin;

    double x = 0, y = 0, z = 0, w = 1;
};

// The other point and vector classes come after this one: each needs at most one of them whole.
#include <maya/MFloatPoint.h>
#include <maya/MFloatVector.h>
