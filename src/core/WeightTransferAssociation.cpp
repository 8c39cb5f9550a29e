#include "core/WeightTransferAssociation.h"

#include "core/ParallelVertexRange.h"
#include "core/StatusException.h"
#include "core/Tolerance.h"

#include <maya/MFloatArray.h>
#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>
#include <maya/MMeshIntersector.h>
#include <maya/MPointArray.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>

namespace {

struct TaskData_UV {
    float u = 0.0f, v = 0.0f;
    bool found = false; // the destination mesh gave a UV at the vertex
};

// The source mesh's triangles as the polygon iterator gives them, taken once so that the tasks
// only read: face f's local triangle t has corners triangleVertices[3 * (firstTriangle[f] + t) + k],
// the fan (0, t + 1, t + 2) of the face's corners. With UVs, firstUV[f] indexes the face's first
// corner in uvIds (-1 for a face without UVs).
struct SourceTriangles {
    MPointArray points; // object space
    MIntArray triangleCounts, triangleVertices;
    std::vector<unsigned> firstTriangle;
    MFloatArray u, v;
    MIntArray uvIds;
    std::vector<int> firstUV;

    // pointsRead: points already hold the mesh's object-space points.
    void read(const MFnMesh& mesh, bool withUVs, bool pointsRead)
    {
        MStatus status;
        if (!pointsRead) {
            status = mesh.getPoints(points, MSpace::kObject);
            CHECK_STATUS("could not read the source points of a vertex transfer table", status);
        }
        status = mesh.getTriangles(triangleCounts, triangleVertices);
        CHECK_STATUS("could not read the source faces of a vertex transfer table", status);
        firstTriangle.resize(triangleCounts.length());
        unsigned triangles = 0;
        for (unsigned f = 0; f < triangleCounts.length(); ++f) {
            firstTriangle[f] = triangles;
            triangles += static_cast<unsigned>(std::max(triangleCounts[f], 0));
        }
        if (!withUVs)
            return;
        firstUV.assign(triangleCounts.length(), -1);
        MIntArray uvCounts;
        if (!mesh.getUVs(u, v) || !mesh.getAssignedUVs(uvCounts, uvIds))
            return;
        int corner = 0;
        for (unsigned f = 0; f < uvCounts.length() && f < firstUV.size(); ++f) {
            if (uvCounts[f] > 0 && uvCounts[f] == triangleCounts[f] + 2)
                firstUV[f] = corner;
            corner += uvCounts[f];
        }
    }

    unsigned faceCount() const { return static_cast<unsigned>(firstTriangle.size()); }

    // Where face f's UVs can hold a point: NO_UVS, BOUNDED (within bounds: u low, v low, u high,
    // v high) or ANYWHERE (UVs that are not finite, or a triangle so thin in UV space that its
    // barycentric test is rounding noise and may take points far outside it).
    enum UVReach { NO_UVS, BOUNDED, ANYWHERE };
    UVReach faceUVReach(unsigned f, double bounds[4]) const
    {
        const int corner = firstUV[f];
        if (corner < 0)
            return NO_UVS;
        bounds[0] = bounds[1] = HUGE_VAL;
        bounds[2] = bounds[3] = -HUGE_VAL;
        const int corners = triangleCounts[f] + 2;
        for (int k = 0; k < corners; ++k) {
            const int id = uvIds[static_cast<unsigned>(corner + k)];
            const double cu = u[static_cast<unsigned>(id)], cv = v[static_cast<unsigned>(id)];
            if (!std::isfinite(cu) || !std::isfinite(cv))
                return ANYWHERE;
            bounds[0] = std::min(bounds[0], cu);
            bounds[1] = std::min(bounds[1], cv);
            bounds[2] = std::max(bounds[2], cu);
            bounds[3] = std::max(bounds[3], cv);
        }
        const double extent = std::max(bounds[2] - bounds[0], bounds[3] - bounds[1]);
        for (int t = 0; t < triangleCounts[f]; ++t) {
            double us[3], vs[3];
            triangleUVs(corner, t, us, vs);
            const double det = (us[1] - us[0]) * (vs[2] - vs[0]) - (us[2] - us[0]) * (vs[1] - vs[0]);
            if (det != 0.0 && !(std::fabs(det) > 1e-9 * extent * extent))
                return ANYWHERE;
        }
        return BOUNDED;
    }

