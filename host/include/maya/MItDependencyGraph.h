#pragma once
// A walk of the graph from a node or a plug, upstream or downstream, depth or breadth first.
// The first item is the root. At node level every connection in the direction is followed and
// each node is visited once. At plug level a plug leads to the plugs connected to it and, inside
// the next node, on through the plugs that its attribute affects (or that affect it, upstream);
// each plug is visited once. With a filter only nodes of that type are items, and with pruning
// (the default) the walk does not go on past a node that does not match.

#include <maya/HostSlot.h>
#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <vector>

class MPlug;

class MItDependencyGraph {
public:
    enum Direction { kDownstream = 0, kUpstream = 1 };
    enum Traversal { kDepthFirst = 0, kBreadthFirst = 1 };
    enum Level { kNodeLevel = 0, kPlugLevel = 1 };

    // A root that is not a node (or plug) in the graph fails (kInvalidParameter): isDone at once.
    MItDependencyGraph(MObject& rootNode, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
                       Traversal traversal = kDepthFirst, Level level = kNodeLevel, MStatus* status = nullptr);
    MItDependencyGraph(MPlug& rootPlug, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
                       Traversal traversal = kDepthFirst, Level level = kPlugLevel, MStatus* status = nullptr);

    bool isDone(MStatus* status = nullptr);
    MStatus next();
    MStatus reset();
    MObject currentItem(MStatus* status = nullptr);
    MObject thisNode(MStatus* status = nullptr) { return currentItem(status); }
    // The plug through which the current node was reached (the root plug for the root).
    MPlug thisPlug(MStatus* status = nullptr) const;
    // The plug on the other side of that connection; null for the root.
    MPlug previousPlug(MStatus* status = nullptr) const;

    // The walk restarts from the root when pruning changes.
    void disablePruningOnFilter();
    void enablePruningOnFilter();
    bool isPruningOnFilter() const { return pruning_; }

private:
    struct Item {
        host::PlugSlot plug;
        host::PlugSlot previous;
        MObject node;
    };
    void build();

    MObject rootNode_;
    host::PlugSlot rootPlug_;
    MFn::Type filter_;
    Direction direction_;
    Traversal traversal_;
    Level level_;
    bool pruning_ = true;
    std::vector<Item> items_;
    size_t position_ = 0;
};
