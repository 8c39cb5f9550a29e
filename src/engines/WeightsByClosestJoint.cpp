/*
 * Sets up each mesh of a closest-joint run and solves its vertices. ClosestJointGeometryInfo::init
 * reads the skin cluster's geomMatrix, gives the finder the mesh and that matrix's inverse, and
 * precalculates a shape for each influence that useInfluence accepts. beforeSolve gives work rows
 * only to vertices of meshes whose finder has segments. execute then runs calcShortestDistance on
 * each editable vertex: it takes the vertex into world space, asks the finder for the closest
 * influence, writes the new weights into the secondary buffer and swaps it in.
 */
#include "engines/WeightsByClosestJoint.h"

#include "core/StatusException.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MFnMatrixData.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MVector.h>

void ClosestJointGeometryInfo::init()
{
    // The base setup runs first; the finder below is given inputMeshFn and skinFn.
    GeometryInfo::init();
    MStatus status;
    MFnDependencyNode skinNode(skinCluster);
    MPlug plug = skinNode.findPlug("geomMatrix", &status);
    CHECK_STATUS("getting geom plug", status);
    MObject data;
    status = plug.getValue(data);
    CHECK_STATUS("getting matrix data", status);
    MFnMatrixData matrixData(data, &status);
    CHECK_STATUS("getting matrix data", status);
    // geomMatrix takes the vertex's input point into world space (see calcShortestDistance); the
    // finder keeps its inverse to go back to mesh space.
    geomMatrix = matrixData.matrix();

    finder.setMeshInfo(&skinCluster, inputMeshFn.get(), skinFn.get());
    finder.worldToMesh = geomMatrix.inverse();
    // engine is the WeightsByClosestJoint that made this record through
    // createGeometryInfoInstance.
    WeightsByClosestJoint& closestJoint = *static_cast<WeightsByClosestJoint*>(engine);
    for (unsigned i = 0; i < inflData.paths.length(); ++i) {
        MDagPath path = inflData.paths[i];
        if (closestJoint.useInfluence(path))
            finder.precalcInfluenceShape(path);
    }
}

void VertexClosestJointInfo::calcShortestDistance()
{
    ClosestJointGeometryInfo& mesh = *static_cast<ClosestJointGeometryInfo*>(geometry);
    // Returning before initializeSecondaryWeightsBuffers means the record never gets buffers, so
    // mixInOriginalWeights later leaves it alone too.
    if (mesh.finder.segments.empty())
        return;
    MVector point = MVector(vertPosition() * mesh.geomMatrix);
    MDagPath closest;
    mesh.finder.findClosestInfluence(point, closest,
                                     static_cast<const WeightsByClosestJoint*>(mesh.engine)->useIntersections);

    // Every slot of n is written, and slots that are not in use are copied over unchanged.
    initializeSecondaryWeightsBuffers();
    const double* w = weights.get();
    double* n = secondaryWeights.get();
    const std::uint64_t count = mesh.numVertWeights();
    // Example: free weight 0.6, locked slot A at 0.4, closest influence the unlocked B: B becomes
    // 0.6, A stays 0.4, every other used slot becomes 0. If the closest influence were A, A would
    // become 0.4 + 0.6 = 1.0.
    for (std::uint64_t i = 0; i < count; ++i) {
        n[i] = w[i];
        if (!mesh.usedInfluences[i])
            continue;
        const std::uint32_t logical = mesh.inflGlobalToLogical.at(i);
        MDagPath path;
        // The transparency slot and influences that have no path keep the weight copied into them.
        if (logical == GeometryInfo::TRANSPARENCY_INFLUENCE || !mesh.getLogicalInfluencePath(logical, path))
            continue;
        // lockedInfluences may be shorter than the slot count; the slots past its end count as
        // unlocked.
        const bool locked = i < mesh.lockedInfluences.size() && mesh.lockedInfluences[i];
        if (path == closest)
            n[i] = locked ? w[i] + totalFreeWeight : totalFreeWeight;
        else
            n[i] = locked ? w[i] : 0.0;
    }
    // After the swap the new values are the live weights and the old ones sit in the secondary
    // buffer.
    swapWeightsBuffers();
}

WeightsByClosestJoint::WeightsByClosestJoint()
{
    useAllInfluences = true;
}

WeightedVertex* WeightsByClosestJoint::createVertexInfoInstance(GeometryInfo& geometry)
{
    // The record lives in the mesh's recordStore, which provides its memory.
    return geometry.recordStore.make<VertexClosestJointInfo>(geometry);
}

std::unique_ptr<GeometryInfo> WeightsByClosestJoint::createGeometryInfoInstance()
{
    return std::make_unique<ClosestJointGeometryInfo>(this);
}

bool WeightsByClosestJoint::useInfluence(MDagPath& path)
{
    return includeJoints.length() == 0 || includeJoints.hasItem(path);
}

void WeightsByClosestJoint::beforeSolve()
{
    // A mesh without candidate influences leaves its vertices as they are: they get no rows.
    makeWorkRows(mixesOriginalWeights(), [](const GeometryInfo& mesh) {
        // This is the same test calcShortestDistance makes, so the vertices it skips get no rows.
        return !static_cast<const ClosestJointGeometryInfo&>(mesh).finder.segments.empty();
    });
}

void WeightsByClosestJoint::execute()
{
    // Distances alone are plain arithmetic on the finder's segments; the ray tests go through the
    // host's mesh function set, which is used from one thread.
    solveEachVertex(
        "assign weights by closest joint",
        [](WeightedVertex& vertex) { static_cast<VertexClosestJointInfo&>(vertex).calcShortestDistance(); },
        !useIntersections);
}
