/*
 * Keeps the per-vertex weight records that the weights engines work on. Records come from a bump
 * allocator, and each one finds its neighbours by surface connectivity and, with a volume radius,
 * by world-space distance. Close vertices are welded onto the finding vertex, and getNeighbours
 * hands a welded vertex its weld parent's map. Each record holds a current and a secondary weight
 * buffer plus the original weights, and initializeSecondaryWeightsBuffers must run before the
 * swaps and mixes use them.
 */
#include "engines/WeightedVertex.h"

#include "core/LargeBuffers.h"
#include "core/Tolerance.h"
#include "engines/GeometryInfo.h"
#include "engines/IPointCloud.h"
#include "engines/WeightsModifierEngine.h"

#include <maya/MIntArray.h>

#include <algorithm>
#include <utility>

void* VertexRecordStore::allocate(std::size_t bytes)
{
    // Rounded up so that every record stays aligned for any scalar.
    const std::size_t alignment = alignof(std::max_align_t);
    // With 16-byte alignment, a 40-byte request takes 48 bytes.
    bytes = (bytes + alignment - 1) / alignment * alignment;
    if (bytes > left) {
        // Each block twice the last, from 64 KiB to 16 MiB: a small mesh takes little memory and a
        // large one few blocks, filled in huge pages.
        const std::size_t FIRST_BLOCK_BYTES = std::size_t(64) << 10;
        const std::size_t LAST_BLOCK_BYTES = std::size_t(16) << 20;
        // Doublings stop at 8, since 64 KiB shifted by 8 is 16 MiB; a request larger than the step
        // gets a block of its own size, and whatever was left in the old block goes unused.
        const std::size_t doublings = std::min<std::size_t>(blocks.size(), 8);
        const std::size_t step = std::min(FIRST_BLOCK_BYTES << doublings, LAST_BLOCK_BYTES);
        const std::size_t size = std::max(bytes, step);
        blocks.emplace_back(new unsigned char[size]);
        next = blocks.back().get();
        left = size;
        if (size >= LARGE_BUFFER_BYTES)
            adviseHugePages(next, size);
    }
    void* place = next;
    next += bytes;
    left -= bytes;
    return place;
}

WeightedVertex::WeightedVertex(GeometryInfo& geometry) : geometry(&geometry) {}

WeightedVertex::~WeightedVertex() = default;

MPoint WeightedVertex::vertPosition() const
{
    return geometry->inputPoints[static_cast<unsigned>(index)];
}

void WeightedVertex::initNeighbours()
{
    // A welded vertex never builds its own map, and a filled map is kept, so repeated calls do not
    // search again.
    if (!weldParent && neighbours.empty())
        addNeighbours(*this);
}

void WeightedVertex::addNeighbours(WeightedVertex& source)
{
    // Distances are measured from source, but entries always go into this record's map, so a
    // weld's neighbours join its parent's.
    addNeighboursBySurface(source);
    if (geometry->engine->volumeAssociationRadius > 0)
        addNeighboursByVolume(source);
}

void WeightedVertex::addNeighboursBySurface(WeightedVertex& source)
{
    GeometryInfo& mesh = *source.geometry;
    MIntArray connected;
    // A vertex whose connections cannot be read adds no surface neighbours.
    if (!mesh.connectedVertices(static_cast<unsigned>(source.index), connected))
        return;
    for (unsigned i = 0; i < connected.length(); ++i) {
        const unsigned vertex = static_cast<unsigned>(connected[i]);
        if (mesh.isInvisibleVert(vertex))
            continue;
        WeightedVertex* neighbour = mesh.initVertex(vertex);
        if (!neighbour)
            continue;
        neighbour->weightsNeeded = true;
        // Surface distances use the unmatrixed input points; a neighbour met twice keeps the last
        // distance.
        neighbours[neighbour] = source.vertPosition().distanceTo(neighbour->vertPosition());
    }
}

void WeightedVertex::addNeighboursByVolume(WeightedVertex& source)
{
    WeightsModifierEngine& engine = *geometry->engine;
    if (!engine.volumeAssociationCloud)
        return;
    // Volume queries use the world-space position.
    const MPoint center = source.vertPosition() * source.geometry->inclusiveMatrix;
    // The cloud hands out one iterator for all queries: a weld's nested query below restarts it,
    // and this scan then goes on with what is left of the nested one.
    IPointCloud::IPointIterator* it =
        engine.volumeAssociationCloud->getNearbyVerts(engine.volumeAssociationRadius, center);
    while (it->next()) {
        WeightedVertex* vertex = static_cast<WeightedVertex*>(it->getData());
        // The map check keeps a surface neighbour's distance and stops a weld's recursive search
        // from revisiting vertices.
        if (vertex == this || containsNeighbour(vertex))
            continue;
        vertex->weightsNeeded = true;
        const double distance = it->getDistance();
        neighbours[vertex] = distance;
        // A neighbour within the weld distance is stored at distance 0, made editable and given
        // this record as its parent, and its own neighbours are then added to this map.
        if (distance < WELD_DISTANCE) {
            neighbours[vertex] = 0.0;
            weldJump(*vertex);
        }
    }
}

