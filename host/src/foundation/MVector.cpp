/*
 * Converts between the double vector, point and float vector types, and transforms a vector by a
 * matrix's upper 3x3 only, so translation never moves a vector.
 */
#include <maya/MFloatVector.h>
#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MVector.h>

const MVector MVector::zero;

MVector::MVector(const MPoint& point) : x(point.x), y(point.y), z(point.z) {}

MVector::MVector(const MFloatVector& vector) : x(vector.x), y(vector.y), z(vector.z) {}

MVector MVector::operator*(const MMatrix& m) const
{
    // Row vector times matrix: each component is the dot product with a column, e.g. (1,0,0) gives
    // row 0 of the matrix; row 3, the translation, is never read.
    return MVector(x * m.matrix[0][0] + y * m.matrix[1][0] + z * m.matrix[2][0],
                   x * m.matrix[0][1] + y * m.matrix[1][1] + z * m.matrix[2][1],
                   x * m.matrix[0][2] + y * m.matrix[1][2] + z * m.matrix[2][2]);
}

MStatus MVector::normalize()
{
    *this = normal();
    // kSuccess is returned in every case, whatever normal() produced.
    return MStatus::kSuccess;
}

// Each component is narrowed from double to float, losing the precision float cannot hold.
MFloatVector::MFloatVector(const MVector& v)
    : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z))
{
}
