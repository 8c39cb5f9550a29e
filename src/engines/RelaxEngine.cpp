#include "engines/RelaxEngine.h"

#include "engines/GeometryInfo.h"
#include "engines/ProgressWindow.h"
#include "core/ParallelVertexRange.h"
#include "core/Tolerance.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

VertexRelaxData::VertexRelaxData(GeometryInfo& geometry) : WeightedVertex(geometry) {}

VertexRelaxData::~VertexRelaxData() = default;

namespace {

using NeighbourEntry = std::pair<WeightedVertex* const, double>;

// Orders neighbours by mesh (in the run's order) and then by vertex index, so that sums over a
// vertex's neighbours run in the same order in every run, whatever the records' addresses.
struct NeighbourOrder {
    const std::vector<GeometryInfo*>& meshes;
    std::size_t meshOf(const WeightedVertex* vertex) const
    {
        return static_cast<std::size_t>(std::find(meshes.begin(), meshes.end(), vertex->geometry) - meshes.begin());
    }
    bool operator()(const WeightedVertex* a, const WeightedVertex* b) const
    {
        const std::size_t meshA = meshOf(a), meshB = meshOf(b);
        return meshA != meshB ? meshA < meshB : a->index < b->index;
    }
};

} // namespace

void VertexRelaxData::initTension()
{
    initNeighbours();
    if (weldParent)
        return;
    std::vector<NeighbourEntry*> ordered;
    for (auto& entry : neighbours)
        ordered.push_back(&entry);
    const NeighbourOrder order{geometry->engine->geometries};
    std::sort(ordered.begin(), ordered.end(),
              [&](const NeighbourEntry* a, const NeighbourEntry* b) { return order(a->first, b->first); });
    double sum = 0.0;
    for (const NeighbourEntry* entry : ordered)
        sum += entry->second;
    double total = 0.0;
    for (NeighbourEntry* entry : ordered)
        if (!isCloseToZero(entry->second)) {
            entry->second = sum / entry->second;
            total += entry->second;
        }
    if (!(total > 0.0)) {
        // Only neighbours within the tolerance (or distances that are not numbers): dividing by
        // the total would give infinities.
        hasTension = neighbours.empty();
        for (auto& entry : neighbours)
            entry.second = 0.0;
        return;
    }
    for (auto& entry : neighbours)
        entry.second /= total;
}

void VertexRelaxData::performRelaxStep(double stepSize)
{
    performRelaxStep(stepSize, getNeighbours());
}

template <typename Neighbours>
void VertexRelaxData::performRelaxStep(double stepSize, const Neighbours& neighbourList)
{
    relaxIntoSecondaryWeights(stepSize, neighbourList);
    const RelaxEngine& engine = static_cast<const RelaxEngine&>(*geometry->engine);
    if (!engine.useWeightLimit)
        return;
    const std::vector<std::uint32_t>& used = geometry->usedSlots();
    engine.weightLimit.applyLimit(secondaryWeights.get(), used.data(), used.size());
    normalizeWeights(secondaryWeights.get());
    initFreeWeight(secondaryWeights.get());
}

