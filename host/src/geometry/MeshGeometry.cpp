/*
 * Builds and edits an indexed polygon mesh. MeshTopology holds per-face vertex counts and the flat
 * face-vertex list, with prefix offsets for faces and for their fan triangles. MeshGeometry adds
 * vertex positions, optional UVs, optional per-vertex colours and a closest-point tree. The create
 * functions and the point and UV setters validate their input; on failure they set error and
 * return null or false, leaving stored data unchanged. Vertex adjacency and the tree are built on
 * first use, and point edits call pointsChanged so that a later tree request rebuilds from the new
 * points.
 */
#include "geometry/MeshGeometry.h"

#include "geometry/ClosestPointTree.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace host {

namespace {

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool checkPoints(const std::vector<Vec3>& points, std::string& error)
{
    for (size_t i = 0; i < points.size(); ++i) {
        if (!finite(points[i])) {
            error = "point " + std::to_string(i) + " is not finite";
            return false;
        }
    }
    return true;
}

} // namespace

std::shared_ptr<const MeshTopology> MeshTopology::create(int numVertices, std::vector<int> counts,
                                                         std::vector<int> connects,
                                                         std::string& error)
{
    if (numVertices < 0) {
        error = "negative vertex count " + std::to_string(numVertices);
        return nullptr;
    }
    // The sum is 64-bit so that a huge count list cannot overflow before it is compared with
    // connects.size().
    std::int64_t total = 0;
    for (size_t f = 0; f < counts.size(); ++f) {
        if (counts[f] < 3) {
            error = "face " + std::to_string(f) + " has " + std::to_string(counts[f]) +
                    " vertices (at least 3 needed)";
            return nullptr;
        }
        total += counts[f];
    }
    if (total != std::int64_t(connects.size())) {
        error = "face vertex counts add up to " + std::to_string(total) + " but " +
                std::to_string(connects.size()) + " face vertices are given";
        return nullptr;
    }

    std::shared_ptr<MeshTopology> topology(new MeshTopology);
    topology->numVertices_ = numVertices;
    // Each table gets one extra entry, so face f spans [offsets[f], offsets[f+1]). For example,
    // counts {4, 3} give faceOffsets {0, 4, 7} and triangleOffsets {0, 2, 3}: a quad holding two
    // fan triangles and a triangle holding one.
    topology->faceOffsets_.resize(counts.size() + 1);
    topology->triangleOffsets_.resize(counts.size() + 1);
    int offset = 0, triangles = 0;
    for (size_t f = 0; f < counts.size(); ++f) {
        topology->faceOffsets_[f] = offset;
        topology->triangleOffsets_[f] = triangles;
        const int* face = connects.data() + offset;
        for (int k = 0; k < counts[f]; ++k) {
            const int v = face[k];
            if (v < 0 || v >= numVertices) {
                error = "face " + std::to_string(f) + " uses vertex " + std::to_string(v) +
                        " of a mesh with " + std::to_string(numVertices) + " vertices";
                return nullptr;
            }
            // Repeats are searched for only among the face's earlier corners. This is quadratic in
            // face size but needs no extra storage.
            if (std::find(face, face + k, v) != face + k) {
                error = "face " + std::to_string(f) + " uses vertex " + std::to_string(v) + " twice";
                return nullptr;
            }
        }
        offset += counts[f];
        triangles += counts[f] - 2;
    }
    topology->faceOffsets_.back() = offset;
    topology->triangleOffsets_.back() = triangles;
    topology->counts_ = std::move(counts);
    topology->connects_ = std::move(connects);
    return topology;
}

int MeshTopology::faceOfTriangle(int triangle) const
{
    // The last offset not above `triangle`; faces have at least one triangle, so it is unique.
    auto it = std::upper_bound(triangleOffsets_.begin(), triangleOffsets_.end(), triangle);
    // With triangleOffsets {0, 2, 3}, triangle 1 stops at the 2 (index 1), giving face 0; triangle
    // 2 stops at the 3 (index 2), giving face 1.
    return int(it - triangleOffsets_.begin()) - 1;
}

IndexSpan MeshTopology::neighbours(int vertex) const
{
    // Adjacency is built exactly once, on the first call, even with concurrent callers. vertex
    // must be in [0, numVertices()), because the offsets are not range-checked.
    std::call_once(adjacencyOnce_, [this] { buildAdjacency(); });
    const int first = adjacencyOffsets_[vertex];
    return {adjacency_.data() + first, adjacencyOffsets_[vertex + 1] - first};
}

