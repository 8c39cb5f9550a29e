/*
 * Computes each vertex's neighbour weights lazily. The first look-up after initialize reads every
 * object-space position and sizes the table to the point count. Each vertex's map is filled from
 * its connected vertices on its first look-up, and is returned from the table after that.
 */
#include "core/NeighbourAssociationInfo.h"

#include "core/StatusException.h"

#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>
#include <maya/MItMeshVertex.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

namespace {

const double DISTANCE_OFFSET = 1e-6;

} // namespace

void NeighbourAssociationInfo::initialize(MObject& mesh)
{
    neighbours.clear();
    points.clear();
    this->mesh = mesh;
}

NeighbourAssociationInfo::NeighbourWeights& NeighbourAssociationInfo::getVertexNeighbours(unsigned vertex)
{
    // With a null mesh nothing is read, and at throws for a vertex past the table.
    if (mesh.isNull())
        return neighbours.at(vertex);

    MStatus status;
    // An empty point array marks the first look-up since initialize.
    if (points.length() == 0) {
        MFnMesh meshFn(mesh, &status);
        CHECK_STATUS("could not read the mesh for neighbour weights", status);
        status = meshFn.getPoints(points, MSpace::kObject);
        CHECK_STATUS("could not read the mesh points for neighbour weights", status);
        neighbours.assign(points.length(), NeighbourWeights());
    }

    NeighbourWeights& around = neighbours.at(vertex);
    if (!around.empty())
        return around;

    MItMeshVertex vertices(mesh, &status);
    CHECK_STATUS("could not read the mesh edges for neighbour weights", status);
    int previous;
    status = vertices.setIndex(static_cast<int>(vertex), previous);
    CHECK_STATUS("could not read the mesh edges for neighbour weights", status);
    MIntArray connected;
    status = vertices.getConnectedVertices(connected);
    CHECK_STATUS("could not read the mesh edges for neighbour weights", status);

    // The points were read once per binding; a neighbour the mesh gained since then is left out.
    double distanceSum = 0.0;
    for (unsigned i = 0; i < connected.length(); ++i) {
        const unsigned n = static_cast<unsigned>(connected[i]);
        if (n >= points.length())
            continue;
        const double d = points[vertex].distanceTo(points[n]) + DISTANCE_OFFSET;
        around[n] = d;
        distanceSum += d;
    }
    // Each weight becomes distanceSum / d and is then divided by the total, which equals
    // normalised inverse distance. Distances 1 and 3 give 4 and 4/3, a total of 16/3, and weights
    // 0.75 and 0.25.
    double inverseSum = 0.0;
    for (auto& neighbour : around) {
        neighbour.second = distanceSum / neighbour.second;
        inverseSum += neighbour.second;
    }
    for (auto& neighbour : around)
        neighbour.second /= inverseSum;
    return around;
}
