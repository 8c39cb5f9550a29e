#include "layers/LayerWeightsChange.h"

#include "core/ParallelVertexRange.h"
#include "core/WeightsChange.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

namespace {

bool isPositiveZero(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits == 0;
}

} // namespace

void snapshot(const InfluenceWeightsMap& map, InfluenceBlock& block, unsigned count)
{
    block.count = count;
    block.rows = std::min(count, map.getNumVerts());
    block.logicalInfluences.clear();
    for (unsigned p = 0; map.hasPhysicalInfluence(p); ++p)
        block.logicalInfluences.push_back(map.getLogicalIndex(p));
    const unsigned columns = block.columnCount();
    // The cells of each row are counted, then copied, in parallel: the copy is mostly new memory,
    // whose first touch costs more than the copy itself.
    block.firstCell.assign(block.rows + 1, 0);
    const VertexRange rows = ParallelVertexRange::positions(0, block.rows);
    auto countCells = [&](const VertexRange& range) {
        for (unsigned v = range.first; v <= range.last; ++v) {
            const double* row = map.getVertWeights(v);
            unsigned cells = 0;
            for (unsigned p = 0; p < columns; ++p)
                cells += !isPositiveZero(row[p]);
            block.firstCell[v + 1] = cells;
        }
    };
    if (columns > 0)
        ParallelVertexRange::forEach(rows, countCells);
    for (unsigned v = 0; v < block.rows; ++v)
        block.firstCell[v + 1] += block.firstCell[v];
    const unsigned cells = block.firstCell[block.rows];
    const std::size_t wholeCells = std::size_t(block.rows) * columns;
    block.dense = wholeCells > 0 && cells * (sizeof(double) + sizeof(unsigned)) >= wholeCells * sizeof(double);
    if (block.dense) {
        block.firstCell.clear();
        block.cellColumns.reset();
        block.cellValues.reset(new double[wholeCells]);
        auto copyRows = [&](const VertexRange& range) {
            for (unsigned v = range.first; v <= range.last; ++v)
                std::copy(map.getVertWeights(v), map.getVertWeights(v) + columns,
                          &block.cellValues[std::size_t(v) * columns]);
        };
        ParallelVertexRange::forEach(rows, copyRows);
        return;
    }
    // One spare cell past the end: every cell of a row is written at the row's next free place,
    // whether it is kept or not, and only kept ones move the place on (no branch per cell, whose
    // outcome is a coin toss in a layer's rows). That writes once past the row's cells, into a
    // place that a later row of the same task writes again (or the spare one); a row whose next
    // place belongs to another task's rows is copied cell by cell.
    block.cellColumns.reset(new unsigned[std::size_t(cells) + 1]);
    block.cellValues.reset(new double[std::size_t(cells) + 1]);
    auto copyCells = [&](const VertexRange& range) {
        const unsigned taskEnd = block.firstCell[range.last + 1];
        for (unsigned v = range.first; v <= range.last; ++v) {
            const double* row = map.getVertWeights(v);
            unsigned c = block.firstCell[v];
            if (block.firstCell[v + 1] == taskEnd && v + 1 < block.rows) {
                for (unsigned p = 0; p < columns; ++p) {
                    if (isPositiveZero(row[p]))
                        continue;
                    block.cellColumns[c] = p;
                    block.cellValues[c++] = row[p];
                }
                continue;
            }
            for (unsigned p = 0; p < columns; ++p) {
                block.cellColumns[c] = p;
                block.cellValues[c] = row[p];
                c += !isPositiveZero(row[p]);
            }
        }
    };
    if (cells > 0)
        ParallelVertexRange::forEach(rows, copyCells);
}

void restore(const InfluenceBlock& block, InfluenceWeightsMap& map)
{
    const unsigned rows = std::min(block.count, map.getNumVerts());
    // A column captured that the map lacks now (after an undo of the layer's first child, say) is
    // mapped again, so that no captured cell is dropped.
    if (rows > 0 && block.rows > 0)
        mapMissingColumns(map, block.logicalInfluences);
    const unsigned columns = map.getNumInfluences();
    // Captured column -> the map's column of the same logical index, or none.
    const unsigned NONE = ~0u;
    std::vector<unsigned> columnOf(block.columnCount(), NONE);
    for (unsigned c = 0; c < block.columnCount(); ++c)
        if (map.hasLogicalInfluence(block.logicalInfluences[c]))
            columnOf[c] = map.getPhysicalIndex(block.logicalInfluences[c]);
    auto restoreRows = [&](const VertexRange& range) {
        for (unsigned v = range.first; v <= range.last; ++v) {
            double* row = map.getVertWeights(v);
            std::fill(row, row + columns, 0.0);
            if (v >= block.rows)
                continue;
            if (block.dense) {
                const double* in = &block.cellValues[std::size_t(v) * block.columnCount()];
                for (unsigned c = 0; c < block.columnCount(); ++c)
                    if (columnOf[c] != NONE)
                        row[columnOf[c]] = in[c];
                continue;
            }
            for (unsigned c = block.firstCell[v]; c < block.firstCell[v + 1]; ++c)
                if (columnOf[block.cellColumns[c]] != NONE)
                    row[columnOf[block.cellColumns[c]]] = block.cellValues[c];
        }
    };
    if (rows > 0)
        ParallelVertexRange::forEach(ParallelVertexRange::positions(0, rows), restoreRows);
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
    Flattener::Flattener& flattener = layer.getManager().getFlattener();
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
        Flattener::FlattenerSuspendScope suspend(layer.getManager().getFlattener());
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
