#include "core/InfluenceWeightsMap.h"

#include "core/LargeBuffers.h"
#include "core/NeighbourAssociationInfo.h"
#include "core/Normalization.h"
#include "core/ParallelVertexRange.h"
#include "core/SkinLayerException.h"
#include "core/StatusException.h"
#include "core/Tolerance.h"
#include "core/WeightTransferAssociation.h"

#include <maya/MDoubleArray.h>
#include <maya/MStatus.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

// Cell offsets are 32-bit values.
constexpr std::uint64_t CELL_LIMIT = std::uint64_t(1) << 32;

// Limits up to this many influences select in one pass over the row into a sorted array of
// slots; larger ones (rare) use nth_element.
constexpr unsigned MAX_SELECTION = InfluenceWeightsMap::MAX_KEPT_COLUMNS;
// Rows with up to this many positive cells sum their kept cells largest first.
constexpr unsigned SMALL_SELECTION = 24;

// The largest positive cells of a row, at most SLOTS of them, in descending order into values;
// slots beyond the row's positive cells hold 0. The cells looked at are row[candidates[0..count)],
// all positive: any subset holding the SLOTS largest gives the same slots. Each cell goes into the
// sorted slots by a minimum and a maximum per slot, without branches, as a mispredicted branch per
// cell costs more than the slots' arithmetic.
template <unsigned SLOTS>
void selectLargest(const double* row, const unsigned* candidates, unsigned count, double* values)
{
    for (unsigned j = 0; j < SLOTS; ++j)
        values[j] = 0.0;
    for (unsigned c = 0; c < count; ++c) {
        const double cell = row[candidates[c]];
        // Slot j becomes the larger of itself and what would move down into it: the cell, or
        // slot j - 1 when the cell is above that.
#pragma GCC unroll 32
        for (unsigned j = SLOTS - 1; j > 0; --j)
            values[j] = std::max(values[j], std::min(values[j - 1], cell));
        values[0] = std::max(values[0], cell);
    }
}

// The columns of a row of non-negative cells that may be among its SLOTS largest positive ones,
// in ascending order, into candidates (room for count); returns their number. Column p is in
// group p % SLOTS, whose maximum is maxima[p % SLOTS]: the smallest of the groups' maxima is
// reached by SLOTS distinct cells, so a cell below it is never among the SLOTS largest. On a full
// row this leaves a few more than SLOTS cells to select from.
template <unsigned SLOTS>
unsigned selectionCandidates(const double* row, unsigned count, const double* maxima, unsigned* candidates)
{
    double bound = maxima[0];
    for (unsigned g = 1; g < SLOTS; ++g)
        bound = std::min(bound, maxima[g]);
    // On cells of at least +0, a positive one is one of at least the smallest positive double.
    bound = std::max(bound, std::numeric_limits<double>::denorm_min());
    // Without a branch: which cells pass is unpredictable.
    unsigned n = 0;
    for (unsigned p = 0; p < count; ++p) {
        candidates[n] = p;
        n += static_cast<unsigned>(row[p] >= bound);
    }
    return n;
}

// A per-call array that lives on the stack while it is small, so that per-vertex work does not
// allocate in the usual case.
template <typename T, std::size_t N>
class ScratchArray {
public:
    explicit ScratchArray(std::size_t count) : data(local)
    {
        if (count > N) {
            heap.reset(new T[count]);
            data = heap.get();
        }
    }
    T& operator[](std::size_t i) { return data[i]; }
    T* begin() { return data; }

private:
    T local[N];
    std::unique_ptr<T[]> heap;
    T* data;
};

// value when condition holds, else +0.0, without a branch: which cells a threshold cuts is
// unpredictable, and a mispredicted branch per cell costs more than the row's arithmetic.
inline double keepIf(bool condition, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits &= -static_cast<std::uint64_t>(condition);
    std::memcpy(&value, &bits, sizeof bits);
    return value;
}

double clampToUnit(double cell)
{
    // NaN fails both tests and becomes 0.
    return cell >= 0.0 ? (cell <= 1.0 ? cell : 1.0) : 0.0;
}

// Two cells side by side; each lane is plain IEEE arithmetic on its cell.
typedef double CellPair __attribute__((vector_size(16)));
typedef long long CellPairMask __attribute__((vector_size(16)));

