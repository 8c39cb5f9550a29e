#include "layers/MirrorSetup.h"

#include "core/Normalization.h"
#include "core/ParallelVertexRange.h"
#include "core/Tolerance.h"
#include "core/WeightTransferAssociation.h"
#include "layers/SkinLayer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <utility>

double mirrorBlendWeight(bool allVertices, bool invert, double width, double side)
{
    if (allVertices)
        return 1.0;
    // A vertex whose side is not known is left alone, whichever side is copied.
    if (std::isnan(side) || std::isnan(width))
        return 0.0;
    double w = width == 0.0 ? (side > 0.0 ? 1.0 : 0.0) : 0.5 + 2.0 * side / width;
    // Clamped into [0, 1]; an infinite side over an infinite width gives NaN, taken as 0.
    w = w > 1.0 ? 1.0 : w > 0.0 ? w : 0.0;
    return invert ? 1.0 - w : w;
}

MirrorSetup::MirrorSetup(SkinLayer& layer) : layer(layer) {}

void MirrorSetup::initUndoInfo()
{
    if (mirrorLayerWeights)
        weightsChange.saveUndoInfoForAll(layer.weights, layer.weights.getNumVerts());
    // An uninitialised list has size 0, so nothing is recorded for it.
    if (mirrorLayerMask)
        maskChange.saveUndoInfoForAll(layer.mask, layer.mask.getSize());
    if (mirrorLayerDq)
        dqChange.saveUndoInfoForAll(layer.dqWeights, layer.dqWeights.getSize());
}

void MirrorSetup::undo()
{
    SkinLayerUndoRedo::replayLayerJournals(layer, weightsChange, maskChange, dqChange, false);
}

void MirrorSetup::redo()
{
    SkinLayerUndoRedo::replayLayerJournals(layer, weightsChange, maskChange, dqChange, true);
}

namespace {

// Cell clamped into [0, 1]; NaN becomes 0, as the transfer reads damaged rows.
double clampToUnit(double cell) { return cell >= 0.0 ? (cell <= 1.0 ? cell : 1.0) : 0.0; }

// One source vertex of a row's image, checked once per row.
struct SourceShare {
    const double* row; // null: not a source row
    double weight;     // the vertex's share, times the cap of a damaged row
    bool clamp;        // damaged row: cells read clamped into [0, 1]
};

// Where the image of a record (an influence of the association) goes: its column in the mirrored
// map, and from which vertex on it is written. A column that the map had before the mirror is
// written at every vertex; one that the mirror maps is written from the first vertex (and record)
// whose image is not within the tolerance of zero, as the vertex-by-vertex transfer maps it there;
// a record whose image is never that is not written.
struct RecordTarget {
    unsigned column = 0;
    unsigned firstVertex = 0;
    std::size_t firstRecord = 0;
    bool written = true;

    bool writes(unsigned vertex, std::size_t record) const
    {
        return written && (vertex > firstVertex || (vertex == firstVertex && record >= firstRecord));
    }
};

// Everything the row tasks read; each task writes only its own rows of weights.
struct RowMirror {
    RowMirror(InfluenceWeightsMap& weights, const SkinLayerUndoRedo::InfluenceBlock& source,
              const WeightTransferAssociation& association, const std::vector<double>& shares)
        : weights(weights), source(source), association(association), shares(shares),
          records(association.influences.size())
    {
        std::map<unsigned, unsigned> capturedColumn;
        for (unsigned c = 0; c < source.columnCount(); ++c)
            capturedColumn.emplace(source.logicalInfluences[c], c);
        // Source columns of each record, in the order of its source influences.
        firstColumn.push_back(0);
        for (const auto& record : association.influences) {
            for (unsigned logical : record->sourceInfluences) {
                const auto found = capturedColumn.find(logical);
                if (found != capturedColumn.end())
                    sourceColumns.push_back(found->second);
            }
            firstColumn.push_back(sourceColumns.size());
        }
        // Images can be summed from the captured cells alone when each record reads one column at
        // most: the terms of a record then come share by share, in the order image() adds them.
        sparseImages = !source.dense && source.columnCount() > 0;
        for (std::size_t k = 0; k + 1 < firstColumn.size(); ++k)
            sparseImages = sparseImages && firstColumn[k + 1] - firstColumn[k] <= 1;
        if (sparseImages) {
            recordsOfColumn.assign(source.columnCount() + 1, 0);
            for (std::size_t k = 0; k + 1 < firstColumn.size(); ++k)
                if (firstColumn[k] < firstColumn[k + 1])
                    ++recordsOfColumn[sourceColumns[firstColumn[k]] + 1];
            for (unsigned c = 0; c < source.columnCount(); ++c)
                recordsOfColumn[c + 1] += recordsOfColumn[c];
            columnRecords.resize(recordsOfColumn.back());
            std::vector<std::size_t> next(recordsOfColumn.begin(), recordsOfColumn.end() - 1);
            for (std::size_t k = 0; k + 1 < firstColumn.size(); ++k)
                if (firstColumn[k] < firstColumn[k + 1])
                    columnRecords[next[sourceColumns[firstColumn[k]]]++] = k;
        }
    }

