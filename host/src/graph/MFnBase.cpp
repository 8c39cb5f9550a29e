/*
 * Keeps the function set's single attached object. setObject stores an object only when accepts
 * approves it, and otherwise clears the attachment. The attach helper lets derived constructors
 * pass that result back through their optional status.
 */
#include <maya/MFnBase.h>

#include <host/TypeHierarchy.h>

bool MFnBase::hasObj(MFn::Type t) const
{
    return host::isTypeOf(t, type());
}

bool MFnBase::hasObj(const MObject& object) const
{
    return accepts(object);
}

MObject MFnBase::object(MStatus* status) const
{
    if (status)
        *status = object_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
    return object_;
}

MStatus MFnBase::setObject(MObject& object)
{
    return setObject(static_cast<const MObject&>(object));
}

MStatus MFnBase::setObject(const MObject& object)
{
    // A rejected object clears the old attachment, so object() then reports kInvalidParameter
    // instead of handing back the previous object.
    if (!accepts(object)) {
        object_ = MObject();
        return MStatus::kInvalidParameter;
    }
    object_ = object;
    return MStatus::kSuccess;
}

bool MFnBase::accepts(const MObject& object) const
{
    return object.hasFn(type());
}

void MFnBase::attach(const MObject& object, MStatus* status)
{
    MStatus s = setObject(object);
    if (status)
        *status = s;
}
