/*
 * Implements the numeric data record and the rule that turns a written number into what a numeric
 * attribute stores. A numeric value keeps four double slots. setValue first reduces a
 * multi-component type to its element type, so a k3Float component is narrowed exactly like a
 * kFloat. numericToStored holds the per-type rules and is also applied when a connection copies a
 * value into a numeric attribute.
 */
#include "graph/Data.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace host {

DataRecord* dataRecord(const MObject& obj)
{
    Record* r = obj.hostRecord();
    // Checks the kind before the static_cast, so a node record or an object with no record gives
    // null instead of a wrong cast.
    return (r && r->kind() == Record::Kind::Data) ? static_cast<DataRecord*>(r) : nullptr;
}

Ref<DataRecord> NumericData::clone() const
{
    Ref<NumericData> copy = makeRef<NumericData>(type_);
    // All four slots are copied, whatever componentCount is; unused slots keep their value, zero
    // unless something set them.
    for (int i = 0; i < 4; ++i)
        copy->values_[i] = values_[i];
    return copy;
}

int NumericData::componentCount(MFnNumericData::Type type)
{
    switch (type) {
    case MFnNumericData::kBoolean:
    case MFnNumericData::kByte:
    case MFnNumericData::kChar:
    case MFnNumericData::kShort:
    case MFnNumericData::kLong:
    case MFnNumericData::kFloat:
    case MFnNumericData::kDouble: return 1;
    case MFnNumericData::k2Short:
    case MFnNumericData::k2Long:
    case MFnNumericData::k2Float:
    case MFnNumericData::k2Double: return 2;
    case MFnNumericData::k3Short:
    case MFnNumericData::k3Long:
    case MFnNumericData::k3Float:
    case MFnNumericData::k3Double: return 3;
    case MFnNumericData::k4Double: return 4;
    // Any type not listed, such as kInvalid or kAddr, counts as zero components.
    default: return 0;
    }
}

// The component type of a (possibly multi-component) numeric type.
static MFnNumericData::Type elementType(MFnNumericData::Type type)
{
    switch (type) {
    case MFnNumericData::k2Short:
    case MFnNumericData::k3Short: return MFnNumericData::kShort;
    case MFnNumericData::k2Long:
    case MFnNumericData::k3Long: return MFnNumericData::kLong;
    case MFnNumericData::k2Float:
    case MFnNumericData::k3Float: return MFnNumericData::kFloat;
    case MFnNumericData::k2Double:
    case MFnNumericData::k3Double:
    case MFnNumericData::k4Double: return MFnNumericData::kDouble;
    default: return type;
    }
}

void NumericData::setValue(int i, double v)
{
    // i must be 0 to 3, since values_ has four slots and the index is used as given.
    values_[i] = numericToStored(elementType(type_), v);
}

static double clampToInteger(double value, double lo, double hi)
{
    // NaN is tested first because it compares false against both bounds and would otherwise reach
    // trunc.
    if (std::isnan(value))
        return 0;
    if (value <= lo)
        return lo;
    if (value >= hi)
        return hi;
    // Truncates toward zero: 3.9 gives 3 and -3.9 gives -3; for kByte, -5 gives 0 and 300 gives
    // 255.
    return std::trunc(value);
}

double numericToStored(MFnNumericData::Type type, double value)
{
    switch (type) {
    case MFnNumericData::kBoolean: return value != 0 ? 1 : 0;
    case MFnNumericData::kByte: return clampToInteger(value, 0, UCHAR_MAX);
    case MFnNumericData::kChar: return clampToInteger(value, CHAR_MIN, CHAR_MAX);
    case MFnNumericData::kShort: return clampToInteger(value, SHRT_MIN, SHRT_MAX);
    case MFnNumericData::kLong: return clampToInteger(value, INT_MIN, INT_MAX);
    case MFnNumericData::kFloat:
        if (std::isnan(value))
            return value;
        // Out-of-range values become signed infinity; in-range values round to the nearest float,
        // so 0.1 becomes about 0.100000001.
        if (value > FLT_MAX)
            return HUGE_VAL;
        if (value < -FLT_MAX)
            return -HUGE_VAL;
        return double(float(value));
    // kDouble and every type without a case, including multi-component types, pass through
    // unchanged.
    default: return value;
    }
}

} // namespace host