    // The UV corners of local triangle t of the face whose first UV corner is `corner` (a fan
    // from that corner).
    void triangleUVs(int corner, int t, double us[3], double vs[3]) const
    {
        const int slots[3] = {corner, corner + t + 1, corner + t + 2};
        for (int k = 0; k < 3; ++k) {
            const int id = uvIds[static_cast<unsigned>(slots[k])];
            us[k] = u[static_cast<unsigned>(id)];
            vs[k] = v[static_cast<unsigned>(id)];
        }
    }

    // The corners of face f's local triangle t; false for a face or triangle that does not exist.
    bool triangle(int f, int t, unsigned ids[3]) const
    {
        if (f < 0 || static_cast<unsigned>(f) >= faceCount() || t < 0 || t >= triangleCounts[f])
            return false;
        const unsigned first = 3 * (firstTriangle[f] + static_cast<unsigned>(t));
        for (unsigned k = 0; k < 3; ++k)
            ids[k] = static_cast<unsigned>(triangleVertices[first + k]);
        return true;
    }

    // The point of face f at the UV, interpolated in the first of its triangles whose UV corners
    // hold it (within 1e-6 of each edge); false when none does or the face has no UVs.
    bool pointAtUV(unsigned f, const float2& uv, MPoint& point) const
    {
        const int corner = firstUV[f];
        if (corner < 0)
            return false;
        const double slack = 1e-6;
        for (int t = 0; t < triangleCounts[f]; ++t) {
            double us[3], vs[3];
            triangleUVs(corner, t, us, vs);
            const double det = (us[1] - us[0]) * (vs[2] - vs[0]) - (us[2] - us[0]) * (vs[1] - vs[0]);
            if (det == 0.0)
                continue;
            const double du = uv[0] - us[0], dv = uv[1] - vs[0];
            const double b1 = (du * (vs[2] - vs[0]) - (us[2] - us[0]) * dv) / det;
            const double b2 = ((us[1] - us[0]) * dv - du * (vs[1] - vs[0])) / det;
            const double b0 = 1.0 - b1 - b2;
            if (b0 < -slack || b1 < -slack || b2 < -slack)
                continue;
            unsigned ids[3];
            triangle(static_cast<int>(f), t, ids);
            const MPoint& c0 = points[ids[0]];
            const MPoint& c1 = points[ids[1]];
            const MPoint& c2 = points[ids[2]];
            point = MPoint(b0 * c0.x + b1 * c1.x + b2 * c2.x, b0 * c0.y + b1 * c1.y + b2 * c2.y,
                           b0 * c0.z + b1 * c1.z + b2 * c2.z);
            return true;
        }
        return false;
    }
};

// The faces whose UVs may hold a point, by cells of UV space: each face is listed, in ascending
// order, in every cell that its UV bounds (widened by what the barycentric slack of pointAtUV
// lets through) touch. Faces with UVs that are not finite, or spanning too many cells, are listed
// in every cell at once ("everywhere"). The candidates of a UV, merged in ascending order and tried
// in that order, give the first face that holds it, as a walk over every face would.
class UVFaceGrid {
public:
    void build(const SourceTriangles& source)
    {
        const unsigned faces = source.faceCount();
        std::vector<double> bounds(4 * std::size_t(faces), NAN);
        std::vector<char> withUVs(faces, 0);
        double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
        unsigned finiteFaces = 0;
        for (unsigned f = 0; f < faces; ++f) {
            double* b = &bounds[4 * std::size_t(f)];
            const SourceTriangles::UVReach reach = source.faceUVReach(f, b);
            if (reach == SourceTriangles::NO_UVS)
                continue;
            withUVs[f] = 1;
            if (reach == SourceTriangles::ANYWHERE) {
                b[0] = NAN;
                continue;
            }
            // Barycentric weights down to -1e-6 reach past each edge by at most 2e-6 of the span.
            for (int axis = 0; axis < 2; ++axis) {
                const double margin = 4e-6 * (b[2 + axis] - b[axis]) + 1e-9 * (1.0 + std::fabs(b[axis]) + std::fabs(b[2 + axis]));
                b[axis] -= margin;
                b[2 + axis] += margin;
                low[axis] = std::min(low[axis], b[axis]);
                high[axis] = std::max(high[axis], b[2 + axis]);
            }
            ++finiteFaces;
        }
        columns = rows = 1;
        if (finiteFaces > 0) {
            origin[0] = low[0];
            origin[1] = low[1];
            const double span[2] = {std::max(high[0] - low[0], 1e-12), std::max(high[1] - low[1], 1e-12)};
            const double side = std::sqrt(span[0] * span[1] / finiteFaces);
            columns = static_cast<unsigned>(std::clamp(span[0] / side, 1.0, 4096.0));
            rows = static_cast<unsigned>(std::clamp(span[1] / side, 1.0, 4096.0));
            scale[0] = columns / span[0];
            scale[1] = rows / span[1];
        }
        const std::size_t cells = std::size_t(columns) * rows;
        const std::size_t MAX_CELLS_PER_FACE = 64;
        // Two passes over the faces: counts, then the lists, each in ascending face order.
        std::vector<unsigned> counts(cells + 1, 0);
        for (int pass = 0; pass < 2; ++pass) {
            for (unsigned f = 0; f < faces; ++f) {
                if (!withUVs[f])
                    continue;
                const double* b = &bounds[4 * std::size_t(f)];
                unsigned c0 = 0, c1 = 0, r0 = 0, r1 = 0;
                if (!std::isnan(b[0])) {
                    c0 = column(b[0]);
                    c1 = column(b[2]);
                    r0 = row(b[1]);
                    r1 = row(b[3]);
                }
                if (std::isnan(b[0]) || std::size_t(c1 - c0 + 1) * (r1 - r0 + 1) > MAX_CELLS_PER_FACE) {
                    if (pass == 1)
                        everywhere.push_back(f);
                    continue;
                }
                for (unsigned r = r0; r <= r1; ++r)
                    for (unsigned c = c0; c <= c1; ++c) {
                        const std::size_t cell = std::size_t(r) * columns + c;
                        if (pass == 0)
                            ++counts[cell + 1];
                        else
                            cellFaces[next[cell]++] = f;
                    }
            }
            if (pass == 0) {
                for (std::size_t cell = 0; cell < cells; ++cell)
                    counts[cell + 1] += counts[cell];
                cellStart = counts;
                next.assign(counts.begin(), counts.end() - 1);
                cellFaces.resize(counts[cells]);
            }
        }
        next.clear();
        next.shrink_to_fit();
    }

