#pragma once
// A component object (vertices, edges or faces of a mesh): its elements in insertion order and,
// for a soft selection, a weight per element.

#include <maya/MFnBase.h>
#include <maya/MObject.h>

class MWeight;

class MFnComponent : public MFnBase {
public:
    MFnComponent() = default;
    explicit MFnComponent(MObject& object, MStatus* status = nullptr);
    explicit MFnComponent(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kComponent; }

    int elementCount(MStatus* status = nullptr) const;
    MFn::Type componentType(MStatus* status = nullptr) const;
    bool isEmpty(MStatus* status = nullptr) const;
    // "Every element": complete components report numElements elements.
    bool isComplete(MStatus* status = nullptr) const;
    MStatus setComplete(bool complete);
    bool hasWeights() const;
    // Without weights every element weighs 1. Past the end: kInvalidParameter.
    MWeight weight(int index, MStatus* status = nullptr) const;
    // Gives the component weights (the others weigh 1).
    MStatus setWeight(int index, const MWeight& weight);
    MStatus setWeights(const MWeight& weight);
};
