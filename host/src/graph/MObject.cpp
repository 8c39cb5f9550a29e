/*
 * Reference-counted handle to a host Record. Construction and copying retain the record, and
 * reassignment and destruction release it. The type queries answer kInvalid for an empty handle
 * and use the shared type hierarchy for hasFn.
 */
#include <maya/MObject.h>

#include <host/TypeHierarchy.h>

#include "graph/Records.h"

MObject MObject::kNullObj;

MObject::MObject(host::Record* record) : record_(record)
{
    if (record_)
        record_->retain();
}

MObject::MObject(const MObject& other) : record_(other.record_)
{
    if (record_)
        record_->retain();
}

MObject& MObject::operator=(const MObject& other)
{
    // Retaining the new record before releasing the old keeps self-assignment from dropping the
    // last reference.
    if (other.record_)
        other.record_->retain();
    if (record_)
        record_->release();
    record_ = other.record_;
    return *this;
}

MObject& MObject::operator=(MObject&& other) noexcept
{
    if (this != &other) {
        if (record_)
            record_->release();
        record_ = other.record_;
        other.record_ = nullptr;
    }
    return *this;
}

MObject::~MObject()
{
    if (record_)
        record_->release();
}

MFn::Type MObject::apiType() const
{
    return record_ ? record_->apiType() : MFn::kInvalid;
}

bool MObject::hasFn(MFn::Type type) const
{
    return host::isTypeOf(apiType(), type);
}
