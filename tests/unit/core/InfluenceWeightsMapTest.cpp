#include "core/InfluenceWeightsMap.h"

#include "core/SkinLayerException.h"
#include "core/StatusException.h"
#include "core/WeightTransferAssociation.h"
#include "support/WeightsTestSupport.h"

#include <maya/MDoubleArray.h>
#include <maya/MThreadPool.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include <unistd.h>

namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Pointwise;

const double NaN = std::numeric_limits<double>::quiet_NaN();

MDoubleArray arrayOf(const Row& values)
{
    MDoubleArray array;
    for (double value : values)
        array.append(value);
    return array;
}

// ---------------------------------------------------------------- layout

TEST(InfluenceWeightsMap, ColumnsUseSpareAllocationThenWidenKeepingRows)
{
    InfluenceWeightsMap map;
    EXPECT_FALSE(map.isInitialized());
    map.resize(3, 2, false);
    ASSERT_TRUE(map.isInitialized());
    EXPECT_THAT(rowOf(map, 2), ElementsAre(0.0, 0.0));
    const double* buffer = map.getVertWeights();

    map.addInfluenceMapping(7);
    map.addInfluenceMapping(9);
    map.addInfluenceMapping(7);
    EXPECT_EQ(map.getNumInfluences(), 2u);
    EXPECT_EQ(map.getVertWeights(), buffer);
    EXPECT_EQ(map.getPhysicalIndex(9), 1u);
    EXPECT_EQ(map.getLogicalIndex(0), 7u);

    for (unsigned v = 0; v < 3; ++v) {
        map.getVertWeights(v)[0] = 0.1 * (v + 1);
        map.getVertWeights(v)[1] = 0.2;
    }
    map.addInfluenceMapping(4);
    EXPECT_EQ(map.getNumInfluences(), 3u);
    EXPECT_EQ(map.getPhysicalIndex(4), 2u);
    EXPECT_TRUE(map.hasPhysicalInfluence(2));
    EXPECT_FALSE(map.hasPhysicalInfluence(3));
    EXPECT_THAT(rowOf(map, 0), ElementsAre(0.1, 0.2, 0.0));
    EXPECT_THAT(rowOf(map, 2), Pointwise(DoubleNear(1e-15), Row{0.3, 0.2, 0.0}));

    EXPECT_EQ(map.getLogicalInfluence(9, 2), map.getVertWeights(2) + 1);
    EXPECT_EQ(map.getLogicalInfluence(5), nullptr);
    EXPECT_EQ(map.getLogicalInfluence(5, 1), nullptr);
}

// A map large enough to be widened on the host threads keeps every row, with or without a pool,
// and its new column reads 0.
TEST(InfluenceWeightsMap, LargeMapWidensKeepingEveryRow)
{
    const unsigned vertices = 100003, width = 6; // 4.8 MB of cells, the last part shorter
    for (bool pool : {false, true}) {
        if (pool) {
            ASSERT_TRUE(MThreadPool::init());
        }
        InfluenceWeightsMap map;
        map.resize(vertices, width, false);
        for (unsigned i = 0; i < width; ++i)
            map.addInfluenceMapping(i);
        for (unsigned v = 0; v < vertices; ++v)
            for (unsigned i = 0; i < width; ++i)
                map.getVertWeights(v)[i] = v * 10.0 + i;
        map.addInfluenceMapping(40);
        ASSERT_EQ(map.getNumInfluences(), width + 1);
        unsigned wrong = 0;
        for (unsigned v = 0; v < vertices; ++v) {
            for (unsigned i = 0; i < width; ++i)
                wrong += map.getVertWeights(v)[i] != v * 10.0 + i;
            wrong += map.getVertWeights(v)[width] != 0.0;
        }
        EXPECT_EQ(wrong, 0u) << (pool ? "with" : "without") << " a pool";
        if (pool)
            MThreadPool::release();
    }
}

// Several columns at once end as adding them one by one would: the same mapping, widths and rows;
// indices already mapped or listed twice are mapped once.
TEST(InfluenceWeightsMap, ManyColumnsAtOnceMapAsOneByOne)
{
    struct Case {
        unsigned width;              // columns before
        std::vector<unsigned> first; // mapped before
        std::vector<unsigned> added;
    };
    const std::vector<Case> cases = {
        {0, {}, {3, 1, 2}},
        {4, {8}, {3, 1}},         // enough spare columns
        {2, {8, 5}, {5, 9, 9, 0}}, // mapped and repeated indices
        {1, {8}, {}},
    };
    for (const Case& c : cases) {
        InfluenceWeightsMap single, many;
        for (InfluenceWeightsMap* map : {&single, &many}) {
            map->resize(3, c.width, false);
            for (unsigned logical : c.first)
                map->addInfluenceMapping(logical);
            for (unsigned v = 0; v < 3; ++v)
                for (unsigned p = 0; p < c.first.size(); ++p)
                    map->getVertWeights(v)[p] = 0.1 * (v + 1) + p;
        }
        for (unsigned logical : c.added)
            single.addInfluenceMapping(logical);
        many.addInfluenceMappings(c.added.data(), c.added.size());

        ASSERT_EQ(many.getNumInfluences(), single.getNumInfluences()) << c.width;
        for (unsigned p = 0; p < single.getNumInfluences(); ++p) {
            ASSERT_EQ(many.hasPhysicalInfluence(p), single.hasPhysicalInfluence(p)) << p;
            if (single.hasPhysicalInfluence(p)) {
                EXPECT_EQ(many.getLogicalIndex(p), single.getLogicalIndex(p)) << p;
            }
        }
        EXPECT_FALSE(many.hasPhysicalInfluence(many.getNumInfluences()));
        for (unsigned v = 0; v < 3; ++v)
            EXPECT_EQ(rowOf(many, v), rowOf(single, v)) << v;
    }
}