void WeightedVertex::weldJump(WeightedVertex& vertex)
{
    vertex.weldParent = this;
    geometry->engine->makeEditable(&vertex);
    addNeighbours(vertex);
}

std::map<WeightedVertex*, double>& WeightedVertex::getNeighbours()
{
    return weldParent ? weldParent->neighbours : neighbours;
}

bool WeightedVertex::containsNeighbour(WeightedVertex* vertex) const
{
    return neighbours.count(vertex) != 0;
}

void WeightedVertex::initializeSecondaryWeightsBuffers()
{
    // Repeat calls keep the existing buffers.
    if (secondaryWeights)
        return;
    const std::size_t count = geometry->numVertWeights();
    // Both buffers start at zero, so a record without weights has all-zero originals.
    secondaryWeights.reset(new double[count]());
    originalSkinWeights.reset(new double[count]());
    if (weights)
        std::copy(weights.get(), weights.get() + count, originalSkinWeights.get());
}

void WeightedVertex::swapWeightsBuffers()
{
    swap(weights, secondaryWeights);
}

void WeightedVertex::normalizeWeights(double* values)
{
    if (!values)
        values = weights.get();
    if (values)
        normalizeSlots(values, geometry->usedSlots());
}

void WeightedVertex::normalizeSlots(double* values, const std::vector<std::uint32_t>& used)
{
    double sum = 0.0;
    for (std::uint32_t i : used)
        sum += values[i];
    // A sum already near 1 or near 0 is left alone; otherwise used slots of 0.2 and 0.6 (sum 0.8)
    // become 0.25 and 0.75.
    if (isCloseTo(sum, 1.0) || isCloseToZero(sum))
        return;
    for (std::uint32_t i : used)
        values[i] /= sum;
}

void WeightedVertex::initFreeWeight(double* values)
{
    if (!values)
        values = weights.get();
    // With locked influences preserved, a locked weight of 0.3 leaves 0.7 free.
    totalFreeWeight = 1.0;
    if (geometry->engine->preserveLockedInfluences && values)
        for (std::uint32_t i : geometry->lockedSlots())
            totalFreeWeight -= values[i];
    if (isCloseToZero(totalFreeWeight))
        totalFreeWeight = 0.0;
}

void WeightedVertex::mixInOriginalWeights(double t)
{
    if (isCloseTo(t, 1.0) || !originalSkinWeights || !weights)
        return;
    const std::size_t count = geometry->numVertWeights();
    // With t 0.25, a weight of 0.8 and an original of 0.4 give 0.2 + 0.3 = 0.5.
    for (std::size_t i = 0; i < count; ++i)
        weights[i] = weights[i] * t + originalSkinWeights[i] * (1.0 - t);
}

void WeightedVertex::applySelectionWeight()
{
    // A welded vertex mixes by its parent's selection weight.
    if (weldParent)
        selectionWeight = weldParent->selectionWeight;
    mixBySelectionWeight();
}

void WeightedVertex::mixBySelectionWeight()
{
    // A selection weight of 0 skips the mix entirely, so the weights stay as computed.
    if (selectionWeight != 0.0)
        mixInOriginalWeights(selectionWeight);
}

double WeightedVertex::getCommonWeightMultiplier(const WeightedVertex& other) const
{
    // Sums the other mesh's weights in slots this mesh does not use, matched by slot index. The
    // result scales its remaining weights to 1: unused weight 0.2 gives 1 / 0.8 = 1.25, and a
    // shared part of zero or less gives 1.
    if (other.geometry == geometry || !other.weights)
        return 1.0;
    const std::vector<bool>& used = geometry->usedInfluences;
    const std::size_t otherCount = other.geometry->numVertWeights();
    double s = 0.0;
    for (std::size_t i = 0; i < used.size() && i < otherCount; ++i)
        if (!used[i])
            s += other.weights[i];
    const double shared = 1.0 - s;
    return shared > 0.0 ? 1.0 / shared : 1.0;
}
