/*
 * Implements the numeric-data function set over the host's NumericData records. create makes a
 * record sized by the type's component count and attaches it as object_, and numericType, set and
 * get first resolve object_ back to a NumericData through numeric(). Every typed setData and
 * getData overload goes through set or get, which move values as doubles and require the caller's
 * count to equal the record's component count. Integer and float overloads convert to and from
 * double only at that boundary.
 */
#include <maya/MFnNumericData.h>

#include "Data.h"

namespace {

// Gives null both when the object carries no data record and when it carries a record of another
// api type, so callers treat a wrong kind of object exactly like an empty one.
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
    // A type with no components is refused before anything is built, and object_ keeps whatever it
    // held before.
    if (host::NumericData::componentCount(type) == 0) {
        if (status)
            *status = MStatus::kInvalidParameter;
        return MObject();
    }
    // The new record becomes the attached object, so later set and get calls on this function set
    // act on it.
    object_ = MObject(new host::NumericData(type));
    if (status)
        *status = MStatus::kSuccess;
    return object_;
}

MFnNumericData::Type MFnNumericData::numericType(MStatus* status)
{
    host::NumericData* d = numeric(object_);
    if (status)
        *status = d ? MStatus::kSuccess : MStatus::kInvalidParameter;
    // kInvalid doubles as the value returned when nothing numeric is attached.
    return d ? d->numericType() : kInvalid;
}

MStatus MFnNumericData::set(int count, const double* values)
{
    host::NumericData* d = numeric(object_);
    // Counts must match exactly, with no partial write or padding: set(2, v) on a three-component
    // record returns kInvalidParameter and writes nothing.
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
    for (int i = 0; i < count; ++i)
        values[i] = d->value(i);
    return MStatus::kSuccess;
}

MStatus MFnNumericData::setData(int a, int b)
{
    // Ints widen to double without loss here; the int getData overloads later truncate with int(),
    // so a stored 2.7 reads back as 2.
    const double v[] = {double(a), double(b)};
    return set(2, v);
}
MStatus MFnNumericData::setData(int a, int b, int c)
{
    const double v[] = {double(a), double(b), double(c)};
    return set(3, v);
}
MStatus MFnNumericData::setData(float a, float b)
{
    const double v[] = {a, b};
    return set(2, v);
}
MStatus MFnNumericData::setData(float a, float b, float c)
{
    const double v[] = {a, b, c};
    return set(3, v);
}
MStatus MFnNumericData::setData(double a, double b)
{
    const double v[] = {a, b};
    return set(2, v);
}
MStatus MFnNumericData::setData(double a, double b, double c)
{
    const double v[] = {a, b, c};
    return set(3, v);
}
MStatus MFnNumericData::setData(double a, double b, double c, double d)
{
    const double v[] = {a, b, c, d};
    return set(4, v);
}

MStatus MFnNumericData::getData(int& a, int& b)
{
    double v[2];
    MStatus s = get(2, v);
    if (s) {
        // These assignments run only on success, so on a count mismatch the caller's variables
        // keep their old values; int() truncates toward zero, so -1.5 becomes -1.
        a = int(v[0]);
        b = int(v[1]);
    }
    return s;
}
MStatus MFnNumericData::getData(int& a, int& b, int& c)
{
    double v[3];
    MStatus s = get(3, v);
    if (s) {
        a = int(v[0]);
        b = int(v[1]);
        c = int(v[2]);
    }
    return s;
}
MStatus MFnNumericData::getData(float& a, float& b)
{
    double v[2];
    MStatus s = get(2, v);
    if (s) {
        a = float(v[0]);
        b = float(v[1]);
    }
    return s;
}
MStatus MFnNumericData::getData(float& a, float& b, float& c)
{
    double v[3];
    MStatus s = get(3, v);
    if (s) {
        a = float(v[0]);
        b = float(v[1]);
        c = float(v[2]);
    }
    return s;
}
MStatus MFnNumericData::getData(double& a, double& b)
{
    double v[2];
    MStatus s = get(2, v);
    if (s) {
        a = v[0];
        b = v[1];
    }
    return s;
}
MStatus MFnNumericData::getData(double& a, double& b, double& c)
{
    double v[3];
    MStatus s = get(3, v);
    if (s) {
        a = v[0];
        b = v[1];
        c = v[2];
    }
    return s;
}
MStatus MFnNumericData::getData(double& a, double& b, double& c, double& d)
{
    double v[4];
    MStatus s = get(4, v);
    if (s) {
        a = v[0];
        b = v[1];
        c = v[2];
        d = v[3];
    }
    return s;
}
