/*
 * Iterates over the nodes or plugs reachable from a root node or root plug, upstream or
 * downstream, breadth- or depth-first. Construction checks that the root is in the graph and then
 * calls build. build walks the connections once and fills items_ with each reached plug, the plug
 * it came from and the node. isDone, next, currentItem, thisPlug and previousPlug only move
 * through or read that list. Changing pruning rebuilds the list and restarts at its first item.
 */
#include <maya/MItDependencyGraph.h>

#include "graph/Graph.h"

#include <algorithm>
#include <deque>

using host::Connection;
using host::NodeRecord;

MItDependencyGraph::MItDependencyGraph(MObject& rootNode, MFn::Type filter, Direction direction,
                                       Traversal traversal, Level level, MStatus* status)
    : rootNode_(rootNode), filter_(filter), direction_(direction), traversal_(traversal), level_(level)
{
    NodeRecord* n = host::nodeRecord(rootNode);
    // An invalid root clears rootNode_, so build yields no items and isDone is immediately true.
    const bool ok = n && n->inGraph();
    if (!ok)
        rootNode_ = MObject();
    if (status)
        *status = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    build();
}

MItDependencyGraph::MItDependencyGraph(MPlug& rootPlug, MFn::Type filter, Direction direction,
                                       Traversal traversal, Level level, MStatus* status)
    : rootPlug_(rootPlug), filter_(filter), direction_(direction), traversal_(traversal), level_(level)
{
    // A plug root also sets rootNode_ from the plug's node, which build uses as its starting node.
    const bool ok = rootPlug.hostNode() && rootPlug.hostNode()->inGraph();
    if (ok)
        rootNode_ = rootPlug.node();
    else
        rootPlug_ = MPlug();
    if (status)
        *status = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    build();
}

namespace {

// One reached position: plug is where the walk arrived, previous the plug it left from, and node
// the record owning plug.
struct Step {
    MPlug plug;     // on the node reached
    MPlug previous; // on the node it was reached from
    NodeRecord* node;
};

// The connections followed from one plug of a node: its own, and those of the plugs its
// attribute affects (downstream) or that affect it (upstream).
void plugSteps(const MPlug& plug, bool downstream, std::vector<Step>& steps)
{
    NodeRecord* n = plug.hostNode();
    const int at = host::attributeIndex(plug);
    const std::vector<Connection*>& list = downstream ? n->out : n->in;
    for (Connection* c : list) {
        const MPlug& here = downstream ? c->source : c->destination;
        const MPlug& there = downstream ? c->destination : c->source;
        const int hi = host::attributeIndex(here);
        // A connection is followed when its near end is this plug or lies under it, or when the
        // node type's affects relation links the two attributes in the walk's direction. Walking
        // downstream from input a, where a affects output b and b is connected onward, steps to
        // b's destination.
        const bool follows = host::isUnder(here, plug) ||
                             (downstream ? n->type->affects(at, hi) : n->type->affects(hi, at));
        if (follows)
            steps.push_back({there, here, there.hostNode()});
    }
}

// At node level every connection in the chosen direction is followed, whichever plug it uses.
void nodeSteps(NodeRecord* n, bool downstream, std::vector<Step>& steps)
{
    for (Connection* c : downstream ? n->out : n->in) {
        const MPlug& here = downstream ? c->source : c->destination;
        const MPlug& there = downstream ? c->destination : c->source;
        steps.push_back({there, here, there.hostNode()});
    }
}

} // namespace

