#pragma once
// Skin weights of one set of influences for every vertex of a mesh. Cells are vertex-major: the
// row of a vertex is numInfluences contiguous doubles, cell (v, p) is element v * numInfluences + p.
// Columns (physical indices, in order of addition) are keyed by logical influence index, added on
// demand and removed only by the undo of the edit that added the last one; spare columns beyond the
// mapped ones hold 0. numVerts * numInfluences stays below 2^32. Layout changes (resize, new columns, parent tables) never run while parallel
// tasks work on disjoint rows.

#include <boost/shared_array.hpp>

#include <cassert>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

class MDoubleArray;
class NeighbourAssociationInfo;
class WeightTransferAssociation;

// Fills [bufferBegin, bufferEnd) with 0: zeroes the first increment values, then copies that
// block over each following one. The length must be a whole multiple of increment.
void setBufferToZero(double* bufferBegin, double* bufferEnd, unsigned increment);

// InfluenceWeightsMap::pruneWeights over the count cells of a row.
void pruneRow(double* row, unsigned count, double threshold);
// InfluenceWeightsMap::pruneWeightsKeepingLargest over the count cells of a row.
void pruneRowKeepingLargest(double* row, unsigned count, double threshold);

// Orders the physical columns of one row by descending weight.
struct CompareByWeightValue {
    explicit CompareByWeightValue(const double* row) : row(row) {}
    bool operator()(unsigned a, unsigned b) const { return row[a] > row[b]; }
    const double* row;
};

class InfluenceWeightsMap {
public:
    InfluenceWeightsMap();
    ~InfluenceWeightsMap();
    InfluenceWeightsMap(const InfluenceWeightsMap&) = delete;
    InfluenceWeightsMap& operator=(const InfluenceWeightsMap&) = delete;

    // --- sizes and columns
    unsigned getNumVerts() const { return numVerts; }
    unsigned getNumInfluences() const { return numInfluences; }
    bool isInitialized() const { return weights.get() != nullptr; }

    // A cell count of 2^32 or more is refused with StatusException (kInvalidParameter) and leaves
    // the map as it was. With preserveContents columns may only grow and rows only change from 0;
    // unchanged counts keep the buffer.
    void resize(unsigned numVerts, unsigned numInfluences, bool preserveContents);
    // Back to an empty map: no rows, no columns, no mapping; the parent link stays.
    void clear();
    // Maps a column for a new logical index, using a spare column or widening every row by one.
    void addInfluenceMapping(unsigned logical);
    // Sizes an unsized map to numVerts rows first (contents not kept), then maps the column.
    void addInfluenceMapping(unsigned numVerts, unsigned logical);
    // Maps a column for each of the count logical indices that is not mapped yet, in their order,
    // as addInfluenceMapping one by one would, but widening the rows at most once.
    void addInfluenceMappings(const unsigned* logicals, std::size_t count);
    // Takes back the mapping of logical when its column is the last one mapped: the column's cells
    // become 0 and it is a spare column again. For the undo of an edit that mapped the column.
    void removeLastInfluenceMapping(unsigned logical);

    bool hasLogicalInfluence(unsigned logical) const { return logicalToPhysical.count(logical) != 0; }
    unsigned getPhysicalIndex(unsigned logical) const; // the logical index must be mapped
    bool hasPhysicalInfluence(unsigned physical) const { return physical < physicalToLogical.size(); }
    unsigned getLogicalIndex(unsigned physical) const; // the column must be mapped

    // Cell of vertex 0 (or of vertex) in the column of logical; null when not mapped or unsized.
    double* getLogicalInfluence(unsigned logical);
    const double* getLogicalInfluence(unsigned logical) const;
    double* getLogicalInfluence(unsigned logical, unsigned vertex);
    const double* getLogicalInfluence(unsigned logical, unsigned vertex) const;

    double* getVertWeights(unsigned vertex)
    {
        return const_cast<double*>(static_cast<const InfluenceWeightsMap*>(this)->getVertWeights(vertex));
    }
    const double* getVertWeights(unsigned vertIndex) const
    {
        assert(vertIndex < this->numVerts);
        return rowPtr(vertIndex);
    }
    double* getVertWeights(unsigned vertex, unsigned physical) { return getVertWeights(vertex) + physical; }
    const double* getVertWeights(unsigned vertex, unsigned physical) const { return getVertWeights(vertex) + physical; }
    double* getVertWeights() { return weights.get(); }
    const double* getVertWeights() const { return weights.get(); }

    // --- row operations (safe on disjoint rows from several threads)
    double vertexWeightSum(unsigned vertex) const;
    // sum <= 1 + SMALL_NUMBER_LAMBDA; the vertex is not looked at.
    bool isNormalized(unsigned vertex, double sum) const;
    // Clamps every cell of the row into [0, 1] (NaN becomes 0); returns the clamped row's sum.
    double forceWeightCap(unsigned vertex);
    // Cells at or below threshold become 0; the others are scaled so that the row keeps its total
    // (a row whose cells are all pruned stays all zero).
    void pruneWeights(int vertex, double threshold);
    void pruneWeights(double threshold);
    // pruneWeights, except that the row's largest cell (and each cell equal to it) is never pruned:
    // a row whose positive cells are all at or below threshold keeps its largest, which then holds
    // the row's total.
    void pruneWeightsKeepingLargest(int vertex, double threshold);
    // Keeps the maxInfluences largest positive cells, zeroes the rest (non-positive cells never
    // count as influences) and scales the kept cells to a sum of 1; a row without positive cells
    // stays zero. Nothing happens when maxInfluences exceeds the mapped column count. Which of
    // equal cells at the cut survives is unspecified.
    void limitNumberOfInfluences(int vertex, unsigned maxInfluences);
    // The same; when the limit zeroed cells of the row and maxInfluences is at most
    // MAX_KEPT_COLUMNS, the kept columns go to keptColumns in ascending order and their count is
    // returned; otherwise 0, and the row may hold any number of cells. Every other cell is +0.
    unsigned limitNumberOfInfluences(int vertex, unsigned maxInfluences, unsigned* keptColumns);
    static const unsigned MAX_KEPT_COLUMNS = 32;