// Cells of the row that are not positive become +0 (they never count as influences); returns
// the number of positive ones, and the maximum of each group of columns p % SLOTS. Whole groups
// go two cells at a time.
template <unsigned SLOTS>
unsigned keepPositiveCells(double* row, unsigned count, double* maxima)
{
    static_assert(SLOTS % 2 == 0, "groups go in pairs");
    CellPair pairMaxima[SLOTS / 2];
    CellPairMask pairPositive = {0, 0};
    for (unsigned h = 0; h < SLOTS / 2; ++h)
        pairMaxima[h] = CellPair{0.0, 0.0};
    unsigned base = 0;
    for (; base + SLOTS <= count; base += SLOTS) {
#pragma GCC unroll 16
        for (unsigned h = 0; h < SLOTS / 2; ++h) {
            CellPair cells;
            std::memcpy(&cells, row + base + 2 * h, sizeof cells);
            const CellPairMask isPositive = cells > 0.0;
            cells = reinterpret_cast<CellPair>(reinterpret_cast<CellPairMask>(cells) & isPositive);
            std::memcpy(row + base + 2 * h, &cells, sizeof cells);
            pairPositive -= isPositive;
            pairMaxima[h] = pairMaxima[h] < cells ? cells : pairMaxima[h];
        }
    }
    unsigned positive = static_cast<unsigned>(pairPositive[0] + pairPositive[1]);
    for (unsigned g = 0; g < SLOTS; ++g)
        maxima[g] = pairMaxima[g / 2][g % 2];
    for (unsigned g = 0; base + g < count; ++g) {
        const bool isPositive = row[base + g] > 0.0;
        positive += isPositive;
        row[base + g] = keepIf(isPositive, row[base + g]);
        maxima[g] = std::max(maxima[g], row[base + g]);
    }
    return positive;
}

// What limitRow did with a row.
enum class LimitResult { Kept, Emptied, Cut };

// InfluenceWeightsMap::limitNumberOfInfluences over SLOTS slots (at least maxInfluences): a row
// of at most maxInfluences positive cells is left for scaling to one (Kept), a limit of 0 zeroes
// it (Emptied); otherwise the maxInfluences largest are kept, each divided by their sum, and their
// columns go to columns in ascending order (Cut).
template <unsigned SLOTS>
LimitResult limitRow(double* row, unsigned count, unsigned maxInfluences, unsigned* candidates, unsigned* columns)
{
    double maxima[SLOTS];
    const unsigned positive = keepPositiveCells<SLOTS>(row, count, maxima);
    if (positive <= maxInfluences)
        return LimitResult::Kept;
    if (maxInfluences == 0) {
        std::fill(row, row + count, 0.0);
        return LimitResult::Emptied;
    }
    const unsigned n = selectionCandidates<SLOTS>(row, count, maxima, candidates);
    double values[SLOTS];
    selectLargest<SLOTS>(row, candidates, n, values);
    const unsigned kept = maxInfluences;

    // In column order, the kept cells are those above the cut and the first of those equal to it,
    // as many as the selection holds; taken without branches over the candidates.
    const double cut = values[kept - 1];
    unsigned ties = 0;
    for (unsigned i = 0; i < kept; ++i)
        ties += values[i] == cut;
    double keptValues[SLOTS];
    unsigned m = 0;
    for (unsigned c = 0; m < kept; ++c) {
        const unsigned p = candidates[c];
        const double cell = row[p];
        const unsigned tied = static_cast<unsigned>(cell == cut) & static_cast<unsigned>(ties != 0);
        const unsigned keep = static_cast<unsigned>(cell > cut) | tied;
        ties -= tied;
        columns[m] = p;
        keptValues[m] = cell;
        m += keep;
    }

    // The kept cells are summed largest first in a row of few positive cells, in column order in
    // a fuller one: the sums these rows have always had, so that limited rows stay the same to
    // the last bit.
    const double* summed = positive <= SMALL_SELECTION ? values : keptValues;
    double sum = 0.0;
    for (unsigned i = 0; i < kept; ++i)
        sum += summed[i];
    std::fill(row, row + count, 0.0);
    const double scale = 1.0 / sum;
    for (unsigned i = 0; i < kept; ++i)
        row[columns[i]] = keptValues[i] * scale;
    return LimitResult::Cut;
}

} // namespace

