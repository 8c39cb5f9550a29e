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
#include <maya/MPoint.h>
#include <maya/MPointArray.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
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

// The engine's table form, which tests also step through: emitted here, whether or not the call
// in execute is inlined.
template void VertexRelaxData::performRelaxStep<NeighbourSpan>(double, const NeighbourSpan&);

namespace {

// The slots that a relax step moves: a list of them, or (when the list holds every slot) the slots
// 0..count-1 themselves, over which the step's loops need no look-up and vectorise. Both visit the
// same slots in the same order, so they give the same bits.
struct ListedSlots {
    const std::uint32_t* slots;
    std::size_t count;
    std::uint32_t operator[](std::size_t s) const { return slots[s]; }
};
struct AllSlots {
    std::size_t count;
    std::uint32_t operator[](std::size_t s) const { return static_cast<std::uint32_t>(s); }
};

// Most rows a vertex's neighbours give to blendRows; a vertex with more takes the general blend.
constexpr std::size_t MAX_BLEND_ROWS = 32;

// Slot i of n stepped: its neighbour sum, and the step from the vertex's own weight towards it.
double stepSlot(std::uint32_t i, const double* w, const double* const* rows, const double* tensions,
                std::size_t rowCount, double stepSize)
{
    double a = 0.0;
    for (std::size_t k = 0; k < rowCount; ++k)
        a += rows[k][i] * tensions[k];
    return w[i] + (a - w[i]) * stepSize;
}

// The stepped slots of n rescaled from their total to the free weight; false, leaving them, when
// there is nothing left to rescale (no neighbour weighs on these slots and the step took the
// vertex's own weight away) or the weights are not numbers (read from the scene): the vertex then
// keeps its weights rather than losing its free weight or spreading the fault.
template <typename Slots>
bool rescaleToFreeWeight(const Slots& slots, double* n, double total, double freeWeight)
{
    if (!std::isfinite(total) || isCloseToZero(total))
        return false;
    for (std::size_t s = 0; s < slots.count; ++s)
        n[slots[s]] = n[slots[s]] * freeWeight / total;
    return true;
}

// The blend over the relaxed slots of a vertex whose neighbours are all of its own mesh, from
// their rows and tensions in map order: for each slot, the neighbour sum in that order, the step
// and the running total, as blendSlots computes them slot by slot, each slot's sum kept in a
// register. The same bits as blendSlots. False when the vertex keeps its weights.
template <typename Slots>
bool blendRows(const Slots& slots, const double* w, double* n, const double* const* rows, const double* tensions,
               std::size_t rowCount, double stepSize, double freeWeight)
{
    const std::size_t slotCount = slots.count;
    double total = 0.0;
    for (std::size_t s = 0; s < slotCount; ++s) {
        const std::uint32_t i = slots[s];
        n[i] = stepSlot(i, w, rows, tensions, rowCount, stepSize);
        total += n[i];
    }
    return rescaleToFreeWeight(slots, n, total, freeWeight);
}

// Two or four slots' values as one operand: each operation is done slot by slot as on single
// doubles, so it gives the same bits, in fewer instructions. Pairs are the width of the vector
// registers every x86-64 processor has; quads are used only in code built for processors with
// AVX (blendRowsWide), as elsewhere the compiler splits them and passes their halves through
// memory. Operands go by reference: by value, their passing depends on the instruction set.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef double Quad __attribute__((vector_size(4 * sizeof(double))));

template <typename Lanes>
[[gnu::always_inline]] inline void loadLanes(Lanes& lanes, const double* from)
{
    std::memcpy(&lanes, from, sizeof lanes);
}

// Adds the slots from row of one operand, times tension, to sums.
template <typename Lanes>
[[gnu::always_inline]] inline void addLanes(Lanes& sums, const double* row, double tension)
{
    Lanes values;
    loadLanes(values, row);
    sums += values * tension;
}

template <typename Lanes>
[[gnu::always_inline]] inline void storeLanes(double* to, const Lanes& lanes)
{
    std::memcpy(to, &lanes, sizeof lanes);
}

// The step of the slots from s of a from the vertex's own weights into n, each added to the
// total in slot order.
template <typename Lanes>
[[gnu::always_inline]] inline void stepLanes(const Lanes& sums, std::size_t s, const double* w, double* n,
                                             double stepSize, double& total)
{
    Lanes own;
    loadLanes(own, w + s);
    const Lanes next = own + (sums - own) * stepSize;
    storeLanes(n + s, next);
    for (std::size_t lane = 0; lane < sizeof(Lanes) / sizeof(double); ++lane)
        total += next[lane];
}

// blendRows over every slot: four operands of slots a pass, whose sums stay in registers, then
// one operand at a time, then the last slots one by one. Always inlined, so that the code is built
// for the instruction set of its caller.
template <typename Lanes>
[[gnu::always_inline]] inline bool blendLanes(std::size_t slotCount, const double* w, double* n,
                                              const double* const* rows, const double* tensions, std::size_t rowCount,
                                              double stepSize, double freeWeight)
{
    const std::size_t width = sizeof(Lanes) / sizeof(double);
    const std::size_t passSlots = slotCount / (4 * width) * (4 * width), laneSlots = slotCount / width * width;
    double total = 0.0;
    for (std::size_t s = 0; s < passSlots; s += 4 * width) {
        Lanes a0 = {}, a1 = {}, a2 = {}, a3 = {};
        for (std::size_t k = 0; k < rowCount; ++k) {
            const double* row = rows[k] + s;
            const double tension = tensions[k];
            addLanes(a0, row, tension);
            addLanes(a1, row + width, tension);
            addLanes(a2, row + 2 * width, tension);
            addLanes(a3, row + 3 * width, tension);
        }
        stepLanes(a0, s, w, n, stepSize, total);
        stepLanes(a1, s + width, w, n, stepSize, total);
        stepLanes(a2, s + 2 * width, w, n, stepSize, total);
        stepLanes(a3, s + 3 * width, w, n, stepSize, total);
    }
    for (std::size_t s = passSlots; s < laneSlots; s += width) {
        Lanes a = {};
        for (std::size_t k = 0; k < rowCount; ++k)
            addLanes(a, rows[k] + s, tensions[k]);
        stepLanes(a, s, w, n, stepSize, total);
    }
    for (std::size_t s = laneSlots; s < slotCount; ++s) {
        n[s] = stepSlot(static_cast<std::uint32_t>(s), w, rows, tensions, rowCount, stepSize);
        total += n[s];
    }
    if (!std::isfinite(total) || isCloseToZero(total))
        return false;
    for (std::size_t s = 0; s < laneSlots; s += width) {
        Lanes next;
        loadLanes(next, n + s);
        storeLanes(n + s, next * freeWeight / total);
    }
    for (std::size_t s = laneSlots; s < slotCount; ++s)
        n[s] = n[s] * freeWeight / total;
    return true;
}

// blendRows over every slot, in pairs.
bool blendRows(const AllSlots& slots, const double* w, double* n, const double* const* rows, const double* tensions,
               std::size_t rowCount, double stepSize, double freeWeight)
{
    return blendLanes<Pair>(slots.count, w, n, rows, tensions, rowCount, stepSize, freeWeight);
}

// The same blend in quads, built for processors with AVX (without fused multiply-adds, which would
// round differently); wideLanes says whether this one has it.
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx"))) bool blendRowsWide(std::size_t slotCount, const double* w, double* n,
                                                  const double* const* rows, const double* tensions,
                                                  std::size_t rowCount, double stepSize, double freeWeight)
{
    return blendLanes<Quad>(slotCount, w, n, rows, tensions, rowCount, stepSize, freeWeight);
}
bool wideLanes() { return __builtin_cpu_supports("avx"); }
#else
bool blendRowsWide(std::size_t slotCount, const double* w, double* n, const double* const* rows, const double* tensions,
                   std::size_t rowCount, double stepSize, double freeWeight)
{
    return blendLanes<Pair>(slotCount, w, n, rows, tensions, rowCount, stepSize, freeWeight);
}
bool wideLanes() { return false; }
#endif

