#include "geometry/ClosestPointTree.h"

#include "foundation/Parts.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

namespace host {

namespace {

constexpr int kLeafSize = 4;
constexpr int kMaxStack = 128; // the median split keeps the depth near log2(triangles / kLeafSize)
// The triangles of a cell beyond which a query walks the tree instead.
constexpr unsigned kCrowdedCell = 64;

// The nearest float at or below (above) a double, so float boxes still contain their triangles.
float roundDown(double x)
{
    constexpr float kMax = std::numeric_limits<float>::max();
    if (x > kMax)
        return kMax;
    if (x < -kMax)
        return -std::numeric_limits<float>::infinity();
    float f = float(x);
    return double(f) > x ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}
float roundUp(double x)
{
    constexpr float kMax = std::numeric_limits<float>::max();
    if (x > kMax)
        return std::numeric_limits<float>::infinity();
    if (x < -kMax)
        return -kMax;
    float f = float(x);
    return double(f) < x ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

TrianglePoint onSegment(const Vec3& p, const Vec3& a, const Vec3& b)
{
    const Vec3 ab = b - a;
    const double len2 = length2(ab);
    double t = len2 > 0.0 ? dot(p - a, ab) / len2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    TrianglePoint r;
    r.point = a + ab * t;
    r.distance2 = length2(p - r.point);
    r.baryA = 1.0 - t;
    r.baryB = t;
    return r;
}

// Closest point of a triangle that has no usable interior (collinear or repeated corners): the
// closest point of its three sides.
TrianglePoint onDegenerate(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c)
{
    TrianglePoint best = onSegment(p, a, b); // weights (a, b)
    TrianglePoint bc = onSegment(p, b, c);   // weights (b, c)
    if (bc.distance2 < best.distance2) {
        best = bc;
        best.baryB = bc.baryA;
        best.baryA = 0.0;
    }
    TrianglePoint ca = onSegment(p, c, a); // weights (c, a)
    if (ca.distance2 < best.distance2) {
        best = ca;
        best.baryA = ca.baryB;
        best.baryB = 0.0;
    }
    return best;
}

TrianglePoint at(const Vec3& p, const Vec3& q, double baryA, double baryB)
{
    TrianglePoint r;
    r.point = q;
    r.distance2 = length2(p - q);
    r.baryA = baryA;
    r.baryB = baryB;
    return r;
}

} // namespace

TrianglePoint closestPointOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c)
{
    // Voronoi regions of the corners, then of the sides, then the interior.
    const Vec3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0)
        return at(p, a, 1.0, 0.0);

    const Vec3 bp = p - b;
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3)
        return at(p, b, 0.0, 1.0);

    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        const double v = d1 / (d1 - d3);
        return at(p, a + ab * v, 1.0 - v, v);
    }

    const Vec3 cp = p - c;
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6)
        return at(p, c, 0.0, 0.0);

    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        const double w = d2 / (d2 - d6);
        return at(p, a + ac * w, 1.0 - w, 0.0);
    }

    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return at(p, b + (c - b) * w, 0.0, 1.0 - w);
    }

    const double sum = va + vb + vc;
    if (sum > 0.0) {
        const double v = vb / sum, w = vc / sum;
        if (v >= 0.0 && w >= 0.0 && v + w <= 1.0)
            return at(p, a + ab * v + ac * w, 1.0 - v - w, v);
    }
    return onDegenerate(p, a, b, c);
}