    // Every record's image at vertex, summed from the captured cells that are not +0.0 (a +0.0
    // term changes no sum that starts at +0.0), as image() sums the expanded rows. False, with
    // sums to be recomputed, when a share's weight is not finite: 0 times it would not vanish.
    bool sparseImagesAt(unsigned vertex, std::vector<double>& sums) const
    {
        const VertexTransferInfo info = association.vertexAssociations[vertex];
        std::fill(sums.begin(), sums.end(), 0.0);
        for (const VertexWeight& from : info.sources) {
            if (from.vertexId >= source.rows)
                continue;
            const unsigned first = source.firstCell[from.vertexId], end = source.firstCell[from.vertexId + 1];
            const double* values = source.cellValues.get();
            double sum = 0.0;
            for (unsigned c = first; c < end; ++c)
                sum += values[c];
            double weight = from.weight;
            const bool clamp = !weights.isNormalized(vertex, sum);
            if (clamp) {
                double clampedSum = 0.0;
                for (unsigned c = first; c < end; ++c)
                    clampedSum += clampToUnit(values[c]);
                if (clampedSum > 1.0)
                    weight /= clampedSum;
            }
            if (!std::isfinite(weight))
                return false;
            for (unsigned c = first; c < end; ++c) {
                const unsigned p = source.cellColumns[c];
                const double term = (clamp ? clampToUnit(values[c]) : values[c]) * weight;
                for (std::size_t r = recordsOfColumn[p]; r < recordsOfColumn[p + 1]; ++r)
                    sums[columnRecords[r]] += term;
            }
        }
        return true;
    }

    // The sources of vertex's image, their captured rows expanded into rows (a row of
    // source.columnCount() cells per source).
    void sourceShares(unsigned vertex, std::vector<SourceShare>& out, std::vector<double>& rows) const
    {
        const VertexTransferInfo info = association.vertexAssociations[vertex];
        const unsigned columns = source.columnCount();
        out.resize(info.sources.size());
        rows.resize(std::max<std::size_t>(rows.size(), info.sources.size() * columns));
        for (std::size_t s = 0; s < info.sources.size(); ++s) {
            const VertexWeight& from = info.sources[s];
            SourceShare& share = out[s];
            share.weight = from.weight;
            share.clamp = false;
            share.row = nullptr;
            if (from.vertexId >= source.rows || columns == 0)
                continue;
            double* row = rows.data() + s * columns;
            source.expandRow(from.vertexId, row);
            share.row = row;
            double sum = 0.0;
            for (unsigned p = 0; p < columns; ++p)
                sum += row[p];
            if (weights.isNormalized(vertex, sum))
                continue;
            double clampedSum = 0.0;
            for (unsigned p = 0; p < columns; ++p)
                clampedSum += clampToUnit(row[p]);
            share.clamp = true;
            if (clampedSum > 1.0)
                share.weight /= clampedSum;
        }
    }

    // Record k's image over the shares, summed in the transfer's order: source influence by
    // source influence, each over the shares in order.
    double image(std::size_t k, const std::vector<SourceShare>& sharesOfRow) const
    {
        double sum = 0.0;
        for (std::size_t c = firstColumn[k]; c < firstColumn[k + 1]; ++c) {
            const unsigned p = sourceColumns[c];
            for (const SourceShare& share : sharesOfRow) {
                if (!share.row)
                    continue;
                const double cell = share.clamp ? clampToUnit(share.row[p]) : share.row[p];
                sum += cell * share.weight;
            }
        }
        return sum;
    }

