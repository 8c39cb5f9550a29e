#pragma once
// A 3D float vector. `*` between vectors is the dot product and `^` the cross product.

#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <cmath>

class MFloatVector {
public:
    MFloatVector() = default;
    MFloatVector(float x, float y, float z = 0) : x(x), y(y), z(z) {}
    explicit MFloatVector(const MVector& v);

    float& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : z; }
    float operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : z; }

    MFloatVector operator+(const MFloatVector& v) const
    {
        return MFloatVector(x + v.x, y + v.y, z + v.z);
    }
    MFloatVector operator-(const MFloatVector& v) const
    {
        return MFloatVector(x - v.x, y - v.y, z - v.z);
    }
    MFloatVector operator-() const { return MFloatVector(-x, -y, -z); }
    MFloatVector operator*(float s) const { return MFloatVector(x * s, y * s, z * s); }
    MFloatVector operator/(float s) const { return MFloatVector(x / s, y / s, z / s); }
    float operator*(const MFloatVector& v) const { return x * v.x + y * v.y + z * v.z; }
    MFloatVector operator^(const MFloatVector& v) const
    {
        return MFloatVector(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    bool operator==(const MFloatVector& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const MFloatVector& v) const { return !(*this == v); }

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // The unit vector in this direction; the zero vector stays zero.
    MFloatVector normal() const
    {
        float len = length();
        return len > 0 ? *this / len : *this;
    }
    MStatus normalize()
    {
        *this = normal();
        return MStatus::kSuccess;
    }

    float x = 0, y = 0, z = 0;
};

inline MFloatVector operator*(float s, const MFloatVector& v) { return v * s; }

// The other point and vector classes come after this one: each needs at most one of them whole.
#include <maya/MFloatPoint.h>
#include <maya/MPoint.h>
#include <maya/MVector.h>