ClosestPointTree::ClosestPointTree(const std::vector<Vec3>& points, const MeshTopology& topology)
    : points_(points)
{
    assert(int(points.size()) == topology.numVertices());
    const int n = topology.numTriangles();
    if (n == 0)
        return;

    std::vector<Triangle> triangles;
    std::vector<Item> items;
    triangles.reserve(size_t(n));
    items.reserve(size_t(n));
    for (int f = 0; f < topology.numPolygons(); ++f) {
        const IndexSpan face = topology.faceVertices(f);
        for (int local = 0; local < face.size() - 2; ++local) {
            const Triangle tri{{face[0], face[local + 1], face[local + 2]}, f, local, int(triangles.size())};
            const Vec3 c =
                (points_[size_t(tri.v[0])] + points_[size_t(tri.v[1])] + points_[size_t(tri.v[2])]) *
                (1.0 / 3.0);
            // Float centroids only steer the splits; the boxes and distances stay exact.
            items.push_back({{float(c.x), float(c.y), float(c.z)}, int(triangles.size())});
            triangles.push_back(tri);
        }
    }
    for (const Vec3& q : points_)
        scale_ = std::max({scale_, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});

    // Splits are always at the middle, so a subtree's node count depends on its size alone, and
    // each subtree's place in the arrays is known before it is built: the halves of the upper
    // levels are built at once, each into its own places, as the one thread would build them.
    std::vector<int> sizes{n};
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i] > kLeafSize)
            for (int half : {sizes[i] / 2, sizes[i] - sizes[i] / 2})
                if (std::find(sizes.begin(), sizes.end(), half) == sizes.end())
                    sizes.push_back(half);
    std::sort(sizes.begin(), sizes.end());
    std::vector<int> nodeCounts(size_t(n) + 1, 0);
    // Only the sizes that occur are filled, smallest first, so that each half's count is known.
    for (int m : sizes)
        nodeCounts[size_t(m)] = m <= kLeafSize ? 1 : 1 + nodeCounts[size_t(m / 2)] + nodeCounts[size_t(m - m / 2)];
    nodes_.resize(size_t(nodeCounts[size_t(n)]));
    triangles_.resize(size_t(n));
    int depth = 0;
    while ((1u << depth) < threadCount() && depth < 6)
        ++depth;
    int minOrder = 0;
    build(triangles, items, nodeCounts, 0, n, 0, depth, rootLo_, rootHi_, minOrder);
    ordered_ = std::move(triangles);
    buildGrid();
}