void setBufferToZero(double* bufferBegin, double* bufferEnd, unsigned increment)
{
    assert(increment > 0);
    assert(((bufferEnd - bufferBegin) % increment) == 0);
    if (bufferBegin == bufferEnd)
        return;
    std::fill(bufferBegin, bufferBegin + increment, 0.0);
    const std::size_t blockBytes = sizeof(double) * increment;
    for (double* block = bufferBegin + increment; block != bufferEnd; block += increment)
        std::memcpy(block, bufferBegin, blockBytes);
}

// Zeroed cells come from calloc, so that memory fresh from the system, zero already, is not
// written once more before its first use.
boost::shared_array<double> InfluenceWeightsMap::allocateCells(std::size_t count, bool zeroed)
{
    void* cells = zeroed ? std::calloc(count, sizeof(double)) : std::malloc(count * sizeof(double));
    if (!cells)
        throw std::bad_alloc();
    adviseHugePages(cells, count * sizeof(double));
    return boost::shared_array<double>(static_cast<double*>(cells), [](double* p) { std::free(p); });
}

InfluenceWeightsMap::InfluenceWeightsMap() = default;

InfluenceWeightsMap::~InfluenceWeightsMap() = default;

// ---------------------------------------------------------------- sizes and columns

void InfluenceWeightsMap::clear()
{
    weights.reset();
    numVerts = 0;
    numInfluences = 0;
    logicalToPhysical.clear();
    physicalToLogical.clear();
    invalidateParentMapping();
}

void InfluenceWeightsMap::resize(unsigned newNumVerts, unsigned newNumInfluences, bool preserveContents)
{
    if (std::uint64_t(newNumVerts) * newNumInfluences >= CELL_LIMIT) {
        const std::string message = "weights map of " + std::to_string(newNumVerts) + " vertices and " +
                                    std::to_string(newNumInfluences) + " influences reaches 2^32 cells";
        throwStatusException(message.c_str(), MStatus::kInvalidParameter);
    }
    assert(newNumVerts != 0 || this->numVerts == 0);
    if (newNumVerts == this->numVerts && newNumInfluences == this->numInfluences)
        return;
    assert(!preserveContents || newNumInfluences >= this->numInfluences);
    assert(!preserveContents || this->numVerts == 0 || this->numVerts == newNumVerts);

    boost::shared_array<double> buffer;
    const std::size_t cells = std::size_t(newNumVerts) * newNumInfluences;
    if (cells != 0) {
        buffer = allocateCells(cells, true);
        if (preserveContents && weights) {
            // On the host threads for a large map: the new cells are fresh memory, and the first
            // touch of each page costs more than the copy.
            const double* from = weights.get();
            double* to = buffer.get();
            const unsigned oldWidth = this->numInfluences;
            auto copyRows = [from, to, oldWidth, newNumInfluences](const VertexRange& part) {
                for (std::size_t v = part.first; v <= part.last; ++v)
                    std::memcpy(to + v * newNumInfluences, from + v * oldWidth, sizeof(double) * oldWidth);
            };
            const VertexRange all = ParallelVertexRange::positions(0, this->numVerts);
            if (cells * sizeof(double) >= LARGE_BUFFER_BYTES)
                ParallelVertexRange::forEach(all, copyRows);
            else if (!all.empty())
                copyRows(all);
        }
    }
    weights = buffer;
    this->numVerts = newNumVerts;
    this->numInfluences = newNumInfluences;
}

void InfluenceWeightsMap::addInfluenceMapping(unsigned logical)
{
    if (hasLogicalInfluence(logical))
        return;
    const unsigned physical = static_cast<unsigned>(physicalToLogical.size());
    if (physical >= numInfluences)
        resize(numVerts, numInfluences + 1, true);
    logicalToPhysical[logical] = physical;
    physicalToLogical.push_back(logical);
    invalidateParentMapping();
}

void InfluenceWeightsMap::addInfluenceMapping(unsigned newNumVerts, unsigned logical)
{
    assert(newNumVerts > 0);
    assert(this->numVerts == 0 || this->numVerts == newNumVerts);
    if (this->numVerts == 0)
        resize(newNumVerts, numInfluences, false);
    addInfluenceMapping(logical);
}

void InfluenceWeightsMap::addInfluenceMappings(const unsigned* logicals, std::size_t count)
{
    std::vector<unsigned> added;
    for (std::size_t i = 0; i < count; ++i)
        if (!hasLogicalInfluence(logicals[i]) && std::find(added.begin(), added.end(), logicals[i]) == added.end())
            added.push_back(logicals[i]);
    if (added.empty())
        return;
    const std::size_t needed = physicalToLogical.size() + added.size();
    if (needed > numInfluences)
        resize(numVerts, static_cast<unsigned>(std::min<std::size_t>(needed, CELL_LIMIT)), true);
    for (unsigned logical : added)
        addInfluenceMapping(logical);
}

