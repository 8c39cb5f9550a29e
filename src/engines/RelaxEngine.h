#pragma once
// The relax engine: smooths skin weights. In each iteration every editable vertex moves its free
// (unlocked, used) weights a step towards the tension-weighted average of its neighbours' weights
// from the previous iteration, then rescales them to its free weight; locked and unused slots keep
// their values. Neighbours are surface neighbours and, with volume association, vertices of any mesh
// of the run within the radius; welded vertices relax with their weld parent's neighbours. One
// engine serves one run of the relax command; each iteration steps the vertices in host thread-pool
// tasks, from a flat table of their neighbours made once per run.

#include "core/LargeBuffers.h"
#include "core/LimitWeightsUtil.h"
#include "engines/WeightedVertex.h"
#include "engines/WeightsModifierEngine.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class RelaxEngine;

// Per-vertex state of a relax run. After initTension its neighbour map holds tension weights in
// place of distances.
class VertexRelaxData : public WeightedVertex {
public:
    explicit VertexRelaxData(GeometryInfo& geometry);
    ~VertexRelaxData() override;

    // Discovers the neighbours, then gives each the share of its inverse distance in the sum of
    // the inverse distances of all neighbours not closer than 1e-6 (distances 1 and 3 give 0.75 and
    // 0.25; a welded neighbour gets 0). A welded vertex keeps its map: it relaxes with its parent's.
    void initTension();
    // The vertex's next weights into the secondary buffer: for each used unlocked slot,
    // w + (A - w) * stepSize with A the neighbour average, then those slots rescaled to sum to the
    // free weight. Every other slot carries its weight. A vertex without free weight, whose
    // neighbours are all closer than 1e-6 (no tension), or whose relaxed slots sum to less than
    // 1e-6 or to no finite number after the blend, carries every weight. With the engine's weight
    // limit on, the next weights are then limited over all used slots (locked ones too),
    // normalised, and give the free weight of the next iteration.
    void performRelaxStep(double stepSize);
    // The same over a given list of (neighbour, tension) entries: the engine's flat table of the
    // vertex's getNeighbours().
    template <typename Neighbours>
    void performRelaxStep(double stepSize, const Neighbours& neighbours);

    // False when the neighbour map is not empty but every neighbour lies closer than 1e-6: no
    // tension can be derived from such distances, and the vertex keeps its weights.
    bool hasTension = true;

private:
    // The blend and the rescaling to the free weight, before any limit.
    template <typename Neighbours>
    void relaxIntoSecondaryWeights(double stepSize, const Neighbours& neighbours);
};

// An entry of RelaxEngine's neighbour table: a neighbour and its tension, named as the entries of
// a record's neighbour map are. Left unset when made, so that a table is not zeroed before it is
// filled.
struct NeighbourEntry {
    WeightedVertex* first;
    double second;
};

// A vertex's run of entries in RelaxEngine's neighbour table.
struct NeighbourSpan {
    const NeighbourEntry* first;
    const NeighbourEntry* last;
    const NeighbourEntry* begin() const { return first; }
    const NeighbourEntry* end() const { return last; }
};

class RelaxEngine : public WeightsModifierEngine {
public:
    RelaxEngine();
    ~RelaxEngine() override;

    WeightedVertex* createVertexInfoInstance(GeometryInfo& geometry) override;
    // Reads the meshes, relaxes numSteps times and mixes by the selection weights; computes
    // without writing. A cancel from the progress window leaves the run unfinished.
    void execute() override;
    // initTension for every editable vertex, including those that the walk itself welds on.
    void initVertTension();
    // The neighbour maps (with their tensions) of the editable vertices as one flat table, in
    // list order: the entries of the vertex at position p are neighbourOffsets[p] up to
    // neighbourOffsets[p + 1], by mesh in run order and then by vertex index.
    void initNeighbourTable();
    // initVertTension and initNeighbourTable at once, for runs whose neighbours are the surface
    // neighbours alone (no volume association, and no soft selection that already found them):
    // the records the neighbours need are made on this thread, then every vertex's entries and
    // tensions are computed from each mesh's neighbour table (the one its layer manager keeps,
    // else one built for the run) in the host pool, into the flat table without the records' maps. The same entries and tensions, bit for bit. False, doing nothing,
    // for any other run.
    bool initSurfaceNeighbourTable();

    // The steps' rows by position, for runs in which every editable vertex blends every slot of
    // its mesh (each used, none locked, no weight limit) from at most as many neighbours as one
    // blend takes, all of its own mesh: each step then reads and writes flat arrays rather than
    // the records, and the records' buffers are exchanged once at the end, as the steps would
    // have left them. The same arithmetic in the same order as performRelaxStep over the table,
    // so the same bits. False, keeping nothing, for any other run. Called by execute once the
    // neighbour table and the work rows are made.
    bool initStepRows();

    int numSteps = 20;
    double stepSize = 0.1;
    // Applied after each step when useWeightLimit is on; a limit of 0 keeps every weight.
    LimitWeightsUtil weightLimit;
    bool useWeightLimit = false;

    std::vector<std::size_t, UnsetAllocator<std::size_t>> neighbourOffsets;
    std::vector<NeighbourEntry, UnsetAllocator<NeighbourEntry>> neighbourEntries;

private:
    // One step by the rows of initStepRows: from the rows of one parity (even: the records'
    // weights, odd: their secondary buffers) into those of the other.
    void stepByRows(const VertexRange& part, int parity) const;
    // Exchanges the records' buffers once when an odd number of steps ran by rows, so that they
    // end as the record steps leave them, and lets go of the rows' arrays: the command that keeps
    // the engine for undo has no use for them.
    void settleStepRows(int steps);
    void releaseStepRows();
    // swapWeightsBuffers for every editable vertex, in host thread-pool tasks.
    void swapAllWeightsBuffers();

    // By position, one array per parity: the vertices of vertList, then the neighbours outside
    // it, whose row never changes.
    std::vector<double*, UnsetAllocator<double*>> stepRows[2];
    // By editable position: the free weight a blend shares out, or 0 when the vertex keeps its
    // weights; and the mesh's weight count.
    std::vector<double, UnsetAllocator<double>> stepFreeWeight;
    std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> stepSlotCount;
    // Beside neighbourEntries: the position of each neighbour's row (NO_ROW for a neighbour
    // without weights, which adds nothing), and its tension.
    std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> entryRows;
    std::vector<double, UnsetAllocator<double>> entryTensions;
    bool byRows = false;
};
