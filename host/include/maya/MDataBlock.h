#pragma once
// A node's values as its compute sees them. inputValue pulls connected inputs (copying the
// source's value into this node) and computes dirty outputs of other nodes on the way;
// outputValue gives a writable handle and computes nothing.

#include <maya/MArrayDataHandle.h>
#include <maya/MDataHandle.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MArrayDataHandle;
class MDataHandle;
class MObject;
class MPlug;

namespace host {
class NodeRecord;
}

class MDataBlock {
public:
    MDataBlock(const MDataBlock& other);
    MDataBlock& operator=(const MDataBlock& other);
    ~MDataBlock();

    MDataHandle inputValue(const MObject& attribute, MStatus* status = nullptr);
    MDataHandle inputValue(const MPlug& plug, MStatus* status = nullptr);
    MDataHandle outputValue(const MObject& attribute, MStatus* status = nullptr);
    MDataHandle outputValue(const MPlug& plug, MStatus* status = nullptr);
    MArrayDataHandle inputArrayValue(const MObject& attribute, MStatus* status = nullptr);
    MArrayDataHandle outputArrayValue(const MObject& attribute, MStatus* status = nullptr);
    MStatus setClean(const MPlug& plug);
    MStatus setClean(const MObject& attribute);
    bool isClean(const MPlug& plug, MStatus* status = nullptr);
    bool isClean(const MObject& attribute, MStatus* status = nullptr);

    // Host use: the block of a node (inside compute, or its persistent block outside).
    explicit MDataBlock(host::NodeRecord* node);

private:
    MPlug plugOf(const MObject& attribute, MStatus* status) const;

    host::NodeRecord* node_ = nullptr;
};