void InfluenceWeightsMap::removeLastInfluenceMapping(unsigned logical)
{
    if (physicalToLogical.empty() || physicalToLogical.back() != logical)
        return;
    const unsigned physical = static_cast<unsigned>(physicalToLogical.size() - 1);
    for (unsigned v = 0; v < numVerts; ++v)
        *getVertWeights(v, physical) = 0.0;
    physicalToLogical.pop_back();
    logicalToPhysical.erase(logical);
    invalidateParentMapping();
}

unsigned InfluenceWeightsMap::getPhysicalIndex(unsigned logical) const
{
    const auto found = logicalToPhysical.find(logical);
    assert(found != logicalToPhysical.end());
    return found->second;
}

unsigned InfluenceWeightsMap::getLogicalIndex(unsigned physical) const
{
    assert(hasPhysicalInfluence(physical));
    return physicalToLogical[physical];
}

const double* InfluenceWeightsMap::getLogicalInfluence(unsigned logical) const
{
    const auto found = logicalToPhysical.find(logical);
    if (found == logicalToPhysical.end() || !weights)
        return nullptr;
    return weights.get() + found->second;
}

double* InfluenceWeightsMap::getLogicalInfluence(unsigned logical)
{
    return const_cast<double*>(static_cast<const InfluenceWeightsMap*>(this)->getLogicalInfluence(logical));
}

const double* InfluenceWeightsMap::getLogicalInfluence(unsigned logical, unsigned vertex) const
{
    const double* column = getLogicalInfluence(logical);
    if (column == nullptr)
        return nullptr;
    assert(vertex < numVerts);
    return column + std::size_t(vertex) * numInfluences;
}

double* InfluenceWeightsMap::getLogicalInfluence(unsigned logical, unsigned vertex)
{
    return const_cast<double*>(static_cast<const InfluenceWeightsMap*>(this)->getLogicalInfluence(logical, vertex));
}

// ---------------------------------------------------------------- row operations

double InfluenceWeightsMap::vertexWeightSum(unsigned vertIndex) const
{
    assert(vertIndex < this->getNumVerts());
    const double* row = rowPtr(vertIndex);
    double sum = 0.0;
    for (unsigned p = 0; p < numInfluences; ++p)
        sum += row[p];
    return sum;
}

bool InfluenceWeightsMap::isNormalized(unsigned /*vertex*/, double sum) const
{
    return sum <= 1.0 + SMALL_NUMBER_LAMBDA;
}

double InfluenceWeightsMap::forceWeightCap(unsigned vertex)
{
    double* row = getVertWeights(vertex);
    double sum = 0.0;
    for (unsigned p = 0; p < numInfluences; ++p) {
        row[p] = clampToUnit(row[p]);
        sum += row[p];
    }
    return sum;
}

void pruneRow(double* row, unsigned count, double threshold)
{
    double total = 0.0;
    double removed = 0.0;
    for (unsigned p = 0; p < count; ++p) {
        const double cell = row[p];
        const bool pruned = cell <= threshold;
        total += cell;
        removed += keepIf(pruned, cell);
        row[p] = keepIf(!pruned, cell);
    }
    if (total == 0.0 || removed == 0.0 || isCloseTo(total, removed))
        return;
    const double scale = total / (total - removed);
    for (unsigned p = 0; p < count; ++p)
        row[p] *= scale;
}

void pruneRowKeepingLargest(double* row, unsigned count, double threshold)
{
    double largest = 0.0;
    for (unsigned p = 0; p < count; ++p)
        largest = std::max(largest, row[p]);
    // Just below the largest cell, every smaller cell is pruned and the largest ones are kept.
    if (largest > 0.0 && largest <= threshold)
        threshold = std::nextafter(largest, 0.0);
    pruneRow(row, count, threshold);
}

void InfluenceWeightsMap::pruneWeights(int vertex, double threshold)
{
    pruneRow(getVertWeights(static_cast<unsigned>(vertex)), numInfluences, threshold);
}

void InfluenceWeightsMap::pruneWeights(double threshold)
{
    for (unsigned v = 0; v < numVerts; ++v)
        pruneWeights(static_cast<int>(v), threshold);
}