    // --- columns as arrays
    bool isPhysicalInfluenceUsed(unsigned physical) const;
    bool isLogicalInfluenceUsed(unsigned logical) const;
    void getInfluenceWeights(unsigned physical, MDoubleArray& values) const;
    // An unmapped logical index gives numVerts zeros.
    void getLogicalInfluenceWeights(unsigned logical, MDoubleArray& values) const;
    // Column physical takes values (unclamped) and the other cells of each row are scaled down to
    // sum to at most 1 - value. Throws SkinLayerException for an unmapped column or a length other
    // than numVerts, before writing anything.
    void setInfluenceWeights(unsigned physical, const MDoubleArray& values);
    // Maps the column if needed (only when the length is right), then setInfluenceWeights.
    void setLogicalInfluenceWeights(unsigned logical, const MDoubleArray& values);

    // --- copies (the map takes the source's column mapping)
    // Rows firstVert..lastVert of source; nothing when the source has no rows.
    void copyFromRange(const InfluenceWeightsMap& source, unsigned firstVert, unsigned lastVert);
    // Row k = source row vertices[k], or zeros when that is not a source row.
    void copyFromRandomAccess(const InfluenceWeightsMap& source, const unsigned* vertices, unsigned count);

    // --- transfer between meshes (source may be this map)
    // Each destination influence becomes the weighted sum of its source influences over the
    // vertex's sources, blended with the old cell by intensity; the row is then capped to a sum of
    // 1. A column is added only for a non-zero sum. Rows above the row-sum bound (damaged data) are
    // treated as clamped into [0, 1] and capped to 1 first; source vertices beyond the source's
    // rows contribute nothing.
    void transferWeights(const InfluenceWeightsMap& source, unsigned vertex,
                         const WeightTransferAssociation& association, double intensity);
    void transferWeights(const InfluenceWeightsMap& source, const WeightTransferAssociation& association);

    // --- neighbours
    // Weighted rows are normalised to 1; then, wave by wave over the neighbour graph, each empty
    // row reached copies the row of its filled neighbour with the smallest neighbour weight. A
    // vertex joins the filled set at the end of its wave, so no vertex is processed more than
    // twice and the flood ends on any mesh. Unreached rows are kept.
    void floodToTransparency(NeighbourAssociationInfo& neighbours);
    double sumNeighbourInfluenceWeight(unsigned vertex, unsigned physical, NeighbourAssociationInfo& neighbours) const;
    double sumNeightbourOpacity(unsigned vertex, NeighbourAssociationInfo& neighbours) const;

    // --- parent mapping, used by the mixer
    void setParentMap(InfluenceWeightsMap* parent);
    InfluenceWeightsMap* getParentMap() const { return parentMap; }
    void invalidateParentMapping();
    bool isParentMapValid() const;
    void initializeParentMapping();
    // Gives the parent a column for every logical index of this map and keeps the parent's
    // columns in ascending logical order. A parent's cells are the mix of its children, and the
    // mix's sums and the influence limit's choice among equal weights go by column order: so they
    // depend on the children's weights alone, not on the order in which the children (or the
    // parent, before it had children) gained their influences, which undo and redo do not repeat.
    void ensureParentHasAllInfluences();
    // Puts the mapped columns in ascending logical order, every row's cells moving with them.
    // The tables of this map's children into it, and its own into its parent, are rebuilt at
    // their next initializeParentMapping.
    void sortColumnsByLogicalIndex();
    double* getParentInfluence(unsigned column) const { return parentColumns[column]; }
    double* getParentInfluence(unsigned column, unsigned vertex) const
    {
        return parentColumns[column] + static_cast<std::size_t>(vertex) * parentMap->numInfluences;
    }

    // count cells, zeroed or not; large ones are advised as huge pages.
    static boost::shared_array<double> allocateCells(std::size_t count, bool zeroed);

private:
    double* rowPtr(unsigned vertex) { return weights.get() + static_cast<std::size_t>(vertex) * numInfluences; }
    const double* rowPtr(unsigned vertex) const
    {
        return weights.get() + static_cast<std::size_t>(vertex) * numInfluences;
    }
    void takeMapping(const InfluenceWeightsMap& source);
    // limitNumberOfInfluences for limits beyond the one-pass selection.
    void limitBySelection(double* row, unsigned maxInfluences) const;
    // The row's cells divided by their column-order sum; a row summing to 0 is left alone.
    void scaleRowToOne(double* row) const;

    InfluenceWeightsMap* parentMap = nullptr;
    const double* parentBuffer = nullptr;
    // Counts the column sorts of this map; the parent's count when the parent table was built.
    unsigned columnSorts = 0;
    unsigned parentColumnSorts = 0;
    boost::shared_array<double> weights;
    unsigned numVerts = 0;
    unsigned numInfluences = 0;
    std::map<unsigned, unsigned> logicalToPhysical;
    std::vector<unsigned> physicalToLogical;
    std::unique_ptr<double*[]> parentColumns;
};
