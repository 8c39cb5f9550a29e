#include "engines/MakeRigidWeights.h"

#include "engines/GeometryInfo.h"

#include <maya/MIntArray.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

MIntArray connectedVertices(const RigidWeightsVertex& vertex)
{
    MIntArray connected;
    vertex.geometry->connectedVertices(static_cast<unsigned>(vertex.index), connected);
    return connected;
}

} // namespace

void RigidWeightsVertex::createSingleCluster()
{
    RigidWeightsVertex* tail = this;
    for (WeightedVertex* vertex : geometry->engine->getVertList()) {
        RigidWeightsVertex* member = static_cast<RigidWeightsVertex*>(vertex);
        if (member == this || member->clusterRoot)
            continue;
        member->clusterRoot = this;
        tail->nextInCluster = member;
        tail = member;
    }
}

void RigidWeightsVertex::continueClusterNeighbours(RigidWeightsVertex** tail)
{
    // One frame per vertex on the walk: its connected vertices and the next one to look at. The
    // walk goes down into a new member before the next connected vertex, as a recursion would.
    struct Frame {
        RigidWeightsVertex* vertex;
        MIntArray connected;
        unsigned next;
    };
    GeometryInfo& mesh = *geometry;
    const WeightsModifierEngine& engine = *mesh.engine;
    std::vector<Frame> stack;
    stack.push_back(Frame{*tail, connectedVertices(**tail), 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.connected.length()) {
            stack.pop_back();
            continue;
        }
        const int index = frame.connected[frame.next++];
        if (index < 0)
            continue;
        RigidWeightsVertex* vertex = static_cast<RigidWeightsVertex*>(mesh.initVertex(static_cast<unsigned>(index)));
        if (!vertex || vertex->clusterRoot || !engine.isEditable(vertex))
            continue;
        vertex->clusterRoot = clusterRoot;
        (*tail)->nextInCluster = vertex;
        *tail = vertex;
        stack.push_back(Frame{vertex, connectedVertices(*vertex), 0});
    }
}

void RigidWeightsVertex::solveCluster()
{
    if (clusterRoot)
        return;
    clusterRoot = this;
    RigidWeightsVertex* tail = this;
    if (static_cast<const MakeRigidWeights*>(geometry->engine)->singleCluster)
        createSingleCluster();
    else
        continueClusterNeighbours(&tail);

    initializeSecondaryWeightsBuffers();
    const std::vector<bool>& used = geometry->usedInfluences;
    const std::uint64_t count = geometry->numVertWeights();
    for (RigidWeightsVertex* member = nextInCluster; member; member = member->nextInCluster) {
        // A member of another mesh of the run may have fewer slots: its missing ones count as 0.
        const std::uint64_t shared = std::min(count, member->geometry->numVertWeights());
        for (std::uint64_t i = 0; i < shared; ++i)
            if (used[i])
                weights[i] += member->weights[i];
    }
    normalizeWeights();

    for (RigidWeightsVertex* member = nextInCluster; member; member = member->nextInCluster) {
        member->initializeSecondaryWeightsBuffers();
        const std::uint64_t memberCount = member->geometry->numVertWeights();
        const std::uint64_t shared = std::min(count, memberCount);
        std::copy(weights.get(), weights.get() + shared, member->weights.get());
        if (member->geometry == geometry)
            continue;
        // Slots of another mesh beyond the root's count hold influences the root does not have;
        // the member's row is then normalised over the influences its own mesh uses.
        std::fill(member->weights.get() + shared, member->weights.get() + memberCount, 0.0);
        member->normalizeWeights();
    }
}

WeightedVertex* MakeRigidWeights::createVertexInfoInstance(GeometryInfo& geometry)
{
    return geometry.recordStore.make<RigidWeightsVertex>(geometry);
}

void MakeRigidWeights::execute()
{
    // A cluster's root writes every member: the clusters are solved one by one.
    solveEachVertex(
        "Rigid Weights", [](WeightedVertex& vertex) { static_cast<RigidWeightsVertex&>(vertex).solveCluster(); },
        false);
}
