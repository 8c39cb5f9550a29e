#pragma once
// Watches an object. For a node: alive = still in memory (a deleted node held by an undo record
// is alive); valid = alive and not deleted. Code about to delete a node again must test isValid.

#include <maya/MObject.h>

class MObjectHandle {
public:
    MObjectHandle() = default;
    MObjectHandle(const MObject& object) : object_(object) {}
    MObjectHandle& operator=(const MObject& object)
    {
        object_ = object;
        return *this;
    }

    MObject object() const { return object_; }
    const MObject& objectRef() const { return object_; }
    bool isNull() const { return object_.isNull(); }
    bool isAlive() const;
    bool isValid() const;
    unsigned int hashCode() const;

    bool operator==(const MObjectHandle& other) const { return object_ == other.object_; }
    bool operator!=(const MObjectHandle& other) const { return object_ != other.object_; }
    bool operator==(const MObject& object) const { return object_ == object; }
    bool operator!=(const MObject& object) const { return object_ != object; }

private:
    MObject object_;
};
