#pragma once
// The base of plug-in data types. Values are made by the type's registered creator and owned by
// the host; a copy of a value is a new one from the creator given copy(source).
//
// Scene files: writeASCII's text follows `setAttr ".attr" -type "<name>"` verbatim; on load its
// tokens come back to readASCII from index 0, which must leave the index past what it used.
// writeBinary's bytes are stored with their count; on load readBinary gets the stream at the
// value and that count, and the host skips exactly that many bytes afterwards, whatever was read.
// A read that fails leaves the attribute as postConstructor set it.

#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <iosfwd>

class MString;

class MPxData {
public:
    enum Type { kData, kGeometryData, kLast };

    MPxData() = default;
    virtual ~MPxData() = default;

    // The base forms fail with kNotImplemented: a type without them is not saved in that form.
    virtual MStatus readASCII(const MArgList& argList, unsigned int& endOfTheLastParsedElement);
    virtual MStatus readBinary(std::istream& in, unsigned int length);
    virtual MStatus writeASCII(std::ostream& out);
    virtual MStatus writeBinary(std::ostream& out);

    // This value becomes a copy of src (a value of the same type).
    virtual void copy(const MPxData& src) = 0;
    virtual MTypeId typeId() const = 0;
    virtual MString name() const = 0;
};
