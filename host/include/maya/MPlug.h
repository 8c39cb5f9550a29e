#pragma once
// A plug: one attribute of one node, with a logical index for every array on the attribute's
// path (weightList[5].weights[2]). Reading a missing array element gives the attribute's default
// and creates nothing; writing creates it. Reading an output that is dirty runs the node's
// compute first; writing only marks what it affects dirty. A plug with an incoming connection
// reads its source and refuses writes (kFailure).

#include <maya/MDGContext.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MIntArray;
class MPlugArray;
class MString;

namespace host {
class NodeRecord;
class AttributeRecord;
}

class MPlug {
public:
    MPlug();
    // Null when the node does not have the attribute (or the node was destroyed).
    MPlug(const MObject& node, const MObject& attribute);
    MPlug(const MPlug& other);
    MPlug(MPlug&& other) noexcept;
    MPlug& operator=(const MPlug& other);
    MPlug& operator=(MPlug&& other) noexcept;
    ~MPlug();

    bool isNull(MStatus* status = nullptr) const;
    MObject node(MStatus* status = nullptr) const;
    MObject attribute(MStatus* status = nullptr) const;
    // "node.longName[3].child" with long names and every index.
    MString name(MStatus* status = nullptr) const;
    // Short names; only the plug's own attribute unless useFullAttributePath.
    MString partialName(bool includeNodeName = false, bool includeNonMandatoryIndices = false,
                        bool includeInstancedIndices = false, bool useAlias = false,
                        bool useFullAttributePath = false, bool useLongNames = false,
                        MStatus* status = nullptr) const;

    // Same node, attribute and indices.
    bool operator==(const MPlug& other) const;
    bool operator!=(const MPlug& other) const { return !(*this == other); }
    // Same attribute (any node, any index).
    bool operator==(const MObject& attribute) const;
    bool operator!=(const MObject& attribute) const { return !(*this == attribute); }

    // An array attribute without its own index.
    bool isArray(MStatus* status = nullptr) const;
    // An array attribute with its index set.
    bool isElement(MStatus* status = nullptr) const;
    bool isCompound(MStatus* status = nullptr) const;
    bool isChild(MStatus* status = nullptr) const;
    bool isConnected(MStatus* status = nullptr) const;
    bool isDestination(MStatus* status = nullptr) const;
    bool isSource(MStatus* status = nullptr) const;

    // The array plug of an element; fails for a non-element.
    MPlug array(MStatus* status = nullptr) const;
    // The compound plug of a child; fails for a top-level attribute.
    MPlug parent(MStatus* status = nullptr) const;

    // Existing elements of an array plug.
    unsigned int numElements(MStatus* status = nullptr) const;
    // Always usable on an array plug (a missing element reads as the default).
    MPlug elementByLogicalIndex(unsigned int logicalIndex, MStatus* status = nullptr) const;
    // The i-th existing element in ascending logical order; past the end: a null plug, kFailure.
    MPlug elementByPhysicalIndex(unsigned int physicalIndex, MStatus* status = nullptr) const;
    unsigned int logicalIndex(MStatus* status = nullptr) const;
    // On an array plug of `attribute` (or with a null attribute): the plug becomes element index.
    // On a descendant: the ancestor array of `attribute` gets that index. Else kInvalidParameter.
    MStatus selectAncestorLogicalIndex(unsigned int index,
                                       const MObject& attribute = MObject::kNullObj);
    unsigned int numChildren(MStatus* status = nullptr) const;
    MPlug child(MObject& attribute, MStatus* status = nullptr) const;
    MPlug child(unsigned int index, MStatus* status = nullptr) const;
    // Ascending logical indices of the existing elements; returns their count. Not const, as in Maya.
    unsigned int getExistingArrayAttributeIndices(MIntArray& indices, MStatus* status = nullptr);
    // Elements with a connection (either way), in ascending logical order.
    unsigned int numConnectedElements(MStatus* status = nullptr) const;
    MPlug connectionByPhysicalIndex(unsigned int index, MStatus* status = nullptr) const;
    // asDst: the source feeding this plug; asSrc: every destination, in connection order.
    // Returns whether the array is non-empty.
    bool connectedTo(MPlugArray& plugs, bool asDst, bool asSrc, MStatus* status = nullptr) const;

    // Numeric reads: bool is non-zero, int/short truncate, float narrows. A string, matrix,
    // data, message or compound plug gives 0 and kInvalidParameter.
    // Maya 2017's form: the context comes first (a non-const reference), so a status pointer
    // alone does not bind.
    bool asBool(MDGContext& context = MDGContext::fsNormal, MStatus* status = nullptr) const;
    int asInt(MDGContext& context = MDGContext::fsNormal, MStatus* status = nullptr) const;
    short asShort(MDGContext& context = MDGContext::fsNormal, MStatus* status = nullptr) const;
    float asFloat(MDGContext& context = MDGContext::fsNormal, MStatus* status = nullptr) const;
    double asDouble(MDGContext& context = MDGContext::fsNormal, MStatus* status = nullptr) const;
    MString asString(MDGContext& context = MDGContext::fsNormal, MStatus* status = nullptr) const;
    MObject asMObject(MDGContext& context = MDGContext::fsNormal, MStatus* status = nullptr) const;

    // Data values: a new data object (a matrix gives kMatrixData, a numeric compound
    // kNumericData, a typed attribute its data; an unset typed value gives its default or null).
    MStatus getValue(MObject& value, MDGContext& context = MDGContext::fsNormal) const;
    MStatus getValue(bool& value, MDGContext& context = MDGContext::fsNormal) const;
    MStatus getValue(int& value, MDGContext& context = MDGContext::fsNormal) const;
    MStatus getValue(short& value, MDGContext& context = MDGContext::fsNormal) const;
    MStatus getValue(float& value, MDGContext& context = MDGContext::fsNormal) const;
    MStatus getValue(double& value, MDGContext& context = MDGContext::fsNormal) const;
    MStatus getValue(MString& value, MDGContext& context = MDGContext::fsNormal) const;

    // Writes fail with kFailure on a connected destination and kInvalidParameter on a plug that
    // cannot hold that kind of value (an array, a compound, a message, a wrong data type).
    MStatus setValue(bool value);
    MStatus setValue(int value);
    MStatus setValue(short value);
    MStatus setValue(float value);
    MStatus setValue(double value);
    MStatus setValue(const MString& value);
    MStatus setValue(const char* value);
    MStatus setValue(MObject& value);
    MStatus setBool(bool value) { return setValue(value); }
    MStatus setInt(int value) { return setValue(value); }
    MStatus setShort(short value) { return setValue(value); }
    MStatus setFloat(float value) { return setValue(value); }
    MStatus setDouble(double value) { return setValue(value); }
    MStatus setString(const MString& value) { return setValue(value); }
    MStatus setMObject(MObject& value) { return setValue(value); }

    // Host use.
    static constexpr unsigned int kNoIndex = 0xFFFFFFFFu;
    MPlug(host::NodeRecord* node, host::AttributeRecord* attribute, const unsigned int* indices);
    host::NodeRecord* hostNode() const { return node_; }
    host::AttributeRecord* hostAttribute() const { return attribute_; }
    const unsigned int* hostIndices() const { return index_; }
    unsigned int* hostIndices() { return index_; }

private:
    static constexpr int kLevels = 4;
    host::NodeRecord* node_ = nullptr;
    host::AttributeRecord* attribute_ = nullptr;
    unsigned int index_[kLevels] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex};
};