TEST(InfluenceWeightsMap, ResizeWithUnchangedCountsKeepsTheBuffer)
{
    InfluenceWeightsMap map;
    fillMap(map, {{0.5, 0.5}, {1.0, 0.0}});
    const double* buffer = map.getVertWeights();
    map.resize(2, 2, false);
    EXPECT_EQ(map.getVertWeights(), buffer);
    EXPECT_THAT(rowOf(map, 0), ElementsAre(0.5, 0.5));
}

TEST(InfluenceWeightsMap, ClearingGivesAnEmptyMapThatCanBeSizedAgain)
{
    InfluenceWeightsMap map;
    fillMap(map, {{0.5, 0.5}, {1.0, 0.0}});
    map.clear();
    EXPECT_EQ(map.getNumVerts(), 0u);
    EXPECT_EQ(map.getNumInfluences(), 0u);
    EXPECT_FALSE(map.isInitialized());
    EXPECT_FALSE(map.hasPhysicalInfluence(0));
    map.addInfluenceMapping(3, 8);
    EXPECT_EQ(map.getPhysicalIndex(8), 0u);
    EXPECT_THAT(rowOf(map, 2), ElementsAre(0.0));
}

TEST(InfluenceWeightsMap, UnsizedMapGetsRowsWhenAColumnIsAddedForAVertexCount)
{
    InfluenceWeightsMap map;
    map.resize(0, 2, false);
    EXPECT_FALSE(map.isInitialized());
    map.addInfluenceMapping(4, 11);
    EXPECT_EQ(map.getNumVerts(), 4u);
    EXPECT_EQ(map.getNumInfluences(), 2u);
    EXPECT_TRUE(map.hasLogicalInfluence(11));
    EXPECT_THAT(rowOf(map, 3), ElementsAre(0.0, 0.0));
}

