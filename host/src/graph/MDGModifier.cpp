// The modifier's operations. Each one captures at doIt what its undo needs, and keeps the nodes
// it removes alive (held) for as long as it exists.

#include <maya/MDGModifier.h>
#include <maya/MDataHandle.h>

#include "graph/Graph.h"
#include "plugins/PluginTypes.h"

#include <host/TypeHierarchy.h>

#include <functional>

namespace host {

// One queued, undoable edit: doIt applies it and captures what undoIt needs to reverse it.
struct ModifierOperation {
    virtual ~ModifierOperation() = default;
    virtual MStatus doIt() = 0;
    virtual MStatus undoIt() = 0;
};

namespace {

Graph& graph()
{
    return Graph::instance();
}

// A plug counts as usable while its node is Pending, InGraph or Removed; a null or Destroyed node
// makes it unusable.
bool usable(const MPlug& plug)
{
    return plug.hostNode() && plug.hostNode()->alive();
}

// A value as it was before an operation changed it.
struct Snapshot {
    // False when the plug had no storage, so restoring means removing it again rather than writing
    // a value.
    bool existed = false;
    Cell cell;

    static Snapshot of(const MPlug& plug)
    {
        Snapshot s;
        // Looks up without create, so taking a snapshot never adds elements; an element of a
        // numeric array is a bare double, which is kept as a Number cell.
        Slot slot = locate(plug, false);
        s.existed = static_cast<bool>(slot);
        if (slot.number)
            s.cell.setNumber(*slot.number);
        else if (slot.cell)
            s.cell = slot.cell->copy();
        return s;
    }

    // Puts the value back; an element that did not exist is removed again.
    void restore(const MPlug& plug) const
    {
        if (!usable(plug))
            return;
        // A value that did not exist before is removed: an array element through removeElement,
        // any other plug by resetting its cell; markChanged then dirties whatever it affects.
        if (!existed) {
            if (plug.hostAttribute()->array)
                graph().removeElement(plug);
            else if (Slot slot = locate(plug, false); slot.cell)
                slot.cell->reset();
            graph().markChanged(*plug.hostNode(), attributeIndex(plug));
            return;
        }
        // When the node's internal-value handler takes the value, storage is left alone and only
        // the change is marked.
        if (takenByNode(plug)) {
            graph().markChanged(*plug.hostNode(), attributeIndex(plug));
            return;
        }
        Slot slot = locate(plug, true);
        if (slot.number)
            *slot.number = cell.kind() == Cell::Kind::Number ? cell.number() : plug.hostAttribute()->defaultNumber;
        else if (slot.cell)
            *slot.cell = cell.copy();
        graph().markChanged(*plug.hostNode(), attributeIndex(plug));
    }

    // Undo sets an internal attribute as any other write does: through its node first.
    bool takenByNode(const MPlug& plug) const
    {
        // Only Number, String and Data cells are offered to the node, each wrapped as an incoming
        // handle; any other kind is written straight to storage.
        switch (cell.kind()) {
        case Cell::Kind::Number: return host::takenByNode(plug, MDataHandle::incoming(cell.number()));
        case Cell::Kind::String: return host::takenByNode(plug, MDataHandle::incoming(MString(cell.string().c_str())));
        case Cell::Kind::Data: return host::takenByNode(plug, MDataHandle::incoming(MObject(cell.data())));
        default: return false;
        }
    }
};

// Keeps a node alive while an operation refers to it.
class Hold {
public:
    Hold() = default;
    // graph().hold keeps a node that is out of the graph alive; the last release destroys it.
    explicit Hold(NodeRecord* node) : node_(node)
    {
        if (node_)
            graph().hold(*node_);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    // A node already destroyed meanwhile, for instance by a scene reset, is not released a second
    // time; copying is deleted so each hold is released only once.
    ~Hold()
    {
        if (node_ && node_->alive())
            graph().release(*node_);
    }
    NodeRecord* get() const { return node_.get(); }

private:
    Ref<NodeRecord> node_;
};

// Puts back connections recorded when they were broken (those whose nodes are still there).
void reconnect(const std::vector<Connection>& connections)
{
    // Skips a connection whose node on either end is not in the graph, or whose destination
    // already has a source; the saved serial keeps the original creation order.
    for (const Connection& c : connections)
        if (c.source.hostNode()->inGraph() && c.destination.hostNode()->inGraph() &&
            !graph().sourceOf(c.destination))
            graph().connect(c.source, c.destination, c.serial);
}

struct CreateNode : ModifierOperation {
    // The hold keeps the pending node alive while it is out of the graph, so an undone creation
    // can be redone.
    explicit CreateNode(NodeRecord* node) : hold(node) {}
    MStatus doIt() override
    {
        NodeRecord* n = hold.get();
        if (!n->alive())
            return MStatus::kFailure;
        MStatus s = graph().addToGraph(*n);
        // On a redo this restores the connections that the last undo broke.
        if (s)
            reconnect(broken);
        return s;
    }
    MStatus undoIt() override
    {
        NodeRecord* n = hold.get();
        if (!n->inGraph())
            return MStatus::kFailure;
        // Cleared first so that the next doIt restores only the connections broken by this undo.
        broken.clear();
        return graph().removeFromGraph(*n, &broken);
    }
    Hold hold;
    std::vector<Connection> broken;
};

struct DeleteNode : ModifierOperation {
    explicit DeleteNode(NodeRecord* node) : node(node) {}

