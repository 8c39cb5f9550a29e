// The host's node and selection commands: createNode, delete, rename, select, and refresh.
// Each change is undoable, and a refused command changes nothing.

#include "commands/BuiltinCommands.h"

#include <maya/MArgDatabase.h>
#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>

#include "commands/ArgListAccess.h"
#include "commands/ShownText.h"
#include "graph/Graph.h"

#include <algorithm>

namespace host {
namespace {

// True when type derives from the registered type named baseName; a base name the registry does
// not know makes it false for every type. type must be non-null, since it is dereferenced
// unchecked.
bool isA(const NodeTypePtr& type, const char* baseName)
{
    NodeTypePtr base = TypeRegistry::instance().find(baseName);
    return base && type->isA(base.get());
}

// createNode TYPE [-n NAME] [-p PARENT]: the result is the new node's name. DAG nodes go under
// PARENT (a transform), or under the world; a shape needs a parent. MDGModifier takes no parent,
// so this command keeps the node itself, as the modifier does: held while it is out of the graph.
class CreateNodeCmd : public ParsedCommand<MArgDatabase> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-n", "-name", MSyntax::kString);
        syntax.addFlag("-p", "-parent", MSyntax::kString);
        syntax.addArg(MSyntax::kString);
        return syntax;
    }
    // Pairs with the hold taken once the node exists. A command refused before that point has an
    // empty node_, so nothing is released.
    ~CreateNodeCmd() override
    {
        if (node_ && node_->alive())
            Graph::instance().release(*node_);
    }

    MStatus doIt(const MArgList& given) override
    {
        // Scenes and scripts write the type first ("createNode transform -n t1"), or among the
        // flags; the parser takes flags first, so the type moves to the end.
        MArgList args = given;
        std::vector<ArgEntry>& entries = ArgListAccess::entries(args);
        // Entries are stepped two at a time on the basis that each flag is followed by its one
        // value, as -n and -p each take a string. The first entry at an even index that is not a
        // flag is taken as the type.
        for (size_t i = 0; i < entries.size(); i += 2) {
            bool flag = entries[i].role == ArgRole::Flag ||
                        (entries[i].kind == ArgKind::Flag && entries[i].role == ArgRole::Unknown);
            if (!flag) {
                // rotate moves entry i to the end and keeps the others in order. "createNode
                // transform -n t1" gives [transform, -n, t1], and at i = 0 this becomes [-n, t1,
                // transform]; when the type is already last, nothing changes.
                std::rotate(entries.begin() + static_cast<std::ptrdiff_t>(i),
                            entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, entries.end());
                break;
            }
        }
        return ParsedCommand::doIt(args);
    }
    MStatus doParsed(const MArgDatabase& parser) override
    {
        MStatus status;
        MString typeName, name, parentName;
        parser.getCommandArgument(0, typeName);
        NodeTypePtr type = TypeRegistry::instance().find(typeName.asChar());
        if (!type)
            return refuse("createNode: unknown node type " + shownText(typeName.asChar(), false));
        if (type->abstract)
            return refuse(std::string("createNode: ") + typeName.asChar() +
                          " is an abstract type; no node of it can be made");
        if (parser.isFlagSet("-name")) {
            parser.getFlagArgument("-name", 0, name);
            if (!(status = checkName("createNode", name)))
                return status;
        }
        const bool dag = isA(type, "dagNode");
        if (parser.isFlagSet("-parent")) {
            parser.getFlagArgument("-parent", 0, parentName);
            if (!dag)
                return refuse(std::string("createNode: ") + typeName.asChar() +
                              " is not a DAG node; it takes no parent");
            MSelectionList list;
            MObject parent;
            // The parent is resolved through a selection list. A name that matches nothing, or
            // whose first match yields no dependency node, is refused.
            if (!list.add(parentName) || !list.getDependNode(0, parent))
                return refuse("createNode: no object matches name " + shownText(parentName.asChar(), false));
            parent_ = nodeRecord(parent);
            // Only a node that has a record, is a DAG node and is not a shape passes; a shape or a
            // non-DAG node named by -p is refused.
            if (!parent_ || !parent_->isDag() || parent.hasFn(MFn::kShape))
                return refuse("createNode: " + nameOf(parent) + " cannot be a parent: it is not a transform");
        } else if (dag && isA(type, "shape")) {
            return refuse(std::string("createNode: a ") + typeName.asChar() +
                          " node needs a parent transform (-p)");
        }
        node_ = Graph::instance().createNode(type, name.asChar(), &status);
        if (!status || !node_)
            return refuse(std::string("createNode: a ") + typeName.asChar() + " node could not be made");
        // The hold keeps the node while it is out of the graph, as after an undo; the destructor
        // releases it.
        Graph::instance().hold(*node_);
        // The first do goes through redoIt, so doing and redoing check and add the node the same
        // way. On failure node_ stays held until the destructor releases it.
        status = redoIt();
        if (!status)
            return refuse(std::string("createNode: the new ") + typeName.asChar() +
                          " node could not join the scene");
        setResult(MString(node_->name.c_str()));
        return MStatus::kSuccess;
    }
    MStatus redoIt() override
    {
        // Redo fails, changing nothing, when the node is no longer alive or the parent it was made
        // under is no longer in the graph.
        if (!node_->alive() || (parent_ && !parent_->inGraph()))
            return MStatus::kFailure;
        return Graph::instance().addToGraph(*node_, parent_.get());
    }
    MStatus undoIt() override
    {
        // Undo of a node that is already out of the graph fails instead of removing it twice.
        if (!node_->inGraph())
            return MStatus::kFailure;
        return Graph::instance().removeFromGraph(*node_);
    }
    bool isUndoable() const override { return true; }

private:
    Ref<NodeRecord> node_;
    // Null for a node made under the world; kept so that redo can check the parent is still in the
    // graph.
    Ref<NodeRecord> parent_;
};

