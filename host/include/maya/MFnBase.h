#pragma once
// Base of every function set: the object it is attached to. Attaching to an object the set does
// not handle fails with kInvalidParameter and leaves the set without an object.

#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MFnBase {
public:
    MFnBase() = default;
    virtual ~MFnBase() = default;

    virtual MFn::Type type() const { return MFn::kInvalid; }
    // Whether this function set can operate on objects of that type.
    bool hasObj(MFn::Type type) const;
    bool hasObj(const MObject& object) const;
    MObject object(MStatus* status = nullptr) const;
    MStatus setObject(MObject& object);
    MStatus setObject(const MObject& object);

protected:
    // Whether the set can attach to the object; by default, when the object has the set's type.
    virtual bool accepts(const MObject& object) const;
    // Attaches, reporting through status; used by the constructors of derived sets.
    void attach(const MObject& object, MStatus* status);

    MObject object_;
};