    struct Removed {
        std::unique_ptr<Hold> hold;
        NodeRecord* parent;
        int position;
    };

    MStatus doIt() override
    {
        if (!node->inGraph())
            return MStatus::kInvalidParameter;
        removed.clear();
        broken.clear();
        // Children first, so that every node leaves a graph in which it has no children.
        std::function<void(NodeRecord*)> remove = [&](NodeRecord* n) {
            while (!n->children.empty())
                remove(n->children.back());
            // The hold and the child position are taken before removal, since after
            // removeFromGraph the node no longer sits among its parent's children.
            removed.push_back({std::make_unique<Hold>(n), n->parent, graph().childPosition(*n)});
            graph().removeFromGraph(*n, &broken);
        };
        remove(node.get());
        return MStatus::kSuccess;
    }
    MStatus undoIt() override
    {
        // Walking the list in reverse re-adds each parent before its children, each at its saved
        // position; the loop stops at a node that was destroyed or whose parent left the graph.
        for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
            NodeRecord* n = it->hold->get();
            if (!n->alive() || (it->parent && !it->parent->inGraph()))
                return MStatus::kFailure;
            graph().addToGraph(*n, it->parent, it->position);
        }
        // Connections are restored after every node is back, so that both ends are in the graph.
        reconnect(broken);
        // Clearing the list drops the holds; the restored nodes now stay alive as members of the
        // graph.
        removed.clear();
        return MStatus::kSuccess;
    }
    Ref<NodeRecord> node;
    std::vector<Removed> removed;
    std::vector<Connection> broken;
};

struct RenameNode : ModifierOperation {
    RenameNode(NodeRecord* node, std::string name) : node(node), wanted(std::move(name)) {}
    MStatus doIt() override
    {
        if (!node->alive())
            return MStatus::kFailure;
        // rename can change the wanted name when it is taken, so undo goes back to the name the
        // node had before.
        previous = node->name;
        return graph().rename(*node, wanted);
    }
    MStatus undoIt() override
    {
        if (!node->alive())
            return MStatus::kFailure;
        return graph().rename(*node, previous);
    }
    Ref<NodeRecord> node;
    std::string wanted;
    std::string previous;
};

struct Connect : ModifierOperation {
    Connect(const MPlug& s, const MPlug& d) : source(s), destination(d) {}
    MStatus doIt() override
    {
        // The check runs at doIt rather than at queue time, because earlier operations may have
        // changed the graph in between.
        MStatus s = graph().canConnect(source, destination);
        if (!s)
            return s;
        // Both ends are snapshotted first, because connect creates missing elements and overwrites
        // the destination.
        sourceBefore = Snapshot::of(source);
        destinationBefore = Snapshot::of(destination);
        graph().connect(source, destination);
        return MStatus::kSuccess;
    }
    MStatus undoIt() override
    {
        Connection* c = graph().findConnection(source, destination);
        if (!c)
            return MStatus::kFailure;
        graph().disconnect(c);
        // Disconnect leaves the source's value in the destination, so the old value is put back;
        // the source is restored only when connecting created it.
        destinationBefore.restore(destination);
        if (!sourceBefore.existed)
            sourceBefore.restore(source);
        return MStatus::kSuccess;
    }
    MPlug source, destination;
    Snapshot sourceBefore, destinationBefore;
};

struct Disconnect : ModifierOperation {
    Disconnect(const MPlug& s, const MPlug& d) : source(s), destination(d) {}
    MStatus doIt() override
    {
        Connection* c = graph().findConnection(source, destination);
        if (!c || !source.hostNode()->inGraph() || !destination.hostNode()->inGraph())
            return MStatus::kInvalidParameter;
        // The serial is saved so that undo puts the connection back in its original creation
        // order.
        serial = c->serial;
        // Taken before disconnect, which copies the source's value into the destination.
        destinationBefore = Snapshot::of(destination);
        graph().disconnect(c);
        return MStatus::kSuccess;
    }
    MStatus undoIt() override
    {
        // Fails when the destination has gained another source since doIt.
        if (!usable(source) || !usable(destination) || graph().sourceOf(destination))
            return MStatus::kFailure;
        destinationBefore.restore(destination);
        graph().connect(source, destination, serial);
        return MStatus::kSuccess;
    }
    MPlug source, destination;
    uint64_t serial = 0;
    Snapshot destinationBefore;
};

struct SetValue : ModifierOperation {
    SetValue(const MPlug& p, std::function<MStatus(MPlug&)> w) : plug(p), write(std::move(w)) {}
    MStatus doIt() override
    {
        // The old value is captured at doIt time, not when the write is queued.
        before = Snapshot::of(plug);
        return write(plug);
    }
    MStatus undoIt() override
    {
        // Refused while the plug is connected, because its value then comes from the source.
        if (!usable(plug) || graph().sourceOf(plug))
            return MStatus::kFailure;
        before.restore(plug);
        return MStatus::kSuccess;
    }
    MPlug plug;
    std::function<MStatus(MPlug&)> write;
    Snapshot before;
};

struct RemoveElement : ModifierOperation {
    RemoveElement(const MPlug& e, bool b) : element(e), breakConnections(b) {}
    MStatus doIt() override
    {
        if (!usable(element) || !graph().exists(element))
            return MStatus::kInvalidParameter;
        std::vector<Connection*> attached;
        NodeRecord* n = element.hostNode();
        // Gathers the connections into or out of the element or any plug below it.
        for (Connection* c : n->in)
            if (isUnder(c->destination, element))
                attached.push_back(c);
        for (Connection* c : n->out)
            if (isUnder(c->source, element))
                attached.push_back(c);
        if (!attached.empty() && !breakConnections)
            return MStatus::kFailure;
        broken.clear();
        for (Connection* c : attached) {
            // A copy is kept because the connection is disconnected next, and reconnect needs its
            // plugs and serial.
            broken.push_back(*c);
            graph().disconnect(c);
        }
        // Taken after the disconnects, so the snapshot holds the values the destinations kept from
        // their sources.
        before = Snapshot::of(element);
        graph().removeElement(element);
        return MStatus::kSuccess;
    }
    MStatus undoIt() override
    {
        if (!usable(element))
            return MStatus::kFailure;
        // Restoring recreates the element before reconnect, which needs its plugs to exist.
        before.restore(element);
        reconnect(broken);
        return MStatus::kSuccess;
    }
    MPlug element;
    bool breakConnections;
    Snapshot before;
    std::vector<Connection> broken;
};

} // namespace
} // namespace host

