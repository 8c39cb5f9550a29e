#pragma once
// Weights of each vertex's edge-connected neighbours: positive, summing to 1 per vertex, nearer
// neighbours weighing more. Smoothing and the filling of empty weight rows average over them.
// One per layer manager; an empty map means the vertex has not been computed (or has no edges).

#include <maya/MObject.h>
#include <maya/MPointArray.h>

#include <map>
#include <vector>

class NeighbourAssociationInfo {
public:
    typedef std::map<unsigned, double> NeighbourWeights; // neighbour vertex -> weight, ascending

    // The vertex's neighbour map; a vertex beyond the table throws std::out_of_range.
    NeighbourWeights& getVertexNeighbours(unsigned vertex) { return neighbours.at(vertex); }

    std::vector<NeighbourWeights> neighbours; // by vertex
    MPointArray points;                       // object-space positions of the mesh's vertices
    MObject mesh;                             // the skin cluster's input mesh
};
