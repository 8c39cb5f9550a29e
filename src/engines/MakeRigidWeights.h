#pragma once
// Engine that gives every vertex of an island of editable vertices (connected by mesh edges,
// within one mesh), or of the whole selection with singleCluster, the same weights: the normalised
// sum of the members' weights; then mixes by intensity and selection weight. Locked influences get
// no special treatment.

#include "engines/AssignWeightsEngineBase.h"
#include "engines/WeightedVertex.h"

class RigidWeightsVertex : public WeightedVertex {
public:
    using WeightedVertex::WeightedVertex;
    // Unless the vertex already belongs to a cluster: collects its cluster with it as the root and
    // gives every member the root's normalised sum of the members' weights.
    void solveCluster();
    // Chains every other editable vertex of the run behind this root, in list order.
    void createSingleCluster();
    // Chains the island of editable vertices reachable over mesh edges behind *tail, depth first;
    // *tail ends at the last member. Keeps its own stack, so an island may hold a whole mesh.
    void continueClusterNeighbours(RigidWeightsVertex** tail);

    RigidWeightsVertex* clusterRoot = nullptr;
    RigidWeightsVertex* nextInCluster = nullptr;
};

class MakeRigidWeights : public AssignWeightsEngineBase {
public:
    WeightedVertex* createVertexInfoInstance(GeometryInfo& geometry) override;
    void execute() override;

    bool singleCluster = false;
};