// The blend of relaxIntoSecondaryWeights over the relaxed slots: false when the vertex keeps its
// weights.
template <typename Slots, typename Neighbours, typename Multiplier>
bool blendSlots(const Slots& slots, const double* w, double* n, const GeometryInfo* geometry, double stepSize,
                double freeWeight, const Neighbours& neighbourList, Multiplier multiplierOf)
{
    // The rows of the neighbours, when they are all of this mesh and few enough; a neighbour
    // without weights adds nothing.
    const double* rows[MAX_BLEND_ROWS];
    double tensions[MAX_BLEND_ROWS];
    std::size_t rowCount = 0;
    bool ownMesh = true;
    for (const auto& entry : neighbourList) {
        const WeightedVertex& neighbour = *entry.first;
        if (!neighbour.weights.get())
            continue;
        if (neighbour.geometry != geometry || rowCount == MAX_BLEND_ROWS) {
            ownMesh = false;
            break;
        }
        rows[rowCount] = neighbour.weights.get();
        tensions[rowCount++] = entry.second;
    }
    if (ownMesh)
        return blendRows(slots, w, n, rows, tensions, rowCount, stepSize, freeWeight);

    const std::size_t slotCount = slots.count;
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
        const double multiplier = multiplierOf(neighbour);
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
    return rescaleToFreeWeight(slots, n, total, freeWeight);
}

} // namespace

