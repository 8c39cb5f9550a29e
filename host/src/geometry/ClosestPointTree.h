#pragma once
// Closest-point queries on a mesh's fan triangles through a bounding-volume hierarchy built once,
// with a grid of cells that answers most queries near the mesh without a walk of the hierarchy.
// The tree keeps its own copy of the points, so it stays valid whatever happens to the mesh
// afterwards. Queries only read it: any number of threads may query one tree at once.

#include "foundation/Vec3.h"
#include "geometry/MeshGeometry.h"

#include <cstddef>
#include <vector>

namespace host {

// The point of triangle (a, b, c) closest to p, with its squared distance and barycentric
// weights: point = baryA·a + baryB·b + (1 − baryA − baryB)·c. Exact up to rounding, for any
// triangle, degenerate ones included.
struct TrianglePoint {
    Vec3 point;
    double distance2 = 0.0;
    double baryA = 0.0, baryB = 0.0;
};
TrianglePoint closestPointOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);

// Where origin + t·direction crosses the plane of triangle (a, b, c), with the crossing's weights
// hit = (1 − u − v)·a + u·b + v·c; false when parallel or when a weight is below −tolerance.
bool rayTriangle(const Vec3& origin, const Vec3& direction, const Vec3& a, const Vec3& b,
                 const Vec3& c, double tolerance, double& t, double& u, double& v);

class ClosestPointTree {
public:
    struct Hit {
        TrianglePoint closest;
        int face = -1;
        int triangle = -1; // local fan triangle within the face
        int vertices[3] = {-1, -1, -1}; // its corners (face-vertex slots 0, t+1, t+2)
    };

    // An empty tree for a mesh without faces.
    ClosestPointTree(const std::vector<Vec3>& points, const MeshTopology& topology);

    bool empty() const { return nodes_.empty(); }

    // The closest point of the mesh to p at a distance of at most maxDistance: the same answer as
    // testing every triangle with closestPointOnTriangle, where equal distances go to the lowest
    // face, then the lowest local triangle. False, with `hit` untouched, when there is none.
    bool closest(const Vec3& p, double maxDistance, Hit& hit) const;

    struct RayHit {
        double t;          // hit = origin + t·direction
        double bary1, bary2; // hit = bary1·corner0 + bary2·corner1 + (1 − bary1 − bary2)·corner2
        int face, triangle;
    };
    // Every fan triangle crossed by origin + t·direction with t in [tMin, tMax], in no particular
    // order. A crossing counts when its barycentric weights are at least −tolerance; triangles
    // parallel to the ray are never hit.
    void raycast(const Vec3& origin, const Vec3& direction, double tMin, double tMax,
                 double tolerance, std::vector<RayHit>& hits) const;

    // The corners of a fan triangle: the tree's copy of the mesh points.
    const std::vector<Vec3>& points() const { return points_; }

private:
    // One cache line: the boxes of both children and their lowest tie orders.
    struct alignas(64) Node {
        // Inner node: the boxes of its children, [axis][0] the first child's and [axis][1] the
        // second's, side by side so that one pass measures both. Rounded outwards: a box always
        // contains its triangles. Unused in a leaf.
        float lo[3][2], hi[3][2];
        int first; // leaf: first entry in triangles_; inner: index of the second child
        int count; // leaf: number of triangles; inner: 0 (the first child follows the node)
        int minOrder[2]; // inner: the lowest order of a triangle under each child
    };
    struct Triangle {
        int v[3];
        int face, local;
        int order; // the triangle's place in (face, local) order, which is also the tie order
    };

    struct Item { // what the build sorts: small, so that partitioning moves little memory
        float centroid[3];
        int triangle;
    };
    // Builds the subtree of items [begin, end) into node `index` on and gives its box and its
    // lowest triangle order; nodeCounts[m] is the node count of a subtree over m triangles. Below
    // `depth` levels from the root, the two halves are built at once on two threads.
    void build(const std::vector<Triangle>& triangles, std::vector<Item>& items, const std::vector<int>& nodeCounts,
               int begin, int end, int index, int depth, float lo[3], float hi[3], int& minOrder);

    // Cubic cells over the triangles' boxes, each listing in ascending order the triangles whose
    // box reaches into it, and a few wide triangles listed in none: a query whose search ball
    // stays within its point's cell is answered there, without walking the tree. The cells come in
    // blocks of 4 x 4 x 4, of which only those that list a triangle have room. None (no blocks) for
    // a mesh with points that are not finite, or too many wide triangles, or too sparse a spread.
    struct CellGrid {
        static constexpr unsigned kNoBlock = ~0u;
        double origin[3] = {0.0, 0.0, 0.0};
        double inverseSide = 0.0;
        long long dims[3] = {0, 0, 0};      // cells along each axis
        long long blockDims[3] = {0, 0, 0}; // blocks along each axis
        std::vector<unsigned> blocks;       // by block: its room (in 64 cells), or kNoBlock
        std::vector<unsigned> first;        // cell i of the rooms lists entries[first[i] .. first[i + 1])
        std::vector<int> entries;           // triangle orders
        std::vector<int> wide;              // triangles reaching into too many cells, in ascending order

        // The cell's place in the rooms, or -1 when no triangle reaches into its block.
        long long find(long long x, long long y, long long z) const
        {
            const unsigned room = blocks[size_t(((z >> 2) * blockDims[1] + (y >> 2)) * blockDims[0] + (x >> 2))];
            if (room == kNoBlock)
                return -1;
            return static_cast<long long>(room) * 64 + ((z & 3) << 4 | (y & 3) << 2 | (x & 3));
        }
    };
    void buildGrid();
    // The cell coordinate of x along axis k, -1 outside the cells; never decreasing with x.
    long long cellOf(double x, int k) const
    {
        const double t = (x - grid_.origin[k]) * grid_.inverseSide;
        if (!(t >= 0.0) || !(t < double(grid_.dims[k])))
            return -1;
        return static_cast<long long>(t);
    }

    std::vector<Vec3> points_;
    std::vector<Triangle> triangles_; // in leaf order, each leaf's in ascending order
    std::vector<Triangle> ordered_;   // in tie order: the cells' triangles
    CellGrid grid_;
    std::vector<Node> nodes_;         // depth first; the root is nodes_[0]
    float rootLo_[3] = {}, rootHi_[3] = {}; // the root's box
    double scale_ = 0.0; // largest coordinate magnitude: sets the rounding slack of the pruning
};

} // namespace host
