#pragma once
// The journal SkinLayerUndoRedo::WeightsChange and LayerWeightsChange, its three instances for one
// layer (weights, mask, blend weights): two of the three undo records with that word in their
// names. The third, the snapshot WeightsChange of core/WeightsChange.h, copies a range or a list of
// vertices at once; the journal records one vertex at a time while painting or mirroring.
//
// Undo journals of a layer's containers. Painting fills them one vertex at a time while it edits:
// each saveUndoInfo pushes the vertex's state at the front (newest first, never merged). Mirroring
// records a whole container before it writes: saveUndoInfoForAll keeps vertices 0..count-1 in one
// block (a few allocations for the lot, a map's cells that are not 0 only) and restores as that many
// single entries would. The first undo
// captures the state after the edits for redo; undo leaves each vertex with its oldest entry.
// LayerWeightsChange groups the journals of one layer's weights, mask and blend weights.

#include "core/InfluenceWeightsMap.h"
#include "core/SkinLayerWeightList.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

class SkinLayer;

namespace SkinLayerUndoRedo {

// One vertex's row of a map, every allocated column, with the map's column-to-logical list at
// capture: weights[i] belongs to logical influence logicalInfluences[i].
struct VertexInfluenceData {
    unsigned vertex = 0;
    std::vector<double> weights;
    std::vector<unsigned> logicalInfluences;
};

// One vertex's value of a list; listSize 0 means the list was not initialised.
struct VertexWeightData {
    unsigned vertex = 0;
    unsigned listSize = 0;
    double value = 0.0;
};

void snapshot(const InfluenceWeightsMap& map, VertexInfluenceData& entry, unsigned vertex);
// Zeroes the row, then writes the captured cells by logical index; adds no columns.
void restore(const VertexInfluenceData& entry, InfluenceWeightsMap& map);
// Before the entries are restored: the map gets a column for every logical influence that an entry
// captured and the map lacks (a later change, such as undoing a layer's first child, may have given
// the map an earlier column mapping), so that no captured cell is dropped.
void prepareRestore(const std::deque<VertexInfluenceData>& entries, InfluenceWeightsMap& map);
// Lists need no preparation: restore grows them.
inline void prepareRestore(const std::deque<VertexWeightData>&, SkinLayerWeightList&) {}
void snapshot(const SkinLayerWeightList& list, VertexWeightData& entry, unsigned vertex);
// Releases the list for an entry of a list that was not initialised; otherwise grows the list to the
// captured size when smaller and sets the value.
void restore(const VertexWeightData& entry, SkinLayerWeightList& list);

// Vertices 0..count-1 of a map or a list in one block. A map's block holds its column mapping at
// capture and, of each captured row, only the cells of mapped columns that are not +0.0, in column
// order (a layer's rows hold a few influences of many): restored, the other cells are 0 again. A
// list's block is a copy of its values with its size (0: the list was not initialised).
struct InfluenceBlock {
    unsigned count = 0;
    unsigned rows = 0;                      // rows captured: the map's rows up to count
    std::vector<unsigned> logicalInfluences; // by captured column, the map's column order
    // Rows with more cells than that would take as much room are kept whole instead: dense, then
    // row v is cellValues[v * columnCount()] onwards, every captured column.
    bool dense = false;
    std::vector<unsigned> firstCell;        // row v's cells are firstCell[v] .. firstCell[v + 1] - 1
    std::unique_ptr<unsigned[]> cellColumns; // captured column of each cell
    std::unique_ptr<double[]> cellValues;

