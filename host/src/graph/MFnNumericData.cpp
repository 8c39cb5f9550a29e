/*
 * Function set for numeric data records such as pairs and triples of int, float or double. The
 * typed setData and getData overloads pack their arguments into doubles and go through set and
 * get. Those two require the requested count to equal the record's component count exactly, and
 * then copy value by value through NumericData's setValue and value.
 */
#include <maya/MFnNumericData.h>

#include "graph/Data.h"

namespace {

host::NumericData* numeric(const MObject& obj)
{
    host::DataRecord* d = host::dataRecord(obj);
    return d && d->apiType() == MFn::kNumericData ? static_cast<host::NumericData*>(d) : nullptr;
}

} // namespace

MFnNumericData::MFnNumericData(MObject& object, MStatus* status)
{
    attach(object, status);
}

MFnNumericData::MFnNumericData(const MObject& object, MStatus* status)
{
    attach(object, status);
}

MObject MFnNumericData::create(Type type, MStatus* status)
{
    // A type with zero components cannot be created; the current attachment is left unchanged.
    if (host::NumericData::componentCount(type) == 0) {
        if (status)
            *status = MStatus::kInvalidParameter;
        return MObject();
    }
    object_ = MObject(new host::NumericData(type));
    if (status)
        *status = MStatus::kSuccess;
    return object_;
}

// Returns kInvalid with kInvalidParameter when nothing suitable is attached.
MFnNumericData::Type MFnNumericData::numericType(MStatus* status)
{
    host::NumericData* d = numeric(object_);
    if (status)
        *status = d ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return d ? d->numericType() : kInvalid;
}

MStatus MFnNumericData::set(int count, const double* values)
{
    host::NumericData* d = numeric(object_);
    // The count must match exactly: setData(1, 2) on a three-component record is refused and
    // nothing is written.
    if (!d || d->componentCount() != count)
        return MStatus::kInvalidParameter;
    for (int i = 0; i < count; ++i)
        d->setValue(i, values[i]);
    return MStatus::kSuccess;
}

MStatus MFnNumericData::get(int count, double* values)
{
    host::NumericData* d = numeric(object_);
    if (!d || d->componentCount() != count)
        return MStatus::kInvalidParameter;
    // Values are copied out in component order; values must have room for count entries.
    for (int i = 0; i < count; ++i)
        values[i] = d->value(i);
    return MStatus::kSuccess;
}

// The setters and getters of every component count and type go through set/get on doubles.
template <class T, class... Ts>
static MStatus setAll(MStatus (MFnNumericData::*set)(int, const double*), MFnNumericData& fn, T a, Ts... rest)
{
    // For example, setData(1, 2, 3) with ints builds v = {1.0, 2.0, 3.0} and calls set with count
    // 3.
    const double v[] = {double(a), double(rest)...};
    return (fn.*set)(int(sizeof(v) / sizeof(double)), v);
}

template <class... Ts>
static MStatus getAll(MStatus (MFnNumericData::*get)(int, double*), MFnNumericData& fn, Ts&... out)
{
    // The buffer holds one double per output reference, so the count passed to get matches the
    // overload's arity.
    double v[sizeof...(Ts)];
    MStatus s = (fn.*get)(int(sizeof...(Ts)), v);
    // Outputs are written only on success. The comma fold assigns them left to right, each cast
    // back to its own type, so a failed get leaves every argument as it was.
    if (s) {
        int i = 0;
        ((out = static_cast<Ts>(v[i++])), ...);
    }
    return s;
}

MStatus MFnNumericData::setData(int a, int b) { return setAll(&MFnNumericData::set, *this, a, b); }
MStatus MFnNumericData::setData(int a, int b, int c) { return setAll(&MFnNumericData::set, *this, a, b, c); }
MStatus MFnNumericData::setData(float a, float b) { return setAll(&MFnNumericData::set, *this, a, b); }
MStatus MFnNumericData::setData(float a, float b, float c) { return setAll(&MFnNumericData::set, *this, a, b, c); }
MStatus MFnNumericData::setData(double a, double b) { return setAll(&MFnNumericData::set, *this, a, b); }
MStatus MFnNumericData::setData(double a, double b, double c) { return setAll(&MFnNumericData::set, *this, a, b, c); }
MStatus MFnNumericData::setData(double a, double b, double c, double d)
{
    return setAll(&MFnNumericData::set, *this, a, b, c, d);
}

MStatus MFnNumericData::getData(int& a, int& b) { return getAll(&MFnNumericData::get, *this, a, b); }
MStatus MFnNumericData::getData(int& a, int& b, int& c) { return getAll(&MFnNumericData::get, *this, a, b, c); }
MStatus MFnNumericData::getData(float& a, float& b) { return getAll(&MFnNumericData::get, *this, a, b); }
MStatus MFnNumericData::getData(float& a, float& b, float& c) { return getAll(&MFnNumericData::get, *this, a, b, c); }
MStatus MFnNumericData::getData(double& a, double& b) { return getAll(&MFnNumericData::get, *this, a, b); }
MStatus MFnNumericData::getData(double& a, double& b, double& c) { return getAll(&MFnNumericData::get, *this, a, b, c); }
MStatus MFnNumericData::getData(double& a, double& b, double& c, double& d)
{
    return getAll(&MFnNumericData::get, *this, a, b, c, d);
}
