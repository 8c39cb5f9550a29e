#pragma once
// Per-vertex undo journals that painting and mirroring fill one vertex at a time while they edit.
// Each saveUndoInfo pushes the vertex's state at the front (newest first, never merged); the first
// undo captures the state after the edits for redo; undo leaves each vertex with its oldest entry.
// LayerWeightsChange groups the journals of one layer's weights, mask and blend weights.

#include "core/InfluenceWeightsMap.h"
#include "core/SkinLayerWeightList.h"

#include <cassert>
#include <deque>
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
void snapshot(const SkinLayerWeightList& list, VertexWeightData& entry, unsigned vertex);
// Releases the list for an entry of a list that was not initialised; otherwise grows the list to the
// captured size when smaller and sets the value.
void restore(const VertexWeightData& entry, SkinLayerWeightList& list);

template <typename Entry, typename Container>
class WeightsChange {
public:
    void saveUndoInfo(const Container& container, unsigned vertex)
    {
        Entry entry;
        snapshot(container, entry, vertex);
        undoData.push_front(std::move(entry));
    }

    void saveUndoInfoForAll(const Container& container, unsigned count)
    {
        for (unsigned vertex = 0; vertex < count; ++vertex)
            saveUndoInfo(container, vertex);
    }

    void undo(Container& container)
    {
        if (!changedStateCaptured) {
            for (const Entry& edited : undoData) {
                Entry after;
                snapshot(container, after, edited.vertex);
                redoData.push_front(std::move(after));
            }
            changedStateCaptured = true;
        }
        for (const Entry& entry : undoData)
            restore(entry, container);
    }

    // Only after an undo.
    void redo(Container& container)
    {
        assert(changedStateCaptured);
        for (const Entry& entry : redoData)
            restore(entry, container);
    }

    const std::deque<Entry>& getUndoData() const { return undoData; }

private:
    std::deque<Entry> undoData;
    std::deque<Entry> redoData;
    bool changedStateCaptured = false;
};

using InfluenceJournal = WeightsChange<VertexInfluenceData, InfluenceWeightsMap>;
using ListJournal = WeightsChange<VertexWeightData, SkinLayerWeightList>;

// Undoes, or with redo redoes, the journals of the layer's weights, mask and blend weights in that
// order, then remixes the whole layer once.
void replayLayerJournals(SkinLayer& layer, InfluenceJournal& weightsChange, ListJournal& maskChange,
                         ListJournal& dqChange, bool redo);

} // namespace SkinLayerUndoRedo

// Undo record of one paint stroke or flood on one layer; undo and redo remix the layer once.
class LayerWeightsChange {
public:
    void undo(SkinLayer& layer);
    void redo(SkinLayer& layer);

    SkinLayerUndoRedo::InfluenceJournal weightsChange;
    SkinLayerUndoRedo::ListJournal maskChange;
    SkinLayerUndoRedo::ListJournal dqChange;
};
