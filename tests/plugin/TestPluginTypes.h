#pragma once
// The node and data types of the test plug-in module. Tests reach inside its values through
// TestPluginAccess.h.

#include <maya/MPxData.h>
#include <maya/MPxNode.h>

#include <vector>

inline constexpr unsigned int kHostTestDataId = 0x7F0101;
inline constexpr unsigned int kHostTestNodeId = 0x7F0102;

// Exported by the module as hostTestDataValues: the numbers of a hostTestData value, or null.
using HostTestDataValues = std::vector<double>* (*)(MPxData* value);

// "hostTestData": a list of numbers.
//   ASCII form:  the count, then the numbers: "3 1 2.5 -4".
//   Binary form: the count as a 4-byte unsigned integer, then each number as an 8-byte double,
//                in the machine's byte order.
// Both reads refuse a count that is missing or negative, numbers that are missing or not
// numbers, and (binary) a length other than 4 + 8 × count; a refused read leaves the value as
// it was.
class HostTestData : public MPxData {
public:
    MStatus readASCII(const MArgList& args, unsigned int& lastParsed) override;
    MStatus readBinary(std::istream& in, unsigned int length) override;
    MStatus writeASCII(std::ostream& out) override;
    MStatus writeBinary(std::ostream& out) override;
    void copy(const MPxData& source) override;
    MTypeId typeId() const override;
    MString name() const override;

    std::vector<double> values;
};

// "hostTestNode":
//   "input"/"in"        double
//   "values"/"vals"     hostTestData, storable, not connectable; postConstructor gives each node
//                       its own empty value
//   "sum"/"sum"         double output, input + the sum of values
//   "copiedFrom"/"cf"   string; copyInternalData writes the source node's name into it
class HostTestNode : public MPxNode {
public:
    void postConstructor() override;
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
    void copyInternalData(MPxNode* source) override;
};