void InfluenceWeightsMap::pruneWeightsKeepingLargest(int vertex, double threshold)
{
    pruneRowKeepingLargest(getVertWeights(static_cast<unsigned>(vertex)), numInfluences, threshold);
}

void InfluenceWeightsMap::limitNumberOfInfluences(int vertex, unsigned maxInfluences)
{
    limitNumberOfInfluences(vertex, maxInfluences, nullptr);
}

unsigned InfluenceWeightsMap::limitNumberOfInfluences(int vertex, unsigned maxInfluences, unsigned* keptColumns)
{
    if (maxInfluences > physicalToLogical.size())
        return 0;
    double* row = getVertWeights(static_cast<unsigned>(vertex));
    if (maxInfluences > MAX_SELECTION) {
        limitBySelection(row, maxInfluences);
        return 0;
    }
    unsigned ownColumns[MAX_SELECTION];
    unsigned* columns = keptColumns ? keptColumns : ownColumns;
    ScratchArray<unsigned, 256> candidates(numInfluences);
    LimitResult result;
    if (maxInfluences <= 8)
        result = limitRow<8>(row, numInfluences, maxInfluences, candidates.begin(), columns);
    else if (maxInfluences <= 16)
        result = limitRow<16>(row, numInfluences, maxInfluences, candidates.begin(), columns);
    else
        result = limitRow<MAX_SELECTION>(row, numInfluences, maxInfluences, candidates.begin(), columns);
    if (result == LimitResult::Kept)
        scaleRowToOne(row);
    return result == LimitResult::Cut ? maxInfluences : 0;
}

void InfluenceWeightsMap::limitBySelection(double* row, unsigned maxInfluences) const
{
    unsigned positive = 0;
    for (unsigned p = 0; p < numInfluences; ++p) {
        const bool isPositive = row[p] > 0.0;
        positive += isPositive;
        row[p] = keepIf(isPositive, row[p]);
    }
    if (positive > maxInfluences) {
        ScratchArray<unsigned, 64> columns(positive);
        unsigned n = 0;
        for (unsigned p = 0; p < numInfluences; ++p)
            if (row[p] > 0.0)
                columns[n++] = p;
        std::nth_element(columns.begin(), columns.begin() + maxInfluences, columns.begin() + positive,
                         CompareByWeightValue(row));
        for (unsigned i = maxInfluences; i < positive; ++i)
            row[columns[i]] = 0.0;
    }
    scaleRowToOne(row);
}

void InfluenceWeightsMap::scaleRowToOne(double* row) const
{
    double kept = 0.0;
    for (unsigned p = 0; p < numInfluences; ++p)
        kept += row[p];
    if (kept == 0.0)
        return;
    const double scale = 1.0 / kept;
    for (unsigned p = 0; p < numInfluences; ++p)
        row[p] *= scale;
}

// ---------------------------------------------------------------- columns as arrays

bool InfluenceWeightsMap::isPhysicalInfluenceUsed(unsigned physical) const
{
    if (!weights || physical >= numInfluences)
        return false;
    const double* cell = weights.get() + physical;
    for (unsigned v = 0; v < numVerts; ++v, cell += numInfluences)
        if (*cell > 0.0)
            return true;
    return false;
}

bool InfluenceWeightsMap::isLogicalInfluenceUsed(unsigned logical) const
{
    return hasLogicalInfluence(logical) && isPhysicalInfluenceUsed(getPhysicalIndex(logical));
}

void InfluenceWeightsMap::getInfluenceWeights(unsigned physical, MDoubleArray& values) const
{
    assert(physical < numInfluences);
    values.setLength(numVerts);
    if (!weights)
        return;
    const double* cell = weights.get() + physical;
    for (unsigned v = 0; v < numVerts; ++v, cell += numInfluences)
        values[v] = *cell;
}

void InfluenceWeightsMap::getLogicalInfluenceWeights(unsigned logical, MDoubleArray& values) const
{
    if (hasLogicalInfluence(logical)) {
        getInfluenceWeights(getPhysicalIndex(logical), values);
        return;
    }
    values.setLength(numVerts);
    for (unsigned v = 0; v < numVerts; ++v)
        values[v] = 0.0;
}

