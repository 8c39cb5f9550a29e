#pragma once
// One value in a node's data block: an input (already pulled through its connection when the
// handle was made) or an output being written. Reads never compute. asFloat3/asDouble3/
// asMatrix/asString return references to the handle's own copy: write with set*.

#include <maya/HostSlot.h>
#include <maya/MFnData.h>
#include <maya/MFnNumericData.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTypeId.h>
#include <maya/MTypes.h>

class MPlug;
class MPxData;

class MDataHandle {
public:
    MDataHandle() = default;

    bool asBool() const;
    char asChar() const;
    short asShort() const;
    // As in Maya, a reference; here to a copy of the value read: write with set().
    int& asInt() const;
    float asFloat() const;
    double asDouble() const;
    float3& asFloat3() const;
    double3& asDouble3();
    MMatrix& asMatrix();
    MString& asString();
    // The stored data object itself (not a copy), so that a compute can fill an output in place.
    MObject data();
    MObject asMesh() const;
    // The plug-in value behind the handle (owned by the host); null when there is none.
    MPxData* asPluginData() const;

    void set(bool value);
    void set(int value);
    void set(short value);
    void set(float value);
    void set(double value);
    void set(const MMatrix& value);
    void set(const MString& value);
    void set(float a, float b, float c);
    void set(double a, double b, double c);
    void set3Float(float a, float b, float c) { set(a, b, c); }
    void set3Double(double a, double b, double c) { set(a, b, c); }
    // Stores a copy of the data object (copy-on-write payloads share until written).
    MStatus set(const MObject& data);
    MStatus setMObject(const MObject& data) { return set(data); }
    // Stores the value itself; the host owns it from here on, even when the call fails (then it
    // is deleted): a value of an unregistered type or of another type than the attribute's.
    MStatus set(MPxData* data);
    // This value becomes a copy of source's.
    MStatus copy(const MDataHandle& source);
    void setClean();

    MDataHandle child(const MObject& attribute);
    MObject attribute();

    // Host use: a handle on the storage of plug.
    explicit MDataHandle(const MPlug& plug) : plug_(plug) {}
    const MPlug& hostPlug() const { return plug_.get(); }
    // Host use: a handle on a value about to be set, not yet stored anywhere (what
    // MPxNode::setInternalValueInContext is given). Reads give that value; writes do nothing.
    static MDataHandle incoming(double number);
    static MDataHandle incoming(const MString& text);
    static MDataHandle incoming(const MObject& data);

private:
    double number() const;
    void setNumber(double value);

    host::PlugSlot plug_; // null for an incoming value
    bool incoming_ = false;
    double incomingNumber_ = 0;
    MObject incomingData_;
    mutable int int_ = 0;
    mutable float3 float3_ = {0, 0, 0};
    double3 double3_ = {0, 0, 0};
    host::MatrixSlot matrix_;
    host::StringSlot string_;
};