    unsigned columnCount() const { return static_cast<unsigned>(logicalInfluences.size()); }
    // Captured row v (v < rows) into out, columnCount() cells by captured column.
    void expandRow(unsigned v, double* out) const
    {
        if (dense) {
            std::copy(&cellValues[std::size_t(v) * columnCount()], &cellValues[std::size_t(v + 1) * columnCount()], out);
            return;
        }
        std::fill(out, out + columnCount(), 0.0);
        for (unsigned c = firstCell[v]; c < firstCell[v + 1]; ++c)
            out[cellColumns[c]] = cellValues[c];
    }
};
struct WeightBlock {
    unsigned count = 0;
    unsigned listSize = 0;
    SkinLayerWeightList values;
};
void snapshot(const InfluenceWeightsMap& map, InfluenceBlock& block, unsigned count);
// As restore of each vertex's entry: rows beyond the map's rows at capture come back as zeros, and
// the map first gets a column for each captured one it lacks.
void restore(const InfluenceBlock& block, InfluenceWeightsMap& map);
void snapshot(const SkinLayerWeightList& list, WeightBlock& block, unsigned count);
void restore(const WeightBlock& block, SkinLayerWeightList& list);

template <typename Container>
struct BlockOf;
template <>
struct BlockOf<InfluenceWeightsMap> {
    using Type = InfluenceBlock;
};
template <>
struct BlockOf<SkinLayerWeightList> {
    using Type = WeightBlock;
};

template <typename Entry, typename Container>
class WeightsChange {
public:
    // Nothing is recorded for a vertex that a whole-container capture holds: the capture has its
    // state from before the edit, as its first entry would, and both are written back by undo.
    void saveUndoInfo(const Container& container, unsigned vertex)
    {
        if (blockOnFirstSave != 0) {
            snapshot(container, undoBlock, blockOnFirstSave);
            blockOnFirstSave = 0;
        }
        if (vertex < undoBlock.count)
            return;
        Entry entry;
        snapshot(container, entry, vertex);
        undoData.push_front(std::move(entry));
    }

    // Only into a journal that holds nothing yet; a count of 0 records nothing.
    void saveUndoInfoForAll(const Container& container, unsigned count)
    {
        assert(entryCount() == 0);
        snapshot(container, undoBlock, count);
    }

    // For an edit that saves vertices 0..count-1 each before it writes that vertex and nothing but
    // it (a flood): the first saveUndoInfo records them all in one block, as they are then (after
    // any column or rows the edit added before its first save), which undoes and redoes exactly
    // as their single entries would. Only into a journal that holds nothing yet.
    void saveAllOnFirstSave(unsigned count)
    {
        assert(entryCount() == 0);
        blockOnFirstSave = count;
    }

    void undo(Container& container)
    {
        if (!changedStateCaptured) {
            for (const Entry& edited : undoData) {
                Entry after;
                snapshot(container, after, edited.vertex);
                redoData.push_front(std::move(after));
            }
            snapshot(container, redoBlock, undoBlock.count);
            changedStateCaptured = true;
        }
        prepareRestore(undoData, container);
        for (const Entry& entry : undoData)
            restore(entry, container);
        restore(undoBlock, container);
    }

    // Only after an undo.
    void redo(Container& container)
    {
        assert(changedStateCaptured);
        prepareRestore(redoData, container);
        for (const Entry& entry : redoData)
            restore(entry, container);
        restore(redoBlock, container);
    }

    // The single entries, newest first.
    const std::deque<Entry>& getUndoData() const { return undoData; }
    // Vertex states recorded: single entries and the vertices of a whole-container capture.
    std::size_t entryCount() const { return undoData.size() + undoBlock.count; }

    using Block = typename BlockOf<Container>::Type;
    // What saveUndoInfoForAll captured (count 0 before it or for nothing): the container as it was.
    const Block& wholeCapture() const { return undoBlock; }

private:

    std::deque<Entry> undoData;
    std::deque<Entry> redoData;
    Block undoBlock;
    Block redoBlock;
    unsigned blockOnFirstSave = 0;
    bool changedStateCaptured = false;
};

using InfluenceJournal = WeightsChange<VertexInfluenceData, InfluenceWeightsMap>;
using ListJournal = WeightsChange<VertexWeightData, SkinLayerWeightList>;

// Undoes, or with redo redoes, the journals of the layer's weights, mask and blend weights in that
// order, then remixes the journalled vertices (in a pass per run of nearby ones, or in the caller's
// pass under its suspension); the whole layer when a list came, went or changed its length or the
// weights gained their rows.
void replayLayerJournals(SkinLayer& layer, InfluenceJournal& weightsChange, ListJournal& maskChange,
                         ListJournal& dqChange, bool redo);

} // namespace SkinLayerUndoRedo

// Undo record of one paint stroke or flood on one layer; undo and redo remix what it journalled.
class LayerWeightsChange {
public:
    void undo(SkinLayer& layer);
    void redo(SkinLayer& layer);

    SkinLayerUndoRedo::InfluenceJournal weightsChange;
    SkinLayerUndoRedo::ListJournal maskChange;
    SkinLayerUndoRedo::ListJournal dqChange;
};