template <typename Neighbours>
void VertexRelaxData::relaxIntoSecondaryWeights(double stepSize, const Neighbours& neighbourList)
{
    initializeSecondaryWeightsBuffers();
    const std::size_t count = geometry->numVertWeights();
    const double* w = weights.get();
    double* n = secondaryWeights.get();

    const double freeWeight = totalFreeWeight;
    const bool tension = weldParent ? static_cast<VertexRelaxData*>(weldParent)->hasTension : hasTension;
    const std::vector<std::uint32_t>& relaxed = geometry->freeSlots();
    auto multiplierOf = [this](const WeightedVertex& neighbour) { return getCommonWeightMultiplier(neighbour); };
    // A negative free weight (locked weights above 1) leaves nothing to share out either.
    bool blended = freeWeight > 0.0 && tension;
    if (blended && relaxed.size() == count) {
        // The list is ascending and without repeats, so it holds every slot and the step writes
        // all of them.
        blended = blendSlots(AllSlots{count}, w, n, geometry, stepSize, freeWeight, neighbourList, multiplierOf);
    } else if (blended) {
        // The slots the step does not move carry their weights.
        std::copy(w, w + count, n);
        blended = blendSlots(ListedSlots{relaxed.data(), relaxed.size()}, w, n, geometry, stepSize, freeWeight,
                             neighbourList, multiplierOf);
    }
    if (!blended)
        std::copy(w, w + count, n);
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
    // The records first, in the order in which a walk over the list would make them. Over a whole
    // mesh every neighbour already has its record, flagged: that is looked over on the host
    // threads, and the walk, which would change nothing, is left out.
    std::atomic<bool> missing{false};
    auto lookForMissing = [&](const VertexRange& part) {
        for (std::uint32_t p = part.first; p <= part.last; ++p) {
            const WeightedVertex& vertex = *vertList[p];
            const GeometryInfo& mesh = *vertex.geometry;
            const MeshNeighbourTable& table = tableOf(vertex);
            const unsigned index = static_cast<unsigned>(vertex.index);
            for (const unsigned* n = table.begin(index); n != table.end(index); ++n)
                if (*n < mesh.vertices.size() && !mesh.isInvisibleVert(*n) &&
                    !(mesh.vertices[*n] && mesh.vertices[*n]->weightsNeeded)) {
                    missing.store(true, std::memory_order_relaxed);
                    return;
                }
        }
    };
    const std::uint32_t count = static_cast<std::uint32_t>(vertList.size());
    const VertexRange all = ParallelVertexRange::positions(0, count);
    ParallelVertexRange::forEach(all, lookForMissing);
    if (missing.load())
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
    auto entryOf = [&](const WeightedVertex& vertex, unsigned n) -> WeightedVertex* {
        const GeometryInfo& mesh = *vertex.geometry;
        return n < mesh.vertices.size() && !mesh.isInvisibleVert(n) ? mesh.vertices[n] : nullptr;
    };
    // Both arrays are written in full below, the entries (the largest array of the run) on the
    // host threads: made unset, their fresh pages are first touched there.
    neighbourOffsets.resize(std::size_t(count) + 1);
    neighbourOffsets[0] = 0;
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
            // A neighbour's position is its record's (vertPosition), read from the mesh's points
            // without reading the record.
            const MPoint position = vertex.vertPosition();
            const MPointArray& points = vertex.geometry->inputPoints;
            for (const unsigned* n = table.begin(index); n != table.end(index); ++n)
                if (WeightedVertex* neighbour = entryOf(vertex, *n))
                    *out++ = {neighbour, position.distanceTo(points[*n])};
            vertex.hasTension = tensionFromDistances(first, last);
        }
    };
    ParallelVertexRange::forEach(all, fillEntries);
    return true;
}