void MItDependencyGraph::build()
{
    items_.clear();
    position_ = 0;
    NodeRecord* root = host::nodeRecord(rootNode_);
    if (!root)
        return;
    const bool downstream = direction_ == kDownstream;
    // Plug-level walking needs a root plug; a node root always falls back to node level.
    const bool plugLevel = level_ == kPlugLevel && !rootPlug_.get().isNull();
    // kInvalid as filter matches every node.
    auto matches = [&](NodeRecord* n) { return filter_ == MFn::kInvalid || host::isTypeOfNode(*n, filter_); };

    std::vector<NodeRecord*> seenNodes;
    std::vector<MPlug> seenPlugs;
    // Marks a step as visited; false when it was already.
    auto visit = [&](const Step& s) {
        if (plugLevel) {
            if (std::find(seenPlugs.begin(), seenPlugs.end(), s.plug) != seenPlugs.end())
                return false;
            seenPlugs.push_back(s.plug);
            return true;
        }
        // At node level each node is emitted once. At plug level the same node can appear again
        // when reached through different plugs.
        if (std::find(seenNodes.begin(), seenNodes.end(), s.node) != seenNodes.end())
            return false;
        seenNodes.push_back(s.node);
        return true;
    };
    auto expand = [&](const Step& s, std::vector<Step>& out) {
        out.clear();
        if (plugLevel)
            plugSteps(s.plug, downstream, out);
        else
            nodeSteps(s.node, downstream, out);
    };
    auto emit = [&](const Step& s) {
        if (matches(s.node))
            items_.push_back({s.plug, s.previous, MObject(s.node)});
    };

    // The starting step carries the root plug, which is null for a node root, and has no previous
    // plug.
    const Step start{rootPlug_.get(), MPlug(), root};
    // Marking the root visited first keeps a cycle leading back to it from emitting it twice.
    visit(start);
    std::vector<Step> steps;
    if (traversal_ == kBreadthFirst) {
        std::deque<Step> queue{start};
        while (!queue.empty()) {
            const Step s = queue.front();
            queue.pop_front();
            // Non-matching nodes are simply not recorded; without pruning the walk still passes
            // through them.
            emit(s);
            // With pruning, a non-matching node ends its branch, but the root is always expanded
            // whatever the filter.
            if (s.node != root && pruning_ && !matches(s.node))
                continue;
            expand(s, steps);
            for (const Step& next : steps)
                if (visit(next))
                    queue.push_back(next);
        }
    } else {
        // Pre-order, children in connection order.
        std::vector<Step> stack{start};
        while (!stack.empty()) {
            const Step s = stack.back();
            stack.pop_back();
            emit(s);
            if (s.node != root && pruning_ && !matches(s.node))
                continue;
            expand(s, steps);
            std::vector<Step> fresh;
            for (const Step& next : steps)
                if (visit(next))
                    fresh.push_back(next);
            // Pushing in reverse makes the first connection pop first: fresh [A, B, C] is pushed
            // as C, B, A, and A is handled next.
            stack.insert(stack.end(), fresh.rbegin(), fresh.rend());
        }
    }
}

bool MItDependencyGraph::isDone(MStatus* status)
{
    if (status)
        *status = MStatus::kSuccess;
    return position_ >= items_.size();
}

MStatus MItDependencyGraph::next()
{
    // Stepping past the last item fails and leaves the position at the end.
    if (position_ >= items_.size())
        return MStatus::kFailure;
    ++position_;
    return MStatus::kSuccess;
}

MStatus MItDependencyGraph::reset()
{
    position_ = 0;
    return MStatus::kSuccess;
}

MObject MItDependencyGraph::currentItem(MStatus* status)
{
    const bool ok = position_ < items_.size();
    if (status)
        *status = ok ? MStatus::kSuccess : MStatus::kFailure;
    return ok ? items_[position_].node : MObject();
}

MPlug MItDependencyGraph::thisPlug(MStatus* status) const
{
    const bool ok = position_ < items_.size();
    if (status)
        *status = ok ? MStatus::kSuccess : MStatus::kFailure;
    return ok ? items_[position_].plug.get() : MPlug();
}

MPlug MItDependencyGraph::previousPlug(MStatus* status) const
{
    const bool ok = position_ < items_.size();
    if (status)
        *status = ok ? MStatus::kSuccess : MStatus::kFailure;
    return ok ? items_[position_].previous.get() : MPlug();
}

void MItDependencyGraph::disablePruningOnFilter()
{
    if (pruning_) {
        pruning_ = false;
        // Rebuilding resets position_ to 0, so toggling pruning mid-iteration restarts the walk.
        build();
    }
}

void MItDependencyGraph::enablePruningOnFilter()
{
    if (!pruning_) {
        pruning_ = true;
        build();
    }
}
