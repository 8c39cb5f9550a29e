#pragma once
// A reference to a host object: a node, an attribute, a data value or a component. Copies refer
// to the same object; the object stays in memory while any MObject refers to it. An MObject of a
// node that was destroyed is not null, but every function set refuses it with a failed status.

#include <maya/MFn.h>
#include <maya/MTypes.h>

namespace host {
class Record;
}

class MObject {
public:
    MObject() = default;
    MObject(const MObject& other);
    MObject(MObject&& other) noexcept : record_(other.record_) { other.record_ = nullptr; }
    MObject& operator=(const MObject& other);
    MObject& operator=(MObject&& other) noexcept;
    ~MObject();

    // The null object. Declared non-const as in Maya, so that it binds to MObject& parameters.
    static MObject kNullObj;

    bool isNull() const { return record_ == nullptr; }
    MFn::Type apiType() const;
    // Follows the type hierarchy: a joint has kTransform, a mesh has kShape and kDagNode, ...
    bool hasFn(MFn::Type type) const;

    bool operator==(const MObject& other) const { return record_ == other.record_; }
    bool operator!=(const MObject& other) const { return record_ != other.record_; }

    // Host use: wraps or exposes the record.
    explicit MObject(host::Record* record);
    host::Record* hostRecord() const { return record_; }

private:
    host::Record* record_ = nullptr;
};
