#include "layers/LayerWeightsChange.h"

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"

#include <algorithm>
#include <utility>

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

void snapshot(const InfluenceWeightsMap& map, InfluenceBlock& block, unsigned count)
{
    block.count = count;
    block.rows.clear();
    const unsigned rows = std::min(count, map.getNumVerts());
    if (rows > 0)
        block.rows.copyFromRange(map, 0, rows - 1);
}

void restore(const InfluenceBlock& block, InfluenceWeightsMap& map)
{
    const unsigned rows = std::min(block.count, map.getNumVerts());
    const unsigned columns = map.getNumInfluences();
    const unsigned captured = block.rows.getNumVerts();
    // Captured column -> the map's column of the same logical index; one the map lacks is dropped.
    std::vector<std::pair<unsigned, unsigned>> columnPairs;
    for (unsigned p = 0; captured > 0 && block.rows.hasPhysicalInfluence(p); ++p) {
        const unsigned logical = block.rows.getLogicalIndex(p);
        if (map.hasLogicalInfluence(logical))
            columnPairs.emplace_back(p, map.getPhysicalIndex(logical));
    }
    for (unsigned v = 0; v < rows; ++v) {
        double* row = map.getVertWeights(v);
        std::fill(row, row + columns, 0.0);
        if (v >= captured)
            continue;
        const double* in = block.rows.getVertWeights(v);
        for (const auto& pair : columnPairs)
            row[pair.second] = in[pair.first];
    }
}

void snapshot(const SkinLayerWeightList& list, WeightBlock& block, unsigned count)
{
    block.count = count;
    block.listSize = list.getSize();
    block.values.release();
    const unsigned values = list.isInitialized() ? std::min(count, list.getSize()) : 0;
    if (values > 0)
        block.values.copyFromRange(list, 0, values - 1);
}

void restore(const WeightBlock& block, SkinLayerWeightList& list)
{
    if (block.count == 0)
        return;
    if (block.listSize == 0) {
        list.release();
        return;
    }
    list.resize(block.listSize, 0.0);
    const unsigned values = std::min(block.count, list.getSize());
    for (unsigned v = 0; v < values; ++v)
        list.setWeight(v, v < block.values.getSize() ? block.values.getWeight(v) : 0.0);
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
