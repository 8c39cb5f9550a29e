#pragma once
// A 3D double vector. `*` between vectors is the dot product and `^` the cross product.

#include <maya/MTypes.h>

#include <cmath>

class MVector {
public:
    MVector() = default;
    MVector(double x, double y, double z = 0) : x(x), y(y), z(z) {}
    explicit MVector(const MPoint& point);
    MVector(const MFloatVector& vector);

    double& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : z; }
    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : z; }

    MVector operator+(const MVector& v) const { return MVector(x + v.x, y + v.y, z + v.z); }
    MVector operator-(const MVector& v) const { return MVector(x - v.x, y - v.y, z - v.z); }
    MVector operator-() const { return MVector(-x, -y, -z); }
    MVector operator*(double s) const { return MVector(x * s, y * s, z * s); }
    MVector operator/(double s) const { return MVector(x / s, y / s, z / s); }
    MVector& operator+=(const MVector& v) { return *this = *this + v; }
    MVector& operator-=(const MVector& v) { return *this = *this - v; }
    MVector& operator*=(double s) { return *this = *this * s; }
    MVector& operator/=(double s) { return *this = *this / s; }
    double operator*(const MVector& v) const { return x * v.x + y * v.y + z * v.z; }
    MVector operator^(const MVector& v) const
    {
        return MVector(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    // Direction transform: rows 0-2 of the matrix, no translation.
    MVector operator*(const MMatrix& m) const;
    bool operator==(const MVector& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const MVector& v) const { return !(*this == v); }
    bool isEquivalent(const MVector& v, double tolerance = 1e-10) const
    {
        return (*this - v).length() <= tolerance;
    }

    double length() const { return std::sqrt(x * x + y * y + z * z); }
    // The unit vector in this direction; the zero vector stays zero.
    MVector normal() const
    {
        double len = length();
        return len > 0 ? *this / len : *this;
    }
    MStatus normalize();

    static const MVector zero;

    double x = 0, y = 0, z = 0;
};

inline MVector operator*(double s, const MVector& v) { return v * s; }

// The other point and vector classes come after this one: each needs at most one of them whole.
#include <maya/MFloatPoint.h>
#include <maya/MFloatVector.h>
#include <maya/MPoint.h>
