/*
 * Builds the flat neighbour table in three parallel passes: count each vertex's edge ends, place
 * them into per-vertex runs, then sort, deduplicate and compact the runs. update compares the
 * input fingerprint from sourceOf with the one kept by the last finished build, and rebuilds only
 * when they differ. Tasks share the slots counters only through atomic adds; every other
 * per-vertex entry is written by a single task.
 */
#include "core/MeshNeighbourTable.h"

#include "core/ParallelVertexRange.h"
#include "core/StatusException.h"

#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>
#include <maya/MStatus.h>

#include <algorithm>
#include <atomic>
#include <memory>

// Any failed read throws before this returns; a negative vertex count from the mesh becomes 0.
unsigned MeshNeighbourTable::readFaces(const MObject& mesh, MIntArray& faceCounts, MIntArray& faceVertices)
{
    MStatus status;
    MFnMesh meshFn(mesh, &status);
    CHECK_STATUS("could not read the mesh for its neighbour table", status);
    const int vertexCount = meshFn.numVertices(&status);
    CHECK_STATUS("could not read the mesh for its neighbour table", status);
    status = meshFn.getVertices(faceCounts, faceVertices);
    CHECK_STATUS("could not read the faces of the mesh for its neighbour table", status);
    return static_cast<unsigned>(std::max(vertexCount, 0));
}

// Two inputs with equal lengths and an equal mixed sum count as the same input for update.
MeshNeighbourTable::Source MeshNeighbourTable::sourceOf(unsigned vertexCount, const MIntArray& faceCounts,
                                                        const MIntArray& faceVertices)
{
    // Each value is mixed into the running sum, so that a value changed or two values exchanged
    // change the sum.
    std::uint64_t sum = 0;
    auto mix = [&sum](int value) {
        sum ^= static_cast<std::uint32_t>(value);
        sum *= 0x9E3779B97F4A7C15ull;
        sum ^= sum >> 29;
    };
    for (unsigned f = 0; f < faceCounts.length(); ++f)
        mix(faceCounts[f]);
    for (unsigned k = 0; k < faceVertices.length(); ++k)
        mix(faceVertices[k]);
    return {vertexCount, faceCounts.length(), faceVertices.length(), sum};
}

void MeshNeighbourTable::build(const MObject& mesh)
{
    MIntArray faceCounts, faceVertices;
    const unsigned vertexCount = readFaces(mesh, faceCounts, faceVertices);
    build(vertexCount, faceCounts, faceVertices);
}

bool MeshNeighbourTable::update(const MObject& mesh)
{
    MIntArray faceCounts, faceVertices;
    const unsigned vertexCount = readFaces(mesh, faceCounts, faceVertices);
    const Source source = sourceOf(vertexCount, faceCounts, faceVertices);
    // built is needed as well, because build clears it on entry while builtFrom keeps its old
    // value.
    if (built && source == builtFrom)
        return false;
    build(source, faceCounts, faceVertices);
    return true;
}

void MeshNeighbourTable::build(unsigned vertexCount, const MIntArray& faceCounts, const MIntArray& faceVertices)
{
    build(sourceOf(vertexCount, faceCounts, faceVertices), faceCounts, faceVertices);
}

