#pragma once
// Weights of each vertex's edge-connected neighbours: positive, summing to 1 per vertex, nearer
// neighbours weighing more. Smoothing and the filling of empty weight rows average over them.
// One per layer manager, over its input mesh; each vertex is computed on first use and kept until
// the next initialize. An empty map means the vertex has not been computed (or has no edges).

#include <maya/MObject.h>
#include <maya/MPointArray.h>

#include <map>
#include <vector>

class NeighbourAssociationInfo {
public:
    typedef std::map<unsigned, double> NeighbourWeights; // neighbour vertex -> weight, ascending

    // Forgets every computed map and the positions; later look-ups read mesh.
    void initialize(MObject& mesh);

    // The vertex's neighbour map. Computed when empty: w_n = (1 / d_n) / sum_k (1 / d_k), d being
    // the object-space distance plus 1e-6 (coincident vertices stay finite). Without a mesh the
    // table is used as it stands. A vertex beyond the table throws std::out_of_range; a mesh that
    // cannot be read throws StatusException.
    NeighbourWeights& getVertexNeighbours(unsigned vertex);

    std::vector<NeighbourWeights> neighbours; // by vertex
    MPointArray points;                       // object-space positions of the mesh's vertices
    MObject mesh;                             // the skin cluster's input mesh
};
