#pragma once
// The edge-connected neighbours of every vertex of a mesh as one flat table: vertex v's neighbours
// are neighbours[offsets[v]] up to neighbours[offsets[v + 1]], ascending, each once. Built from the
// mesh's face vertex lists in the host thread pool; only read afterwards. A table kept across
// commands is brought up to date with update, which builds anew only when the faces changed.

#include "core/LargeBuffers.h"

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
    // Makes this the table of mesh, building it as build does unless it was last built from the
    // same vertex count, face vertex counts and faces' vertices (compared by their lengths and a
    // 64-bit checksum of their values, read from the mesh each time). True when it built. A mesh
    // that cannot be read throws StatusException with the table as it was.
    bool update(const MObject& mesh);

    unsigned vertexCount() const { return offsets.empty() ? 0u : static_cast<unsigned>(offsets.size() - 1); }
    const unsigned* begin(unsigned vertex) const { return neighbours.data() + offsets[vertex]; }
    const unsigned* end(unsigned vertex) const { return neighbours.data() + offsets[vertex + 1]; }

    std::vector<std::uint64_t, UnsetAllocator<std::uint64_t>> offsets; // by vertex, one past the last too
    std::vector<unsigned, UnsetAllocator<unsigned>> neighbours;

private:
    // What a table is built from, as update compares it.
    struct Source {
        unsigned vertexCount = 0, faceCount = 0, faceVertexCount = 0;
        std::uint64_t checksum = 0;
        bool operator==(const Source& other) const
        {
            return vertexCount == other.vertexCount && faceCount == other.faceCount &&
                   faceVertexCount == other.faceVertexCount && checksum == other.checksum;
        }
    };
    static Source sourceOf(unsigned vertexCount, const MIntArray& faceCounts, const MIntArray& faceVertices);
    static unsigned readFaces(const MObject& mesh, MIntArray& faceCounts, MIntArray& faceVertices);
    void build(const Source& source, const MIntArray& faceCounts, const MIntArray& faceVertices);

    // Set once a build has finished; false while none has (or one was interrupted).
    bool built = false;
    Source builtFrom;
};
