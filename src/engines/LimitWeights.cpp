#include "engines/LimitWeights.h"

#include "core/LimitWeightsUtil.h"
#include "core/Tolerance.h"
#include "engines/GeometryInfo.h"

#include <maya/MDoubleArray.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSingleIndexedComponent.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

namespace {

const std::uint64_t SIGN_BIT = std::uint64_t(1) << 63;

std::uint64_t bitsOf(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Divides values by their sum unless it is close to 1 or to 0, as WeightedVertex::normalizeSlots
// does over a record's used slots; values are those slots in slot order less the zeros, which
// change neither the sum nor, divided by a positive sum, themselves. False (values untouched) for
// a sum below 0 or not a number, by which the zeros left out would change sign or become NaN.
bool normalizeNonZero(double* values, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k)
        sum += values[k];
    if (isCloseTo(sum, 1.0) || isCloseToZero(sum))
        return true;
    if (!(sum > 0.0))
        return false;
    for (std::size_t k = 0; k < count; ++k)
        values[k] /= sum;
    return true;
}

// The rows pass of one mesh: each row as the records' path leaves it (normalised as read, limited,
// normalised), worked on its values other than zeros (which the limit never changes either), or
// on the whole row of slots when a sum below 0 or not a number needs every slot.
class LimitRows {
public:
    LimitRows(const GeometryInfo& geometry, std::uint32_t limit)
        : slots(geometry.usedSlots()), slotCount(geometry.numVertWeights())
    {
        util.limit = limit;
        const WeightColumns columns = geometry.weightColumns();
        std::vector<unsigned> order(columns.global.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(),
                  [&](unsigned a, unsigned b) { return columns.global[a] < columns.global[b]; });
        for (unsigned c : order) {
            column.push_back(c);
            physical.push_back(columns.physical[c]);
            slot.push_back(columns.global[c]);
            (columns.read[c] ? readOnes : late).push_back(column.size() - 1);
        }
        // Every column read, each at its own place in the row read and in the row written.
        direct = late.empty();
        for (std::size_t o = 0; o < column.size(); ++o)
            direct = direct && column[o] == o && physical[o] == o;
    }

    void operator()(const MDoubleArray& rows, std::size_t width, std::size_t first, std::size_t count,
                    MDoubleArray& out, std::size_t to, std::uint8_t* changed) const
    {
        const std::size_t columns = column.size();
        std::vector<double> values(columns), was(columns), row;
        std::vector<std::uint32_t> at(columns), compact(columns);
        std::iota(compact.begin(), compact.end(), 0u);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t start = (first + i) * width;
            const std::size_t base = (to + i) * columns;
            // Every column as read (0 for one mapped later), and the values other than zeros by
            // ascending slot: only those can change.
            std::size_t held = 0;
            // A single mesh's rows, usually: column o is o of the row read, without the look-ups.
            if (direct && columns <= 64) {
                // The copy with a bit for each value other than zero, then those (a few) by their bits:
                // no branch on a value.
                std::uint64_t nonZero = 0;
                for (std::size_t o = 0; o < columns; ++o) {
                    const double value = rows[static_cast<unsigned>(start + o)];
                    out[static_cast<unsigned>(base + o)] = value;
                    nonZero |= std::uint64_t((bitsOf(value) & ~SIGN_BIT) != 0) << o;
                }
                for (; nonZero != 0; nonZero &= nonZero - 1) {
                    const unsigned o = static_cast<unsigned>(__builtin_ctzll(nonZero));
                    values[held] = out[static_cast<unsigned>(base + o)];
                    at[held++] = o;
                }
            } else if (direct) {
                for (std::size_t o = 0; o < columns; ++o) {
                    const double value = rows[static_cast<unsigned>(start + o)];
                    out[static_cast<unsigned>(base + o)] = value;
                    values[held] = value;
                    at[held] = static_cast<std::uint32_t>(o);
                    held += (bitsOf(value) & ~SIGN_BIT) != 0;
                }
            } else {
                for (std::size_t o : readOnes) {
                    const double value = rows[static_cast<unsigned>(start + physical[o])];
                    out[static_cast<unsigned>(base + column[o])] = value;
                    values[held] = value;
                    at[held] = static_cast<std::uint32_t>(o);
                    held += (bitsOf(value) & ~SIGN_BIT) != 0;
                }
            }
            for (std::size_t o : late)
                out[static_cast<unsigned>(base + column[o])] = 0.0;
            std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(held), was.begin());
            bool done = normalizeNonZero(values.data(), held);
            if (done) {
                util.applyLimit(values.data(), compact.data(), held);
                done = normalizeNonZero(values.data(), held);
            }
            // A column mapped later differs where the read holds other than +0.0.
            std::uint64_t differs = 0;
            for (std::size_t o : late)
                differs |= bitsOf(rows[static_cast<unsigned>(start + physical[o])]);
            if (done) {
                for (std::size_t k = 0; k < held; ++k) {
                    out[static_cast<unsigned>(base + column[at[k]])] = values[k];
                    differs |= bitsOf(values[k]) ^ bitsOf(was[k]);
                }
                changed[i] = differs != 0;
                continue;
            }
            row.assign(slotCount, 0.0);
            for (std::size_t o = 0; o < columns; ++o)
                row[slot[o]] = out[static_cast<unsigned>(base + column[o])];
            WeightedVertex::normalizeSlots(row.data(), slots);
            util.applyLimit(row.data(), slots.data(), slots.size());
            WeightedVertex::normalizeSlots(row.data(), slots);
            for (std::size_t o = 0; o < columns; ++o) {
                const double value = row[slot[o]];
                out[static_cast<unsigned>(base + column[o])] = value;
                differs |= bitsOf(value) ^ bitsOf(rows[static_cast<unsigned>(start + physical[o])]);
            }
            changed[i] = differs != 0;
        }
    }

