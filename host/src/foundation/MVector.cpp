#include <maya/MFloatVector.h>
#include <maya/MPoint.h>
#include <maya/MVector.h>

const MVector MVector::zero;

MVector::MVector(const MPoint& point) : x(point.x), y(point.y), z(point.z) {}

MVector::MVector(const MFloatVector& vector) : x(vector.x), y(vector.y), z(vector.z) {}