    // Calls visit(f) for the candidate faces of the UV in ascending order until it returns true;
    // false when none did. A UV that is not finite tries every face.
    template <typename Visit>
    bool findFirst(const float2& uv, unsigned faceCount, Visit visit) const
    {
        if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) {
            for (unsigned f = 0; f < faceCount; ++f)
                if (visit(f))
                    return true;
            return false;
        }
        const unsigned* inCell = nullptr;
        const unsigned* cellEnd = nullptr;
        if (uv[0] >= origin[0] && uv[1] >= origin[1] && !cellStart.empty()) {
            const double cu = (uv[0] - origin[0]) * scale[0], cv = (uv[1] - origin[1]) * scale[1];
            if (cu < columns + 1.0 && cv < rows + 1.0) {
                const std::size_t cell = std::size_t(std::min<unsigned>(static_cast<unsigned>(cv), rows - 1)) * columns +
                                         std::min<unsigned>(static_cast<unsigned>(cu), columns - 1);
                inCell = cellFaces.data() + cellStart[cell];
                cellEnd = cellFaces.data() + cellStart[cell + 1];
            }
        }
        const unsigned* other = everywhere.data();
        const unsigned* otherEnd = other + everywhere.size();
        while (inCell != cellEnd || other != otherEnd) {
            unsigned f;
            if (other == otherEnd || (inCell != cellEnd && *inCell < *other))
                f = *inCell++;
            else
                f = *other++;
            if (visit(f))
                return true;
        }
        return false;
    }

private:
    unsigned column(double value) const { return cellOf(value, 0, columns); }
    unsigned row(double value) const { return cellOf(value, 1, rows); }
    unsigned cellOf(double value, int axis, unsigned count) const
    {
        const double cell = (value - origin[axis]) * scale[axis];
        return cell <= 0.0 ? 0u : std::min(static_cast<unsigned>(cell), count - 1);
    }

