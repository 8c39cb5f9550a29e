#pragma once
// How a destination mesh takes weights from a source: per destination vertex, the source vertices
// whose weighted sum makes up its value (VertexTransferInfo), and per destination influence, the
// source influences that feed it (InfluenceTransferInfo). The weight containers combine the two;
// the association itself is filled by its builders (mirror set-up, transfers) and then only read.
// A mirror table maps a mesh onto its own reflection across a coordinate plane of its object space.

#include "core/LargeBuffers.h"

#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPoint.h>
#include <maya/MString.h>
#include <maya/MVector.h>

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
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

// Written before it is read: a table's shared array of them is not zero-filled first.
struct VertexWeight {
    unsigned vertexId; // a source vertex
    double weight;     // its share, not negative
};

// A run of a table's shared array: one vertex's sources or dependents. Valid until the table is
// rebuilt, resized or written.
template <typename T>
class TableRun {
public:
    using value_type = T;
    using const_iterator = const T*;
    using iterator = const T*;

    TableRun() = default;
    TableRun(const T* first, std::size_t count) : first(first), count(count) {}

    const T* begin() const { return first; }
    const T* end() const { return first + count; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const T& operator[](std::size_t i) const { return first[i]; }
    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

private:
    const T* first = nullptr;
    std::size_t count = 0;
};

// One destination vertex's entry of a table, as a view of the table's shared arrays.
struct VertexTransferInfo {
    bool isPositiveSide() const { return side > 0.0; }

    // Shares of one destination vertex's value: one (weight 1) in vertex id mode, else the three
    // corners of a source triangle with barycentric weights. Empty when no source point was found.
    TableRun<VertexWeight> sources;
    // Mirror tables only: destination vertices that take a share of this vertex (a source whose
    // weight is not within the tolerance of zero), ascending.
    TableRun<unsigned> dependents;
    // Mirror tables only: the coordinate on the mirror axis before reflection.
    double side = 0.0;
};

// Per destination vertex, its sources, dependents and side, in shared arrays rather than two
// allocations per vertex: a run (first entry, count) per vertex into one array of sources and one
// of dependents, and an array of sides.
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
    VertexTransferInfo getVertexTransferInfo(unsigned vertex) const
    {
        if (vertex >= sides.size())
            throw std::out_of_range("vertex outside the transfer table");
        return (*this)[vertex];
    }
    // Unchecked: vertex must be below size().
    VertexTransferInfo operator[](unsigned vertex) const
    {
        VertexTransferInfo info;
        const Run& from = sourceRuns[vertex];
        info.sources = TableRun<VertexWeight>(sourceEntries.data() + from.first, from.count);
        const Run& to = dependentRuns[vertex];
        info.dependents = TableRun<unsigned>(dependentEntries.data() + to.first, to.count);
        info.side = sides[vertex];
        return info;
    }
    double getSide(unsigned vertex) const { return sides[vertex]; }
    unsigned size() const { return static_cast<unsigned>(sides.size()); }
    VarnwickGlobal::Axis getMirrorAxis() const { return mirrorAxis; }
    bool isInitialized() const { return !sides.empty(); }

    // Writing a table by hand. resize keeps the entries of the vertices it keeps; a new vertex has
    // no sources, no dependents and side 0. The setters replace one vertex's entry.
    void resize(unsigned vertexCount);
    void clear() { *this = VertexTransferAssociations(); }
    void setSources(unsigned vertex, const std::vector<VertexWeight>& sources);
    void setDependents(unsigned vertex, const std::vector<unsigned>& dependents);
    void setSide(unsigned vertex, double side) { sides.at(vertex) = side; }

    VarnwickGlobal::Axis mirrorAxis = VarnwickGlobal::NONE;

private:
    friend struct VertexTableBuilder;

    template <typename T>
    using Array = std::vector<T, UnsetAllocator<T>>;
    // Trivial, so that the arrays of a new table are first written by the tasks that fill them.
    struct Run {
        unsigned first; // the vertex's first entry
        unsigned count;
    };

    Array<Run> sourceRuns;    // by destination vertex
    Array<Run> dependentRuns; // by destination vertex
    Array<VertexWeight> sourceEntries;
    Array<unsigned> dependentEntries;
    Array<double> sides; // by destination vertex; its size is the table's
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
