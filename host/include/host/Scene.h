#pragma once
// Scene building for tests and hostsh. Everything here takes effect at once and is not undoable
// (MDGModifier and the commands are the undoable routes). Names follow the host's rules: unique
// across the scene, "<type>1" incremented by default.

#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MString.h>

#include <cstdint>

namespace host {

// Destroys every node. The commands layer flushes its undo queue before calling it.
void newScene();

// A node of a registered type, in the graph. DAG nodes go under parent (null: the world).
MObject createNode(const MString& type, const MString& name = MString(),
                   const MObject& parent = MObject::kNullObj, MStatus* status = nullptr);
MObject createTransform(const MString& name, const MObject& parent = MObject::kNullObj,
                        const MMatrix& localMatrix = MMatrix(), MStatus* status = nullptr);
MObject createJoint(const MString& name, const MObject& parent = MObject::kNullObj,
                    const MMatrix& localMatrix = MMatrix(), MStatus* status = nullptr);
// Breaks the node's connections and deletes it (DAG: with everything below it).
MStatus deleteNode(const MObject& node);
MStatus reparent(const MObject& child, const MObject& parent);
// A copy of the node (a DAG node with everything below it) beside it, named name or after the
// source: the type's creator and postConstructor, the source's set values (plug-in data through
// creator + copy), its incoming connections when withInputs, then copyInternalData(source).
MObject duplicateNode(const MObject& node, const MString& name = MString(), bool withInputs = false,
                      MStatus* status = nullptr);

// By node name; null when no node in the graph has it.
MObject findNode(const MString& name);
// "node.attr", "node.attr[3].child[2]", long or short names; "|a|b.attr" for DAG paths.
// No match: a null plug and kInvalidParameter.
MPlug findPlug(const MString& plugName, MStatus* status = nullptr);

// Connections with the checks of MDGModifier::connect (kInvalidParameter when refused).
MStatus connect(const MPlug& source, const MPlug& destination);
MStatus connect(const MString& source, const MString& destination);
MStatus disconnect(const MPlug& source, const MPlug& destination);

// How many node computes have run in this process (to observe lazy evaluation).
uint64_t computeCount();

} // namespace host
