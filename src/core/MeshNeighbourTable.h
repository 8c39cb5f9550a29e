#pragma once
// The edge-connected neighbours of every vertex of a mesh as one flat table: vertex v's neighbours
// are neighbours[offsets[v]] up to neighbours[offsets[v + 1]], ascending, each once. Built from the
// mesh's face vertex lists in the host thread pool; only read afterwards.

#include <maya/MObject.h>

#include <cstdint>
#include <vector>

class MIntArray;

class MeshNeighbourTable {
public:
    // Reads the mesh's faces; throws StatusException for a mesh that cannot be read.
    void build(const MObject& mesh);
    // From face vertex counts and the faces' vertices in order (as MFnMesh::getVertices gives
    // them) over vertexCount vertices: the two vertices beside each corner of a face are its
    // corner vertex's neighbours. Vertex ids outside the mesh, and counts that run past the
    // list, are left out.
    void build(unsigned vertexCount, const MIntArray& faceCounts, const MIntArray& faceVertices);

    unsigned vertexCount() const { return offsets.empty() ? 0u : static_cast<unsigned>(offsets.size() - 1); }
    const unsigned* begin(unsigned vertex) const { return neighbours.data() + offsets[vertex]; }
    const unsigned* end(unsigned vertex) const { return neighbours.data() + offsets[vertex + 1]; }

    std::vector<std::uint64_t> offsets; // by vertex, one past the last too
    std::vector<unsigned> neighbours;
};
