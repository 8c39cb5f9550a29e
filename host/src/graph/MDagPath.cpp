/*
 * Holds a DAG path as a vector of node objects ordered from the root to the tip. The path is built
 * either by getAPathTo, which walks parent links upward, or step by step through push. Almost
 * every query first calls isValid, which requires each stored node to still be in the graph and
 * each node's parent to be the entry before it, with the first entry having no parent. Queries
 * then work from the last node: its children for shapes, node names for path strings, and local
 * matrix plugs multiplied from the tip upward for world matrices.
 */
#include <maya/MDagPath.h>
#include <maya/MString.h>

#include <maya/MFnMatrixData.h>
#include <maya/MPlug.h>

#include "graph/Graph.h"

using host::Graph;
using host::NodeRecord;

using host::report;

namespace {

// Reads the builtin intermediateObject plug as a bool; extendToShape uses it to skip intermediate
// shapes.
bool isIntermediate(NodeRecord* n)
{
    return MPlug(n, host::builtins().intermediateObject, nullptr).asBool();
}

MMatrix localMatrix(NodeRecord* n)
{
    // A node whose type lacks the builtin matrix attribute, or whose value cannot be read,
    // contributes an identity matrix, so matrix products pass through it unchanged.
    if (n->type->indexOf(host::builtins().matrix) < 0)
        return MMatrix();
    MObject data;
    if (!MPlug(n, host::builtins().matrix, nullptr).getValue(data))
        return MMatrix();
    return MFnMatrixData(data).matrix();
}

} // namespace

MStatus MDagPath::getAPathTo(const MObject& node, MDagPath& path)
{
    // Only DAG nodes that are in the graph qualify; anything else leaves path untouched.
    NodeRecord* n = host::nodeRecord(node);
    if (!n || !n->inGraph() || !n->isDag())
        return MStatus::kInvalidParameter;
    std::vector<MObject> nodes;
    // Collects the node and then each ancestor, tip first, for example a shape s whose parent is
    // t, where t has no parent, gives [s, t].
    for (NodeRecord* p = n; p; p = p->parent)
        nodes.push_back(MObject(p));
    // Reversing puts the root first ([t, s]) and replaces whatever path held before.
    path.nodes_.assign(nodes.rbegin(), nodes.rend());
    return MStatus::kSuccess;
}

bool MDagPath::isValid(MStatus* status) const
{
    bool valid = !nodes_.empty();
    NodeRecord* above = nullptr;
    for (const MObject& o : nodes_) {
        NodeRecord* n = host::nodeRecord(o);
        // The first entry must have a null parent, and each later entry's parent must be the
        // previous entry, so a node reparented after the path was built makes the path invalid.
        if (!valid || !n || !n->inGraph() || n->parent != above) {
            valid = false;
            break;
        }
        above = n;
    }
    return report(status, MStatus::kSuccess, valid);
}

MObject MDagPath::node(MStatus* status) const
{
    if (!isValid())
        return report(status, MStatus::kFailure, MObject());
    return report(status, MStatus::kSuccess, nodes_.back());
}

MObject MDagPath::transform(MStatus* status) const
{
    if (!isValid())
        return report(status, MStatus::kFailure, MObject());
    // Walks from the tip toward the root, so a path ending at a transform returns that transform
    // and a path ending at a shape returns its nearest transform ancestor.
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it)
        if (it->hasFn(MFn::kTransform))
            return report(status, MStatus::kSuccess, *it);
    return report(status, MStatus::kFailure, MObject());
}

bool MDagPath::hasFn(MFn::Type type, MStatus* status) const
{
    if (!isValid())
        return report(status, MStatus::kFailure, false);
    const MObject& end = nodes_.back();
    if (end.hasFn(type))
        return report(status, MStatus::kSuccess, true);
    // A transform tip also matches when any direct shape child has the type, so a transform over a
    // mesh shape answers true for a mesh query.
    if (end.hasFn(MFn::kTransform))
        for (NodeRecord* c : host::nodeRecord(end)->children)
            if (host::isTypeOfNode(*c, MFn::kShape) && host::isTypeOfNode(*c, type))
                return report(status, MStatus::kSuccess, true);
    return report(status, MStatus::kSuccess, false);
}

MFn::Type MDagPath::apiType(MStatus* status) const
{
    if (!isValid())
        return report(status, MStatus::kFailure, MFn::kInvalid);
    return report(status, MStatus::kSuccess, nodes_.back().apiType());
}

MStatus MDagPath::numberOfShapesDirectlyBelow(unsigned int& count) const
{
    // Count is zeroed before the validity check, so an invalid path yields 0 along with kFailure.
    count = 0;
    if (!isValid())
        return MStatus::kFailure;
    for (NodeRecord* c : host::nodeRecord(nodes_.back())->children)
        if (host::isTypeOfNode(*c, MFn::kShape))
            ++count;
    return MStatus::kSuccess;
}