private:
    // The columns by ascending slot (the order of the records' sums): each one's place in a row
    // written, its physical index in a row read and its slot.
    std::vector<unsigned> column, physical;
    std::vector<std::uint64_t> slot;
    // The places in this order of the columns read and of those mapped later.
    std::vector<std::size_t> readOnes, late;
    std::vector<std::uint32_t> slots;
    std::size_t slotCount;
    bool direct = false;
    LimitWeightsUtil util;
};

} // namespace

void LimitWeightsVertex::applyWeightLimit(unsigned int limit)
{
    if (static_cast<const AssignWeightsEngineBase*>(geometry->engine)->mixesOriginalWeights())
        initializeSecondaryWeightsBuffers();
    LimitWeightsUtil util;
    util.limit = limit;
    const std::vector<std::uint32_t>& used = geometry->usedSlots();
    util.applyLimit(weights.get(), used.data(), used.size());
    normalizeWeights();
}

WeightedVertex* LimitWeights::createVertexInfoInstance(GeometryInfo& geometry)
{
    return geometry.recordStore.make<LimitWeightsVertex>(geometry);
}

void LimitWeights::beforeSolve()
{
    if (mixesOriginalWeights())
        makeWorkRows(true);
}

void LimitWeights::execute()
{
    const auto solve = [this](WeightedVertex& vertex) {
        static_cast<LimitWeightsVertex&>(vertex).applyWeightLimit(limit);
    };
    // Without a mix towards the weights from before, each row's result depends on that row alone,
    // so the rows need no records: unless a mesh of the run has a current layer.
    if (!rowsWithoutRecords || mixesOriginalWeights()) {
        solveEachVertex("Limit Weights", solve, true);
        return;
    }
    // Neither the rows nor the records of a layered mesh need positions without a soft selection.
    readsInputPoints = false;
    const std::vector<SelectedVertices> selected = selectedVertices();
    for (const GeometryInfo* geometry : geometries)
        if (geometry->layer) {
            solveEachVertex("Limit Weights", solve, true, &selected);
            return;
        }

    // Each mesh's editable vertices, as the records' path would make them: ascending, once each.
    std::map<GeometryInfo*, std::vector<unsigned>> editable;
    for (const SelectedVertices& item : selected) {
        std::vector<unsigned>& indices = editable[item.geometry];
        const std::size_t points = item.geometry->vertices.size();
        if (item.component.isNull()) {
            const int count = MFnMesh(item.geometry->meshPath).numVertices();
            for (int index = 0; index < count && std::size_t(index) < points; ++index)
                indices.push_back(static_cast<unsigned>(index));
            continue;
        }
        MFnSingleIndexedComponent component(item.component);
        const int count = component.elementCount();
        for (int k = 0; k < count; ++k) {
            const int index = component.element(k);
            if (index >= 0 && std::size_t(index) < points)
                indices.push_back(static_cast<unsigned>(index));
        }
    }
    std::size_t total = 0;
    for (GeometryInfo* geometry : geometries) {
        std::vector<unsigned>& indices = editable[geometry];
        if (!std::is_sorted(indices.begin(), indices.end()))
            std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        total += indices.size();
        geometry->rowPass = true;
        geometry->rowVertices = std::move(indices);
    }
    initSkinWeights();
    for (GeometryInfo* geometry : geometries) {
        const auto rows = std::make_shared<const LimitRows>(*geometry, limit);
        geometry->rowSolve = [rows](const MDoubleArray& read, std::size_t width, std::size_t first, std::size_t count,
                                    MDoubleArray& out, std::size_t to,
                                    std::uint8_t* changed) { (*rows)(read, width, first, count, out, to, changed); };
    }
    // The rows are solved as they are written, so the window counts them there and stays open
    // until the write ends; a cancel then puts back what was written.
    passProgress = newProgressWindow(static_cast<int>(total));
    for (GeometryInfo* geometry : geometries)
        geometry->rowProgress = [this](std::size_t rows) {
            passProgress->add(static_cast<int>(rows));
            return !passProgress->isCanceled();
        };
    if (passProgress->isCanceled())
        return;
    finished();
}

std::unique_ptr<ProgressWindow> LimitWeights::newProgressWindow(int total) const
{
    return std::make_unique<ProgressWindow>("Limit Weights", total);
}

void LimitWeights::writeEnded()
{
    if (passProgress)
        passProgress->stop();
}
