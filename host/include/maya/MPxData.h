#pragma once
// The base of plug-in data types. Only the kinds of data are here so far: plug-ins can name them
// when registering; hosting plug-in data values comes with data hosting.

class MPxData {
public:
    enum Type { kData, kGeometryData, kLast };

    MPxData() = default;
    virtual ~MPxData() = default;
};
