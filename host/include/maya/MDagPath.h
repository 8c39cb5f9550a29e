#pragma once
// A path of DAG nodes from below the world down to one node ("|root|arm|hand"). There is no
// instancing, so every DAG node has exactly one path. A default path is invalid; a path becomes
// invalid when one of its nodes leaves the graph or is moved elsewhere.

#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <vector>

class MMatrix;
class MString;

class MDagPath {
public:
    MDagPath() = default;

    // The path of a DAG node in the graph; anything else fails (kInvalidParameter).
    static MStatus getAPathTo(const MObject& node, MDagPath& path);

    bool isValid(MStatus* status = nullptr) const;
    MObject node(MStatus* status = nullptr) const;
    // The end node when it is a transform, else the transform above it.
    MObject transform(MStatus* status = nullptr) const;
    // True when the end node has the type, or is a transform with a shape directly below it
    // (intermediate shapes included) that has it. An invalid path: false and kFailure.
    bool hasFn(MFn::Type type, MStatus* status = nullptr) const;
    MFn::Type apiType(MStatus* status = nullptr) const;

    // Shapes directly below the end node, in child order, intermediate ones included.
    MStatus numberOfShapesDirectlyBelow(unsigned int& count) const;
    MStatus extendToShapeDirectlyBelow(unsigned int index);
    // A shape path stays as it is; a transform with exactly one non-intermediate shape below it
    // is extended to that shape; anything else fails.
    MStatus extendToShape();
    unsigned int childCount(MStatus* status = nullptr) const;
    MObject child(unsigned int index, MStatus* status = nullptr) const;
    // Appends a child of the end node (on an empty path: a node directly under the world).
    MStatus push(const MObject& child);
    MStatus pop(unsigned int count = 1);
    unsigned int length(MStatus* status = nullptr) const;

    MString fullPathName(MStatus* status = nullptr) const;
    // The node's name: names are unique across the scene, so the name alone is the shortest
    // unique path.
    MString partialPathName(MStatus* status = nullptr) const;
    // Object to world: the product of the local matrices from the end node up.
    MMatrix inclusiveMatrix(MStatus* status = nullptr) const;
    // The same without the end node's own matrix.
    MMatrix exclusiveMatrix(MStatus* status = nullptr) const;

    bool operator==(const MDagPath& other) const { return nodes_ == other.nodes_; }
    bool operator!=(const MDagPath& other) const { return !(*this == other); }

private:
    std::vector<MObject> nodes_;
};