void ClosestPointTree::buildGrid()
{
    constexpr long long kMaxCellsPerTriangle = 64;
    constexpr std::size_t kMaxWide = 8;
    constexpr std::size_t kSmall = std::size_t(1) << 15; // a part's least work, in triangles or cells
    const std::size_t n = ordered_.size();

    // The box and the area, from parts that are then combined in order.
    struct Extent {
        std::size_t part;
        double lo[3], hi[3], logArea; // the sum of the logarithms of the areas that are not 0
        std::size_t withArea;
        bool finite;
    };
    std::vector<Extent> extents;
    std::mutex extentsMutex;
    inParts(n, kSmall, [&](std::size_t first, std::size_t last) {
        Extent e{first, {}, {}, 0.0, 0, true};
        for (int k = 0; k < 3; ++k) {
            e.lo[k] = std::numeric_limits<double>::infinity();
            e.hi[k] = -std::numeric_limits<double>::infinity();
        }
        for (std::size_t t = first; t < last; ++t) {
            const Triangle& tri = ordered_[t];
            const Vec3& a = points_[size_t(tri.v[0])];
            const Vec3& b = points_[size_t(tri.v[1])];
            const Vec3& c = points_[size_t(tri.v[2])];
            for (const Vec3* q : {&a, &b, &c})
                for (int k = 0; k < 3; ++k) {
                    e.finite = e.finite && std::isfinite((*q)[k]);
                    e.lo[k] = std::min(e.lo[k], (*q)[k]);
                    e.hi[k] = std::max(e.hi[k], (*q)[k]);
                }
            const double area = 0.5 * length(cross(b - a, c - a));
            if (area > 0.0 && std::isfinite(area)) {
                e.logArea += std::log(area);
                ++e.withArea;
            }
        }
        std::lock_guard<std::mutex> lock(extentsMutex);
        extents.push_back(e);
    });
    std::sort(extents.begin(), extents.end(), [](const Extent& l, const Extent& r) { return l.part < r.part; });
    double lo[3], hi[3], logArea = 0.0;
    std::size_t withArea = 0;
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::numeric_limits<double>::infinity();
        hi[k] = -std::numeric_limits<double>::infinity();
    }
    for (const Extent& e : extents) {
        if (!e.finite)
            return;
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], e.lo[k]);
            hi[k] = std::max(hi[k], e.hi[k]);
        }
        logArea += e.logArea;
        withArea += e.withArea;
    }

    // Cells about one and a half times as wide as the triangles (by their areas' geometric mean, which
    // a few large triangles do not sway), with no more blocks over the box than two per triangle.
    const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    double side = withArea > 0 ? 1.5 * std::sqrt(std::exp(logArea / double(withArea))) : 0.0;
    if (!(side > 1e-6 * extent))
        side = extent / std::cbrt(double(n));
    if (!(side > 0.0) || !std::isfinite(side))
        return;
    auto blockCount = [&](double width) {
        double count = 1.0;
        for (int k = 0; k < 3; ++k)
            count *= std::floor((hi[k] - lo[k]) / width / 4.0) + 2.0;
        return count;
    };
    while (blockCount(side) > 2.0 * double(n) + 8.0)
        side *= 1.25;
    CellGrid grid;
    grid.inverseSide = 1.0 / side;
    // The cells start off the box by an uneven part of a side, so that their walls rarely pass
    // through the vertices of a regular mesh, where a query's ball would reach past its cell.
    for (int k = 0; k < 3; ++k) {
        grid.origin[k] = lo[k] - 0.381966 * side;
        grid.dims[k] = static_cast<long long>(std::floor((hi[k] - grid.origin[k]) * grid.inverseSide)) + 1;
        grid.blockDims[k] = (grid.dims[k] + 3) / 4;
    }
    const std::size_t blockTotal = size_t(grid.blockDims[0] * grid.blockDims[1] * grid.blockDims[2]);
    grid_ = std::move(grid);

    // Each triangle's cells, found once; the blocks they fall in are marked.
    struct Span {
        int first[3];
        unsigned char extra[3]; // cells beyond the first along each axis; 255: a wide triangle
    };
    std::vector<Span> spans(n);
    std::vector<std::atomic<unsigned char>> touched(blockTotal);
    std::atomic<std::size_t> total{0}, wideCount{0};
    inParts(n, kSmall, [&](std::size_t first, std::size_t last) {
        std::size_t entries = 0, wide = 0;
        for (std::size_t t = first; t < last; ++t) {
            const Triangle& tri = ordered_[t];
            long long c0[3], c1[3], count = 1;
            for (int k = 0; k < 3; ++k) {
                const double a = points_[size_t(tri.v[0])][k], b = points_[size_t(tri.v[1])][k],
                             c = points_[size_t(tri.v[2])][k];
                c0[k] = cellOf(std::min({a, b, c}), k);
                c1[k] = cellOf(std::max({a, b, c}), k);
                count *= c1[k] - c0[k] + 1;
            }
            if (count > kMaxCellsPerTriangle) {
                spans[t] = {{0, 0, 0}, {255, 255, 255}};
                ++wide;
                continue;
            }
            entries += size_t(count);
            spans[t] = {
                {int(c0[0]), int(c0[1]), int(c0[2])},
                {(unsigned char)(c1[0] - c0[0]), (unsigned char)(c1[1] - c0[1]), (unsigned char)(c1[2] - c0[2])}};
            for (long long z = c0[2] >> 2; z <= c1[2] >> 2; ++z)
                for (long long y = c0[1] >> 2; y <= c1[1] >> 2; ++y)
                    for (long long x = c0[0] >> 2; x <= c1[0] >> 2; ++x)
                        touched[size_t((z * grid_.blockDims[1] + y) * grid_.blockDims[0] + x)].store(
                            1, std::memory_order_relaxed);
        }
        total += entries;
        wideCount += wide;
    });
    if (wideCount > kMaxWide) {
        grid_ = CellGrid();
        return;
    }
    for (std::size_t t = 0; t < n && grid_.wide.size() < wideCount; ++t)
        if (spans[t].extra[0] == 255)
            grid_.wide.push_back(int(t));
    // The marked blocks get rooms in block order; rooms for cells beyond a few per triangle, or
    // more entries than an index holds, and there are no cells.
    grid_.blocks.assign(blockTotal, CellGrid::kNoBlock);
    unsigned rooms = 0;
    for (std::size_t b = 0; b < blockTotal; ++b)
        if (touched[b].load(std::memory_order_relaxed))
            grid_.blocks[b] = rooms++;
    std::vector<std::atomic<unsigned char>>().swap(touched);
    if (std::size_t(rooms) * 64 > 16 * n + 4096 || total >= std::numeric_limits<unsigned>::max()) {
        grid_ = CellGrid();
        return;
    }

    // The cells are counted, given their starts and filled (in any order, from several parts),
    // and each list is then sorted into ascending order.
    auto forEachCell = [&](std::size_t first, std::size_t last, auto visit) {
        for (std::size_t t = first; t < last; ++t) {
            const Span& span = spans[t];
            if (span.extra[0] == 255)
                continue;
            for (long long z = span.first[2]; z <= span.first[2] + span.extra[2]; ++z)
                for (long long y = span.first[1]; y <= span.first[1] + span.extra[1]; ++y)
                    for (long long x = span.first[0]; x <= span.first[0] + span.extra[0]; ++x)
                        visit(int(t), size_t(grid_.find(x, y, z)));
        }
    };
    const std::size_t cells = std::size_t(rooms) * 64;
    std::vector<std::atomic<unsigned>> cursors(cells);
    inParts(n, kSmall, [&](std::size_t first, std::size_t last) {
        forEachCell(first, last, [&](int, std::size_t cell) { cursors[cell].fetch_add(1, std::memory_order_relaxed); });
    });
    std::vector<unsigned>& starts = grid_.first;
    starts.resize(cells + 1);
    starts[0] = 0;
    for (std::size_t c = 0; c < cells; ++c) {
        starts[c + 1] = starts[c] + cursors[c].load(std::memory_order_relaxed);
        cursors[c].store(starts[c], std::memory_order_relaxed);
    }
    grid_.entries.resize(total);
    inParts(n, kSmall, [&](std::size_t first, std::size_t last) {
        forEachCell(first, last, [&](int order, std::size_t cell) {
            grid_.entries[cursors[cell].fetch_add(1, std::memory_order_relaxed)] = order;
        });
    });
    std::vector<std::atomic<unsigned>>().swap(cursors);
    inParts(cells, kSmall, [&](std::size_t first, std::size_t last) {
        for (std::size_t c = first; c < last; ++c)
            std::sort(grid_.entries.begin() + starts[c], grid_.entries.begin() + starts[c + 1]);
    });
}