namespace {

const std::uint32_t NO_ROW = ~std::uint32_t(0);

} // namespace

bool RelaxEngine::initStepRows()
{
    byRows = false;
    releaseStepRows();
    if (useWeightLimit)
        return false;
    const std::uint32_t count = static_cast<std::uint32_t>(vertList.size());
    // Positions go to the list and then to neighbours outside it, at most one per entry.
    if (neighbourOffsets.size() != std::size_t(count) + 1 || count + neighbourEntries.size() >= NO_ROW)
        return false;
    // Each mesh's vertices by position in the list; the neighbours outside it get theirs below.
    std::vector<std::vector<std::uint32_t>> positionOf(geometries.size());
    std::vector<bool> allSlots(geometries.size());
    for (std::size_t g = 0; g < geometries.size(); ++g) {
        positionOf[g].assign(geometries[g]->vertices.size(), NO_ROW);
        allSlots[g] =
            geometries[g]->numVertWeights() > 0 && geometries[g]->freeSlots().size() == geometries[g]->numVertWeights();
    }
    auto meshOf = [&](const WeightedVertex& vertex) {
        return static_cast<std::size_t>(std::find(geometries.begin(), geometries.end(), vertex.geometry) -
                                        geometries.begin());
    };
    // A vertex is in the list once, so each task writes positions of its own vertices only.
    std::atomic<bool> fits{true}, outside{false};
    auto locate = [&](const VertexRange& part) {
        for (std::uint32_t p = part.first; p <= part.last; ++p) {
            const WeightedVertex& vertex = *vertList[p];
            const std::size_t g = meshOf(vertex);
            if (g == geometries.size() || !allSlots[g] || !vertex.weights || !vertex.secondaryWeights) {
                fits.store(false, std::memory_order_relaxed);
                return;
            }
            positionOf[g][vertex.index] = p;
        }
    };
    const VertexRange all = ParallelVertexRange::positions(0, count);
    ParallelVertexRange::forEach(all, locate);
    if (!fits.load())
        return false;

    stepRows[0].resize(count);
    stepRows[1].resize(count);
    stepFreeWeight.resize(count);
    stepSlotCount.resize(count);
    entryRows.resize(neighbourEntries.size());
    entryTensions.resize(neighbourEntries.size());
    // Each vertex's entries as blendSlots takes them; a neighbour outside the list is marked for
    // the pass below, which gives it a position on this thread, in entry order.
    auto place = [&](const VertexRange& part) {
        for (std::uint32_t p = part.first; p <= part.last; ++p) {
            VertexRelaxData& vertex = *static_cast<VertexRelaxData*>(vertList[p]);
            const std::vector<std::uint32_t>& positions = positionOf[meshOf(vertex)];
            stepRows[0][p] = vertex.weights.get();
            stepRows[1][p] = vertex.secondaryWeights.get();
            const bool tension =
                vertex.weldParent ? static_cast<VertexRelaxData*>(vertex.weldParent)->hasTension : vertex.hasTension;
            stepFreeWeight[p] = vertex.totalFreeWeight > 0.0 && tension ? vertex.totalFreeWeight : 0.0;
            stepSlotCount[p] = static_cast<std::uint32_t>(vertex.geometry->numVertWeights());
            std::size_t rows = 0;
            for (std::size_t e = neighbourOffsets[p]; e < neighbourOffsets[p + 1]; ++e) {
                const WeightedVertex& neighbour = *neighbourEntries[e].first;
                entryTensions[e] = neighbourEntries[e].second;
                if (!neighbour.weights) {
                    entryRows[e] = NO_ROW;
                    continue;
                }
                if (neighbour.geometry != vertex.geometry || ++rows > MAX_BLEND_ROWS) {
                    fits.store(false, std::memory_order_relaxed);
                    return;
                }
                entryRows[e] = positions[neighbour.index];
                if (entryRows[e] == NO_ROW)
                    outside.store(true, std::memory_order_relaxed);
            }
        }
    };
    ParallelVertexRange::forEach(all, place);
    if (!fits.load()) {
        releaseStepRows();
        return false;
    }
    if (outside.load())
        for (std::size_t e = 0; e < neighbourEntries.size(); ++e) {
            WeightedVertex& neighbour = *neighbourEntries[e].first;
            if (entryRows[e] != NO_ROW || !neighbour.weights)
                continue;
            std::uint32_t& position = positionOf[meshOf(neighbour)][neighbour.index];
            if (position == NO_ROW) {
                position = static_cast<std::uint32_t>(stepRows[0].size());
                stepRows[0].push_back(neighbour.weights.get());
                stepRows[1].push_back(neighbour.weights.get());
            }
            entryRows[e] = position;
        }
    byRows = true;
    return true;
}