void InfluenceWeightsMap::setInfluenceWeights(unsigned physical, const MDoubleArray& values)
{
    assert(isInitialized());
    if (!hasPhysicalInfluence(physical))
        throw SkinLayerException("invalid influence specified");
    if (values.length() != numVerts)
        throw SkinLayerException("invalid source vertex count");
    for (unsigned v = 0; v < numVerts; ++v) {
        rowPtr(v)[physical] = values[v];
        Normalization::capOthersToMaxValue(*this, static_cast<int>(v), 1.0 - values[v], physical);
    }
}

void InfluenceWeightsMap::setLogicalInfluenceWeights(unsigned logical, const MDoubleArray& values)
{
    if (values.length() != numVerts)
        throw SkinLayerException("invalid source vertex count");
    addInfluenceMapping(logical);
    setInfluenceWeights(getPhysicalIndex(logical), values);
}

// ---------------------------------------------------------------- copies

void InfluenceWeightsMap::takeMapping(const InfluenceWeightsMap& source)
{
    logicalToPhysical = source.logicalToPhysical;
    physicalToLogical = source.physicalToLogical;
    invalidateParentMapping();
}

void InfluenceWeightsMap::copyFromRange(const InfluenceWeightsMap& source, unsigned firstVert, unsigned lastVert)
{
    if (source.getNumVerts() == 0)
        return;
    assert(source.getNumVerts() > lastVert);
    assert(firstVert <= lastVert);
    // Every cell is copied over, so a fresh buffer is not zeroed first.
    const unsigned rows = lastVert - firstVert + 1;
    const std::size_t cells = std::size_t(rows) * source.numInfluences;
    if (cells != std::size_t(numVerts) * numInfluences || !weights)
        weights = cells != 0 ? allocateCells(cells, false) : boost::shared_array<double>();
    numVerts = rows;
    numInfluences = source.numInfluences;
    takeMapping(source);
    if (weights)
        std::memcpy(weights.get(), source.rowPtr(firstVert), sizeof(double) * cells);
}

void InfluenceWeightsMap::copyFromRandomAccess(const InfluenceWeightsMap& source, const unsigned* vertices,
                                               unsigned count)
{
    if (source.getNumVerts() == 0)
        return;
    if (count == 0) {
        // No rows to hold: drop the buffer rather than keep stale rows.
        weights.reset();
        numVerts = 0;
        numInfluences = source.numInfluences;
    } else {
        resize(count, source.numInfluences, false);
    }
    takeMapping(source);
    if (!weights)
        return;
    const std::size_t rowBytes = sizeof(double) * numInfluences;
    for (unsigned k = 0; k < count; ++k) {
        if (vertices[k] < source.numVerts)
            std::memcpy(rowPtr(k), source.rowPtr(vertices[k]), rowBytes);
        else
            std::memset(rowPtr(k), 0, rowBytes);
    }
}

// ---------------------------------------------------------------- transfer

namespace {

// One source vertex of a transfer, checked once per destination vertex instead of once per
// influence.
struct SourceShare {
    unsigned vertexId;
    double weight;  // the vertex's share, times the cap of a damaged row
    bool clamp;     // damaged row: read cells clamped into [0, 1]
    bool present;   // a row of the source map
};

} // namespace