void ClosestPointTree::build(const std::vector<Triangle>& triangles, std::vector<Item>& items,
                             const std::vector<int>& nodeCounts, int begin, int end, int index, int depth,
                             float boxLo[3], float boxHi[3], int& minOrder)
{
    Node node{};

    if (end - begin <= kLeafSize) {
        double lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::numeric_limits<double>::infinity();
            hi[k] = -std::numeric_limits<double>::infinity();
        }
        node.first = begin;
        node.count = end - begin;
        // Ascending order within the leaf lets a query stop at the first that cannot win a tie.
        std::sort(items.begin() + begin, items.begin() + end,
                  [](const Item& l, const Item& r) { return l.triangle < r.triangle; });
        minOrder = items[size_t(begin)].triangle;
        for (int i = begin; i < end; ++i) {
            const Triangle& tri = triangles[size_t(items[size_t(i)].triangle)];
            triangles_[size_t(i)] = tri;
            for (int corner = 0; corner < 3; ++corner) {
                const Vec3& q = points_[size_t(tri.v[corner])];
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], q[k]);
                    hi[k] = std::max(hi[k], q[k]);
                }
            }
        }
        for (int k = 0; k < 3; ++k) {
            boxLo[k] = roundDown(lo[k]);
            boxHi[k] = roundUp(hi[k]);
        }
        nodes_[size_t(index)] = node;
        return;
    }

    // Median split along the widest axis of the centroids: both halves are never empty, so the
    // depth stays logarithmic even when centroids coincide.
    float clo[3], chi[3];
    for (int k = 0; k < 3; ++k)
        clo[k] = chi[k] = items[size_t(begin)].centroid[k];
    for (int i = begin + 1; i < end; ++i)
        for (int k = 0; k < 3; ++k) {
            clo[k] = std::min(clo[k], items[size_t(i)].centroid[k]);
            chi[k] = std::max(chi[k], items[size_t(i)].centroid[k]);
        }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (chi[k] - clo[k] > chi[axis] - clo[axis])
            axis = k;
    const int mid = begin + (end - begin) / 2;
    std::nth_element(items.begin() + begin, items.begin() + mid, items.begin() + end,
                     [axis](const Item& l, const Item& r) { return l.centroid[axis] < r.centroid[axis]; });

    // The box is the union of the children's boxes.
    node.count = 0;
    float aLo[3], aHi[3], bLo[3], bHi[3];
    node.first = index + 1 + nodeCounts[size_t(mid - begin)];
    auto second = [&] {
        build(triangles, items, nodeCounts, mid, end, node.first, depth - 1, bLo, bHi, node.minOrder[1]);
    };
    if (depth > 0 && end - begin >= 1 << 16) {
        std::thread other(second);
        build(triangles, items, nodeCounts, begin, mid, index + 1, depth - 1, aLo, aHi, node.minOrder[0]);
        other.join();
    } else {
        build(triangles, items, nodeCounts, begin, mid, index + 1, depth - 1, aLo, aHi, node.minOrder[0]);
        second();
    }
    minOrder = std::min(node.minOrder[0], node.minOrder[1]);
    for (int k = 0; k < 3; ++k) {
        node.lo[k][0] = aLo[k];
        node.lo[k][1] = bLo[k];
        node.hi[k][0] = aHi[k];
        node.hi[k][1] = bHi[k];
        boxLo[k] = std::min(aLo[k], bLo[k]);
        boxHi[k] = std::max(aHi[k], bHi[k]);
    }
    nodes_[size_t(index)] = node;
}