TEST(InfluenceWeightsMap, SizesReachingTwoToThe32CellsAreRefusedAndChangeNothing)
{
    InfluenceWeightsMap map;
    fillMap(map, {{0.25, 0.75}, {1.0, 0.0}});
    const double* buffer = map.getVertWeights();

    struct Size {
        unsigned verts, influences;
    };
    for (const Size& s : {Size{65536, 65536}, Size{0xFFFFFFFFu, 2}, Size{2, 0x80000000u}}) {
        try {
            map.resize(s.verts, s.influences, false);
            ADD_FAILURE() << s.verts << " x " << s.influences << " accepted";
        } catch (const StatusException& e) {
            EXPECT_EQ(e.getStatus(), MStatus::kInvalidParameter);
        }
    }
    EXPECT_EQ(map.getNumVerts(), 2u);
    EXPECT_EQ(map.getNumInfluences(), 2u);
    EXPECT_EQ(map.getVertWeights(), buffer);
    EXPECT_THAT(rowOf(map, 0), ElementsAre(0.25, 0.75));

    // The column added for a vertex count of an unsized map is refused the same way.
    InfluenceWeightsMap unsized;
    unsized.resize(0, 65536, false);
    EXPECT_THROW(unsized.addInfluenceMapping(65536, 3), StatusException);
    EXPECT_EQ(unsized.getNumVerts(), 0u);
    EXPECT_FALSE(unsized.hasLogicalInfluence(3));

    // Just below the limit is allowed (no rows, so nothing is allocated).
    unsized.resize(0, 0xFFFFFFFFu, false);
    EXPECT_EQ(unsized.getNumInfluences(), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- row operations

struct RowCase {
    Row row;
    double parameter;
    Row expected;
};

TEST(InfluenceWeightsMap, PruneKeepsTheRowTotal)
{
    const RowCase cases[] = {
        {{0.05, 0.45, 0.5}, 0.1, {0.0, 0.45 / 0.95, 0.5 / 0.95}},
        {{0.1, 0.9}, 0.1, {0.0, 1.0}},                   // equal to the threshold: pruned
        {{0.02, 0.03, 0.05}, 0.1, {0.0, 0.0, 0.0}},      // everything pruned: stays zero
        {{0.05, 0.35}, 0.1, {0.0, 0.4}},                 // total 0.4 is kept, not made 1
        {{0.2, 0.8}, 0.1, {0.2, 0.8}},                   // nothing pruned
        {{0.0, 0.0}, 0.1, {0.0, 0.0}},
    };
    for (const RowCase& c : cases) {
        InfluenceWeightsMap map;
        const Row untouched(c.row.size(), 0.05);
        fillMap(map, {c.row, untouched});
        map.pruneWeights(0, c.parameter);
        EXPECT_THAT(rowOf(map, 0), Pointwise(DoubleNear(1e-15), c.expected)) << testing::PrintToString(c.row);
        EXPECT_EQ(rowOf(map, 1), untouched);
    }

    InfluenceWeightsMap map;
    fillMap(map, {{0.05, 0.95}, {0.5, 0.5}, {0.08, 0.02}});
    map.pruneWeights(0.1);
    EXPECT_THAT(rowOf(map, 0), Pointwise(DoubleNear(1e-15), Row{0.0, 1.0}));
    EXPECT_THAT(rowOf(map, 1), ElementsAre(0.5, 0.5));
    EXPECT_THAT(rowOf(map, 2), ElementsAre(0.0, 0.0));
}

TEST(InfluenceWeightsMap, PruneKeepingLargestNeverEmptiesARow)
{
    const RowCase cases[] = {
        {{0.3, 0.7}, 0.7, {0.0, 1.0}},                   // at the largest: it takes the total
        {{0.3, 0.7}, 0.9, {0.0, 1.0}},                   // above it
        {{0.02, 0.03, 0.05}, 0.1, {0.0, 0.0, 0.1}},      // a partial row keeps its total
        {{0.4, 0.2, 0.4}, 0.5, {0.5, 0.0, 0.5}},         // equal largest cells are all kept
        {{0.05, 0.45, 0.5}, 0.1, {0.0, 0.45 / 0.95, 0.5 / 0.95}}, // below the largest: as pruneWeights
        {{0.0, 0.0}, 0.1, {0.0, 0.0}},                   // nothing to keep
    };
    for (const RowCase& c : cases) {
        InfluenceWeightsMap map;
        const Row untouched(c.row.size(), 0.05);
        fillMap(map, {c.row, untouched});
        map.pruneWeightsKeepingLargest(0, c.parameter);
        EXPECT_THAT(rowOf(map, 0), Pointwise(DoubleNear(1e-15), c.expected)) << testing::PrintToString(c.row);
        EXPECT_EQ(rowOf(map, 1), untouched);
    }
}

TEST(InfluenceWeightsMap, LimitKeepsTheLargestAndRescalesToOne)
{
    const RowCase cases[] = {
        {{0.5, 0.3, 0.2}, 2, {0.625, 0.375, 0.0}},
        {{0.2, 0.5, 0.3}, 1, {0.0, 1.0, 0.0}},
        {{0.5, 0.3, 0.1}, 3, {0.5 / 0.9, 0.3 / 0.9, 0.1 / 0.9}}, // limit == mapped count: rescale only
        {{0.5, 0.3, 0.1}, 4, {0.5, 0.3, 0.1}},                   // limit above mapped count: untouched
        {{0.5, 0.0, 0.1}, 2, {0.5 / 0.6, 0.0, 0.1 / 0.6}},
        {{0.5, 0.3, 0.2}, 0, {0.0, 0.0, 0.0}},
        {{0.0, 0.0, 0.0}, 2, {0.0, 0.0, 0.0}},
    };
    for (const RowCase& c : cases) {
        InfluenceWeightsMap map;
        fillMap(map, {c.row});
        map.limitNumberOfInfluences(0, static_cast<unsigned>(c.parameter));
        EXPECT_THAT(rowOf(map, 0), Pointwise(DoubleNear(1e-15), c.expected))
            << testing::PrintToString(c.row) << " limit " << c.parameter;
    }

    // Spare columns do not count: 4 allocated, 3 mapped, limit 4 leaves the row alone.
    InfluenceWeightsMap spare;
    fillMap(spare, {{0.5, 0.3, 0.1}}, {}, 4);
    spare.limitNumberOfInfluences(0, 4);
    EXPECT_THAT(rowOf(spare, 0), ElementsAre(0.5, 0.3, 0.1, 0.0));
}

// Plain version: sort all columns by weight, keep the first ones, rescale.
Row referenceLimit(Row row, unsigned maxInfluences)
{
    std::vector<unsigned> order(row.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](unsigned a, unsigned b) { return row[a] > row[b]; });
    double kept = 0.0;
    for (unsigned i = 0; i < order.size(); ++i) {
        if (i < maxInfluences)
            kept += row[order[i]];
        else
            row[order[i]] = 0.0;
    }
    if (kept != 0.0)
        for (double& cell : row)
            cell /= kept;
    return row;
}

TEST(InfluenceWeightsMap, LimitMatchesAFullSortOnMixedRows)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> weight(0.0, 1.0);
    // Small and large limits take different selections; both must agree with the full sort.
    for (unsigned width : {3u, 8u, 30u, 100u}) {
        for (unsigned limit : {1u, 2u, 4u, 8u, 16u, 17u, 40u}) {
            if (limit > width)
                continue;
            for (int trial = 0; trial < 20; ++trial) {
                Row row(width, 0.0);
                // Sparse rows like real skins, sometimes denser than the limit; distinct values.
                const unsigned nonZero = 1 + random() % std::min(width, 2 * limit + 2);
                for (unsigned k = 0; k < nonZero; ++k)
                    row[random() % width] = weight(random);
                InfluenceWeightsMap map;
                fillMap(map, {row});
                map.limitNumberOfInfluences(0, limit);
                const Row result = rowOf(map, 0);
                EXPECT_THAT(result, Pointwise(DoubleNear(1e-12), referenceLimit(row, limit)))
                    << "width " << width << " limit " << limit;
                EXPECT_LE(std::count_if(result.begin(), result.end(), [](double c) { return c != 0.0; }),
                          static_cast<long>(limit));
                EXPECT_NEAR(rowSum(result), 1.0, 1e-12);
            }
        }
    }
}