using host::NodeRecord;

MDGModifier::MDGModifier() = default;
MDGModifier::~MDGModifier() = default;

MStatus MDGModifier::queue(std::unique_ptr<host::ModifierOperation> operation)
{
    // Only stores the operation; nothing runs until doIt.
    operations_.push_back(std::move(operation));
    return MStatus::kSuccess;
}

// A pending node of that type and the operation that adds it to the graph.
static std::unique_ptr<host::ModifierOperation> pendingNode(const host::NodeTypePtr& type, MObject& node,
                                                            MStatus* status)
{
    MStatus s = MStatus::kInvalidParameter;
    std::unique_ptr<host::ModifierOperation> op;
    // Only non-DAG types are made here, with an empty wanted name so that a generated one is used;
    // any other case leaves status at kInvalidParameter.
    if (type && !host::isTypeOf(type->apiType, MFn::kDagNode)) {
        host::Ref<NodeRecord> created = host::Graph::instance().createNode(type, std::string(), &s);
        if (created) {
            op = std::make_unique<host::CreateNode>(created.get());
            // The node already exists in the Pending state and is returned to the caller before
            // doIt puts it in the graph.
            node = MObject(created.get());
        }
    }
    if (status)
        *status = s;
    return op;
}

MObject MDGModifier::createNode(const MTypeId& typeId, MStatus* status)
{
    MObject node;
    if (auto op = pendingNode(host::TypeRegistry::instance().find(typeId), node, status))
        queue(std::move(op));
    return node;
}

