#pragma once
// A queue of graph changes. doIt runs, in queue order, every operation that is not applied:
// new ones, and after undoIt all of them again; a failing operation stops the run and stays
// unapplied (the next doIt retries it first). undoIt reverts every applied operation, newest
// first. Nodes a modifier created or deleted stay alive (not valid) while it holds them;
// destroying the modifier drops its records and changes nothing in the scene.

#include <maya/MFnDependencyNode.h>
#include <maya/MStatus.h>

#include <memory>
#include <vector>

class MObject;
class MPlug;
class MString;
class MTypeId;

namespace host {
struct ModifierOperation;
}

class MDGModifier {
public:
    MDGModifier();
    MDGModifier(const MDGModifier&) = delete;
    MDGModifier& operator=(const MDGModifier&) = delete;
    virtual ~MDGModifier();

    // The node exists at once (usable for plugs and handles) and joins the graph at doIt.
    // An unknown, abstract or DAG type fails (kInvalidParameter) and queues nothing.
    MObject createNode(const MTypeId& typeId, MStatus* status = nullptr);
    MObject createNode(const MString& type, MStatus* status = nullptr);
    // At doIt: breaks the node's connections and takes it (with its DAG descendants) out of the
    // graph; undo puts back the nodes, their values, places and connections.
    MStatus deleteNode(const MObject& node);
    // A clash increments the trailing number.
    MStatus renameNode(const MObject& node, const MString& newName);
    // doIt fails (kInvalidParameter) when the destination already has a source, an attribute
    // is not connectable, or the types do not match.
    MStatus connect(const MObject& sourceNode, const MObject& sourceAttr, const MObject& destNode,
                    const MObject& destAttr);
    MStatus connect(const MPlug& source, const MPlug& destination);
    // doIt fails (kInvalidParameter) when the plugs are not connected.
    MStatus disconnect(const MObject& sourceNode, const MObject& sourceAttr, const MObject& destNode,
                       const MObject& destAttr);
    MStatus disconnect(const MPlug& source, const MPlug& destination);
    // Plug writes, undone by restoring the previous value (or removing a created element).
    MStatus newPlugValue(const MPlug& plug, const MObject& value);
    MStatus newPlugValueBool(const MPlug& plug, bool value);
    MStatus newPlugValueInt(const MPlug& plug, int value);
    MStatus newPlugValueDouble(const MPlug& plug, double value);
    MStatus newPlugValueString(const MPlug& plug, const MString& value);
    // Removes an array element; with connections below it, fails unless breakConnections.
    MStatus removeMultiInstance(const MPlug& element, bool breakConnections);

    MStatus doIt();
    MStatus undoIt();

private:
    MStatus queue(std::unique_ptr<host::ModifierOperation> operation);
    // Queues a write; a null operation (unusable plug) is kInvalidParameter.
    MStatus queueWrite(std::unique_ptr<host::ModifierOperation> operation);

    std::vector<std::unique_ptr<host::ModifierOperation>> operations_;
    size_t applied_ = 0;
};