void MeshNeighbourTable::build(const Source& source, const MIntArray& faceCounts, const MIntArray& faceVertices)
{
    // If anything below throws, built stays false and the next update rebuilds.
    built = false;
    const unsigned vertexCount = source.vertexCount;
    // Where each face's corners start; a face whose count runs past the list ends the faces.
    const unsigned listed = faceVertices.length();
    std::vector<unsigned> faceStart;
    faceStart.reserve(faceCounts.length() + 1);
    std::uint64_t corner = 0;
    // Counts 4 and 4 over a list of 6 keep one face, giving faceStart {0, 4}; corner is 64-bit, so
    // the sum cannot wrap before the check.
    for (unsigned f = 0; f < faceCounts.length(); ++f) {
        const int count = faceCounts[f];
        if (count < 0 || corner + static_cast<std::uint64_t>(count) > listed)
            break;
        faceStart.push_back(static_cast<unsigned>(corner));
        corner += static_cast<std::uint64_t>(count);
    }
    faceStart.push_back(static_cast<unsigned>(corner));
    const unsigned faceCount = static_cast<unsigned>(faceStart.size() - 1);
    // Maya's arrays give their elements by value and promise no contiguous storage.
    auto vertices = [&faceVertices](unsigned corner) { return faceVertices[corner]; };
    auto inMesh = [vertexCount](int v) { return v >= 0 && static_cast<unsigned>(v) < vertexCount; };

    // Each corner gives its vertex the two vertices beside it; runs are then sorted and their
    // repeats (edges of two faces) dropped.
    std::unique_ptr<std::atomic<std::uint64_t>[]> slots(new std::atomic<std::uint64_t>[std::size_t(vertexCount) + 1]);
    for (std::size_t v = 0; v <= vertexCount; ++v)
        slots[v].store(0, std::memory_order_relaxed);
    const VertexRange faces = ParallelVertexRange::positions(0, faceCount);
    // Pairs each in-mesh corner vertex with the face's next and previous vertex, wrapping at the
    // ends. Corner 1 of quad 0 1 2 3 gives (1, 2) and (1, 0), while a one-corner face gives
    // nothing. Both passes use this visitor, so each run fills exactly to its counted length.
    auto forEachEdgeEnd = [&](const VertexRange& part, auto&& visit) {
        for (unsigned f = part.first; f <= part.last; ++f) {
            const unsigned first = faceStart[f], count = faceStart[f + 1] - first;
            for (unsigned k = 0; k < count; ++k) {
                const int v = vertices(first + k);
                if (!inMesh(v))
                    continue;
                const int next = vertices(first + (k + 1) % count);
                const int previous = vertices(first + (k + count - 1) % count);
                if (inMesh(next) && next != v)
                    visit(static_cast<unsigned>(v), static_cast<unsigned>(next));
                if (inMesh(previous) && previous != v)
                    visit(static_cast<unsigned>(v), static_cast<unsigned>(previous));
            }
        }
    };
    auto countEnds = [&](const VertexRange& part) {
        // The adds are atomic because faces in different tasks share vertices. The count is stored
        // at v + 1 so that the pass below can turn counts into starts in place.
        forEachEdgeEnd(part, [&](unsigned v, unsigned) { slots[v + 1].fetch_add(1, std::memory_order_relaxed); });
    };
    ParallelVertexRange::forEach(faces, countEnds);
    // The arrays below are written in full before they are read, so they are made unset; the two
    // large ones (in huge pages) are first touched by the threads that fill them.
    using Offsets = std::vector<std::uint64_t, UnsetAllocator<std::uint64_t>>;
    Offsets runStart(std::size_t(vertexCount) + 1);
    runStart[0] = 0;
    // slots[v + 1] still holds v's count, while slots[v], already read, becomes v's write cursor.
    // Counts 2, 3, 1 give runStart 0, 2, 5, 6 and cursors 0, 2, 5.
    for (std::size_t v = 0; v < vertexCount; ++v) {
        runStart[v + 1] = runStart[v] + slots[v + 1].load(std::memory_order_relaxed);
        slots[v].store(runStart[v], std::memory_order_relaxed);
    }
    std::vector<unsigned, UnsetAllocator<unsigned>> ends(runStart.back());
    adviseHugePages(ends.data(), ends.size() * sizeof(unsigned));
    // Each atomic add hands out a distinct cell of the vertex's run. The order within a run
    // depends on thread timing, which the sort below removes.
    auto placeEnds = [&](const VertexRange& part) {
        forEachEdgeEnd(part, [&](unsigned v, unsigned n) { ends[slots[v].fetch_add(1, std::memory_order_relaxed)] = n; });
    };
    ParallelVertexRange::forEach(faces, placeEnds);
    slots.reset();

    Offsets kept(std::size_t(vertexCount) + 1);
    kept[0] = 0;
    const VertexRange all = ParallelVertexRange::positions(0, vertexCount);
    // unique moves one copy of each neighbour to the front of the sorted run, and kept[v + 1]
    // counts those copies. An interior vertex of a quad grid has 8 ends and keeps 4.
    auto sortRuns = [&](const VertexRange& part) {
        for (unsigned v = part.first; v <= part.last; ++v) {
            unsigned* first = ends.data() + runStart[v];
            unsigned* last = ends.data() + runStart[v + 1];
            std::sort(first, last);
            kept[v + 1] = static_cast<std::uint64_t>(std::unique(first, last) - first);
        }
    };
    ParallelVertexRange::forEach(all, sortRuns);
    for (std::size_t v = 0; v < vertexCount; ++v)
        kept[v + 1] += kept[v];
    // Cleared first, so that a table built again over its old memory copies none of it.
    neighbours.clear();
    neighbours.resize(kept.back());
    adviseHugePages(neighbours.data(), neighbours.size() * sizeof(unsigned));
    // Only the unique front of each run is copied.
    auto compact = [&](const VertexRange& part) {
        for (unsigned v = part.first; v <= part.last; ++v)
            std::copy(ends.data() + runStart[v], ends.data() + runStart[v] + (kept[v + 1] - kept[v]),
                      neighbours.data() + kept[v]);
    };
    ParallelVertexRange::forEach(all, compact);
    // kept's memory becomes the offsets; the old offsets are released with kept.
    offsets.swap(kept);
    builtFrom = source;
    built = true;
}