// Full rows (every cell positive, more than the limit) with many equal cells: the kept cells are
// the limit's count of largest ones, none smaller than a dropped one, each divided by the
// column-order sum of the kept cells (rows of more than 24 cells sum so). Equal cells sit at the
// cut in most rows.
TEST(InfluenceWeightsMap, LimitOnFullRowsWithEqualCellsKeepsTheLargest)
{
    std::mt19937 random(5);
    for (unsigned width : {30u, 40u, 70u}) {
        for (unsigned limit : {3u, 8u, 16u}) {
            for (int trial = 0; trial < 40; ++trial) {
                Row row(width);
                for (double& cell : row)
                    cell = 0.125 * (1 + random() % 4);
                InfluenceWeightsMap map;
                fillMap(map, {row});
                map.limitNumberOfInfluences(0, limit);
                const Row result = rowOf(map, 0);
                double keptSum = 0.0;
                double smallestKept = 1.0;
                double largestDropped = 0.0;
                unsigned kept = 0;
                for (unsigned p = 0; p < width; ++p) {
                    if (result[p] != 0.0) {
                        keptSum += row[p];
                        smallestKept = std::min(smallestKept, row[p]);
                        ++kept;
                    } else {
                        largestDropped = std::max(largestDropped, row[p]);
                    }
                }
                ASSERT_EQ(kept, limit) << "width " << width << " trial " << trial;
                EXPECT_GE(smallestKept, largestDropped) << "width " << width << " limit " << limit;
                for (unsigned p = 0; p < width; ++p)
                    EXPECT_EQ(result[p], result[p] != 0.0 ? row[p] * (1.0 / keptSum) : 0.0) << "column " << p;
            }
        }
    }
}

// The mixer finishes a cut row over its kept columns alone: the list must be exactly the row's
// cells that are not +0, in ascending order, and the row the same as without the list; a row that
// is not cut gives no list. Rows of few and of many positive cells, with ties at the cut.
TEST(InfluenceWeightsMap, ALimitThatCutsARowListsItsKeptColumnsInOrder)
{
    std::mt19937 random(11);
    for (unsigned width : {9u, 30u, 40u}) {
        for (unsigned limit : {1u, 3u, 8u}) {
            for (int trial = 0; trial < 30; ++trial) {
                Row row(width, 0.0);
                const unsigned filled = 1 + random() % width;
                for (unsigned k = 0; k < filled; ++k)
                    row[random() % width] = 0.125 * (1 + random() % 4);
                InfluenceWeightsMap plain, listed;
                fillMap(plain, {row});
                fillMap(listed, {row});
                plain.limitNumberOfInfluences(0, limit);
                unsigned kept[InfluenceWeightsMap::MAX_KEPT_COLUMNS];
                const unsigned count = listed.limitNumberOfInfluences(0, limit, kept);
                const Row result = rowOf(listed, 0);
                ASSERT_EQ(result, rowOf(plain, 0));
                const auto positive = [](double c) { return c > 0.0; };
                if (std::count_if(row.begin(), row.end(), positive) <= static_cast<long>(limit)) {
                    EXPECT_EQ(count, 0u) << "width " << width << " limit " << limit;
                    continue;
                }
                std::vector<unsigned> expected;
                for (unsigned p = 0; p < width; ++p) {
                    if (positive(result[p]))
                        expected.push_back(p);
                    else
                        EXPECT_FALSE(std::signbit(result[p])) << "column " << p << " is -0";
                }
                EXPECT_EQ(std::vector<unsigned>(kept, kept + count), expected)
                    << "width " << width << " limit " << limit;
            }
        }
    }
}

TEST(InfluenceWeightsMap, ForceWeightCapClampsCellsAndReturnsTheSum)
{
    InfluenceWeightsMap map;
    fillMap(map, {{-0.2, 1.5, NaN, 0.3}});
    EXPECT_DOUBLE_EQ(map.forceWeightCap(0), 1.3);
    EXPECT_THAT(rowOf(map, 0), ElementsAre(0.0, 1.0, 0.0, 0.3));
}

TEST(InfluenceWeightsMap, RowSumBoundIncludesTheSlack)
{
    InfluenceWeightsMap map;
    fillMap(map, {{0.5, 0.25}});
    EXPECT_DOUBLE_EQ(map.vertexWeightSum(0), 0.75);
    EXPECT_TRUE(map.isNormalized(0, 1.000001));
    EXPECT_FALSE(map.isNormalized(0, 1.0000011));
    EXPECT_FALSE(map.isNormalized(0, NaN));
}

// ---------------------------------------------------------------- columns as arrays

TEST(InfluenceWeightsMap, SettingAColumnScalesTheOthersDown)
{
    InfluenceWeightsMap map;
    fillMap(map, {{0.1, 0.6, 0.2}, {0.0, 0.3, 0.2}, {0.5, 0.6, 0.4}}, {3, 5, 8});
    map.setLogicalInfluenceWeights(3, arrayOf({0.7, 0.5, 1.0}));
    EXPECT_THAT(rowOf(map, 0), Pointwise(DoubleNear(1e-15), Row{0.7, 0.225, 0.075}));
    EXPECT_THAT(rowOf(map, 1), Pointwise(DoubleNear(1e-15), Row{0.5, 0.3, 0.2})); // others fit: kept
    EXPECT_THAT(rowOf(map, 2), ElementsAre(1.0, 0.0, 0.0));

    MDoubleArray column;
    map.getLogicalInfluenceWeights(3, column);
    ASSERT_EQ(column.length(), 3u);
    EXPECT_EQ(column[2], 1.0);
    map.getLogicalInfluenceWeights(42, column);
    ASSERT_EQ(column.length(), 3u);
    EXPECT_EQ(column[0], 0.0);

    // A new logical index gets its column first.
    map.setLogicalInfluenceWeights(9, arrayOf({0.0, 0.5, 0.0}));
    EXPECT_EQ(map.getPhysicalIndex(9), 3u);
    EXPECT_THAT(rowOf(map, 1), Pointwise(DoubleNear(1e-15), Row{0.25, 0.15, 0.1, 0.5}));
}

