#pragma once
// A DAG node: its path, parent and children. Attached by path or by node (there is one path per
// node). Nodes directly under the world have no parent here (the host has no world node).

#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>

class MFnDagNode : public MFnDependencyNode {
public:
    MFnDagNode() = default;
    explicit MFnDagNode(const MDagPath& path, MStatus* status = nullptr);
    explicit MFnDagNode(MObject& object, MStatus* status = nullptr);
    explicit MFnDagNode(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kDagNode; }

    using MFnBase::setObject;
    MStatus setObject(const MDagPath& path);

    MStatus getPath(MDagPath& path) const;
    MDagPath dagPath(MStatus* status = nullptr) const;
    MString fullPathName(MStatus* status = nullptr) const;
    MString partialPathName(MStatus* status = nullptr) const;
    unsigned int childCount(MStatus* status = nullptr) const;
    MObject child(unsigned int index, MStatus* status = nullptr) const;
    unsigned int parentCount(MStatus* status = nullptr) const;
    MObject parent(unsigned int index, MStatus* status = nullptr) const;
    bool isIntermediateObject(MStatus* status = nullptr) const;
    MStatus setIntermediateObject(bool state);
};