void InfluenceWeightsMap::transferWeights(const InfluenceWeightsMap& source, unsigned vertex,
                                          const WeightTransferAssociation& association, double intensity)
{
    // Rows from damaged data may exceed the bound; they get what mixing does to such rows.
    if (!isNormalized(vertex, vertexWeightSum(vertex))) {
        forceWeightCap(vertex);
        Normalization::capWeightsToMaxValue(*this, static_cast<int>(vertex), 1.0);
    }

    const VertexTransferInfo& info = association.vertexAssociations.getVertexTransferInfo(vertex);
    const std::size_t shareCount = info.sources.size();
    ScratchArray<SourceShare, 8> shares(shareCount);
    for (std::size_t s = 0; s < shareCount; ++s) {
        const VertexWeight& vmiVert = info.sources[s];
        assert(vmiVert.weight >= -0.0001);
        SourceShare& share = shares[s];
        share.vertexId = vmiVert.vertexId;
        share.weight = vmiVert.weight;
        share.clamp = false;
        share.present = vmiVert.vertexId < source.numVerts && source.isInitialized();
        if (!share.present)
            continue;
        if (!source.isNormalized(vmiVert.vertexId, source.vertexWeightSum(vmiVert.vertexId))) {
            const double* row = source.rowPtr(vmiVert.vertexId);
            double clampedSum = 0.0;
            for (unsigned p = 0; p < source.numInfluences; ++p)
                clampedSum += clampToUnit(row[p]);
            share.clamp = true;
            if (clampedSum > 1.0)
                share.weight /= clampedSum;
        }
    }

    // Every sum is taken before any cell is written: when source is this map, the vertex may be one
    // of its own sources (a vertex on the mirror plane), and a cell written early would feed the
    // influences after it.
    const std::size_t influenceCount = association.influences.size();
    ScratchArray<double, 32> sums(influenceCount);
    for (std::size_t k = 0; k < influenceCount; ++k) {
        const InfluenceTransferInfo* influence = association.influences[k].get();
        double sum = 0.0;
        for (unsigned sourceLogical : influence->sourceInfluences) {
            if (!source.hasLogicalInfluence(sourceLogical))
                continue;
            const unsigned p = source.getPhysicalIndex(sourceLogical);
            const double* column = source.weights.get() + p;
            for (std::size_t s = 0; s < shareCount; ++s) {
                const SourceShare& share = shares[s];
                if (!share.present)
                    continue;
                double cell = column[std::size_t(share.vertexId) * source.numInfluences];
                if (share.clamp)
                    cell = clampToUnit(cell);
                sum += cell * share.weight;
            }
        }
        sums[k] = sum;
    }

    for (std::size_t k = 0; k < influenceCount; ++k) {
        const double sum = sums[k];
        const unsigned destination = association.influences[k]->logicalIndex;
        if (isCloseToZero(sum) && !hasLogicalInfluence(destination))
            continue;
        addInfluenceMapping(destination);
        double& cell = rowPtr(vertex)[getPhysicalIndex(destination)];
        cell = intensity == 1.0 ? sum : sum * intensity + cell * (1.0 - intensity);
    }

    Normalization::capWeightsToMaxValue(*this, static_cast<int>(vertex), 1.0);
}

void InfluenceWeightsMap::transferWeights(const InfluenceWeightsMap& source,
                                          const WeightTransferAssociation& association)
{
    assert(this->getNumVerts() > 0);
    for (unsigned v = 0; v < numVerts; ++v)
        transferWeights(source, v, association, 1.0);
}

// ---------------------------------------------------------------- neighbours

void InfluenceWeightsMap::floodToTransparency(NeighbourAssociationInfo& neighbours)
{
    // filled: rows that carry weight; a frontier vertex joins it at the end of its wave, so a
    // vertex is queued only while unfilled and every vertex is processed at most twice.
    std::vector<char> filled(numVerts, 0);
    std::vector<char> queued(numVerts, 0); // in next (or, for the seeds' neighbours, in frontier)
    std::vector<unsigned> frontier;
    std::vector<unsigned> next;

    for (unsigned v = 0; v < numVerts; ++v) {
        if (isCloseToZero(vertexWeightSum(v)))
            continue;
        Normalization::normalizeToExactSum(*this, static_cast<int>(v), 1.0);
        filled[v] = 1;
    }
    for (unsigned v = 0; v < numVerts; ++v) {
        if (!filled[v])
            continue;
        for (const auto& neighbour : neighbours.getVertexNeighbours(v)) {
            const unsigned n = neighbour.first;
            assert(n < numVerts);
            if (!filled[n] && !queued[n]) {
                queued[n] = 1;
                frontier.push_back(n);
            }
        }
    }
    std::sort(frontier.begin(), frontier.end());

    const std::size_t rowBytes = sizeof(double) * numInfluences;
    while (!frontier.empty()) {
        next.clear();
        for (unsigned f : frontier)
            queued[f] = 0;
        for (unsigned f : frontier) {
            const NeighbourAssociationInfo::NeighbourWeights& around = neighbours.getVertexNeighbours(f);
            auto bestNeighbour = around.end();
            for (auto i = around.begin(); i != around.end(); ++i) {
                assert(i->first < numVerts);
                if (filled[i->first] && (bestNeighbour == around.end() || i->second < bestNeighbour->second))
                    bestNeighbour = i;
            }
            assert(bestNeighbour != around.end());
            std::memcpy(rowPtr(f), rowPtr(bestNeighbour->first), rowBytes);
            // Frontier vertices are not filled yet: one next to another is recomputed next wave.
            for (const auto& neighbour : around) {
                const unsigned n = neighbour.first;
                if (!filled[n] && !queued[n]) {
                    queued[n] = 1;
                    next.push_back(n);
                }
            }
        }
        for (unsigned f : frontier)
            filled[f] = 1;
        frontier.swap(next);
        std::sort(frontier.begin(), frontier.end());
    }
}

