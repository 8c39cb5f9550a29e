/*
 * Builds plane, cylinder and sphere meshes. Each maker first checks its sizes, subdivision counts
 * and an estimated vertex total. It then pushes points row by row or ring by ring, adds UVs, and
 * adds faces whose UV ids index those UVs. Builder::finish creates the MeshGeometry and attaches
 * the UV set. Ring supplies one angle table, so cylinder and sphere place ring vertices the same
 * way, and `symmetric` gives plane and cylinder heights and plane coordinates that mirror exactly.
 * Any failure returns null with `error` set.
 */
#include "geometry/PolyPrimitives.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace host {

namespace {

// checkCount compares against this. The estimates passed in are computed in 64 bits, so a large
// sx·sy does not overflow int before the comparison.
constexpr std::int64_t kMaxVertices = 50000000;
const double kPi = 3.14159265358979323846;

bool checkSize(const char* what, double value, std::string& error)
{
    // The negated comparison also rejects NaN, because NaN > 0 is false; isfinite then rejects
    // +infinity.
    if (!(value > 0.0) || !std::isfinite(value)) {
        error = std::string(what) + " must be a positive number, not " + std::to_string(value);
        return false;
    }
    return true;
}

bool checkSubdivisions(const char* what, int value, int minimum, std::string& error)
{
    if (value < minimum) {
        error = std::string(what) + " must be at least " + std::to_string(minimum) + ", not " +
                std::to_string(value);
        return false;
    }
    return true;
}

bool checkCount(std::int64_t vertices, std::string& error)
{
    if (vertices > kMaxVertices) {
        error = "too many subdivisions (" + std::to_string(vertices) + " vertices; at most " +
                std::to_string(kMaxVertices) + ")";
        return false;
    }
    return true;
}

// cos and −sin of 2πk/n for k in [0, n): ring point k lies at (r·c[k], ·, r·s[k]). Mirror pairs
// across X (k and n/2 − k when n is even) get exactly negated cosines and equal sines.
struct Ring {
    std::vector<double> c, s;
    explicit Ring(int n) : c(size_t(n)), s(size_t(n))
    {
        for (int k = 0; k < n; ++k) {
            const double angle = 2.0 * kPi * k / n;
            c[size_t(k)] = std::cos(angle);
            s[size_t(k)] = -std::sin(angle);
        }
        if (n % 2 != 0)
            return;
        for (int k = 0; k < n; ++k) {
            // m is k's mirror n/2 − k, wrapped into [0, n). For n = 8: 0 pairs with 4, 1 with 3,
            // and 5 with 7. k = 2 and k = 6 are their own mirrors, and their cosine is forced to
            // exactly 0.
            const int m = ((n / 2 - k) % n + n) % n;
            if (m == k)
                c[size_t(k)] = 0.0;
            else if (k < m) {
                // Only the lower index of each pair is copied from, so m's independently rounded
                // values are replaced by k's, negated for cos.
                c[size_t(m)] = -c[size_t(k)];
                s[size_t(m)] = s[size_t(k)];
            }
        }
    }
    // Ring vertex i sits at k = i + 1.
    double x(int i) const { return c[size_t((i + 1) % int(c.size()))]; }
    // x and z share the +1 shift, so vertex i uses angle 2π(i+1)/n, and i = n − 1 wraps around to
    // k = 0.
    double z(int i) const { return s[size_t((i + 1) % int(c.size()))]; }
};

// Integer-exact symmetric coordinate: (2i − n)/(2n)·size, so that i and n − i give exact negatives.
double symmetric(int i, int n, double size) { return double(2 * i - n) * size / double(2 * n); }

// Collects points, faces and one UV set side by side. face() appends one count, the vertex ids and
// the UV ids. The two lists must be the same length so that uvIds keeps one id per face-vertex,
// which setUVs requires.
struct Builder {
    std::vector<Vec3> points;
    std::vector<int> counts, connects;
    std::vector<float> u, v;
    std::vector<int> uvIds;

