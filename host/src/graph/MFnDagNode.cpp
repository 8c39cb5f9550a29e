/*
 * Function set for DAG nodes. It attaches either to a node object or to the end node of a path,
 * and reads hierarchy straight from the node record's children list and single parent pointer. Any
 * query on a missing or destroyed node reports kFailure. The intermediate flag is read and written
 * through an ordinary plug on the built-in intermediateObject attribute.
 */
#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MString.h>

#include "graph/Graph.h"

using host::NodeRecord;
using host::report;

MFnDagNode::MFnDagNode(const MDagPath& path, MStatus* status)
{
    MStatus s = setObject(path);
    if (status)
        *status = s;
}

MFnDagNode::MFnDagNode(MObject& object, MStatus* status) { attach(object, status); }
MFnDagNode::MFnDagNode(const MObject& object, MStatus* status) { attach(object, status); }

MStatus MFnDagNode::setObject(const MDagPath& path)
{
    MStatus s;
    MObject end = path.node(&s);
    // A path that yields no node detaches the function set instead of keeping the old node.
    if (!s) {
        object_ = MObject();
        return MStatus::kInvalidParameter;
    }
    return setObject(end);
}

MStatus MFnDagNode::getPath(MDagPath& path) const
{
    NodeRecord* n = host::nodeRecord(object_);
    // Both a null attachment and a destroyed node give kFailure here. The dependency node set
    // separates these as kInvalidParameter and kFailure.
    if (!n || !n->alive())
        return MStatus::kFailure;
    return MDagPath::getAPathTo(object_, path);
}

MDagPath MFnDagNode::dagPath(MStatus* status) const
{
    MDagPath path;
    MStatus s = getPath(path);
    return report(status, s, path);
}

MString MFnDagNode::fullPathName(MStatus* status) const
{
    // The status from getPath is dropped. The reported status comes from naming the returned path,
    // which is an empty MDagPath if getPath failed.
    return dagPath().fullPathName(status);
}

MString MFnDagNode::partialPathName(MStatus* status) const
{
    return dagPath().partialPathName(status);
}

unsigned int MFnDagNode::childCount(MStatus* status) const
{
    NodeRecord* n = host::nodeRecord(object_);
    if (!n || !n->alive())
        return report(status, MStatus::kFailure, 0u);
    return report(status, MStatus::kSuccess, unsigned(n->children.size()));
}

MObject MFnDagNode::child(unsigned int index, MStatus* status) const
{
    NodeRecord* n = host::nodeRecord(object_);
    if (!n || !n->alive())
        return report(status, MStatus::kFailure, MObject());
    if (index >= n->children.size())
        return report(status, MStatus::kInvalidParameter, MObject());
    return report(status, MStatus::kSuccess, MObject(n->children[index]));
}

unsigned int MFnDagNode::parentCount(MStatus* status) const
{
    NodeRecord* n = host::nodeRecord(object_);
    if (!n || !n->alive())
        return report(status, MStatus::kFailure, 0u);
    // A node record holds at most one parent pointer, so the count is only ever 0 or 1.
    return report(status, MStatus::kSuccess, n->parent ? 1u : 0u);
}

MObject MFnDagNode::parent(unsigned int index, MStatus* status) const
{
    NodeRecord* n = host::nodeRecord(object_);
    if (!n || !n->alive())
        return report(status, MStatus::kFailure, MObject());
    // Only index 0 is valid, and only when a parent exists.
    if (index != 0 || !n->parent)
        return report(status, MStatus::kInvalidParameter, MObject());
    return report(status, MStatus::kSuccess, MObject(n->parent));
}

bool MFnDagNode::isIntermediateObject(MStatus* status) const
{
    NodeRecord* n = host::nodeRecord(object_);
    if (!n || !n->alive())
        return report(status, MStatus::kFailure, false);
    // Reading through a plug means a connected intermediateObject input yields its upstream value,
    // as any other plug read would.
    return MPlug(n, host::builtins().intermediateObject, nullptr).asBool(MDGContext::fsNormal, status);
}

MStatus MFnDagNode::setIntermediateObject(bool state)
{
    NodeRecord* n = host::nodeRecord(object_);
    if (!n || !n->alive())
        return MStatus::kFailure;
    return MPlug(n, host::builtins().intermediateObject, nullptr).setValue(state);
}
