#pragma once
// The base of plug-in node types. For each new node the host calls the type's creator, binds the
// instance to the new node record, then calls postConstructor (before any stored value is
// applied). The instance is deleted when its node record is destroyed: at a scene reset, or when
// a deleted node leaves the undo queue. compute runs when a dirty output of the node is pulled.

#include <maya/MDGContext.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>
#include <maya/MTypes.h>

class MDataBlock;
class MDataHandle;
class MObject;
class MPlug;
class MString;
class MTypeId;

namespace host {
class NodeRecord;
struct PluginNodeAccess;
}

class MPxNode {
public:
    enum Type {
        kDependNode,
        kLocatorNode,
        kDeformerNode,
        kManipContainer,
        kSurfaceShape,
        kFieldNode,
        kEmitterNode,
        kSpringNode,
        kIkSolverNode,
        kHardwareShader,
        kHwShaderNode,
        kTransformNode,
        kObjectSet,
        kFluidEmitterNode,
        kImagePlaneNode,
        kParticleAttributeMapperNode,
        kCameraSetNode,
        kConstraintNode,
        kManipulatorNode,
        kMotionPathNode,
        kClientDeviceNode,
        kThreadedDeviceNode,
        kAssembly,
        kSkinCluster,
        kGeometryFilter,
        kBlendShape,
        kLast
    };

    MPxNode();
    virtual ~MPxNode();
    MPxNode(const MPxNode&) = delete;
    MPxNode& operator=(const MPxNode&) = delete;

    // Once per new node (created, loaded or duplicated); the data block is usable here.
    virtual void postConstructor();
    // The base returns kUnknownParameter: the plug is not one this node computes.
    virtual MStatus compute(const MPlug& plug, MDataBlock& dataBlock);
    // On the new node of a duplicate, after every attribute value has been copied from source.
    virtual void copyInternalData(MPxNode* source);
    // For an attribute made internal (MFnAttribute::setInternal): called with the new value before
    // the host stores it, whenever a plug of it is set (MPlug::setValue, setAttr, a scene being read,
    // the undo or redo of a set). True when the node has dealt with the value itself: the host then
    // stores nothing. The base returns false, so the value is stored as usual.
    virtual bool setInternalValueInContext(const MPlug& plug, const MDataHandle& dataHandle, MDGContext& context);
    // The base returns a null plug; the host does not use it.
    virtual MPlug passThroughToOne(const MPlug& plug) const;

    // Null until the host has bound the instance to its node (inside the creator).
    virtual MObject thisMObject() const;
    MString name() const;
    MTypeId typeId() const;
    MString typeName() const;
    // The node's own data block outside compute; inputValue on it pulls connected inputs.
    virtual MDataBlock forceCache(MDGContext& context = MDGContext::fsNormal);

    // Stored only: the host never deletes nodes because their connections went away.
    virtual MStatus setExistWithoutInConnections(bool flag);
    bool existWithoutInConnections(MStatus* status = nullptr) const;
    virtual MStatus setExistWithoutOutConnections(bool flag);
    bool existWithoutOutConnections(MStatus* status = nullptr) const;

    // Only inside the type's initialize function (registerNode runs it): adds to that type. A
    // name in use, an attribute of another type, or a call outside initialize fails.
    static MStatus addAttribute(const MObject& attribute);
    // Only inside initialize: a change of whenChanges makes isAffected dirty.
    static MStatus attributeAffects(const MObject& whenChanges, const MObject& isAffected);

    // The "message" attribute that every node has, built-in types included.
    static MObject message;

private:
    friend struct host::PluginNodeAccess;
    host::NodeRecord* node_ = nullptr; // the node owns the instance, so this never dangles
    bool existWithoutInConnections_ = true;
    bool existWithoutOutConnections_ = true;
};
