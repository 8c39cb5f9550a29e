/*
 * Function set for matrix data records. create makes a new MatrixData and attaches it. matrix and
 * set work only while the attached object's api type is exactly kMatrixData.
 */
#include <maya/MFnMatrixData.h>

#include "graph/Data.h"

namespace {

host::MatrixData* matrixData(const MObject& obj)
{
    host::DataRecord* d = host::dataRecord(obj);
    return d && d->apiType() == MFn::kMatrixData ? static_cast<host::MatrixData*>(d) : nullptr;
}

// Returned by reference when nothing valid is attached, so matrix() can always return a reference
// that stays alive.
const MMatrix kIdentity;

} // namespace

MFnMatrixData::MFnMatrixData(MObject& object, MStatus* status)
{
    attach(object, status);
}

MFnMatrixData::MFnMatrixData(const MObject& object, MStatus* status)
{
    attach(object, status);
}

MObject MFnMatrixData::create(const MMatrix& matrix, MStatus* status)
{
    // Replaces any previous attachment, and cannot fail.
    object_ = MObject(new host::MatrixData(matrix));
    if (status)
        *status = MStatus::kSuccess;
    return object_;
}

const MMatrix& MFnMatrixData::matrix(MStatus* status) const
{
    host::MatrixData* d = matrixData(object_);
    if (status)
        *status = d ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return d ? d->matrix : kIdentity;
}

MStatus MFnMatrixData::set(const MMatrix& matrix)
{
    host::MatrixData* d = matrixData(object_);
    if (!d)
        return MStatus::kInvalidParameter;
    d->matrix = matrix;
    return MStatus::kSuccess;
}
