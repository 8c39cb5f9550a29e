#pragma once
// One polygon mesh as the host stores it: points, faces as counts/connects, one optional UV set
// with a UV id per face-vertex, and optional per-vertex colours. The face topology is a separate
// immutable record shared by every copy, so copying a mesh copies only its per-vertex values.
// Triangles are the fan of each face from its first face-vertex: (0,1,2), (0,2,3), ...

#include "foundation/Vec3.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

class ClosestPointTree;

// A read-only run of ints inside a table.
struct IndexSpan {
    const int* first = nullptr;
    int count = 0;

    const int* begin() const { return first; }
    const int* end() const { return first + count; }
    int size() const { return count; }
    int operator[](int i) const { return first[i]; }
};

// Faces as parallel tables with prefix offsets, the fan-triangle numbering and the vertex
// adjacency. Built only by `create`, which validates the input; never modified afterwards. The
// adjacency is computed on first use, safely from any thread.
class MeshTopology {
public:
    // Null, with `error` saying what was wrong, unless every count is at least 3, the counts add
    // up to the number of connects and every face lists distinct vertices in [0, numVertices).
    static std::shared_ptr<const MeshTopology> create(int numVertices, std::vector<int> counts,
                                                      std::vector<int> connects, std::string& error);

    int numVertices() const { return numVertices_; }
    int numPolygons() const { return int(counts_.size()); }
    int numFaceVertices() const { return int(connects_.size()); }
    int numTriangles() const { return triangleOffsets_.back(); }

    const std::vector<int>& counts() const { return counts_; }
    const std::vector<int>& connects() const { return connects_; }

    // Index of the face's first face-vertex in `connects()`.
    int faceOffset(int face) const { return faceOffsets_[face]; }
    IndexSpan faceVertices(int face) const
    {
        return {connects_.data() + faceOffsets_[face], counts_[face]};
    }

    // Global number of the face's first fan triangle; the face's triangles follow it.
    int firstTriangle(int face) const { return triangleOffsets_[face]; }
    int faceTriangleCount(int face) const { return counts_[face] - 2; }
    // Face-vertex slots (0, t+1, t+2) of the face's local fan triangle t, as connects indices.
    void triangleFaceVertices(int face, int t, int out[3]) const
    {
        const int o = faceOffsets_[face];
        out[0] = o;
        out[1] = o + t + 1;
        out[2] = o + t + 2;
    }
    // The face owning global triangle `triangle` (in [0, numTriangles())).
    int faceOfTriangle(int triangle) const;

    // Vertices sharing an edge with `vertex`, each once, in ascending order.
    IndexSpan neighbours(int vertex) const;

private:
    MeshTopology() = default;
    void buildAdjacency() const;

    int numVertices_ = 0;
    std::vector<int> counts_;
    std::vector<int> connects_;
    std::vector<int> faceOffsets_;     // numPolygons + 1
    std::vector<int> triangleOffsets_; // numPolygons + 1

    mutable std::once_flag adjacencyOnce_;
    mutable std::vector<int> adjacencyOffsets_; // numVertices + 1
    mutable std::vector<int> adjacency_;
};

struct Colour {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

class MeshGeometry {
public:
    // Null, with `error` saying what was wrong, for bad topology (see MeshTopology::create) or a
    // point that is not finite.
    static std::shared_ptr<MeshGeometry> create(std::vector<Vec3> points, std::vector<int> counts,
                                                std::vector<int> connects, std::string& error);

    const MeshTopology& topology() const { return *topology_; }
    int numVertices() const { return int(points_.size()); }
    int numPolygons() const { return topology_->numPolygons(); }

    const std::vector<Vec3>& points() const { return points_; }
    // Fails (false, with `error`) unless there is one finite point per vertex.
    bool setPoints(std::vector<Vec3> points, std::string& error);
    bool setPoint(int vertex, const Vec3& point, std::string& error);

    // The UV set: coordinates, and per face-vertex a UV id into them (an empty id table = the
    // mesh has no UVs). `setUVs` fails, changing nothing, unless u and v have the same length and
    // there is one id per face-vertex, each in range.
    bool setUVs(std::vector<float> u, std::vector<float> v, std::vector<int> uvIds,
                std::string& error);
    bool hasUVs() const { return !uvIds_.empty(); }
    int numUVs() const { return int(u_.size()); }
    const std::vector<float>& uArray() const { return u_; }
    const std::vector<float>& vArray() const { return v_; }
    // UV id of face-vertex slot `faceVertex` (a connects index); only when hasUVs().
    int uvId(int faceVertex) const { return uvIds_[faceVertex]; }
    const std::vector<int>& uvIds() const { return uvIds_; }

    // Per-vertex colours: empty until one is set; then one per vertex, unset ones (-1,-1,-1,-1).
    bool hasColours() const { return !colours_.empty(); }
    const std::vector<Colour>& colours() const { return colours_; }
    void setColour(int vertex, const Colour& colour);
    static Colour unsetColour() { return {-1.0f, -1.0f, -1.0f, -1.0f}; }

    // The closest-point tree of the current points, built on first use (safely from any
    // thread) and shared by copies until their points change.
    std::shared_ptr<const ClosestPointTree> closestPointTree() const;

private:
    MeshGeometry() = default;
    void pointsChanged();

    struct TreeSlot {
        std::mutex mutex;
        std::shared_ptr<const ClosestPointTree> tree;
    };

    std::shared_ptr<const MeshTopology> topology_;
    std::vector<Vec3> points_;
    std::vector<float> u_, v_;
    std::vector<int> uvIds_;
    std::vector<Colour> colours_;
    mutable std::shared_ptr<TreeSlot> treeSlot_ = std::make_shared<TreeSlot>();
};

} // namespace host
