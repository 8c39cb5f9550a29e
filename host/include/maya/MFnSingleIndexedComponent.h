#pragma once
// A component addressed by one index per element (mesh vertices, edges, faces). Elements keep
// their insertion order; nothing is sorted or merged.

#include <maya/MFnBase.h>
#include <maya/MFnComponent.h>
#include <maya/MString.h>

class MFnSingleIndexedComponent : public MFnComponent {
public:
    MFnSingleIndexedComponent() = default;
    explicit MFnSingleIndexedComponent(MObject& object, MStatus* status = nullptr);
    explicit MFnSingleIndexedComponent(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kSingleIndexedComponent; }

    // A new, empty component of a single-indexed kind; the set is attached to it.
    MObject create(MFn::Type componentType, MStatus* status = nullptr);
    MStatus addElement(int element);
    MStatus addElements(MIntArray& elements);
    int element(int index, MStatus* status = nullptr) const;
    MStatus getElements(MIntArray& elements) const;
    // Complete components: elements 0..count-1.
    MStatus setCompleteData(int numElements);
    MStatus getCompleteData(int& numElements) const;
};