    double origin[2] = {0.0, 0.0}, scale[2] = {1.0, 1.0};
    unsigned columns = 1, rows = 1;
    std::vector<unsigned> cellStart; // by cell, one past the end too: the cell's run of cellFaces
    std::vector<unsigned> cellFaces;
    std::vector<unsigned> everywhere;
    std::vector<unsigned> next;
};

} // namespace

// Fills a new table's arrays: each vertex's sources in its own three slots, its side, and then the
// dependents. The tasks write only their own vertices' slots.
struct VertexTableBuilder {
    static const unsigned SLOTS = 3; // the most sources a built vertex has

    explicit VertexTableBuilder(VertexTransferAssociations& table) : table(table) {}

    // Sizes the arrays without writing them: every vertex's run and side is set by a task.
    void allocate(unsigned vertexCount)
    {
        table.sides.resize(vertexCount);
        table.sourceRuns.resize(vertexCount);
        table.sourceEntries.resize(std::size_t(vertexCount) * SLOTS);
    }
    VertexWeight* slots(unsigned vertex) { return table.sourceEntries.data() + std::size_t(vertex) * SLOTS; }
    void setSources(unsigned vertex, unsigned count)
    {
        table.sourceRuns[vertex].first = vertex * SLOTS;
        table.sourceRuns[vertex].count = count;
    }
    void setSide(unsigned vertex, double side) { table.sides[vertex] = side; }

    void rebuildDependents();

    VertexTransferAssociations& table;
};

