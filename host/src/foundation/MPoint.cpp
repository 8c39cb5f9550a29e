/*
 * Converts float points to double and transforms a homogeneous point as a row vector times a
 * matrix.
 */
#include <maya/MFloatPoint.h>
#include <maya/MMatrix.h>
#include <maya/MPoint.h>

const MPoint MPoint::origin;

MPoint::MPoint(const MFloatPoint& p) : x(p.x), y(p.y), z(p.z), w(p.w) {}

// Each output coordinate sums x, y, z and w times one column, so row 3 is added in proportion to
// w.
MPoint MPoint::operator*(const MMatrix& m) const
{
    const auto& a = m.matrix;
    return MPoint(x * a[0][0] + y * a[1][0] + z * a[2][0] + w * a[3][0],
                  x * a[0][1] + y * a[1][1] + z * a[2][1] + w * a[3][1],
                  x * a[0][2] + y * a[1][2] + z * a[2][2] + w * a[3][2],
                  x * a[0][3] + y * a[1][3] + z * a[2][3] + w * a[3][3]);
}