MStatus MDagPath::extendToShapeDirectlyBelow(unsigned int index)
{
    if (!isValid())
        return MStatus::kFailure;
    unsigned int k = 0;
    for (NodeRecord* c : host::nodeRecord(nodes_.back())->children)
        if (host::isTypeOfNode(*c, MFn::kShape) && k++ == index) {
            nodes_.push_back(MObject(c));
            return MStatus::kSuccess;
        }
    // An index past the number of shapes leaves the path unchanged.
    return MStatus::kInvalidParameter;
}

MStatus MDagPath::extendToShape()
{
    if (!isValid())
        return MStatus::kFailure;
    if (nodes_.back().hasFn(MFn::kShape))
        return MStatus::kSuccess;
    NodeRecord* only = nullptr;
    int count = 0;
    for (NodeRecord* c : host::nodeRecord(nodes_.back())->children)
        if (host::isTypeOfNode(*c, MFn::kShape) && !isIntermediate(c)) {
            only = c;
            ++count;
        }
    if (count != 1)
        return MStatus::kFailure;
    nodes_.push_back(MObject(only));
    return MStatus::kSuccess;
}

unsigned int MDagPath::childCount(MStatus* status) const
{
    if (!isValid())
        return report(status, MStatus::kFailure, 0u);
    // Counts every child of the tip, not only shapes.
    return report(status, MStatus::kSuccess, unsigned(host::nodeRecord(nodes_.back())->children.size()));
}

MObject MDagPath::child(unsigned int index, MStatus* status) const
{
    if (!isValid())
        return report(status, MStatus::kFailure, MObject());
    const std::vector<NodeRecord*>& children = host::nodeRecord(nodes_.back())->children;
    if (index >= children.size())
        return report(status, MStatus::kInvalidParameter, MObject());
    return report(status, MStatus::kSuccess, MObject(children[index]));
}

MStatus MDagPath::push(const MObject& child)
{
    NodeRecord* c = host::nodeRecord(child);
    if (!c || !c->inGraph() || !c->isDag())
        return MStatus::kInvalidParameter;
    // An empty path accepts only a parentless node, and a non-empty path accepts only a child of
    // its current tip, so push keeps the chain that isValid checks.
    if (nodes_.empty() ? c->parent != nullptr : (!isValid() || c->parent != host::nodeRecord(nodes_.back())))
        return MStatus::kInvalidParameter;
    nodes_.push_back(child);
    return MStatus::kSuccess;
}

MStatus MDagPath::pop(unsigned int count)
{
    // pop(length()) empties the path, which then fails isValid.
    if (count > nodes_.size())
        return MStatus::kInvalidParameter;
    nodes_.resize(nodes_.size() - count);
    return MStatus::kSuccess;
}

unsigned int MDagPath::length(MStatus* status) const
{
    // Does not validate, so a stale path still reports its stored size.
    return report(status, MStatus::kSuccess, unsigned(nodes_.size()));
}

MString MDagPath::fullPathName(MStatus* status) const
{
    if (!isValid())
        return report(status, MStatus::kFailure, MString());
    std::string text;
    // Each name is prefixed with a bar, for example root a and child b give "|a|b".
    for (const MObject& o : nodes_)
        text += "|" + host::nodeRecord(o)->name;
    return report(status, MStatus::kSuccess, MString(text.c_str()));
}

MString MDagPath::partialPathName(MStatus* status) const
{
    if (!isValid())
        return report(status, MStatus::kFailure, MString());
    // Returns only the tip's name, with no ancestors.
    return report(status, MStatus::kSuccess, MString(host::nodeRecord(nodes_.back())->name.c_str()));
}

MMatrix MDagPath::inclusiveMatrix(MStatus* status) const
{
    if (!isValid())
        return report(status, MStatus::kFailure, MMatrix());
    MMatrix world;
    // Multiplies from the tip toward the root, for the path [R, T] giving L_T * L_R, the tip's
    // world matrix.
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it)
        world = world * localMatrix(host::nodeRecord(*it));
    return report(status, MStatus::kSuccess, world);
}

MMatrix MDagPath::exclusiveMatrix(MStatus* status) const
{
    if (!isValid())
        return report(status, MStatus::kFailure, MMatrix());
    MMatrix world;
    // Starting one past the tip gives the parent's world matrix; a one-node path yields identity,
    // and isValid guarantees the path is not empty, so the offset stays in range.
    for (auto it = nodes_.rbegin() + 1; it != nodes_.rend(); ++it)
        world = world * localMatrix(host::nodeRecord(*it));
    return report(status, MStatus::kSuccess, world);
}