TEST(InfluenceWeightsMap, RefusedColumnWritesChangeNothing)
{
    InfluenceWeightsMap map;
    fillMap(map, {{0.4, 0.6}, {1.0, 0.0}}, {2, 6}, 3);

    struct Refusal {
        unsigned physical;
        Row values;
        const char* message;
    };
    const Refusal refusals[] = {
        {2, {0.5, 0.5}, "invalid influence specified"}, // spare column, not mapped
        {7, {0.5, 0.5}, "invalid influence specified"},
        {0, {0.5}, "invalid source vertex count"},
        {0, {0.5, 0.5, 0.5}, "invalid source vertex count"},
    };
    for (const Refusal& r : refusals) {
        try {
            map.setInfluenceWeights(r.physical, arrayOf(r.values));
            ADD_FAILURE() << "accepted column " << r.physical;
        } catch (const SkinLayerException& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
    EXPECT_THROW(map.setLogicalInfluenceWeights(9, arrayOf({1.0})), SkinLayerException);
    EXPECT_FALSE(map.hasLogicalInfluence(9));
    EXPECT_THAT(rowOf(map, 0), ElementsAre(0.4, 0.6, 0.0));
    EXPECT_THAT(rowOf(map, 1), ElementsAre(1.0, 0.0, 0.0));
}

TEST(InfluenceWeightsMap, UsedInfluencesHaveACellAboveZero)
{
    InfluenceWeightsMap map;
    fillMap(map, {{0.0, 0.5, -0.1}, {0.0, 0.5, 0.0}}, {4, 5, 6});
    EXPECT_FALSE(map.isLogicalInfluenceUsed(4));
    EXPECT_TRUE(map.isLogicalInfluenceUsed(5));
    EXPECT_FALSE(map.isLogicalInfluenceUsed(6));
    EXPECT_FALSE(map.isLogicalInfluenceUsed(7));
    EXPECT_TRUE(map.isPhysicalInfluenceUsed(1));
}

// ---------------------------------------------------------------- copies

TEST(InfluenceWeightsMap, CopiesTakeRowsAndTheColumnMapping)
{
    InfluenceWeightsMap source;
    fillMap(source, {{0.1, 0.9}, {0.2, 0.8}, {0.3, 0.7}, {0.4, 0.6}}, {8, 3}, 3);

    InfluenceWeightsMap range;
    fillMap(range, {{1.0}}, {5});
    range.copyFromRange(source, 1, 2);
    EXPECT_EQ(range.getNumVerts(), 2u);
    EXPECT_EQ(range.getNumInfluences(), 3u);
    EXPECT_FALSE(range.hasLogicalInfluence(5));
    EXPECT_EQ(range.getPhysicalIndex(3), 1u);
    EXPECT_THAT(rowOf(range, 0), ElementsAre(0.2, 0.8, 0.0));
    EXPECT_THAT(rowOf(range, 1), ElementsAre(0.3, 0.7, 0.0));

    InfluenceWeightsMap picked;
    const unsigned vertices[] = {3, 9, 0};
    picked.copyFromRandomAccess(source, vertices, 3);
    EXPECT_EQ(picked.getNumVerts(), 3u);
    EXPECT_EQ(picked.getPhysicalIndex(8), 0u);
    EXPECT_THAT(rowOf(picked, 0), ElementsAre(0.4, 0.6, 0.0));
    EXPECT_THAT(rowOf(picked, 1), ElementsAre(0.0, 0.0, 0.0));
    EXPECT_THAT(rowOf(picked, 2), ElementsAre(0.1, 0.9, 0.0));

    picked.copyFromRandomAccess(source, vertices, 0);
    EXPECT_EQ(picked.getNumVerts(), 0u);
    EXPECT_FALSE(picked.isInitialized());

    // An empty source leaves the copy as it was.
    InfluenceWeightsMap empty;
    range.copyFromRange(empty, 0, 0);
    EXPECT_EQ(range.getNumVerts(), 2u);
}

// ---------------------------------------------------------------- transfer

// Records (destination logical index <- source logical indices) and one source list per vertex.
void fillAssociation(WeightTransferAssociation& association,
                     const std::vector<std::pair<unsigned, std::vector<unsigned>>>& influences,
                     const std::vector<std::vector<VertexWeight>>& sources)
{
    for (const auto& influence : influences)
        association.addInfluence(influence.first, MVector(), MString())->sourceInfluences = influence.second;
    association.vertexAssociations.resize(static_cast<unsigned>(sources.size()));
    for (std::size_t v = 0; v < sources.size(); ++v)
        association.vertexAssociations.setSources(static_cast<unsigned>(v), sources[v]);
}

TEST(InfluenceWeightsMap, TransferSumsSourcesPerDestinationInfluence)
{
    InfluenceWeightsMap source; // logical 1 and 2
    fillMap(source, {{0.2, 0.8}, {0.6, 0.4}, {1.0, 0.0}}, {1, 2});
    WeightTransferAssociation association;
    // 7 and 11 are fed by logical 3, which the source lacks.
    fillAssociation(association, {{5, {1}}, {6, {2}}, {7, {3}}, {11, {3}}},
                    {{{0, 0.5}, {1, 0.5}}, {{2, 1.0}}});

    InfluenceWeightsMap destination; // logical 5, 7 and 9; 9 has no record
    fillMap(destination, {{0.0, 0.3}, {0.0, 0.0}}, {5, 7});
    destination.addInfluenceMapping(9);
    destination.transferWeights(source, association);

    EXPECT_FALSE(destination.hasLogicalInfluence(11));
    ASSERT_TRUE(destination.hasLogicalInfluence(6));
    const unsigned p5 = destination.getPhysicalIndex(5), p6 = destination.getPhysicalIndex(6),
                   p7 = destination.getPhysicalIndex(7), p9 = destination.getPhysicalIndex(9);
    // Vertex 0: 5 <- (0.2 + 0.6) / 2, 6 <- (0.8 + 0.4) / 2, 7 set to 0, 9 untouched (no record).
    EXPECT_NEAR(destination.getVertWeights(0)[p5], 0.4, 1e-15);
    EXPECT_NEAR(destination.getVertWeights(0)[p6], 0.6, 1e-15);
    EXPECT_EQ(destination.getVertWeights(0)[p7], 0.0);
    EXPECT_EQ(destination.getVertWeights(0)[p9], 0.0);
    // Vertex 1: 5 <- 1.0; 6 has a column now and is set to 0.
    EXPECT_EQ(destination.getVertWeights(1)[p5], 1.0);
    EXPECT_EQ(destination.getVertWeights(1)[p6], 0.0);
}

TEST(InfluenceWeightsMap, TransferBlendsByIntensityAndCapsTheRow)
{
    InfluenceWeightsMap source;
    fillMap(source, {{0.8, 0.2}}, {1, 2});
    WeightTransferAssociation association;
    fillAssociation(association, {{5, {1}}}, {{{0, 1.0}}, {{0, 1.0}}});

    InfluenceWeightsMap destination; // logical 5 and 7
    fillMap(destination, {{0.4, 0.0}, {0.2, 0.8}}, {5, 7});
    destination.transferWeights(source, 0, association, 0.5);
    EXPECT_THAT(rowOf(destination, 0), Pointwise(DoubleNear(1e-15), Row{0.6, 0.0}));

    // 0.8 for logical 5 beside 0.8 for logical 7: the row is scaled down to 1.
    destination.transferWeights(source, 1, association, 1.0);
    EXPECT_THAT(rowOf(destination, 1), Pointwise(DoubleNear(1e-15), Row{0.5, 0.5}));
}

TEST(InfluenceWeightsMap, TransferCapsDamagedRowsInsteadOfFailing)
{
    InfluenceWeightsMap source; // rows above the bound, one with a NaN cell
    fillMap(source, {{2.0, 2.0}, {NaN, 0.5}, {0.75, 0.75}}, {1, 2});
    WeightTransferAssociation association;
    fillAssociation(association, {{5, {1}}, {6, {2}}},
                    {{{0, 1.0}}, {{1, 1.0}}, {{2, 0.5}, {9, 0.5}}, {{0, 0.0}}});

    InfluenceWeightsMap destination;
    fillMap(destination, {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {3.0, 1.0}}, {5, 6});
    destination.transferWeights(source, association);
    // Source row 0 clamps to (1, 1) and is capped to (0.5, 0.5).
    EXPECT_THAT(rowOf(destination, 0), Pointwise(DoubleNear(1e-15), Row{0.5, 0.5}));
    // NaN clamps to 0.
    EXPECT_THAT(rowOf(destination, 1), Pointwise(DoubleNear(1e-15), Row{0.0, 0.5}));
    // Capped (0.5, 0.5) at half share; vertex 9 is not a source row and gives nothing.
    EXPECT_THAT(rowOf(destination, 2), Pointwise(DoubleNear(1e-15), Row{0.25, 0.25}));
    // A damaged destination row is capped before it is blended: intensity 1 with a zero share
    // gives zeros either way, so blend at half strength instead.
    InfluenceWeightsMap damaged;
    fillMap(damaged, {{3.0, 1.0}}, {5, 6});
    WeightTransferAssociation none;
    fillAssociation(none, {{5, {1}}}, {{{0, 0.0}}});
    damaged.transferWeights(source, 0, none, 0.5);
    EXPECT_THAT(rowOf(damaged, 0), Pointwise(DoubleNear(1e-15), Row{0.5 / 2, 0.5}));
}

TEST(InfluenceWeightsMap, MirrorTransferFromItselfSurvivesANewColumn)
{
    // Logical 0 and 1 swap sides; the map has no spare column, so 1 widens the buffer mid-way.
    InfluenceWeightsMap map;
    fillMap(map, {{1.0}, {0.0}}, {0});
    WeightTransferAssociation association;
    fillAssociation(association, {{0, {1}}, {1, {0}}}, {{{1, 1.0}}, {{0, 1.0}}});
    map.transferWeights(map, 1, association, 1.0);
    EXPECT_THAT(rowOf(map, 0), ElementsAre(1.0, 0.0));
    EXPECT_THAT(rowOf(map, 1), ElementsAre(0.0, 1.0));
}

// A vertex on the mirror plane is its own mirror: its sides swap, none feeding the other twice.
TEST(InfluenceWeightsMap, MirrorTransferOfAVertexFromItselfSwapsItsSides)
{
    InfluenceWeightsMap map;
    fillMap(map, {{0.7, 0.2, 0.1}}, {0, 1, 2});
    WeightTransferAssociation association; // 0 and 1 swap, 2 is its own mirror
    fillAssociation(association, {{0, {1}}, {1, {0}}, {2, {2}}}, {{{0, 1.0}}});
    map.transferWeights(map, 0, association, 1.0);
    EXPECT_THAT(rowOf(map, 0), Pointwise(DoubleNear(1e-15), Row{0.2, 0.7, 0.1}));
}

// ---------------------------------------------------------------- flood

// A flood that never ends kills the test program instead of hanging it.
void flood(InfluenceWeightsMap& map, NeighbourAssociationInfo& neighbours)
{
    alarm(10);
    map.floodToTransparency(neighbours);
    alarm(0);
}

TEST(InfluenceWeightsMap, FloodFillsAStripWaveByWave)
{
    NeighbourAssociationInfo neighbours;
    fillNeighbours(neighbours, 4, {{0, 1}, {1, 2}, {2, 3}});

    InfluenceWeightsMap map;
    fillMap(map, {{0.2, 0.6}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}});
    flood(map, neighbours);
    for (unsigned v = 0; v < 4; ++v)
        EXPECT_THAT(rowOf(map, v), Pointwise(DoubleNear(1e-15), Row{0.25, 0.75})) << v;

    // Two seeds: in the first wave 1 copies 0 and 2 copies 3; being wave-mates, both are
    // recomputed in the next wave, where 2 takes the lower of its equal neighbours, 1.
    InfluenceWeightsMap twoSided;
    fillMap(twoSided, {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 1.0}});
    flood(twoSided, neighbours);
    EXPECT_THAT(rowOf(twoSided, 1), ElementsAre(1.0, 0.0));
    EXPECT_THAT(rowOf(twoSided, 2), ElementsAre(1.0, 0.0));
    EXPECT_THAT(rowOf(twoSided, 3), ElementsAre(0.0, 1.0));
}