// delete [OBJECTS]: the named nodes (the selection when none are named), each with everything
// below it in the DAG.
class DeleteCmd : public ParsedCommand<MArgDatabase, ModifierCommand> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        // At least one object is required; when none is named, the active selection is used.
        syntax.setObjectType(MSyntax::kSelectionList, 1);
        syntax.useSelectionAsDefault(true);
        return syntax;
    }
    MStatus doParsed(const MArgDatabase& parser) override
    {
        MSelectionList objects;
        parser.getObjects(objects);
        std::vector<NodeRecord*> nodes;
        for (unsigned int i = 0; i < objects.length(); ++i) {
            MDagPath path;
            MObject node, component;
            objects.getDependNode(i, node);
            // getDagPath succeeds only for a DAG item, and a non-null component marks a component
            // selection. One such item refuses the whole command before any deletion reaches the
            // modifier.
            if (objects.getDagPath(i, path, component) && !component.isNull())
                return refuse("delete: components cannot be deleted (" + nameOf(node) + ")");
            nodes.push_back(nodeRecord(node));
        }
        // Only the nodes that topMost returns from the list are handed to the modifier.
        for (NodeRecord* node : topMost(nodes))
            modifier_.deleteNode(MObject(node));
        return apply("delete: the nodes could not be deleted");
    }
};

// rename OBJECT NEWNAME: the result is the name the node got (a taken name is numbered on).
class RenameCmd : public ParsedCommand<MArgDatabase, ModifierCommand> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addArg(MSyntax::kString);
        syntax.addArg(MSyntax::kString);
        return syntax;
    }
    MStatus doParsed(const MArgDatabase& parser) override
    {
        MStatus status;
        MString oldName, newName;
        parser.getCommandArgument(0, oldName);
        parser.getCommandArgument(1, newName);
        MSelectionList list;
        // Only the first match of oldName is used. A name matching nothing is refused before the
        // new name is checked.
        if (!list.add(oldName) || !list.getDependNode(0, node_))
            return refuse(std::string("rename: no object matches name ") + oldName.asChar());
        if (!(status = checkName("rename", newName)))
            return status;
        modifier_.renameNode(node_, newName);
        if (!(status = apply("rename: " + nameOf(node_) + " could not be renamed")))
            return status;
        // The result is read back from the node after the rename, so it is the name the node
        // actually got, which can differ from newName.
        setResult(MFnDependencyNode(node_).name());
        return MStatus::kSuccess;
    }