namespace {

// How far a coordinate lies outside [lo, hi], 0 inside: branch-free, the same value as the
// comparisons would give.
inline double outside(double v, double lo, double hi) { return std::max(std::max(lo - v, v - hi), 0.0); }

// The squared distance from p to the box [lo, hi], 0 inside.
inline double distance2ToBox(const Vec3& p, const float lo[3], const float hi[3])
{
    const double dx = outside(p.x, lo[0], hi[0]);
    const double dy = outside(p.y, lo[1], hi[1]);
    const double dz = outside(p.z, lo[2], hi[2]);
    return dx * dx + dy * dy + dz * dz;
}

// distance2ToBox for both children's boxes at once, in the same operations per lane, so each
// lane is bit for bit what distance2ToBox gives (a max may keep the other zero of a ±0 pair,
// which the square makes +0 either way). p is finite, so no lane is NaN.
inline void distance2ToChildren(const __m128d p[3], const float lo[3][2], const float hi[3][2], double& first,
                                double& second)
{
    auto outside2 = [&](int k) {
        const __m128d l = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lo[k]))));
        const __m128d h = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(hi[k]))));
        const __m128d d = _mm_max_pd(_mm_max_pd(_mm_sub_pd(l, p[k]), _mm_sub_pd(p[k], h)), _mm_setzero_pd());
        return _mm_mul_pd(d, d);
    };
    const __m128d sum = _mm_add_pd(_mm_add_pd(outside2(0), outside2(1)), outside2(2));
    first = _mm_cvtsd_f64(sum);
    second = _mm_cvtsd_f64(_mm_unpackhi_pd(sum, sum));
}

} // namespace