    // The first vertex (and record) of range at which each of the candidates (records whose
    // destination the map lacks) has an image not within the tolerance of zero.
    void findFirstImages(const VertexRange& range)
    {
        std::vector<std::pair<unsigned, std::size_t>> found(candidates.size(), NOT_FOUND);
        std::size_t left = candidates.size();
        std::vector<SourceShare> sharesOfRow;
        std::vector<double> rows;
        for (unsigned v = range.first; v <= range.last && left > 0; ++v) {
            if (shares[v] == 0.0)
                continue;
            sourceShares(v, sharesOfRow, rows);
            for (std::size_t c = 0; c < candidates.size(); ++c)
                if (found[c] == NOT_FOUND && !isCloseToZero(image(candidates[c], sharesOfRow))) {
                    found[c] = {v, candidates[c]};
                    --left;
                }
        }
        // Tasks may finish in any order; the smallest position wins whichever comes first.
        std::lock_guard<std::mutex> lock(foundMutex);
        for (std::size_t c = 0; c < candidates.size(); ++c)
            firstImages[c] = std::min(firstImages[c], found[c]);
    }

    void mirrorRange(const VertexRange& range)
    {
        std::vector<SourceShare> sharesOfRow;
        std::vector<double> rows;
        std::vector<double> sums(records.size());
        for (unsigned v = range.first; v <= range.last; ++v) {
            const double w = shares[v];
            if (w == 0.0)
                continue;
            if (!unlisted.empty()) {
                // Cells of the columns become (1 - w) of themselves, after a row above the row-sum
                // bound (damaged data) is clamped and capped as the transfer does.
                if (!weights.isNormalized(v, weights.vertexWeightSum(v))) {
                    weights.forceWeightCap(v);
                    Normalization::capWeightsToMaxValue(weights, static_cast<int>(v), 1.0);
                }
                double* row = weights.getVertWeights(v);
                for (unsigned p : unlisted)
                    row[p] *= 1.0 - w;
            }
            // Rows from damaged data may exceed the bound; they get what mixing does to such rows.
            // A row that its images replace whole is not read.
            const bool replaced = w == 1.0 && v >= inColumnOrderFrom && records.size() == weights.getNumInfluences();
            if (!replaced && !weights.isNormalized(v, weights.vertexWeightSum(v))) {
                weights.forceWeightCap(v);
                Normalization::capWeightsToMaxValue(weights, static_cast<int>(v), 1.0);
            }
            // Every image is taken before a cell is written.
            if (!sparseImages || !sparseImagesAt(v, sums)) {
                sourceShares(v, sharesOfRow, rows);
                for (std::size_t k = 0; k < records.size(); ++k)
                    sums[k] = image(k, sharesOfRow);
            }
            double* row = weights.getVertWeights(v);
            if (v >= inColumnOrderFrom) {
                // Record k writes column k: the images are the row's first cells as they are.
                if (w == 1.0)
                    std::copy(sums.begin(), sums.end(), row);
                else
                    for (std::size_t k = 0; k < records.size(); ++k)
                        row[k] = sums[k] * w + row[k] * (1.0 - w);
            } else {
                for (std::size_t k = 0; k < records.size(); ++k) {
                    if (!records[k].writes(v, k))
                        continue;
                    double& cell = row[records[k].column];
                    cell = w == 1.0 ? sums[k] : sums[k] * w + cell * (1.0 - w);
                }
            }
            Normalization::capWeightsToMaxValue(weights, static_cast<int>(v), 1.0);
        }
    }

    static constexpr std::pair<unsigned, std::size_t> NOT_FOUND{~0u, ~std::size_t(0)};

