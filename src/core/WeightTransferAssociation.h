#pragma once
// How a destination mesh takes weights from a source: per destination vertex, the source vertices
// whose weighted sum makes up its value (VertexTransferInfo), and per destination influence, the
// source influences that feed it (InfluenceTransferInfo). The weight containers combine the two;
// the association itself is filled by its builders (mirror set-up, transfers) and then only read.
// A mirror table maps a mesh onto its own reflection across a coordinate plane of its object space.

#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPoint.h>
#include <maya/MString.h>
#include <maya/MVector.h>

#include <map>
#include <memory>
#include <vector>

namespace VarnwickGlobal {
// 3 marks a vertex table that is not a mirror table.
enum Axis { X = 0, Y = 1, Z = 2, NONE = 3 };
}

// How each destination vertex finds its sources; the layer command's words are "closestPoint",
// "uvSpace" and "vertexId".
enum VertexTransferAssociationType {
    VERTEX_TRANSFER_CLOSEST_POINT = 0,
    VERTEX_TRANSFER_UV_SPACE = 1,
    VERTEX_TRANSFER_VERTEX_ID = 2,
};

struct VertexWeight {
    unsigned vertexId = 0; // a source vertex
    double weight = 0.0;   // its share, not negative
};

struct VertexTransferInfo {
    bool isPositiveSide() const { return side > 0.0; }

    // Shares of one destination vertex's value: one (weight 1) in vertex id mode, else the three
    // corners of a source triangle with barycentric weights. Empty when no source point was found.
    std::vector<VertexWeight> sources;
    // Mirror tables only: destination vertices that take a share of this vertex (a source whose
    // weight is not within the tolerance of zero), ascending.
    std::vector<unsigned> dependents;
    // Mirror tables only: the coordinate on the mirror axis before reflection.
    double side = 0.0;
};

class VertexTransferAssociations {
public:
    // Rebuilds the table: for each destination vertex (its object-space point times
    // destinationMatrix, reflected across the axis plane when mirror), its sources on the source
    // mesh (placed by sourceMatrix). UV space and vertex id lookups that find nothing fall back to
    // the closest point. Throws StatusException, leaving the table as it was, for a mesh that
    // cannot be read, a source without faces where a closest point is needed, a mirror across an
    // axis other than X, Y or Z, or an unknown mode.
    void initVertexTransferFrom(MObject& sourceMesh, MObject& destinationMesh, bool mirror,
                                const MMatrix& sourceMatrix, const MMatrix& destinationMatrix,
                                VarnwickGlobal::Axis axis, VertexTransferAssociationType mode);

    // Throws StatusException for a mesh that cannot be read or has no faces, on which no closest
    // point can be found.
    static void requireClosestPointSource(MObject& mesh);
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
public:
    // The first record with that logical index, or null.
    InfluenceTransferInfo* findByLogicalIndex(unsigned logicalIndex) const;
};

class WeightTransferAssociation {
public:
    WeightTransferAssociation() = default;
    WeightTransferAssociation(const WeightTransferAssociation&) = delete;
    WeightTransferAssociation& operator=(const WeightTransferAssociation&) = delete;

    // Appends a record without sources; the list owns it.
    InfluenceTransferInfo* addInfluence(unsigned logicalIndex, const MVector& pivot, const MString& path);
    // pairs: source logical index -> destination logical index. Every record's sources are
    // replaced by the source indices paired with its logical index, ascending; pairs naming a
    // destination without a record are ignored.
    void setInfluencesMap(const std::map<unsigned, unsigned>& pairs);

    bool isInitialized() const { return !influences.empty() && vertexAssociations.isInitialized(); }

    VertexTransferAssociations vertexAssociations;
    InfluenceTransferInfoVec influences; // in the skin cluster's influence order
};

// Barycentric weights of p in the triangle abc from unsigned areas: they sum to 1 only when p lies
// in the triangle, and are never negative. A triangle of area below 1e-6 gives 0.3333 each.
void calcBaryCoords_area(MPoint a, MPoint b, MPoint c, const MPoint& p, double weights[3]);