bool ClosestPointTree::closest(const Vec3& p, double maxDistance, Hit& hit) const
{
    if (nodes_.empty() || !(maxDistance >= 0.0) || !std::isfinite(p.x) || !std::isfinite(p.y) ||
        !std::isfinite(p.z))
        return false;

    // A box is skipped only when it is farther than the best distance plus a slack that covers
    // the rounding of both distances, so the tree finds exactly what testing every triangle finds.
    // The same holds for a triangle's own box, tested before the triangle itself.
    const double slack =
        1e-9 * (scale_ + std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)})) + 1e-300;
    double best2 = maxDistance * maxDistance;
    auto limitFor = [slack](double d2) {
        const double d = std::sqrt(d2) + slack;
        return d * d;
    };
    double limit2 = limitFor(best2);
    const Triangle* bestTri = nullptr;
    TrianglePoint bestPoint;
    // Once the best is at distance 0, only a triangle earlier in the tie order can replace it, so
    // subtrees and triangles from its order on are skipped; before that, nothing is.
    int cut = std::numeric_limits<int>::max();
    // A triangle whose box is within the limit is measured; false when it, and any later one in
    // the tie order, cannot win.
    auto consider = [&](const Triangle& tri) {
        if (tri.order >= cut)
            return false;
        const Vec3& a = points_[size_t(tri.v[0])];
        const Vec3& b = points_[size_t(tri.v[1])];
        const Vec3& c = points_[size_t(tri.v[2])];
        const double dx = outside(p.x, std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}));
        const double dy = outside(p.y, std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}));
        const double dz = outside(p.z, std::min({a.z, b.z, c.z}), std::max({a.z, b.z, c.z}));
        if (dx * dx + dy * dy + dz * dz > limit2)
            return true;
        const TrianglePoint q = closestPointOnTriangle(p, a, b, c);
        const bool better = q.distance2 < best2 || (q.distance2 == best2 && (!bestTri || tri.order < bestTri->order));
        if (better) {
            best2 = q.distance2;
            limit2 = limitFor(best2);
            bestTri = &tri;
            bestPoint = q;
            if (best2 == 0.0)
                cut = tri.order;
        }
        return true;
    };

    auto finish = [&] {
        if (!bestTri)
            return false;
        hit.closest = bestPoint;
        hit.face = bestTri->face;
        hit.triangle = bestTri->local;
        for (int k = 0; k < 3; ++k)
            hit.vertices[k] = bestTri->v[k];
        return true;
    };

    // The triangles of p's cell first. Any triangle that could beat the best has a box within the
    // limit of p (the walk below prunes by the same test), so when the ball of that radius, widened
    // past the rounding of its bounds, stays in the cell, every such triangle is listed there.
    if (!grid_.blocks.empty()) {
        long long cell[3];
        for (int k = 0; k < 3; ++k)
            cell[k] = cellOf(p[k], k);
        if (cell[0] >= 0 && cell[1] >= 0 && cell[2] >= 0) {
            const long long listed = grid_.find(cell[0], cell[1], cell[2]);
            const unsigned begin = listed >= 0 ? grid_.first[size_t(listed)] : 0;
            const unsigned end = listed >= 0 ? grid_.first[size_t(listed) + 1] : 0;
            // A crowded cell (many triangles meeting at a point) is left to the walk, which
            // prunes within it.
            if (end - begin <= kCrowdedCell) {
                for (unsigned e = begin; e < end; ++e)
                    if (!consider(ordered_[size_t(grid_.entries[e])]))
                        break;
                for (int wide : grid_.wide)
                    if (!consider(ordered_[size_t(wide)]))
                        break;
                const double reach = std::sqrt(limit2) * (1.0 + 1e-12) +
                                     1e-12 * (scale_ + std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}));
                bool contained = true;
                for (int k = 0; k < 3 && contained; ++k)
                    contained = cellOf(p[k] - reach, k) == cell[k] && cellOf(p[k] + reach, k) == cell[k];
                if (contained)
                    return finish();
            }
        }
    }

    struct Entry {
        int node;
        int minOrder;
        double distance2;
    };
    Entry stack[kMaxStack];
    int top = 0;
    // The walk goes down the nearer child at once (of two as near, the one holding the earlier
    // triangle) and keeps the other for later.
    int index = 0;
    int minOrder = 0;
    double distance2 = distance2ToBox(p, rootLo_, rootHi_);
    const __m128d lanes[3] = {_mm_set1_pd(p.x), _mm_set1_pd(p.y), _mm_set1_pd(p.z)};
    for (;;) {
        if (distance2 <= limit2 && minOrder < cut) {
            const Node& node = nodes_[size_t(index)];
            if (node.count == 0) {
                const int near = index + 1, far = node.first;
                double dn, df;
                distance2ToChildren(lanes, node.lo, node.hi, dn, df);
                assert(top + 1 <= kMaxStack);
                if (dn < df || (dn == df && node.minOrder[0] <= node.minOrder[1])) {
                    if (df <= limit2 && node.minOrder[1] < cut)
                        stack[top++] = {far, node.minOrder[1], df};
                    index = near;
                    minOrder = node.minOrder[0];
                    distance2 = dn;
                } else {
                    if (dn <= limit2 && node.minOrder[0] < cut)
                        stack[top++] = {near, node.minOrder[0], dn};
                    index = far;
                    minOrder = node.minOrder[1];
                    distance2 = df;
                }
                continue;
            }
            for (int i = node.first; i < node.first + node.count; ++i)
                if (!consider(triangles_[size_t(i)]))
                    break; // the rest of the leaf comes later in the tie order still
        }
        if (top == 0)
            break;
        --top;
        index = stack[top].node;
        minOrder = stack[top].minOrder;
        distance2 = stack[top].distance2;
    }
    return finish();
}

