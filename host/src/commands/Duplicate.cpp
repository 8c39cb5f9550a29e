// Copies of nodes: host::duplicateNode and the duplicate command.

#include "commands/Duplicate.h"

#include <host/Scene.h>

#include <maya/MArgParser.h>
#include <maya/MGlobal.h>
#include <maya/MPxNode.h>
#include <maya/MStringArray.h>

#include "commands/BuiltinCommands.h"

#include <exception>

namespace host {
namespace {

// The node and everything below it, parents before children.
void collectTree(NodeRecord& node, std::vector<NodeRecord*>& out)
{
    // The walk is pre-order, so index 0 is the root and every parent sits at a lower index than
    // its children. make() relies on this when it maps parents.
    out.push_back(&node);
    for (NodeRecord* child : node.children)
        collectTree(*child, out);
}

// Every top-level value the source has set; the new node keeps its own where the source has none.
void copyValues(const NodeRecord& from, NodeRecord& to)
{
    // Cells are indexed by attribute position, which matches on both nodes because each copy is
    // made with its source's type. Attributes that have a parent are skipped.
    for (int i = 0; i < from.type->attributeCount(); ++i)
        if (!from.type->attribute(i)->parent && from.cells[i].isSet())
            to.cells[i] = from.cells[i].copy();
}

void copyInternalData(NodeRecord& from, NodeRecord& to)
{
    // Nothing is done unless both records have a userNode.
    if (!from.userNode || !to.userNode)
        return;
    // A throwing copyInternalData is reported as an error but does not fail the duplicate; the
    // copy stays.
    try {
        to.userNode->copyInternalData(from.userNode);
    } catch (const std::exception& e) {
        MGlobal::displayError(MString(("copyInternalData of " + to.name + " failed: " + e.what()).c_str()));
    } catch (...) {
        MGlobal::displayError(MString(("copyInternalData of " + to.name + " failed with an exception").c_str()));
    }
}

// The same plug on another node of the same type.
MPlug onNode(const MPlug& plug, NodeRecord& node)
{
    // The source plug's attribute and indices are kept, so this only fits a node of the same type,
    // as every copy made in make() is.
    return MPlug(&node, plug.hostAttribute(), plug.hostIndices());
}

} // namespace

MStatus Duplication::make(NodeRecord& source, const std::string& name, bool withInputs)
{
    // A Duplication is single-use: make fails once nodes_ holds anything.
    if (!source.inGraph() || !nodes_.empty())
        return MStatus::kInvalidParameter;
    // An empty name is allowed and means every copy is asked for its source's name.
    if (!name.empty() && !Graph::validName(name))
        return MStatus::kInvalidParameter;
    Graph& graph = Graph::instance();
    std::vector<NodeRecord*> sources;
    collectTree(source, sources);

    // Every node first, so that a refusal leaves nothing behind.
    for (size_t k = 0; k < sources.size(); ++k) {
        MStatus status;
        // Only the root (k == 0) takes the requested name.
        Ref<NodeRecord> copy = graph.createNode(sources[k]->type, k == 0 && !name.empty() ? name : sources[k]->name, &status);
        // On failure, every node made so far is taken out of the graph and forgotten, so no
        // partial copy is left.
        if (!copy) {
            for (const Ref<NodeRecord>& made : nodes_)
                graph.removeFromGraph(*made);
            nodes_.clear();
            return status;
        }
        nodes_.push_back(copy);
    }
    for (size_t k = 0; k < sources.size(); ++k) {
        copyValues(*sources[k], *nodes_[k]);
        // The parent starts as the source's own parent and is replaced by the copy of that parent
        // when the parent is an earlier source. Because sources is parent-first, that copy already
        // exists. For the root the loop runs zero times, so it keeps the source's parent.
        NodeRecord* parent = sources[k]->parent;
        for (size_t p = 0; p < k; ++p)
            if (sources[p] == sources[k]->parent)
                parent = nodes_[p].get();
        // For the root this entry is the source's parent, the same parent addToGraph receives
        // below. restore() reads parents_ later.
        parents_.push_back(parent);
        graph.addToGraph(*nodes_[k], k == 0 ? source.parent : parent);
    }
    // Each incoming connection is remade from the original source plug to the matching plug on the
    // copy. Connections that canConnect refuses are skipped without failing.
    if (withInputs)
        for (size_t k = 0; k < sources.size(); ++k)
            for (const Connection* c : sources[k]->in) {
                MPlug destination = onNode(c->destination, *nodes_[k]);
                if (graph.canConnect(c->source, destination))
                    inputs_.push_back(*graph.connect(c->source, destination));
            }
    // copyInternalData runs only after all values, parents and connections are in place.
    for (size_t k = 0; k < sources.size(); ++k)
        copyInternalData(*sources[k], *nodes_[k]);
    return MStatus::kSuccess;
}

MStatus Duplication::remove()
{
    // A second remove without a restore in between fails, rather than holding the nodes twice.
    if (held_)
        return MStatus::kFailure;
    Graph& graph = Graph::instance();
    // Holding the nodes keeps them alive while they are out of the graph. The destructor releases
    // them if they are never restored.
    for (const Ref<NodeRecord>& node : nodes_)
        graph.hold(*node);
    held_ = true;
    // Children are removed before their parents. A node already out of the graph is skipped.
    for (auto node = nodes_.rbegin(); node != nodes_.rend(); ++node)
        if ((*node)->inGraph())
            graph.removeFromGraph(**node);
    return MStatus::kSuccess;
}

MStatus Duplication::restore()
{
    if (!held_)
        return MStatus::kFailure;
    Graph& graph = Graph::instance();
    for (size_t k = 0; k < nodes_.size(); ++k) {
        // Nodes return in parent-first order, so a copied parent is back in the graph before its
        // children. A parent that is not in the graph puts the node at the world.
        NodeRecord* parent = parents_[k].get();
        MStatus status = graph.addToGraph(*nodes_[k], parent && parent->inGraph() ? parent : nullptr);
        // A failure returns with held_ still set, so the nodes stay held.
        if (!status)
            return status;
    }
    // Connections are remade with their recorded serial. Any that can no longer be made are
    // skipped.
    for (const Connection& c : inputs_)
        if (graph.canConnect(c.source, c.destination))
            graph.connect(c.source, c.destination, c.serial);
    // The nodes are released only after all of them are back in the graph.
    for (const Ref<NodeRecord>& node : nodes_)
        graph.release(*node);
    held_ = false;
    return MStatus::kSuccess;
}

Duplication::~Duplication()
{
    // Nodes are released here only while they are held, that is, removed and not restored.
    if (!held_)
        return;
    for (const Ref<NodeRecord>& node : nodes_)
        Graph::instance().release(*node);
}

MObject duplicateNode(const MObject& node, const MString& name, bool withInputs, MStatus* status)
{
    // A null record becomes kInvalidParameter without calling make.
    NodeRecord* source = nodeRecord(node);
    Duplication made;
    MStatus s = source ? made.make(*source, name.asChar(), withInputs) : MStatus(MStatus::kInvalidParameter);
    if (status)
        *status = s;
    // The copies stay in the graph after made is destroyed, because held_ is false and the
    // destructor then releases nothing.
    return s ? MObject(made.root()) : MObject();
}

namespace {

// duplicate [-n NAME] [-ic] NODE...: copies each node (a DAG node with everything below it); the
// result is the names of the new nodes. -n names the copy of a single node.
class DuplicateCmd : public ParsedCommand<MArgParser> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-n", "-name", MSyntax::kString);
        syntax.addFlag("-ic", "-inputConnections");
        // This takes at least one node name as a string object.
        syntax.setObjectType(MSyntax::kStringObjects, 1);
        return syntax;
    }

