#pragma once
// A spatial search over points that each carry a caller's pointer: the engines find the vertices of a
// run that lie within a radius of a world-space point. A cloud is filled once (setCapacity, then
// addPoint) and then queried; a query's iterator belongs to the cloud and is valid until the next
// query on the same cloud.

#include <maya/MPoint.h>

class IPointCloud {
public:
    class IPointIterator {
    public:
        // The data and distance of the point that the last next() stopped at; meaningful only after
        // next() returned true.
        virtual void* getData() const = 0;
        virtual double getDistance() const = 0;
        // Moves to the following point of the query; false once the query is exhausted.
        virtual bool next() = 0;
        virtual ~IPointIterator() = default;
    };

    virtual ~IPointCloud() = default;
    virtual void setCapacity(unsigned int capacity) = 0;
    virtual void addPoint(void* data, MPoint point) = 0;
    // The points strictly closer than radius to point (see the implementation for completeness).
    virtual IPointIterator* getNearbyVerts(double radius, MPoint point) = 0;
};