void MeshTopology::buildAdjacency() const
{
    // Each face-vertex contributes its two face edges at both ends; then every vertex's run is
    // sorted and its repeats (edges shared by two faces) removed.
    std::vector<int> offsets(size_t(numVertices_) + 1, 0);
    for (int f = 0; f < numPolygons(); ++f)
        for (int v : faceVertices(f))
            offsets[size_t(v) + 1] += 2;
    // Prefix sum: each vertex's count becomes the start offset of its run.
    for (int v = 0; v < numVertices_; ++v)
        offsets[size_t(v) + 1] += offsets[v];

    // One write cursor per vertex, each starting at the beginning of its run.
    std::vector<int> slots(offsets.begin(), offsets.end() - 1);
    std::vector<int> all(size_t(offsets.back()));
    for (int f = 0; f < numPolygons(); ++f) {
        const IndexSpan face = faceVertices(f);
        for (int k = 0; k < face.size(); ++k) {
            const int v = face[k];
            // Stores the next and the previous corner around v in this face.
            all[size_t(slots[v]++)] = face[(k + 1) % face.size()];
            all[size_t(slots[v]++)] = face[(k + face.size() - 1) % face.size()];
        }
    }

    adjacencyOffsets_.assign(size_t(numVertices_) + 1, 0);
    int out = 0;
    for (int v = 0; v < numVertices_; ++v) {
        auto first = all.begin() + offsets[v], last = all.begin() + offsets[size_t(v) + 1];
        std::sort(first, last);
        // A quad 0,1,2,3 and a triangle 0,1,4 give vertex 0 the run {1,3,1,4}, which sorts to
        // {1,1,3,4} and deduplicates to {1,3,4}.
        last = std::unique(first, last);
        adjacencyOffsets_[v] = out;
        // Runs are compacted toward the front of all. out never passes offsets[v], so a run is
        // written no later than where it is read.
        out = int(std::copy(first, last, all.begin() + out) - all.begin());
    }
    adjacencyOffsets_[size_t(numVertices_)] = out;
    all.resize(size_t(out));
    all.shrink_to_fit();
    adjacency_ = std::move(all);
}

std::shared_ptr<MeshGeometry> MeshGeometry::create(std::vector<Vec3> points,
                                                   std::vector<int> counts,
                                                   std::vector<int> connects, std::string& error)
{
    if (!checkPoints(points, error))
        return nullptr;
    auto topology =
        MeshTopology::create(int(points.size()), std::move(counts), std::move(connects), error);
    if (!topology)
        return nullptr;
    std::shared_ptr<MeshGeometry> mesh(new MeshGeometry);
    mesh->topology_ = std::move(topology);
    mesh->points_ = std::move(points);
    return mesh;
}

bool MeshGeometry::setPoints(std::vector<Vec3> points, std::string& error)
{
    // The topology fixes the vertex count, so only replacements of the same length are accepted.
    if (points.size() != points_.size()) {
        error = std::to_string(points.size()) + " points given for a mesh with " +
                std::to_string(points_.size()) + " vertices";
        return false;
    }
    if (!checkPoints(points, error))
        return false;
    points_ = std::move(points);
    pointsChanged();
    return true;
}

bool MeshGeometry::setPoint(int vertex, const Vec3& point, std::string& error)
{
    if (vertex < 0 || vertex >= numVertices()) {
        error = "vertex " + std::to_string(vertex) + " is out of range (" +
                std::to_string(numVertices()) + " vertices)";
        return false;
    }
    if (!finite(point)) {
        error = "point for vertex " + std::to_string(vertex) + " is not finite";
        return false;
    }
    points_[size_t(vertex)] = point;
    pointsChanged();
    return true;
}

void MeshGeometry::pointsChanged()
{
    // A fresh slot: copies that still have the old points keep the old tree. An unshared empty
    // slot stays, so that editing points one by one allocates nothing.
    if (treeSlot_.use_count() > 1 || treeSlot_->tree)
        treeSlot_ = std::make_shared<TreeSlot>();
}

std::shared_ptr<const ClosestPointTree> MeshGeometry::closestPointTree() const
{
    // The local copy keeps the slot alive while it is locked, even if treeSlot_ is later swapped
    // out by pointsChanged.
    std::shared_ptr<TreeSlot> slot = treeSlot_;
    std::lock_guard<std::mutex> lock(slot->mutex);
    if (!slot->tree)
        slot->tree = std::make_shared<ClosestPointTree>(points_, *topology_);
    return slot->tree;
}

bool MeshGeometry::setUVs(std::vector<float> u, std::vector<float> v, std::vector<int> uvIds,
                          std::string& error)
{
    if (u.size() != v.size()) {
        error = std::to_string(u.size()) + " u values but " + std::to_string(v.size()) +
                " v values";
        return false;
    }
    // Empty uvIds are allowed; otherwise there must be one id per face vertex, for example 7 for
    // counts {4, 3}.
    if (!uvIds.empty() && int(uvIds.size()) != topology_->numFaceVertices()) {
        error = std::to_string(uvIds.size()) + " UV ids for " +
                std::to_string(topology_->numFaceVertices()) + " face vertices";
        return false;
    }
    for (size_t i = 0; i < u.size(); ++i) {
        if (!std::isfinite(u[i]) || !std::isfinite(v[i])) {
            error = "UV " + std::to_string(i) + " is not finite";
            return false;
        }
    }
    for (size_t i = 0; i < uvIds.size(); ++i) {
        if (uvIds[i] < 0 || size_t(uvIds[i]) >= u.size()) {
            error = "UV id " + std::to_string(uvIds[i]) + " at face vertex " + std::to_string(i) +
                    " is out of range (" + std::to_string(u.size()) + " UVs)";
            return false;
        }
    }
    // Every check runs before anything is stored, so a failed call keeps the old UVs.
    u_ = std::move(u);
    v_ = std::move(v);
    uvIds_ = std::move(uvIds);
    return true;
}

void MeshGeometry::setColour(int vertex, const Colour& colour)
{
    assert(vertex >= 0 && vertex < numVertices());
    // Colours are allocated on the first set, with every vertex starting as unsetColour().
    if (colours_.empty())
        colours_.assign(points_.size(), unsetColour());
    colours_[size_t(vertex)] = colour;
}

} // namespace host