TEST(InfluenceWeightsMap, FloodCopiesTheFilledNeighbourOfSmallestWeight)
{
    NeighbourAssociationInfo neighbours;
    fillNeighbours(neighbours, 3, {{0, 1}, {1, 2}});
    neighbours.neighbours[1] = {{0, 0.6}, {2, 0.4}};

    InfluenceWeightsMap map;
    fillMap(map, {{1.0, 0.0}, {0.0, 0.0}, {0.0, 1.0}});
    flood(map, neighbours);
    EXPECT_THAT(rowOf(map, 1), ElementsAre(0.0, 1.0));

    // Equal weights: the lower vertex wins.
    neighbours.neighbours[1] = {{0, 0.5}, {2, 0.5}};
    fillMap(map, {{1.0, 0.0}, {0.0, 0.0}, {0.0, 1.0}});
    flood(map, neighbours);
    EXPECT_THAT(rowOf(map, 1), ElementsAre(1.0, 0.0));
}

TEST(InfluenceWeightsMap, FloodEndsOnClosedTriangleMeshes)
{
    struct Mesh {
        const char* name;
        unsigned vertices;
        std::vector<std::pair<unsigned, unsigned>> edges;
    };
    const Mesh meshes[] = {
        {"tetrahedron", 4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}},
        // Vertices +x -x +y -y +z -z; each is joined to all but its opposite.
        {"octahedron", 6, {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3}, {1, 4}, {1, 5},
                           {2, 4}, {2, 5}, {3, 4}, {3, 5}}},
    };
    for (const Mesh& mesh : meshes) {
        NeighbourAssociationInfo neighbours;
        fillNeighbours(neighbours, mesh.vertices, mesh.edges);
        InfluenceWeightsMap map;
        std::vector<Row> rows(mesh.vertices, Row{0.0, 0.0, 0.0});
        rows[0] = {0.1, 0.0, 0.3};
        fillMap(map, rows);
        flood(map, neighbours);
        for (unsigned v = 0; v < mesh.vertices; ++v)
            EXPECT_THAT(rowOf(map, v), Pointwise(DoubleNear(1e-15), Row{0.25, 0.0, 0.75})) << mesh.name << " " << v;
    }
}