    InfluenceWeightsMap& weights;
    const SkinLayerUndoRedo::InfluenceBlock& source;
    const WeightTransferAssociation& association;
    const std::vector<double>& shares;
    bool sparseImages = false;
    std::vector<std::size_t> recordsOfColumn; // captured column p feeds columnRecords[recordsOfColumn[p]..[p+1])
    std::vector<std::size_t> columnRecords;
    std::vector<std::size_t> firstColumn; // record k's source columns: sourceColumns[firstColumn[k]..[k+1])
    std::vector<unsigned> sourceColumns;
    std::vector<RecordTarget> records;
    // From this vertex on, every record k writes column k (never, when some record writes
    // elsewhere or not at all).
    unsigned inColumnOrderFrom = ~0u;
    std::vector<unsigned> unlisted; // columns without a record: their image is 0
    std::vector<std::size_t> candidates;
    std::vector<std::pair<unsigned, std::size_t>> firstImages; // per candidate
    std::mutex foundMutex;
};

// Physical columns whose logical influence has no record in the association: nothing is mirrored
// into them, so their image is 0.
std::vector<unsigned> columnsWithoutImage(const InfluenceWeightsMap& weights,
                                          const WeightTransferAssociation& association)
{
    std::set<unsigned> listed;
    for (const auto& record : association.influences)
        listed.insert(record->logicalIndex);
    std::vector<unsigned> columns;
    for (unsigned p = 0; weights.hasPhysicalInfluence(p); ++p)
        if (listed.count(weights.getLogicalIndex(p)) == 0)
            columns.push_back(p);
    return columns;
}

} // namespace

void mirrorRows(InfluenceWeightsMap& weights, const SkinLayerUndoRedo::InfluenceBlock& source,
                const WeightTransferAssociation& association, const std::vector<double>& shares, unsigned rowCount)
{
    const VertexRange rows = ParallelVertexRange::positions(0, rowCount);
    RowMirror mirror(weights, source, association, shares);
    mirror.unlisted = columnsWithoutImage(weights, association);

    // Records whose destination the map lacks get a column where their image first counts.
    const auto& records = association.influences;
    for (std::size_t k = 0; k < records.size(); ++k)
        if (!weights.hasLogicalInfluence(records[k]->logicalIndex) && mirror.firstColumn[k] < mirror.firstColumn[k + 1])
            mirror.candidates.push_back(k);
    if (!mirror.candidates.empty()) {
        mirror.firstImages.assign(mirror.candidates.size(), RowMirror::NOT_FOUND);
        auto find = [&mirror](const VertexRange& range) { mirror.findFirstImages(range); };
        ParallelVertexRange::forEach(rows, find);
    }
    std::vector<std::pair<unsigned, std::size_t>> firsts;
    for (const auto& first : mirror.firstImages)
        if (first != RowMirror::NOT_FOUND)
            firsts.push_back(first);
    std::sort(firsts.begin(), firsts.end());
    std::map<unsigned, std::pair<unsigned, std::size_t>> mappedAt; // logical -> first vertex and record
    for (const auto& first : firsts) {
        const unsigned logical = records[first.second]->logicalIndex;
        if (weights.hasLogicalInfluence(logical))
            continue;
        weights.addInfluenceMapping(logical);
        mappedAt[logical] = first;
    }
    for (std::size_t k = 0; k < records.size(); ++k) {
        RecordTarget& target = mirror.records[k];
        const unsigned logical = records[k]->logicalIndex;
        target.written = weights.hasLogicalInfluence(logical);
        if (!target.written)
            continue;
        target.column = weights.getPhysicalIndex(logical);
        const auto mapped = mappedAt.find(logical);
        if (mapped != mappedAt.end()) {
            target.firstVertex = mapped->second.first;
            target.firstRecord = mapped->second.second;
        }
    }

    unsigned from = 0;
    for (std::size_t k = 0; k < records.size() && from != ~0u; ++k) {
        const RecordTarget& target = mirror.records[k];
        if (!target.written || target.column != k)
            from = ~0u;
        else
            from = std::max(from, k >= target.firstRecord ? target.firstVertex : target.firstVertex + 1);
    }
    mirror.inColumnOrderFrom = from;

    auto write = [&mirror](const VertexRange& range) { mirror.mirrorRange(range); };
    ParallelVertexRange::forEach(rows, write);
}

void mirrorValues(SkinLayerWeightList& list, const SkinLayerWeightList& source,
                  const WeightTransferAssociation& association, const std::vector<double>& shares, unsigned count)
{
    auto write = [&](const VertexRange& range) {
        for (unsigned v = range.first; v <= range.last; ++v)
            if (shares[v] != 0.0)
                list.transferWeights(source, v, association.vertexAssociations[v], shares[v]);
    };
    ParallelVertexRange::forEach(ParallelVertexRange::positions(0, count), write);
}
