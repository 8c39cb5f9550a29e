#pragma once
// A numeric value of up to four components as a data object (for example the three floats of a
// colour element written with MPlug::setValue(MObject)).

#include <maya/MFnData.h>

class MFnNumericData : public MFnData {
public:
    enum Type {
        kInvalid,
        kBoolean,
        kByte,
        kChar,
        kShort,
        k2Short,
        k3Short,
        kLong,
        kInt = kLong,
        k2Long,
        k2Int = k2Long,
        k3Long,
        k3Int = k3Long,
        kFloat,
        k2Float,
        k3Float,
        kDouble,
        k2Double,
        k3Double,
        k4Double,
        kAddr,
        kLast
    };

    MFnNumericData() = default;
    explicit MFnNumericData(MObject& object, MStatus* status = nullptr);
    explicit MFnNumericData(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override { return MFn::kNumericData; }

    // A new value of that type, all components 0; the set is attached to it.
    MObject create(Type type, MStatus* status = nullptr);
    Type numericType(MStatus* status = nullptr);

    // Setters and getters fail with kInvalidParameter when the component count differs from the
    // value's type. Values are converted to the value's component type.
    MStatus setData(int a, int b);
    MStatus setData(int a, int b, int c);
    MStatus setData(float a, float b);
    MStatus setData(float a, float b, float c);
    MStatus setData(double a, double b);
    MStatus setData(double a, double b, double c);
    MStatus setData(double a, double b, double c, double d);
    MStatus setData2Int(int a, int b) { return setData(a, b); }
    MStatus setData3Int(int a, int b, int c) { return setData(a, b, c); }
    MStatus setData2Float(float a, float b) { return setData(a, b); }
    MStatus setData3Float(float a, float b, float c) { return setData(a, b, c); }
    MStatus setData2Double(double a, double b) { return setData(a, b); }
    MStatus setData3Double(double a, double b, double c) { return setData(a, b, c); }
    MStatus setData4Double(double a, double b, double c, double d) { return setData(a, b, c, d); }

    MStatus getData(int& a, int& b);
    MStatus getData(int& a, int& b, int& c);
    MStatus getData(float& a, float& b);
    MStatus getData(float& a, float& b, float& c);
    MStatus getData(double& a, double& b);
    MStatus getData(double& a, double& b, double& c);
    MStatus getData(double& a, double& b, double& c, double& d);
    MStatus getData3Float(float& a, float& b, float& c) { return getData(a, b, c); }
    MStatus getData3Double(double& a, double& b, double& c) { return getData(a, b, c); }

private:
    MStatus set(int count, const double* values);
    MStatus get(int count, double* values);
};