bool rayTriangle(const Vec3& origin, const Vec3& direction, const Vec3& a, const Vec3& b,
                 const Vec3& c, double tolerance, double& t, double& u, double& v)
{
    // Moller-Trumbore: hit = (1 − u − v)·a + u·b + v·c.
    const Vec3 e1 = b - a, e2 = c - a;
    const Vec3 pvec = cross(direction, e2);
    const double det = dot(e1, pvec);
    if (det == 0.0 || !std::isfinite(det))
        return false;
    const double inv = 1.0 / det;
    const Vec3 tvec = origin - a;
    u = dot(tvec, pvec) * inv;
    if (u < -tolerance || u > 1.0 + tolerance)
        return false;
    const Vec3 qvec = cross(tvec, e1);
    v = dot(direction, qvec) * inv;
    if (v < -tolerance || u + v > 1.0 + tolerance)
        return false;
    t = dot(e2, qvec) * inv;
    return true;
}

void ClosestPointTree::raycast(const Vec3& origin, const Vec3& direction, double tMin, double tMax,
                               double tolerance, std::vector<RayHit>& hits) const
{
    if (nodes_.empty() || !(tMin <= tMax))
        return;
    // Slab test against a box grown by the rounding slack, for the parameter range.
    const double grow = 1e-9 * (scale_ + std::max({std::fabs(origin.x), std::fabs(origin.y),
                                                   std::fabs(origin.z)})) +
                        2.0 * tolerance * scale_;
    // The box of a child: lane 0 or 1 of its parent's boxes; the root's own for a parent of null.
    auto crosses = [&](const Node* parent, int lane) {
        double lo = tMin, hi = tMax;
        for (int k = 0; k < 3; ++k) {
            const double o = origin[k], d = direction[k];
            const float boxLo = parent ? parent->lo[k][lane] : rootLo_[k];
            const float boxHi = parent ? parent->hi[k][lane] : rootHi_[k];
            const double bl = double(boxLo) - grow, bh = double(boxHi) + grow;
            if (d == 0.0) {
                if (o < bl || o > bh)
                    return false;
                continue;
            }
            double t0 = (bl - o) / d, t1 = (bh - o) / d;
            if (t0 > t1)
                std::swap(t0, t1);
            lo = std::max(lo, t0);
            hi = std::min(hi, t1);
            if (lo > hi)
                return false;
        }
        return true;
    };

    // Only nodes whose box the ray crosses are stacked; the first child is taken before the second.
    if (!crosses(nullptr, 0))
        return;
    int stack[kMaxStack];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = nodes_[size_t(stack[--top])];
        if (node.count == 0) {
            assert(top + 2 <= kMaxStack);
            if (crosses(&node, 1))
                stack[top++] = node.first;
            if (crosses(&node, 0))
                stack[top++] = int(&node - nodes_.data()) + 1;
            continue;
        }
        for (int i = node.first; i < node.first + node.count; ++i) {
            const Triangle& tri = triangles_[size_t(i)];
            double t, u, v;
            if (rayTriangle(origin, direction, points_[size_t(tri.v[0])], points_[size_t(tri.v[1])],
                            points_[size_t(tri.v[2])], tolerance, t, u, v) &&
                t >= tMin && t <= tMax)
                hits.push_back({t, 1.0 - u - v, u, tri.face, tri.local});
        }
    }
}

} // namespace host