    int addUV(double uu, double vv)
    {
        u.push_back(float(uu));
        v.push_back(float(vv));
        // The new UV's id is its index in u and v.
        return int(u.size()) - 1;
    }
    void face(std::initializer_list<int> vertices, std::initializer_list<int> uvs)
    {
        counts.push_back(int(vertices.size()));
        connects.insert(connects.end(), vertices);
        uvIds.insert(uvIds.end(), uvs);
    }
    std::shared_ptr<MeshGeometry> finish(std::string& error)
    {
        // The vectors are moved out, so a Builder can be finished only once.
        auto mesh = MeshGeometry::create(std::move(points), std::move(counts), std::move(connects),
                                         error);
        // A UV failure drops the mesh, so the caller gets null with `error` rather than a mesh
        // without UVs.
        if (mesh && !mesh->setUVs(std::move(u), std::move(v), std::move(uvIds), error))
            mesh.reset();
        return mesh;
    }
};

// UVs of a cap disc: one per ring point, then the centre; `flip` mirrors the disc in v.
void capUVs(Builder& b, const Ring& ring, int n, double cu, double cv, double radius, bool flip,
            std::vector<int>& ids, int& centre)
{
    ids.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        ids[size_t(i)] = b.addUV(cu + radius * ring.x(i), cv + (flip ? -1.0 : 1.0) * radius * ring.z(i));
    centre = b.addUV(cu, cv);
}

} // namespace

std::shared_ptr<MeshGeometry> makePlane(double width, double height, int sx, int sy,
                                        std::string& error)
{
    // The || chain stops at the first failing check, so `error` describes that check. For example,
    // sx = sy = 10000 gives 100020001 vertices and fails checkCount.
    if (!checkSize("width", width, error) || !checkSize("height", height, error) ||
        !checkSubdivisions("subdivisionsX", sx, 1, error) ||
        !checkSubdivisions("subdivisionsY", sy, 1, error) ||
        !checkCount(std::int64_t(sx + 1) * (sy + 1), error))
        return nullptr;
    Builder b;
    for (int j = 0; j <= sy; ++j)
        for (int i = 0; i <= sx; ++i) {
            // z is negated so that row j = 0 lies at z = +h/2, and columns i and sx − i get
            // exactly opposite x.
            b.points.push_back({symmetric(i, sx, width), 0.0, -symmetric(j, sy, height)});
            // One UV is added per point in the same order, so UV ids equal vertex ids and faces
            // reuse the same numbers for both.
            b.addUV(double(i) / sx, double(j) / sy);
        }
    const int row = sx + 1;
    for (int j = 0; j < sy; ++j)
        for (int i = 0; i < sx; ++i) {
            const int a = i + j * row;
            // The quad goes a, a+1, a+1+row, a+row; with sx = 2 (row = 3), face 0 is (0, 1, 4, 3).
            b.face({a, a + 1, a + 1 + row, a + row}, {a, a + 1, a + 1 + row, a + row});
        }
    return b.finish(error);
}

std::shared_ptr<MeshGeometry> makeCylinder(double radius, double height, int sx, int sy,
                                           std::string& error)
{
    // (sx+1)(sy+3) is at least the real sx·(sy+1) + 2 points, so the check never lets a larger
    // mesh through.
    if (!checkSize("radius", radius, error) || !checkSize("height", height, error) ||
        !checkSubdivisions("subdivisionsAxis", sx, 3, error) ||
        !checkSubdivisions("subdivisionsHeight", sy, 1, error) ||
        !checkCount(std::int64_t(sx + 1) * (sy + 3), error))
        return nullptr;
    const Ring ring(sx);
    Builder b;
    for (int j = 0; j <= sy; ++j) {
        const double y = symmetric(j, sy, height);
        for (int i = 0; i < sx; ++i)
            b.points.push_back({radius * ring.x(i), y, radius * ring.z(i)});
    }
    // The cap centres follow all ring points: with sx = 4 and sy = 1, the rings take 0–7, bottom
    // is 8 and top is 9.
    const int bottom = int(b.points.size()), top = bottom + 1;
    b.points.push_back({0.0, -height / 2, 0.0});
    b.points.push_back({0.0, height / 2, 0.0});

    // Sides in u [0.375, 0.625] × v [0.3125, 0.6875], caps as discs below and above them.
    for (int j = 0; j <= sy; ++j)
        for (int i = 0; i <= sx; ++i)
            b.addUV(0.375 + 0.25 * i / sx, 0.3125 + 0.375 * j / sy);
    std::vector<int> bottomUV, topUV;
    int bottomCentre, topCentre;
    // Both discs have radius 0.15625. Centred at v = 0.15625 and 0.84375, they just touch the side
    // strip's v edges 0.3125 and 0.6875. The top disc is mirrored in v.
    capUVs(b, ring, sx, 0.5, 0.15625, 0.15625, false, bottomUV, bottomCentre);
    capUVs(b, ring, sx, 0.5, 0.84375, 0.15625, true, topUV, topCentre);

    // vertex wraps i = sx back to ring vertex 0 so the last side quad closes the ring. sideUV
    // keeps i = sx as a separate seam column with its own UVs.
    auto vertex = [sx](int i, int j) { return (i % sx) + j * sx; };
    auto sideUV = [sx](int i, int j) { return i + j * (sx + 1); };
    for (int j = 0; j < sy; ++j)
        for (int i = 0; i < sx; ++i)
            b.face({vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)},
                   {sideUV(i, j), sideUV(i + 1, j), sideUV(i + 1, j + 1), sideUV(i, j + 1)});
    // Bottom triangles list i + 1 before i, the reverse of the top ones, so the two caps wind in
    // opposite directions seen from +Y.
    for (int i = 0; i < sx; ++i)
        b.face({vertex(i + 1, 0), vertex(i, 0), bottom},
               {bottomUV[size_t((i + 1) % sx)], bottomUV[size_t(i)], bottomCentre});
    for (int i = 0; i < sx; ++i)
        b.face({vertex(i, sy), vertex(i + 1, sy), top},
               {topUV[size_t(i)], topUV[size_t((i + 1) % sx)], topCentre});
    return b.finish(error);
}

