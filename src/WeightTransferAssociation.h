#pragma once
// How a destination mesh takes weights from a source: per destination vertex, the source vertices
// whose weighted sum makes up its value (VertexTransferInfo), and per destination influence, the
// source influences that feed it (InfluenceTransferInfo). The weight containers combine the two;
// the association itself is filled by its builders (mirror set-up, transfers) and then only read.

#include <maya/MString.h>
#include <maya/MVector.h>

#include <memory>
#include <vector>

namespace VarnwickGlobal {
// 3 marks a vertex table that is not a mirror table.
enum Axis { X = 0, Y = 1, Z = 2, NONE = 3 };
}

struct VertexWeight {
    unsigned vertexId = 0; // a source vertex
    double weight = 0.0;   // its share, not negative
};

struct VertexTransferInfo {
    bool isPositiveSide() const { return side > 0.0; }

    // Shares of one destination vertex's value; they sum to 1.
    std::vector<VertexWeight> sources;
    // Mirror tables only: destination vertices whose sources include this vertex, ascending.
    std::vector<unsigned> dependents;
    // Mirror tables only: the coordinate on the mirror axis before reflection.
    double side = 0.0;
};

class VertexTransferAssociations {
public:
    // Bounds-checked: a vertex outside the table is a caller error and throws std::out_of_range.
    const VertexTransferInfo& getVertexTransferInfo(unsigned vertex) const { return vertexInfos.at(vertex); }
    VarnwickGlobal::Axis getMirrorAxis() const { return mirrorAxis; }
    bool isInitialized() const { return !vertexInfos.empty(); }

    std::vector<VertexTransferInfo> vertexInfos; // by destination vertex
    VarnwickGlobal::Axis mirrorAxis = VarnwickGlobal::NONE;
};

struct InfluenceTransferInfo {
    MVector pivot;              // bind-pose position; zero when it could not be read
    unsigned logicalIndex = 0;  // in the destination skin cluster
    MString path;               // full DAG path name
    std::vector<unsigned> sourceInfluences; // source logical indices that feed this influence
};

// Owns its records.
class InfluenceTransferInfoVec : public std::vector<std::unique_ptr<InfluenceTransferInfo>> {
};

class WeightTransferAssociation {
public:
    WeightTransferAssociation() = default;
    WeightTransferAssociation(const WeightTransferAssociation&) = delete;
    WeightTransferAssociation& operator=(const WeightTransferAssociation&) = delete;

    // Appends a record without sources; the list owns it.
    InfluenceTransferInfo* addInfluence(unsigned logicalIndex, const MVector& pivot, const MString& path);

    bool isInitialized() const { return !influences.empty() && vertexAssociations.isInitialized(); }

    VertexTransferAssociations vertexAssociations;
    InfluenceTransferInfoVec influences; // in the skin cluster's influence order
};