TEST(InfluenceWeightsMap, FloodLeavesUnreachedRowsAlone)
{
    // 0-1 is weighted at 0; 2-3 is a separate piece holding only a near-zero row.
    NeighbourAssociationInfo neighbours;
    fillNeighbours(neighbours, 5, {{0, 1}, {2, 3}});
    InfluenceWeightsMap map;
    fillMap(map, {{0.5, 0.0}, {0.0, 0.0}, {5e-7, 0.0}, {0.0, 0.0}, {0.0, 0.0}});
    flood(map, neighbours);
    EXPECT_THAT(rowOf(map, 0), ElementsAre(1.0, 0.0));
    EXPECT_THAT(rowOf(map, 1), ElementsAre(1.0, 0.0));
    EXPECT_THAT(rowOf(map, 2), ElementsAre(5e-7, 0.0));
    EXPECT_THAT(rowOf(map, 3), ElementsAre(0.0, 0.0));
    EXPECT_THAT(rowOf(map, 4), ElementsAre(0.0, 0.0));
}

TEST(InfluenceWeightsMap, NeighbourSumsWeighCellsAndRowSums)
{
    NeighbourAssociationInfo neighbours;
    neighbours.neighbours.resize(3);
    neighbours.neighbours[0] = {{1, 0.75}, {2, 0.25}};
    InfluenceWeightsMap map;
    fillMap(map, {{0.0, 0.0}, {0.4, 0.2}, {0.8, 0.0}});
    EXPECT_DOUBLE_EQ(map.sumNeighbourInfluenceWeight(0, 0, neighbours), 0.5);
    EXPECT_DOUBLE_EQ(map.sumNeighbourInfluenceWeight(0, 1, neighbours), 0.15);
    EXPECT_DOUBLE_EQ(map.sumNeightbourOpacity(0, neighbours), 0.65);
}

