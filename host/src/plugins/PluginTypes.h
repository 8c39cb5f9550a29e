#pragma once
// Hosting of plug-in node and data types. A node type derives from "dependNode" (apiType
// kPluginDependNode); registering it runs the plug-in's initialize with MPxNode::addAttribute and
// attributeAffects bound to it, and its nodes carry the plug-in's MPxNode instance. A data type
// is a creator under a name and id; each value is a PluginDataRecord that owns one MPxData.
// Neither kind can be removed while nodes or values of it exist. Main thread only.

#include "graph/Graph.h"

#include <maya/MPxData.h>
#include <maya/MPxNode.h>
#include <maya/MTypes.h>

#include <memory>
#include <string>

namespace host {

// Binds plug-in node instances to their records.
struct PluginNodeAccess {
    static void bind(MPxNode& instance, NodeRecord* node) { instance.node_ = node; }
    static NodeRecord* node(const MPxNode& instance) { return instance.node_; }
};

// The node type whose initialize is running, or null.
NodeType* initializingNodeType();

// Makes and registers the node type; initialize runs first and nothing is registered when it
// fails (or throws). A name or id taken by any node type fails with kFailure.
MStatus addPluginNodeType(const std::string& plugin, const std::string& name, MTypeId id,
                          MCreatorFunction creator, MInitializeFunction initialize);
// Fails while nodes of the type are alive.
MStatus removePluginNodeType(MTypeId id);
// The plug-in that registered the node type; empty for the host's own types.
std::string pluginOfNodeType(const NodeType& type);
// A new value of an internal attribute goes to its plug-in node first: true when the node took it
// (setInternalValueInContext), so that the host stores nothing. A node that throws has the error
// logged and nothing is stored either.
bool takenByNode(const MPlug& plug, const MDataHandle& incoming);

struct PluginDataType {
    std::string plugin;
    std::string name;
    MTypeId id;
    MCreatorFunction creator = nullptr;
    int values = 0; // PluginDataRecords of this type that exist
};
using PluginDataTypePtr = std::shared_ptr<PluginDataType>;

// A name or id taken by a data type or a node type fails with kFailure.
MStatus addPluginDataType(const std::string& plugin, const std::string& name, MTypeId id,
                          MCreatorFunction creator);
// Fails while values of the type exist (attribute defaults aside).
MStatus removePluginDataType(MTypeId id);
PluginDataTypePtr findPluginDataType(MTypeId id);
PluginDataTypePtr findPluginDataType(const std::string& name);

// Why the type cannot go now ("2 nodes of hostTestNode exist"); empty when it can. Nodes count
// when inGraphOnly is false or they are in the graph; values always count, except attribute
// defaults.
std::string pluginNodeTypeUse(MTypeId id, bool inGraphOnly);
std::string pluginDataTypeUse(MTypeId id);

// One value of a plug-in data type: owns its MPxData.
class PluginDataRecord : public DataRecord {
public:
    PluginDataRecord(PluginDataTypePtr type, MPxData* value);
    ~PluginDataRecord() override;
    MFn::Type apiType() const override { return MFn::kPluginData; }
    MFnData::Type dataType() const override { return MFnData::kPlugin; }
    unsigned int pluginTypeId() const override { return type_->id.id(); }
    // A new value from the creator, given copy(*this); null when the creator or copy fails.
    Ref<DataRecord> clone() const override;

    MPxData* value() const { return value_; }
    const PluginDataType& type() const { return *type_; }

private:
    PluginDataTypePtr type_;
    MPxData* value_;
};

// The plug-in data record behind obj, or null.
PluginDataRecord* pluginDataRecord(const MObject& obj);
// A new value from the type's creator; null with kFailure when the creator gives nothing or
// throws.
Ref<PluginDataRecord> createPluginData(const PluginDataTypePtr& type, MStatus* status = nullptr);

} // namespace host