MObject MDGModifier::createNode(const MString& type, MStatus* status)
{
    MObject node;
    if (auto op = pendingNode(host::TypeRegistry::instance().find(std::string(type.asChar())), node, status))
        queue(std::move(op));
    return node;
}

MStatus MDGModifier::deleteNode(const MObject& node)
{
    NodeRecord* n = host::nodeRecord(node);
    if (!n || !n->alive())
        return MStatus::kInvalidParameter;
    return queue(std::make_unique<host::DeleteNode>(n));
}

MStatus MDGModifier::renameNode(const MObject& node, const MString& newName)
{
    NodeRecord* n = host::nodeRecord(node);
    if (!n || !n->alive() || !host::Graph::validName(newName.asChar()))
        return MStatus::kInvalidParameter;
    return queue(std::make_unique<host::RenameNode>(n, newName.asChar()));
}

MStatus MDGModifier::connect(const MObject& sourceNode, const MObject& sourceAttr,
                             const MObject& destNode, const MObject& destAttr)
{
    // Plugs built from bare attributes carry no element indices.
    return connect(MPlug(sourceNode, sourceAttr), MPlug(destNode, destAttr));
}

MStatus MDGModifier::connect(const MPlug& source, const MPlug& destination)
{
    if (!host::usable(source) || !host::usable(destination))
        return MStatus::kInvalidParameter;
    return queue(std::make_unique<host::Connect>(source, destination));
}

MStatus MDGModifier::disconnect(const MObject& sourceNode, const MObject& sourceAttr,
                                const MObject& destNode, const MObject& destAttr)
{
    return disconnect(MPlug(sourceNode, sourceAttr), MPlug(destNode, destAttr));
}

MStatus MDGModifier::disconnect(const MPlug& source, const MPlug& destination)
{
    if (!host::usable(source) || !host::usable(destination))
        return MStatus::kInvalidParameter;
    return queue(std::make_unique<host::Disconnect>(source, destination));
}

// A queued plug write of any value type MPlug::setValue takes.
template <class T>
static std::unique_ptr<host::ModifierOperation> setter(const MPlug& plug, T value)
{
    if (!host::usable(plug))
        return nullptr;
    // The value is captured by copy and written by MPlug::setValue at doIt time; an unusable plug
    // yields null, which queueWrite turns into kInvalidParameter.
    return std::make_unique<host::SetValue>(plug, [value](MPlug& p) mutable { return p.setValue(value); });
}

MStatus MDGModifier::newPlugValue(const MPlug& plug, const MObject& value) { return queueWrite(setter(plug, value)); }
MStatus MDGModifier::newPlugValueBool(const MPlug& plug, bool value) { return queueWrite(setter(plug, value)); }
MStatus MDGModifier::newPlugValueInt(const MPlug& plug, int value) { return queueWrite(setter(plug, value)); }
MStatus MDGModifier::newPlugValueDouble(const MPlug& plug, double value) { return queueWrite(setter(plug, value)); }
MStatus MDGModifier::newPlugValueString(const MPlug& plug, const MString& value)
{
    return queueWrite(setter(plug, value));
}

MStatus MDGModifier::queueWrite(std::unique_ptr<host::ModifierOperation> operation)
{
    return operation ? queue(std::move(operation)) : MStatus(MStatus::kInvalidParameter);
}

MStatus MDGModifier::removeMultiInstance(const MPlug& element, bool breakConnections)
{
    // Only element plugs of arrays can be removed.
    if (!host::usable(element) || !element.isElement())
        return MStatus::kInvalidParameter;
    return queue(std::make_unique<host::RemoveElement>(element, breakConnections));
}

MStatus MDGModifier::doIt()
{
    // applied_ counts the operations already applied; the loop stops at the first failure and
    // leaves the earlier ones applied, so a later doIt resumes at the one that failed.
    while (applied_ < operations_.size()) {
        MStatus s = operations_[applied_]->doIt();
        if (!s)
            return s;
        ++applied_;
    }
    return MStatus::kSuccess;
}

MStatus MDGModifier::undoIt()
{
    MStatus result;
    // Undoes in reverse order and keeps going past failures, returning the first failure; with
    // applied_ back at zero, a following doIt redoes every operation.
    while (applied_ > 0) {
        MStatus s = operations_[--applied_]->undoIt();
        if (!s && result)
            result = s;
    }
    return result;
}