// ---------------------------------------------------------------- parent mapping

TEST(InfluenceWeightsMap, ParentColumnsFollowLogicalIndices)
{
    InfluenceWeightsMap parent;
    fillMap(parent, {{0.0}, {0.0}}, {8});
    InfluenceWeightsMap child;
    fillMap(child, {{0.3, 0.7}, {0.6, 0.4}}, {3, 8});

    child.setParentMap(&parent);
    EXPECT_FALSE(child.isParentMapValid());
    child.ensureParentHasAllInfluences();
    EXPECT_EQ(parent.getNumInfluences(), 2u);
    ASSERT_TRUE(parent.hasLogicalInfluence(3));
    child.initializeParentMapping();
    ASSERT_TRUE(child.isParentMapValid());
    EXPECT_EQ(child.getParentInfluence(0, 1), parent.getLogicalInfluence(3, 1));
    EXPECT_EQ(child.getParentInfluence(1, 1), parent.getLogicalInfluence(8, 1));

    // A new parent buffer or a new child column invalidates the table.
    parent.addInfluenceMapping(12);
    EXPECT_FALSE(child.isParentMapValid());
    child.initializeParentMapping();
    EXPECT_EQ(child.getParentInfluence(1, 1), parent.getLogicalInfluence(8, 1));
    child.addInfluenceMapping(4);
    EXPECT_FALSE(child.isParentMapValid());
}

TEST(InfluenceWeightsMap, TableBuiltBeforeTheParentHadAColumnIsRebuilt)
{
    InfluenceWeightsMap parent;
    fillMap(parent, {{0.0, 0.0}}, {8}); // one spare column: adding 3 keeps the buffer
    InfluenceWeightsMap child;
    fillMap(child, {{0.3, 0.7}}, {3, 8});
    child.setParentMap(&parent);
    child.initializeParentMapping();
    EXPECT_EQ(child.getParentInfluence(0), nullptr);

    child.ensureParentHasAllInfluences();
    EXPECT_FALSE(child.isParentMapValid());
    child.initializeParentMapping();
    EXPECT_EQ(child.getParentInfluence(0, 0), parent.getLogicalInfluence(3, 0));
}

// A parent's columns stay in ascending logical order whichever child brought them, its rows moving
// with them; the tables of the children that were built before, and the parent's own into its
// parent, are rebuilt.
TEST(InfluenceWeightsMap, ParentColumnsStayInLogicalOrderAndTablesFollow)
{
    InfluenceWeightsMap grandparent;
    fillMap(grandparent, {{0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}}, {});
    InfluenceWeightsMap parent;
    fillMap(parent, {{0.5, 0.25, 0.0, 0.0}, {0.125, 0.75, 0.0, 0.0}}, {8, 3}); // spare columns
    parent.setParentMap(&grandparent);
    InfluenceWeightsMap first;
    fillMap(first, {{0.3}, {0.6}}, {8});
    InfluenceWeightsMap second;
    fillMap(second, {{0.2, 0.4}, {0.1, 0.9}}, {5, 1});
    first.setParentMap(&parent);
    second.setParentMap(&parent);

    first.ensureParentHasAllInfluences();
    parent.ensureParentHasAllInfluences();
    first.initializeParentMapping();
    parent.initializeParentMapping();
    EXPECT_EQ(parent.getLogicalIndex(0), 3u);
    EXPECT_EQ(parent.getLogicalIndex(1), 8u);
    EXPECT_EQ(*parent.getLogicalInfluence(8, 1), 0.125);
    EXPECT_EQ(*parent.getLogicalInfluence(3, 1), 0.75);
    ASSERT_TRUE(first.isParentMapValid());

    second.ensureParentHasAllInfluences();
    for (unsigned p = 0; p < 4; ++p)
        EXPECT_EQ(parent.getLogicalIndex(p), (std::vector<unsigned>{1, 3, 5, 8})[p]);
    EXPECT_EQ(*parent.getLogicalInfluence(8, 0), 0.5);
    EXPECT_EQ(*parent.getLogicalInfluence(3, 0), 0.25);
    EXPECT_EQ(*parent.getLogicalInfluence(1, 0), 0.0);
    EXPECT_FALSE(first.isParentMapValid());
    EXPECT_FALSE(parent.isParentMapValid());
    first.initializeParentMapping();
    second.initializeParentMapping();
    EXPECT_EQ(first.getParentInfluence(0, 1), parent.getLogicalInfluence(8, 1));
    EXPECT_EQ(second.getParentInfluence(0, 1), parent.getLogicalInfluence(5, 1));
    EXPECT_EQ(second.getParentInfluence(1, 1), parent.getLogicalInfluence(1, 1));
}

} // namespace