namespace {

// Shared by the tasks that fill one table; during the tasks everything but the table is only read,
// and each task writes only its own vertices' records.
struct TaskData {
    MPointArray destinationPoints;
    const MPointArray* points = &destinationPoints; // destination vertices, object space
    MFnMesh destinationMesh;
    SourceTriangles source;
    UVFaceGrid uvGrid; // UV space mode only
    VertexTableBuilder* table = nullptr;
    MMatrix destinationMatrix;
    MMatrix sourceInverse; // from the destination points' space into the source mesh's object space
    bool mirror = false;
    VarnwickGlobal::Axis mirrorAxis = VarnwickGlobal::NONE;
    VertexTransferAssociationType associationType = VERTEX_TRANSFER_CLOSEST_POINT;
    unsigned sourceVertexCount = 0;
    MMeshIntersector intersector;
    std::vector<TaskData_UV> uvs;
};

double triangleArea(const MPoint& x, const MPoint& y, const MPoint& z)
{
    return ((y - x) ^ (z - x)).length();
}

// The three corners with their weights into a vertex's slots; the number of sources.
unsigned setTriangleSources(const unsigned ids[3], const double weights[3], VertexWeight* sources)
{
    for (unsigned k = 0; k < 3; ++k) {
        sources[k].vertexId = ids[k];
        sources[k].weight = weights[k];
    }
    return 3;
}

// The first face containing the UV, then the first of its triangles whose barycentric weights of
// the UV's point sum to 1: the number of sources written, 0 for none.
unsigned findSourcesAtUV(const SourceTriangles& source, const UVFaceGrid& grid, const float2& uv, VertexWeight* sources)
{
    MPoint found;
    unsigned f = 0;
    if (!grid.findFirst(uv, source.faceCount(), [&](unsigned face) {
            f = face;
            return source.pointAtUV(face, uv, found);
        }))
        return 0;
    unsigned ids[3];
    for (int t = 0; source.triangle(static_cast<int>(f), t, ids); ++t) {
        double weights[3];
        calcBaryCoords_area(source.points[ids[0]], source.points[ids[1]], source.points[ids[2]], found, weights);
        if (isCloseTo(weights[0] + weights[1] + weights[2], 1.0))
            return setTriangleSources(ids, weights, sources);
    }
    return 0;
}

// The closest point's triangle; no sources when the query fails or names no triangle. The
// intersector works in the source's object space, so the point is moved there first. The number of
// sources written.
unsigned findClosestPointSources(const TaskData& data, const MPoint& point, VertexWeight* sources)
{
    MPointOnMesh onMesh;
    if (!data.intersector.getClosestPoint(point * data.sourceInverse, onMesh, DBL_MAX))
        return 0;
    unsigned ids[3];
    if (!data.source.triangle(onMesh.faceIndex(), onMesh.triangleIndex(), ids))
        return 0;
    const MPointArray& points = data.source.points;
    double weights[3];
    calcBaryCoords_area(points[ids[0]], points[ids[1]], points[ids[2]], MPoint(onMesh.getPoint()), weights);
    return setTriangleSources(ids, weights, sources);
}

void findSourcesInRange(const VertexRange& range, TaskData& data)
{
    VertexTableBuilder& table = *data.table;
    for (unsigned v = range.first; v <= range.last; ++v) {
        MPoint p = (*data.points)[v] * data.destinationMatrix;
        double side = 0.0;
        if (data.mirror) {
            side = p[data.mirrorAxis];
            p[data.mirrorAxis] = -p[data.mirrorAxis];
        }
        table.setSide(v, side);
        VertexWeight* sources = table.slots(v);
        unsigned found = 0;

        if (data.associationType == VERTEX_TRANSFER_VERTEX_ID && v < data.sourceVertexCount) {
            sources[0] = VertexWeight{v, 1.0};
            found = 1;
        } else if (data.associationType == VERTEX_TRANSFER_UV_SPACE && data.uvs[v].found) {
            float2 uv = {data.uvs[v].u, data.uvs[v].v};
            if (data.mirror)
                uv[0] = 0.5f + (0.5f - uv[0]);
            found = findSourcesAtUV(data.source, data.uvGrid, uv, sources);
        }

        if (found == 0)
            found = findClosestPointSources(data, p, sources);
        table.setSources(v, found);
    }
}

// A source that counts for its destination's value: a corner of the source triangle whose share is
// within the tolerance of zero adds nothing, so its vertex does not feed that destination.
bool takesAShare(const VertexWeight& source, std::size_t vertexCount)
{
    return source.vertexId < vertexCount && !isCloseToZero(source.weight);
}

[[noreturn]] void throwFacelessSource(const MFnMesh& source)
{
    MString message = "cannot find closest points on a source mesh without faces (";
    message += source.numVertices();
    message += " vertices, ";
    message += source.numPolygons();
    message += " faces)";
    throwStatusException(message.asChar(), MStatus::kFailure);
}

} // namespace