template <typename Neighbours>
void VertexRelaxData::relaxIntoSecondaryWeights(double stepSize, const Neighbours& neighbourList)
{
    initializeSecondaryWeightsBuffers();
    const std::size_t count = geometry->numVertWeights();
    const double* w = weights.get();
    double* n = secondaryWeights.get();
    std::copy(w, w + count, n);

    const double freeWeight = totalFreeWeight;
    const bool tension = weldParent ? static_cast<VertexRelaxData*>(weldParent)->hasTension : hasTension;
    // A negative free weight (locked weights above 1) leaves nothing to share out either.
    if (!(freeWeight > 0.0) || !tension)
        return;

    const std::vector<std::uint32_t>& relaxed = geometry->freeSlots();
    const std::uint32_t* slots = relaxed.data();
    const std::size_t slotCount = relaxed.size();

    // n first accumulates each relaxed slot's neighbour average, neighbour by neighbour in map
    // order, which is the order in which each slot's own sum runs.
    for (std::size_t s = 0; s < slotCount; ++s)
        n[slots[s]] = 0.0;
    for (const auto& entry : neighbourList) {
        const WeightedVertex& neighbour = *entry.first;
        const double tensionWeight = entry.second;
        const double* m = neighbour.weights.get();
        if (!m)
            continue;
        if (neighbour.geometry == geometry) {
            for (std::size_t s = 0; s < slotCount; ++s)
                n[slots[s]] += m[slots[s]] * tensionWeight;
            continue;
        }
        const double multiplier = getCommonWeightMultiplier(neighbour);
        const std::size_t otherCount = neighbour.geometry->numVertWeights();
        const std::vector<bool>& otherUsed = neighbour.geometry->usedInfluences;
        for (std::size_t s = 0; s < slotCount; ++s) {
            const std::uint32_t i = slots[s];
            if (i < otherCount && otherUsed[i] && m[i] > 0.0)
                n[i] += m[i] * tensionWeight * multiplier;
        }
    }

    double total = 0.0;
    for (std::size_t s = 0; s < slotCount; ++s) {
        const std::uint32_t i = slots[s];
        n[i] = w[i] + (n[i] - w[i]) * stepSize;
        total += n[i];
    }
    // Nothing left to rescale (no neighbour weighs on these slots and the step took the vertex's
    // own weight away), or weights that are not numbers (read from the scene): the vertex keeps its
    // weights rather than losing its free weight or spreading the fault.
    if (!std::isfinite(total) || isCloseToZero(total)) {
        std::copy(w, w + count, n);
        return;
    }
    for (std::size_t s = 0; s < slotCount; ++s)
        n[slots[s]] = n[slots[s]] * freeWeight / total;
}

RelaxEngine::RelaxEngine() = default;

RelaxEngine::~RelaxEngine() = default;

WeightedVertex* RelaxEngine::createVertexInfoInstance(GeometryInfo& geometry)
{
    return geometry.recordStore.make<VertexRelaxData>(geometry);
}

void RelaxEngine::initVertTension()
{
    // The list grows while it is walked: a neighbour discovery appends the vertices it welds.
    for (std::size_t i = 0; i < vertList.size(); ++i)
        static_cast<VertexRelaxData*>(vertList[i])->initTension();
}

void RelaxEngine::initNeighbourTable()
{
    const NeighbourOrder order{geometries};
    auto before = [&](const std::pair<WeightedVertex*, double>& a, const std::pair<WeightedVertex*, double>& b) {
        return order(a.first, b.first);
    };
    neighbourOffsets.assign(1, 0);
    neighbourEntries.clear();
    neighbourOffsets.reserve(vertList.size() + 1);
    for (WeightedVertex* vertex : vertList) {
        const std::size_t first = neighbourEntries.size();
        for (const auto& entry : vertex->getNeighbours())
            neighbourEntries.emplace_back(entry.first, entry.second);
        std::sort(neighbourEntries.begin() + first, neighbourEntries.end(), before);
        neighbourOffsets.push_back(neighbourEntries.size());
    }
}

void RelaxEngine::execute()
{
    ProgressWindow progress("relax", numSteps > INT_MAX - 6 ? INT_MAX : numSteps + 6);
    initVertList();
    progress.add(1);
    initInvisibleVerts();
    progress.add(1);
    initVolumeAssociationCloud();
    progress.add(1);
    initVertSoftSelection();
    progress.add(1);
    initVertTension();
    progress.add(1);
    initSkinWeights();
    progress.add(1);

    if (numSteps > 0) {
        initNeighbourTable();
        makeWorkRows(appliesSelectionWeights());
    }
    const VertexRange all = ParallelVertexRange::positions(0, static_cast<std::uint32_t>(vertList.size()));
    // Every task reads the weights of the previous iteration and writes only the secondary buffers
    // of its own vertices; the buffers are exchanged once every vertex has stepped.
    auto step = [&](const VertexRange& part) {
        for (std::uint32_t p = part.first; p <= part.last; ++p) {
            const NeighbourSpan neighbours{neighbourEntries.data() + neighbourOffsets[p],
                                           neighbourEntries.data() + neighbourOffsets[p + 1]};
            static_cast<VertexRelaxData*>(vertList[p])->performRelaxStep(stepSize, neighbours);
        }
    };
    auto swap = [&](const VertexRange& part) {
        for (std::uint32_t p = part.first; p <= part.last; ++p)
            vertList[p]->swapWeightsBuffers();
    };
    for (int iteration = 0; iteration < numSteps; ++iteration) {
        ParallelVertexRange::forEach(all, step);
        ParallelVertexRange::forEach(all, swap);
        progress.add(1);
        if (progress.isCanceled())
            return;
    }

    applySelectionWeights();
    finished();
}