std::shared_ptr<MeshGeometry> makeSphere(double radius, int sx, int sy, std::string& error)
{
    // At least two height subdivisions leave at least one ring between the poles.
    if (!checkSize("radius", radius, error) ||
        !checkSubdivisions("subdivisionsAxis", sx, 3, error) ||
        !checkSubdivisions("subdivisionsHeight", sy, 2, error) ||
        !checkCount(std::int64_t(sx + 1) * (sy + 1), error))
        return nullptr;
    const Ring ring(sx);
    Builder b;
    for (int j = 1; j < sy; ++j) {
        // polar runs from 0 at the bottom pole to π at the top, and y = −radius·cos(polar) starts
        // from −radius. For sy = 4, j = 2 gives r = radius and y ≈ 0, the equator.
        const double polar = kPi * j / sy;
        const double y = -radius * std::cos(polar), r = radius * std::sin(polar);
        for (int i = 0; i < sx; ++i)
            b.points.push_back({r * ring.x(i), y, r * ring.z(i)});
    }
    const int bottom = int(b.points.size()), top = bottom + 1;
    b.points.push_back({0.0, -radius, 0.0});
    b.points.push_back({0.0, radius, 0.0});

    // Rings at v = j/sy with a seam column at u = 1; one pole UV per pole triangle.
    for (int j = 1; j < sy; ++j)
        for (int i = 0; i <= sx; ++i)
            b.addUV(double(i) / sx, double(j) / sy);
    // Each pole triangle gets its own pole UV in the middle of its column, at u = (i + 0.5)/sx,
    // rather than sharing one point.
    const int bottomPoleUV = int(b.u.size());
    for (int i = 0; i < sx; ++i)
        b.addUV((i + 0.5) / sx, 0.0);
    const int topPoleUV = int(b.u.size());
    for (int i = 0; i < sx; ++i)
        b.addUV((i + 0.5) / sx, 1.0);

    // Ring j (1-based) vertex i.
    auto vertex = [sx](int i, int j) { return (i % sx) + (j - 1) * sx; };
    auto ringUV = [sx](int i, int j) { return i + (j - 1) * (sx + 1); };
    // Bands run between rings j and j + 1 for j < sy − 1. With sy = 2 there is a single ring and
    // no quads, only pole triangles.
    for (int j = 1; j < sy - 1; ++j)
        for (int i = 0; i < sx; ++i)
            b.face({vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)},
                   {ringUV(i, j), ringUV(i + 1, j), ringUV(i + 1, j + 1), ringUV(i, j + 1)});
    // As on the cylinder, the bottom triangles list i + 1 before i, the reverse of the top ones.
    for (int i = 0; i < sx; ++i)
        b.face({vertex(i + 1, 1), vertex(i, 1), bottom},
               {ringUV(i + 1, 1), ringUV(i, 1), bottomPoleUV + i});
    for (int i = 0; i < sx; ++i)
        b.face({vertex(i, sy - 1), vertex(i + 1, sy - 1), top},
               {ringUV(i, sy - 1), ringUV(i + 1, sy - 1), topPoleUV + i});
    return b.finish(error);
}

} // namespace host