private:
    MObject node_;
};

// select [-r | -add | -d] OBJECTS, or select -cl.
class SelectCmd : public ParsedCommand<MArgDatabase> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-r", "-replace");
        syntax.addFlag("-add", "-add");
        syntax.addFlag("-d", "-deselect");
        syntax.addFlag("-cl", "-clear");
        syntax.setObjectType(MSyntax::kSelectionList, 0);
        return syntax;
    }
    MStatus doParsed(const MArgDatabase& parser) override
    {
        // Each set flag adds 1, so modes counts the mode flags given. With none, the objects
        // replace the selection, as with -r.
        int modes = parser.isFlagSet("-r") + parser.isFlagSet("-add") + parser.isFlagSet("-d") +
                    parser.isFlagSet("-cl");
        if (modes > 1)
            return refuse("select: give only one of -r, -add, -d and -cl");
        MSelectionList objects;
        parser.getObjects(objects);
        if (parser.isFlagSet("-cl") && objects.length() > 0)
            return refuse("select: -cl takes no objects");
        if (!parser.isFlagSet("-cl") && objects.length() == 0)
            return refuse("select: needs objects, or -cl");
        // before_ is taken before any change; it is the list undo restores.
        MGlobal::getActiveSelectionList(before_);
        if (parser.isFlagSet("-cl"))
            after_.clear();
        else if (parser.isFlagSet("-add") || parser.isFlagSet("-d")) {
            // For -add and -d, the merged list is worked out by applying the change, reading the
            // result into after_ and putting before_ back, so the selection itself changes only in
            // redoIt. Example: with a selected, "select -add b" gives after_ [a, b].
            MGlobal::setActiveSelectionList(objects, parser.isFlagSet("-add") ? MGlobal::kAddToList
                                                                             : MGlobal::kRemoveFromList);
            MGlobal::getActiveSelectionList(after_);
            MGlobal::setActiveSelectionList(before_);
        } else
            after_ = objects;
        return redoIt();
    }
    MStatus redoIt() override { return MGlobal::setActiveSelectionList(after_); }
    MStatus undoIt() override { return MGlobal::setActiveSelectionList(before_); }
    bool isUndoable() const override { return true; }

private:
    MSelectionList before_;
    MSelectionList after_;
};

// refresh: evaluates every mesh that is shown (not intermediate), as a viewport redraw would.
class RefreshCmd : public ParsedCommand<MArgDatabase> {
public:
    static MSyntax newSyntax() { return MSyntax(); }
    MStatus doParsed(const MArgDatabase&) override
    {
        // Meshes in the graph are gathered in a first pass and their plugs read in a second, so no
        // plug is read while the Graph's node list is being walked.
        std::vector<MObject> meshes;
        for (const Ref<NodeRecord>& node : Graph::instance().nodes())
            if (node->inGraph() && isA(node->type, "mesh"))
                meshes.push_back(MObject(node.get()));
        for (const MObject& mesh : meshes) {
            MFnDependencyNode shape(mesh);
            // Intermediate meshes are skipped. The outMesh value is discarded; it is read only so
            // that the mesh is evaluated.
            if (!shape.findPlug("intermediateObject").asBool())
                shape.findPlug("outMesh").asMObject();
        }
        return MStatus::kSuccess;
    }
};

} // namespace

void registerSceneCommands()
{
    addBuiltin<CreateNodeCmd>("createNode");
    addBuiltin<DeleteCmd>("delete");
    addBuiltin<RenameCmd>("rename");
    addBuiltin<SelectCmd>("select", false);
    addBuiltin<RefreshCmd>("refresh");
}

} // namespace host