void RelaxEngine::releaseStepRows()
{
    for (auto& rows : stepRows)
        std::vector<double*, UnsetAllocator<double*>>().swap(rows);
    std::vector<double, UnsetAllocator<double>>().swap(stepFreeWeight);
    std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>>().swap(stepSlotCount);
    std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>>().swap(entryRows);
    std::vector<double, UnsetAllocator<double>>().swap(entryTensions);
}

void RelaxEngine::stepByRows(const VertexRange& part, int parity) const
{
    const double* const* from = stepRows[parity].data();
    double* const* into = stepRows[1 - parity].data();
    const double* rows[MAX_BLEND_ROWS];
    double tensions[MAX_BLEND_ROWS];
    static const bool wide = wideLanes();
    for (std::uint32_t p = part.first; p <= part.last; ++p) {
        const double* w = from[p];
        double* n = into[p];
        const std::size_t count = stepSlotCount[p];
        const double freeWeight = stepFreeWeight[p];
        bool blended = freeWeight > 0.0;
        if (blended) {
            std::size_t rowCount = 0;
            for (std::size_t e = neighbourOffsets[p]; e < neighbourOffsets[p + 1]; ++e)
                if (entryRows[e] != NO_ROW) {
                    rows[rowCount] = from[entryRows[e]];
                    tensions[rowCount++] = entryTensions[e];
                }
            blended = wide ? blendRowsWide(count, w, n, rows, tensions, rowCount, stepSize, freeWeight)
                           : blendRows(AllSlots{count}, w, n, rows, tensions, rowCount, stepSize, freeWeight);
        }
        if (!blended)
            std::copy(w, w + count, n);
    }
}

void RelaxEngine::swapAllWeightsBuffers()
{
    auto swap = [&](const VertexRange& part) {
        for (std::uint32_t p = part.first; p <= part.last; ++p)
            vertList[p]->swapWeightsBuffers();
    };
    ParallelVertexRange::forEach(ParallelVertexRange::positions(0, static_cast<std::uint32_t>(vertList.size())), swap);
}

void RelaxEngine::settleStepRows(int steps)
{
    if (byRows && steps % 2 != 0)
        swapAllWeightsBuffers();
    byRows = false;
    releaseStepRows();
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
        initStepRows();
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
    for (int iteration = 0; iteration < numSteps; ++iteration) {
        if (byRows) {
            auto stepRowsOf = [&](const VertexRange& part) { stepByRows(part, iteration % 2); };
            ParallelVertexRange::forEach(all, stepRowsOf);
        } else {
            ParallelVertexRange::forEach(all, step);
            swapAllWeightsBuffers();
        }
        progress.add(1);
        if (progress.isCanceled()) {
            settleStepRows(iteration + 1);
            return;
        }
    }
    settleStepRows(numSteps);

    applySelectionWeights();
    finished();
}