    MStatus doParsed(const MArgParser& parser) override
    {
        MStatus status;
        MStringArray objects;
        parser.getObjects(objects);
        MString name;
        if (parser.isFlagSet("-name")) {
            parser.getFlagArgument("-name", 0, name);
            // A single -name would go to every root copy, so it is refused when there is more than
            // one object.
            if (objects.length() > 1)
                return refuse("duplicate: -name needs a single object");
            if (!Graph::validName(name.asChar()))
                return refuse(std::string("duplicate: ") + name.asChar() + " is not a valid node name");
        }
        std::vector<NodeRecord*> sources;
        // Every name is resolved before anything is copied, so an unknown name fails with no nodes
        // made.
        for (unsigned int i = 0; i < objects.length(); ++i) {
            NodeRecord* node = nodeRecord(findNode(objects[i]));
            if (!node)
                return refuse(std::string("duplicate: no node is named ") + objects[i].asChar());
            sources.push_back(node);
        }
        const bool withInputs = parser.isFlagSet("-inputConnections");
        MStringArray names;
        for (NodeRecord* source : sources) {
            made_.emplace_back(new Duplication);
            status = made_.back()->make(*source, name.asChar(), withInputs);
            if (!status) {
                // This removes the copies made for earlier sources in this call (the failed make
                // left nothing), then forgets them so that a later undo or redo does nothing.
                undoIt();
                made_.clear();
                return refuse("duplicate: " + source->name + " could not be copied: " +
                              status.errorString().asChar());
            }
            // The result uses the names the nodes actually received.
            names.append(made_.back()->root()->name.c_str());
        }
        setResult(names);
        return MStatus::kSuccess;
    }
    MStatus undoIt() override
    {
        // The newest copies are removed first.
        for (auto made = made_.rbegin(); made != made_.rend(); ++made)
            (*made)->remove();
        return MStatus::kSuccess;
    }
    MStatus redoIt() override
    {
        for (const std::unique_ptr<Duplication>& made : made_) {
            // Redo stops at the first restore that fails, which leaves later copies out of the
            // graph.
            MStatus status = made->restore();
            if (!status)
                return status;
        }
        return MStatus::kSuccess;
    }
    bool isUndoable() const override { return true; }

private:
    std::vector<std::unique_ptr<Duplication>> made_;
};

} // namespace

void registerDuplicateCommand()
{
    addBuiltin<DuplicateCmd>("duplicate");
}

} // namespace host
