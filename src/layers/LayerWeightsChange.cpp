#include "layers/LayerWeightsChange.h"

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"

#include <algorithm>

namespace SkinLayerUndoRedo {

void snapshot(const InfluenceWeightsMap& map, VertexInfluenceData& entry, unsigned vertex)
{
    entry.vertex = vertex;
    entry.logicalInfluences.clear();
    for (unsigned p = 0; map.hasPhysicalInfluence(p); ++p)
        entry.logicalInfluences.push_back(map.getLogicalIndex(p));
    if (vertex < map.getNumVerts()) {
        const double* row = map.getVertWeights(vertex);
        entry.weights.assign(row, row + map.getNumInfluences());
    } else {
        entry.weights.clear();
    }
}

void restore(const VertexInfluenceData& entry, InfluenceWeightsMap& map)
{
    if (entry.vertex >= map.getNumVerts())
        return;
    double* row = map.getVertWeights(entry.vertex);
    std::fill(row, row + map.getNumInfluences(), 0.0);
    const std::size_t count = std::min(entry.weights.size(), entry.logicalInfluences.size());
    for (std::size_t i = 0; i < count; ++i) {
        double* cell = map.getLogicalInfluence(entry.logicalInfluences[i], entry.vertex);
        if (cell)
            *cell = entry.weights[i];
    }
}

void snapshot(const SkinLayerWeightList& list, VertexWeightData& entry, unsigned vertex)
{
    entry.vertex = vertex;
    entry.listSize = list.getSize();
    entry.value = list.isInitialized() && vertex < list.getSize() ? list.getWeight(vertex) : 0.0;
}

void restore(const VertexWeightData& entry, SkinLayerWeightList& list)
{
    if (entry.listSize == 0) {
        list.release();
        return;
    }
    list.resize(entry.listSize, 0.0);
    if (entry.vertex < list.getSize())
        list.setWeight(entry.vertex, entry.value);
}

void replayLayerJournals(SkinLayer& layer, InfluenceJournal& weightsChange, ListJournal& maskChange,
                         ListJournal& dqChange, bool redo)
{
    Flattener::FlattenerSuspendScope suspend(layer.getManager().flattener);
    if (redo) {
        weightsChange.redo(layer.weights);
        maskChange.redo(layer.mask);
        dqChange.redo(layer.dqWeights);
    } else {
        weightsChange.undo(layer.weights);
        maskChange.undo(layer.mask);
        dqChange.undo(layer.dqWeights);
    }
    layer.wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ);
}

} // namespace SkinLayerUndoRedo

void LayerWeightsChange::undo(SkinLayer& layer)
{
    SkinLayerUndoRedo::replayLayerJournals(layer, weightsChange, maskChange, dqChange, false);
}

void LayerWeightsChange::redo(SkinLayer& layer)
{
    SkinLayerUndoRedo::replayLayerJournals(layer, weightsChange, maskChange, dqChange, true);
}
