#include "engines/RelaxEngine.h"

#include "core/MeshNeighbourTable.h"
#include "core/ParallelVertexRange.h"
#include "core/Tolerance.h"
#include "engines/GeometryInfo.h"
#include "engines/ProgressWindow.h"
#include "layers/SkinLayerManager.h"

#include <maya/MDagPath.h>
#include <maya/MFnMeshData.h>
#include <maya/MObject.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

VertexRelaxData::VertexRelaxData(GeometryInfo& geometry) : WeightedVertex(geometry) {}

VertexRelaxData::~VertexRelaxData() = default;

namespace {

using MapEntry = std::pair<WeightedVertex* const, double>;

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

namespace {

// Turns the distances of a vertex's entries (each reached through the iterators, in the order in
// which its sums run) into tensions: S / d over the total of those, for the entries not within the
// tolerance of 0. Entries only within the tolerance (or distances that are not numbers), where
// dividing by the total would give infinities, all become 0; the result is then whether there
// were no entries at all (the vertex's tension flag).
template <typename Iterator, typename Distance>
bool tensionsOf(Iterator first, Iterator last, Distance distance)
{
    double sum = 0.0;
    for (Iterator entry = first; entry != last; ++entry)
        sum += distance(*entry);
    double total = 0.0;
    for (Iterator entry = first; entry != last; ++entry)
        if (!isCloseToZero(distance(*entry))) {
            distance(*entry) = sum / distance(*entry);
            total += distance(*entry);
        }
    if (!(total > 0.0)) {
        for (Iterator entry = first; entry != last; ++entry)
            distance(*entry) = 0.0;
        return first == last;
    }
    for (Iterator entry = first; entry != last; ++entry)
        distance(*entry) /= total;
    return true;
}

bool tensionFromDistances(NeighbourEntry* first, NeighbourEntry* last)
{
    return tensionsOf(first, last, [](NeighbourEntry& entry) -> double& { return entry.second; });
}

} // namespace

void VertexRelaxData::initTension()
{
    initNeighbours();
    if (weldParent)
        return;
    std::vector<MapEntry*> ordered;
    for (auto& entry : neighbours)
        ordered.push_back(&entry);
    const NeighbourOrder order{geometry->engine->geometries};
    std::sort(ordered.begin(), ordered.end(),
              [&](const MapEntry* a, const MapEntry* b) { return order(a->first, b->first); });
    hasTension = tensionsOf(ordered.begin(), ordered.end(), [](MapEntry* entry) -> double& { return entry->second; });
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
    auto before = [&](const NeighbourEntry& a, const NeighbourEntry& b) { return order(a.first, b.first); };
    neighbourOffsets.assign(1, 0);
    neighbourEntries.clear();
    neighbourOffsets.reserve(vertList.size() + 1);
    for (WeightedVertex* vertex : vertList) {
        const std::size_t first = neighbourEntries.size();
        for (const auto& entry : vertex->getNeighbours())
            neighbourEntries.push_back({entry.first, entry.second});
        std::sort(neighbourEntries.begin() + first, neighbourEntries.end(), before);
        neighbourOffsets.push_back(neighbourEntries.size());
    }
}

bool RelaxEngine::initSurfaceNeighbourTable()
{
    if (volumeAssociationRadius > 0 || (!nativeSoftSelection && softSelectionRadius > 0))
        return false;
    for (const WeightedVertex* vertex : vertList)
        if (vertex->weldParent || !vertex->neighbours.empty())
            return false;
    // Each mesh's table: the one its layer manager keeps, or one built for this run.
    std::vector<boost::shared_ptr<SkinLayerManager>> managers(geometries.size());
    std::vector<MeshNeighbourTable> ownTables(geometries.size());
    std::vector<const MeshNeighbourTable*> tables(geometries.size());
    for (std::size_t g = 0; g < geometries.size(); ++g) {
        if (!geometries[g]->inputMeshData)
            return false;
        const MObject mesh = geometries[g]->inputMeshData->object();
        MDagPath path = geometries[g]->meshPath;
        managers[g] = SkinLayerManager::findManagerShared(path);
        if (managers[g]) {
            tables[g] = &managers[g]->getMeshNeighbourTable(mesh);
        } else {
            ownTables[g].build(mesh);
            tables[g] = &ownTables[g];
        }
        if (tables[g]->vertexCount() != geometries[g]->vertices.size())
            return false;
    }
    auto tableOf = [&](const WeightedVertex& vertex) -> const MeshNeighbourTable& {
        return *tables[static_cast<std::size_t>(std::find(geometries.begin(), geometries.end(), vertex.geometry) -
                                                geometries.begin())];
    };
    // The records first, in the order in which a walk over the list would make them.
    for (WeightedVertex* vertex : vertList) {
        GeometryInfo& mesh = *vertex->geometry;
        const MeshNeighbourTable& table = tableOf(*vertex);
        const unsigned index = static_cast<unsigned>(vertex->index);
        for (const unsigned* n = table.begin(index); n != table.end(index); ++n) {
            if (mesh.isInvisibleVert(*n))
                continue;
            if (WeightedVertex* neighbour = mesh.initVertex(*n))
                neighbour->weightsNeeded = true;
        }
    }

    // Then every vertex's entries, ascending by index as the records' maps are ordered: counted,
    // placed, and given their tensions as initTension gives them.
    const std::uint32_t count = static_cast<std::uint32_t>(vertList.size());
    auto entryOf = [&](const WeightedVertex& vertex, unsigned n) -> WeightedVertex* {
        const GeometryInfo& mesh = *vertex.geometry;
        return n < mesh.vertices.size() && !mesh.isInvisibleVert(n) ? mesh.vertices[n] : nullptr;
    };
    // Both arrays are written in full below, the entries (the largest array of the run) on the
    // host threads: made unset, their fresh pages are first touched there.
    neighbourOffsets.resize(std::size_t(count) + 1);
    neighbourOffsets[0] = 0;
    const VertexRange all = ParallelVertexRange::positions(0, count);
    auto countEntries = [&](const VertexRange& part) {
        for (std::uint32_t p = part.first; p <= part.last; ++p) {
            const WeightedVertex& vertex = *vertList[p];
            const MeshNeighbourTable& table = tableOf(vertex);
            const unsigned index = static_cast<unsigned>(vertex.index);
            std::size_t entries = 0;
            for (const unsigned* n = table.begin(index); n != table.end(index); ++n)
                entries += entryOf(vertex, *n) != nullptr;
            neighbourOffsets[p + 1] = entries;
        }
    };
    ParallelVertexRange::forEach(all, countEntries);
    for (std::uint32_t p = 0; p < count; ++p)
        neighbourOffsets[p + 1] += neighbourOffsets[p];
    neighbourEntries.resize(neighbourOffsets.back());
    adviseHugePages(neighbourEntries.data(), neighbourEntries.size() * sizeof(NeighbourEntry));
    auto fillEntries = [&](const VertexRange& part) {
        for (std::uint32_t p = part.first; p <= part.last; ++p) {
            VertexRelaxData& vertex = *static_cast<VertexRelaxData*>(vertList[p]);
            const MeshNeighbourTable& table = tableOf(vertex);
            const unsigned index = static_cast<unsigned>(vertex.index);
            NeighbourEntry* const first = neighbourEntries.data() + neighbourOffsets[p];
            NeighbourEntry* const last = neighbourEntries.data() + neighbourOffsets[p + 1];
            NeighbourEntry* out = first;
            for (const unsigned* n = table.begin(index); n != table.end(index); ++n)
                if (WeightedVertex* neighbour = entryOf(vertex, *n))
                    *out++ = {neighbour, vertex.vertPosition().distanceTo(neighbour->vertPosition())};
            vertex.hasTension = tensionFromDistances(first, last);
        }
    };
    ParallelVertexRange::forEach(all, fillEntries);
    return true;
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
    const bool surfaceTable = initSurfaceNeighbourTable();
    if (!surfaceTable)
        initVertTension();
    progress.add(1);
    initSkinWeights();
    progress.add(1);

    if (numSteps > 0) {
        if (!surfaceTable)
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
