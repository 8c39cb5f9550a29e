#pragma once
// Data records: the values behind data MObjects (numeric, matrix, component; mesh and plug-in
// data are added by their own units by deriving from DataRecord). A data record lives while any
// MObject or attribute value refers to it. Plug values hold their own record; reading a plug
// hands out a clone, so changing that object never changes the plug.

#include "graph/Records.h"

#include <maya/MFnData.h>
#include <maya/MFnNumericData.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>

#include <vector>

namespace host {

class DataRecord : public Record {
public:
    DataRecord() : Record(Kind::Data) {}
    // An independent value with the same content (a copy-on-write payload may stay shared).
    virtual Ref<DataRecord> clone() const = 0;
    // The kind of typed attribute that accepts this value.
    virtual MFnData::Type dataType() const = 0;
    // The registered type id of plug-in data; 0 for every other kind.
    virtual unsigned int pluginTypeId() const { return 0; }
};

// The data record behind obj, or null when obj is not a data object.
DataRecord* dataRecord(const MObject& obj);

// Up to four numeric components, stored as doubles and converted to the component type on write.
class NumericData : public DataRecord {
public:
    explicit NumericData(MFnNumericData::Type type) : type_(type) {}
    MFn::Type apiType() const override { return MFn::kNumericData; }
    MFnData::Type dataType() const override { return MFnData::kNumeric; }
    Ref<DataRecord> clone() const override;

    MFnNumericData::Type numericType() const { return type_; }
    // 1 to 4; 0 for kInvalid/kAddr.
    int componentCount() const { return componentCount(type_); }
    static int componentCount(MFnNumericData::Type type);
    double value(int i) const { return values_[i]; }
    void setValue(int i, double v);

private:
    MFnNumericData::Type type_;
    double values_[4] = {0, 0, 0, 0};
};

class MatrixData : public DataRecord {
public:
    explicit MatrixData(const MMatrix& m = MMatrix()) : matrix(m) {}
    MFn::Type apiType() const override { return MFn::kMatrixData; }
    MFnData::Type dataType() const override { return MFnData::kMatrix; }
    Ref<DataRecord> clone() const override { return makeRef<MatrixData>(matrix); }

    MMatrix matrix;
};

// A single-indexed component (vertices, edges or faces): elements in insertion order, with
// optional per-element weights (soft selection).
class ComponentData : public DataRecord {
public:
    explicit ComponentData(MFn::Type type) : type_(type) {}
    MFn::Type apiType() const override { return type_; }
    MFnData::Type dataType() const override { return MFnData::kComponentList; }
    Ref<DataRecord> clone() const override { return makeRef<ComponentData>(*this); }

    ComponentData(const ComponentData& o)
        : DataRecord(), type_(o.type_), elements(o.elements), influence(o.influence), seam(o.seam),
          hasWeights(o.hasWeights), complete(o.complete), completeCount(o.completeCount)
    {
    }

    MFn::Type type_;
    std::vector<int> elements;
    std::vector<float> influence; // per element, filled only when hasWeights
    std::vector<float> seam;
    bool hasWeights = false;
    bool complete = false; // "every element", with completeCount elements
    int completeCount = 0;
};

// Converts a number to what an attribute of that numeric type stores: booleans become 0/1,
// integer types truncate toward zero and clamp to their range (NaN gives 0), floats narrow.
double numericToStored(MFnNumericData::Type type, double value);

} // namespace host