// Ascending destination vertices per source vertex, listing only the destinations that take a
// share of it: each is listed once per time it occurs among another's sources, so a vertex on the
// mirror plane lists itself, and a vertex that is only a zero-share corner of its own reflection's
// triangle does not. Counted, placed and sorted in the host threads; each run ends in ascending
// order, as walking the destinations in order would leave it. The runs follow each other in vertex
// order in one array.
void VertexTableBuilder::rebuildDependents()
{
    const unsigned count = table.size();
    const auto& sourceRuns = table.sourceRuns;
    const VertexWeight* entries = table.sourceEntries.data();
    std::unique_ptr<std::atomic<unsigned>[]> slots(new std::atomic<unsigned>[count]);
    for (unsigned i = 0; i < count; ++i)
        slots[i].store(0, std::memory_order_relaxed);
    const VertexRange all = ParallelVertexRange::positions(0, count);
    auto countShares = [&](const VertexRange& part) {
        for (unsigned i = part.first; i <= part.last; ++i) {
            const VertexWeight* source = entries + sourceRuns[i].first;
            for (unsigned s = 0; s < sourceRuns[i].count; ++s)
                if (takesAShare(source[s], count))
                    slots[source[s].vertexId].fetch_add(1, std::memory_order_relaxed);
        }
    };
    ParallelVertexRange::forEach(all, countShares);
    // Each vertex's run starts where the one before ends; the slots count from its start.
    table.dependentRuns.resize(count);
    unsigned total = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned dependents = slots[i].load(std::memory_order_relaxed);
        table.dependentRuns[i].first = total;
        table.dependentRuns[i].count = dependents;
        slots[i].store(total, std::memory_order_relaxed);
        total += dependents;
    }
    table.dependentEntries.resize(total);
    unsigned* placed = table.dependentEntries.data();
    auto place = [&](const VertexRange& part) {
        for (unsigned i = part.first; i <= part.last; ++i) {
            const VertexWeight* source = entries + sourceRuns[i].first;
            for (unsigned s = 0; s < sourceRuns[i].count; ++s)
                if (takesAShare(source[s], count))
                    placed[slots[source[s].vertexId].fetch_add(1, std::memory_order_relaxed)] = i;
        }
    };
    ParallelVertexRange::forEach(all, place);
    const auto& runs = table.dependentRuns;
    auto sort = [&](const VertexRange& part) {
        for (unsigned i = part.first; i <= part.last; ++i)
            std::sort(placed + runs[i].first, placed + runs[i].first + runs[i].count);
    };
    ParallelVertexRange::forEach(all, sort);
}

void VertexTransferAssociations::requireClosestPointSource(MObject& mesh)
{
    MStatus status;
    MFnMesh meshFn(mesh, &status);
    CHECK_STATUS("could not read the source mesh of a vertex transfer table", status);
    if (meshFn.numPolygons() == 0)
        throwFacelessSource(meshFn);
}

void calcBaryCoords_area(MPoint a, MPoint b, MPoint c, const MPoint& p, double weights[3])
{
    const double total = triangleArea(a, b, c);
    if (isCloseToZero(total)) {
        weights[0] = weights[1] = weights[2] = 0.3333;
        return;
    }
    weights[0] = triangleArea(p, b, c) / total;
    weights[1] = triangleArea(p, c, a) / total;
    weights[2] = triangleArea(p, a, b) / total;
}

