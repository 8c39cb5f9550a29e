#pragma once
// A dependency graph node: its name, type and plugs. Attaching to something that is not a node,
// or to a node that was destroyed, fails.

#include <maya/MFnBase.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

class MPlug;
class MPlugArray;
class MPxNode;
class MString;
class MTypeId;

class MFnDependencyNode : public MFnBase {
public:
    MFnDependencyNode() = default;
    explicit MFnDependencyNode(MObject& object, MStatus* status = nullptr);
    explicit MFnDependencyNode(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kDependencyNode; }

    // A new node of that type, in the graph at once, named "<type>1" (incremented) or name.
    // Not undoable; MDGModifier::createNode is the undoable form.
    MObject create(const MString& type, MStatus* status = nullptr);
    MObject create(const MString& type, const MString& name, MStatus* status = nullptr);
    MObject create(const MTypeId& typeId, MStatus* status = nullptr);
    MObject create(const MTypeId& typeId, const MString& name, MStatus* status = nullptr);

    MString name(MStatus* status = nullptr) const;
    // Renames (unique names: a clash increments the trailing number); returns the new name.
    MString setName(const MString& name, bool createNamespace = false, MStatus* status = nullptr);
    MTypeId typeId(MStatus* status = nullptr) const;
    MString typeName(MStatus* status = nullptr) const;

    // By long or short attribute name, or by attribute object. Missing: a null plug, kInvalidParameter.
    MPlug findPlug(const MString& attrName, MStatus* status = nullptr) const;
    MPlug findPlug(const MString& attrName, bool wantNetworkedPlug, MStatus* status = nullptr) const;
    MPlug findPlug(const MObject& attribute, MStatus* status = nullptr) const;
    MPlug findPlug(const MObject& attribute, bool wantNetworkedPlug, MStatus* status = nullptr) const;

    MObject attribute(const MString& attrName, MStatus* status = nullptr) const;
    MObject attribute(unsigned int index, MStatus* status = nullptr) const;
    unsigned int attributeCount(MStatus* status = nullptr) const;
    bool hasAttribute(const MString& attrName, MStatus* status = nullptr) const;
    // Every plug of the node that has a connection, in connection order.
    MStatus getConnections(MPlugArray& plugs) const;

    // The plug-in instance of a plug-in node; a built-in node gives null and kFailure.
    MPxNode* userNode(MStatus* status = nullptr) const;

protected:
    bool accepts(const MObject& object) const override;
};
