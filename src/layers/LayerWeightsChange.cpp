#include "layers/LayerWeightsChange.h"

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"
#include "core/WeightsChange.h"

#include <algorithm>
#include <utility>
#include <vector>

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

void prepareRestore(const std::deque<VertexInfluenceData>& entries, InfluenceWeightsMap& map)
{
    // Entries of one journal mostly share their column list: each distinct run is looked at once.
    const std::vector<unsigned>* last = nullptr;
    for (const VertexInfluenceData& entry : entries) {
        if (last && *last == entry.logicalInfluences)
            continue;
        last = &entry.logicalInfluences;
        mapMissingColumns(map, entry.logicalInfluences);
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
    const unsigned captured = block.rows.getNumVerts();
    // A column captured that the map lacks now (after an undo of the layer's first child, say) is
    // mapped again, so that no captured cell is dropped.
    std::vector<unsigned> capturedColumns;
    for (unsigned p = 0; captured > 0 && block.rows.hasPhysicalInfluence(p); ++p)
        capturedColumns.push_back(block.rows.getLogicalIndex(p));
    if (rows > 0)
        mapMissingColumns(map, capturedColumns);
    const unsigned columns = map.getNumInfluences();
    // Captured column -> the map's column of the same logical index.
    std::vector<std::pair<unsigned, unsigned>> columnPairs;
    for (unsigned p = 0; p < capturedColumns.size(); ++p)
        if (map.hasLogicalInfluence(capturedColumns[p]))
            columnPairs.emplace_back(p, map.getPhysicalIndex(capturedColumns[p]));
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

namespace {

// Journalled vertices further apart than this are mixed in separate passes: one pass over the span
// between two distant vertices would remix every vertex in between.
const unsigned PASS_GAP = 64;

template <typename Entry>
void appendVertices(const std::deque<Entry>& entries, std::vector<unsigned>& vertices)
{
    for (const Entry& entry : entries)
        vertices.push_back(entry.vertex);
}

// The layer's vertices are mixed again, in one pass per run of nearby vertices; under a caller's
// suspension they join the caller's pass.
void remixVertices(SkinLayer& layer, std::vector<unsigned>& vertices, unsigned changeTypes)
{
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    const unsigned vertexCount = layer.getManager().getMeshVertCount();
    while (!vertices.empty() && vertices.back() >= vertexCount)
        vertices.pop_back();
    Flattener::Flattener& flattener = layer.getManager().flattener;
    for (std::size_t first = 0; first < vertices.size();) {
        std::size_t end = first + 1;
        while (end < vertices.size() && vertices[end] - vertices[end - 1] <= PASS_GAP)
            ++end;
        {
            Flattener::FlattenerSuspendScope pass(flattener);
            layer.vertexChanged(vertices[first], changeTypes);
            layer.vertexChanged(vertices[end - 1], changeTypes);
        }
        first = end;
    }
}

} // namespace

void replayLayerJournals(SkinLayer& layer, InfluenceJournal& weightsChange, ListJournal& maskChange,
                         ListJournal& dqChange, bool redo)
{
    // A list that comes or goes, or changes its length, and rows that come, change the mix of
    // every vertex; otherwise only the journalled vertices mix differently.
    const unsigned rowsBefore = layer.weights.getNumVerts();
    const unsigned maskBefore = layer.mask.getSize();
    const unsigned dqBefore = layer.dqWeights.getSize();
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
    }
    const unsigned changeTypes = Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ;
    if (layer.weights.getNumVerts() != rowsBefore || layer.mask.getSize() != maskBefore ||
        layer.dqWeights.getSize() != dqBefore) {
        layer.wholeLayerChanged(changeTypes);
        return;
    }
    // A journal of a whole container (a mirror's) holds vertices 0 to its count - 1.
    std::size_t blockCount = 0;
    for (std::size_t count : {weightsChange.entryCount() - weightsChange.getUndoData().size(),
                              maskChange.entryCount() - maskChange.getUndoData().size(),
                              dqChange.entryCount() - dqChange.getUndoData().size()})
        blockCount = std::max(blockCount, count);
    if (blockCount >= layer.getManager().getMeshVertCount()) {
        layer.wholeLayerChanged(changeTypes);
        return;
    }
    std::vector<unsigned> vertices;
    for (unsigned v = 0; v < blockCount; ++v)
        vertices.push_back(v);
    appendVertices(weightsChange.getUndoData(), vertices);
    appendVertices(maskChange.getUndoData(), vertices);
    appendVertices(dqChange.getUndoData(), vertices);
    remixVertices(layer, vertices, changeTypes);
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
