#pragma once
// Fixture node types for tests: a dependency node type made of given attributes, with an
// optional compute. Plug-in node types are registered through MFnPlugin instead.

#include <maya/MDataBlock.h>
#include <maya/MObject.h>
#include <maya/MTypeId.h>

#include <functional>
#include <utility>
#include <vector>

namespace host {

using FixtureCompute = std::function<MStatus(const MPlug& plug, MDataBlock& block)>;

// Registers the type (derived from the base of every node, with its "message" attribute).
// Fails like MFnPlugin::registerNode: a duplicate name or id, or an attribute that cannot be added.
MStatus defineNodeType(const MString& name, const MTypeId& id, const std::vector<MObject>& attributes,
                       const std::vector<std::pair<MObject, MObject>>& affects = {},
                       FixtureCompute compute = {});
// Fails while nodes of the type exist.
MStatus undefineNodeType(const MTypeId& id);

} // namespace host
