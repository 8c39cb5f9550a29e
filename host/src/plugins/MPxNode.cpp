/*
 * Base-class behaviour for plug-in nodes. The virtual hooks do nothing or report that nothing was
 * handled, and the name and type queries wrap node_ in MFnDependencyNode. addAttribute and
 * attributeAffects succeed only while a node type's initialize is running, writing into the type
 * that initializingNodeType returns.
 */
#include <maya/MDataBlock.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MPxNode.h>
#include <maya/MString.h>

#include "plugins/PluginTypes.h"

// The shared message attribute is the host's built-in one, taken during static initialization.
MObject MPxNode::message(host::builtins().message);

MPxNode::MPxNode() = default;
MPxNode::~MPxNode() = default;

void MPxNode::postConstructor() {}

MStatus MPxNode::compute(const MPlug&, MDataBlock&)
{
    // kUnknownParameter tells the caller this node does not compute the requested plug.
    return MStatus::kUnknownParameter;
}

void MPxNode::copyInternalData(MPxNode*) {}

bool MPxNode::setInternalValueInContext(const MPlug&, const MDataHandle&, MDGContext&)
{
    return false;
}

MPlug MPxNode::passThroughToOne(const MPlug&) const
{
    return MPlug();
}

MObject MPxNode::thisMObject() const
{
    // node_ is bound only after the creator returns (see createInstance), so postConstructor is
    // the first user hook where this refers to the node's record.
    return MObject(node_);
}

MString MPxNode::name() const
{
    return MFnDependencyNode(thisMObject()).name();
}

MTypeId MPxNode::typeId() const
{
    return MFnDependencyNode(thisMObject()).typeId();
}

MString MPxNode::typeName() const
{
    return MFnDependencyNode(thisMObject()).typeName();
}

MDataBlock MPxNode::forceCache(MDGContext&)
{
    return MDataBlock(node_);
}

MStatus MPxNode::setExistWithoutInConnections(bool flag)
{
    existWithoutInConnections_ = flag;
    return MStatus::kSuccess;
}
MStatus MPxNode::setExistWithoutOutConnections(bool flag)
{
    existWithoutOutConnections_ = flag;
    return MStatus::kSuccess;
}

bool MPxNode::existWithoutInConnections(MStatus* status) const
{
    if (status)
        *status = MStatus::kSuccess;
    return existWithoutInConnections_;
}

bool MPxNode::existWithoutOutConnections(MStatus* status) const
{
    if (status)
        *status = MStatus::kSuccess;
    return existWithoutOutConnections_;
}

MStatus MPxNode::addAttribute(const MObject& attribute)
{
    // initializingNodeType is non-null only during addPluginNodeType's call to initialize, so
    // calls from anywhere else fail.
    host::NodeType* type = host::initializingNodeType();
    host::AttributeRecord* attr = host::attributeRecord(attribute);
    // The type check comes first: outside initialize even a bad attribute gives kFailure, not
    // kInvalidParameter.
    if (!type)
        return MStatus::kFailure;
    if (!attr)
        return MStatus::kInvalidParameter;
    return type->addAttribute(attr);
}

MStatus MPxNode::attributeAffects(const MObject& whenChanges, const MObject& isAffected)
{
    host::NodeType* type = host::initializingNodeType();
    if (!type)
        return MStatus::kFailure;
    // Null attribute records are passed on as they are; NodeType::attributeAffects decides what
    // they mean.
    return type->attributeAffects(host::attributeRecord(whenChanges), host::attributeRecord(isAffected));
}
