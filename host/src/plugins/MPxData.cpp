/*
 * Default serialization hooks for plug-in data: each of the four reports kNotImplemented unless a
 * subclass overrides it.
 */
#include <maya/MPxData.h>

MStatus MPxData::readASCII(const MArgList&, unsigned int&)
{
    return MStatus::kNotImplemented;
}

MStatus MPxData::readBinary(std::istream&, unsigned int)
{
    return MStatus::kNotImplemented;
}

MStatus MPxData::writeASCII(std::ostream&)
{
    return MStatus::kNotImplemented;
}

MStatus MPxData::writeBinary(std::ostream&)
{
    return MStatus::kNotImplemented;
}