double InfluenceWeightsMap::sumNeighbourInfluenceWeight(unsigned vertex, unsigned physical,
                                                        NeighbourAssociationInfo& neighbours) const
{
    assert(physical < numInfluences);
    double sum = 0.0;
    for (const auto& i : neighbours.getVertexNeighbours(vertex)) {
        assert(i.first < this->getNumVerts());
        sum += i.second * rowPtr(i.first)[physical];
    }
    return sum;
}

double InfluenceWeightsMap::sumNeightbourOpacity(unsigned vertex, NeighbourAssociationInfo& neighbours) const
{
    double sum = 0.0;
    for (const auto& i : neighbours.getVertexNeighbours(vertex)) {
        assert(i.first < this->getNumVerts());
        sum += i.second * vertexWeightSum(i.first);
    }
    return sum;
}

// ---------------------------------------------------------------- parent mapping

void InfluenceWeightsMap::setParentMap(InfluenceWeightsMap* parent)
{
    if (parent == parentMap)
        return;
    parentMap = parent;
    invalidateParentMapping();
}

void InfluenceWeightsMap::invalidateParentMapping()
{
    parentColumns.reset();
}

bool InfluenceWeightsMap::isParentMapValid() const
{
    return parentMap != nullptr && (parentColumns || numInfluences == 0) &&
           parentMap->getVertWeights() == parentBuffer && parentMap->columnSorts == parentColumnSorts;
}

void InfluenceWeightsMap::initializeParentMapping()
{
    if (parentMap == nullptr || isParentMapValid())
        return;
    parentColumns.reset();
    parentBuffer = parentMap->getVertWeights();
    parentColumnSorts = parentMap->columnSorts;
    if (numInfluences == 0)
        return;
    parentColumns.reset(new double*[physicalToLogical.size()]);
    for (std::size_t i = 0; i < physicalToLogical.size(); ++i)
        parentColumns[i] = parentMap->getLogicalInfluence(physicalToLogical[i]);
}

void InfluenceWeightsMap::ensureParentHasAllInfluences()
{
    assert(parentMap != NULL);
    const std::size_t parentMapped = parentMap->physicalToLogical.size();
    parentMap->addInfluenceMappings(physicalToLogical.data(), physicalToLogical.size());
    const bool parentGained = parentMap->physicalToLogical.size() != parentMapped;
    // A table built while the parent lacked one of these columns holds a null for it.
    if (parentGained)
        invalidateParentMapping();
    if (!std::is_sorted(parentMap->physicalToLogical.begin(), parentMap->physicalToLogical.end()))
        parentMap->sortColumnsByLogicalIndex();
}

void InfluenceWeightsMap::sortColumnsByLogicalIndex()
{
    const unsigned mapped = static_cast<unsigned>(physicalToLogical.size());
    // from[p]: the column whose cells go to column p.
    std::vector<unsigned> from(mapped);
    for (unsigned p = 0; p < mapped; ++p)
        from[p] = p;
    std::sort(from.begin(), from.end(),
              [this](unsigned a, unsigned b) { return physicalToLogical[a] < physicalToLogical[b]; });
    if (weights) {
        double* cells = weights.get();
        const unsigned width = numInfluences;
        auto moveRows = [cells, width, mapped, &from](const VertexRange& part) {
            std::vector<double> row(mapped);
            for (std::size_t v = part.first; v <= part.last; ++v) {
                double* cell = cells + v * width;
                for (unsigned p = 0; p < mapped; ++p)
                    row[p] = cell[from[p]];
                std::copy(row.begin(), row.end(), cell);
            }
        };
        const VertexRange all = ParallelVertexRange::positions(0, numVerts);
        if (std::size_t(numVerts) * width * sizeof(double) >= LARGE_BUFFER_BYTES)
            ParallelVertexRange::forEach(all, moveRows);
        else if (!all.empty())
            moveRows(all);
    }
    std::sort(physicalToLogical.begin(), physicalToLogical.end());
    for (unsigned p = 0; p < mapped; ++p)
        logicalToPhysical[physicalToLogical[p]] = p;
    ++columnSorts;
    invalidateParentMapping();
}