void VertexTransferAssociations::initVertexTransferFrom(MObject& sourceMesh, MObject& destinationMesh, bool mirror,
                                                        const MMatrix& sourceMatrix,
                                                        const MMatrix& destinationMatrix, VarnwickGlobal::Axis axis,
                                                        VertexTransferAssociationType mode)
{
    if (mirror && (axis < VarnwickGlobal::X || axis > VarnwickGlobal::Z)) {
        MString message = "cannot mirror across axis ";
        message += static_cast<int>(axis);
        message += " (0 X, 1 Y, 2 Z)";
        throwStatusException(message.asChar(), MStatus::kInvalidParameter);
    }
    if (mode < VERTEX_TRANSFER_CLOSEST_POINT || mode > VERTEX_TRANSFER_VERTEX_ID) {
        MString message = "unrecognised vertex transfer mode ";
        message += static_cast<int>(mode);
        throwStatusException(message.asChar(), MStatus::kFailure);
    }

    MStatus status;
    TaskData data;
    status = data.destinationMesh.setObject(destinationMesh);
    CHECK_STATUS("could not read the destination mesh of a vertex transfer table", status);
    // A mesh mirrored onto itself is its own source: its points are read once, for both.
    const bool sameMesh = sourceMesh == destinationMesh;
    if (sameMesh)
        data.points = &data.source.points;
    status = data.destinationMesh.getPoints(sameMesh ? data.source.points : data.destinationPoints, MSpace::kObject);
    CHECK_STATUS("could not read the destination points of a vertex transfer table", status);
    MFnMesh sourceFn(sourceMesh, &status);
    CHECK_STATUS("could not read the source mesh of a vertex transfer table", status);
    const int sourceCount = sourceFn.numVertices(&status);
    CHECK_STATUS("could not read the source mesh of a vertex transfer table", status);
    data.source.read(sourceFn, mode == VERTEX_TRANSFER_UV_SPACE, sameMesh);

    const unsigned vertexCount = data.points->length();
    data.sourceVertexCount = static_cast<unsigned>(sourceCount);
    data.destinationMatrix = destinationMatrix;
    data.sourceInverse = sourceMatrix.inverse();
    data.mirror = mirror;
    data.mirrorAxis = mirror ? axis : VarnwickGlobal::NONE;
    data.associationType = mode;

    // Vertex id lookups need no closest point unless the destination has more vertices.
    const bool needsClosestPoint = mode != VERTEX_TRANSFER_VERTEX_ID || vertexCount > data.sourceVertexCount;
    status = data.intersector.create(sourceMesh, MMatrix::identity);
    if (!status && needsClosestPoint && vertexCount > 0)
        throwFacelessSource(sourceFn);

    VertexTransferAssociations built;
    VertexTableBuilder builder(built);
    builder.allocate(vertexCount);
    data.table = &builder;

    if (mode == VERTEX_TRANSFER_UV_SPACE) {
        data.uvGrid.build(data.source);
        data.uvs.resize(vertexCount);
        for (unsigned v = 0; v < vertexCount; ++v) {
            MPoint point = (*data.points)[v];
            float2 uv;
            if (data.destinationMesh.getUVAtPoint(point, uv, MSpace::kObject, nullptr)) {
                data.uvs[v].u = uv[0];
                data.uvs[v].v = uv[1];
                data.uvs[v].found = true;
            }
        }
    }

    VertexRange all;
    all.setToAllVerts(vertexCount);
    if (!all.empty())
        ParallelVertexRange::run(findSourcesInRange, all, data);

    if (mirror)
        builder.rebuildDependents();
    else
        built.dependentRuns.assign(vertexCount, Run{0, 0});

    built.mirrorAxis = data.mirrorAxis;
    std::swap(*this, built);
}

void VertexTransferAssociations::resize(unsigned vertexCount)
{
    sides.resize(vertexCount, 0.0);
    sourceRuns.resize(vertexCount, Run{0, 0});
    dependentRuns.resize(vertexCount, Run{0, 0});
}

void VertexTransferAssociations::setSources(unsigned vertex, const std::vector<VertexWeight>& sources)
{
    Run& run = sourceRuns.at(vertex);
    run.first = static_cast<unsigned>(sourceEntries.size());
    run.count = static_cast<unsigned>(sources.size());
    sourceEntries.insert(sourceEntries.end(), sources.begin(), sources.end());
}

void VertexTransferAssociations::setDependents(unsigned vertex, const std::vector<unsigned>& dependents)
{
    Run& run = dependentRuns.at(vertex);
    run.first = static_cast<unsigned>(dependentEntries.size());
    run.count = static_cast<unsigned>(dependents.size());
    dependentEntries.insert(dependentEntries.end(), dependents.begin(), dependents.end());
}

InfluenceTransferInfo* InfluenceTransferInfoVec::findByLogicalIndex(unsigned logicalIndex) const
{
    for (const auto& record : *this)
        if (record->logicalIndex == logicalIndex)
            return record.get();
    return nullptr;
}

InfluenceTransferInfo* WeightTransferAssociation::addInfluence(unsigned logicalIndex, const MVector& pivot,
                                                               const MString& path)
{
    auto record = std::make_unique<InfluenceTransferInfo>();
    record->pivot = pivot;
    record->logicalIndex = logicalIndex;
    record->path = path;
    influences.push_back(std::move(record));
    return influences.back().get();
}

void WeightTransferAssociation::setInfluencesMap(const std::map<unsigned, unsigned>& pairs)
{
    for (const auto& record : influences)
        record->sourceInfluences.clear();
    for (const auto& pair : pairs)
        if (InfluenceTransferInfo* destination = influences.findByLogicalIndex(pair.second))
            destination->sourceInfluences.push_back(pair.first);
}
