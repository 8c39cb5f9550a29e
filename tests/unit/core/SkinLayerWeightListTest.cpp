/*
 * Tests SkinLayerWeightList storage and the operations on it. resize only grows, filling new
 * slots, and setWeights overwrites a prefix or releases on an empty array. pruneWeights zeroes
 * weights at or below a threshold, and copyFromRange takes an inclusive range. transferWeights
 * blends source weights by intensity for one vertex or across a WeightTransferAssociation, and
 * neighbourSum weights neighbour values.
 */
#include "core/SkinLayerWeightList.h"

#include "core/WeightTransferAssociation.h"
#include "support/WeightsTestSupport.h"

#include <maya/MDoubleArray.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Pointwise;

void fillList(SkinLayerWeightList& list, const Row& values)
{
    MDoubleArray array;
    for (double value : values)
        array.append(value);
    list.setWeights(array);
}

Row valuesOf(const SkinLayerWeightList& list)
{
    // An uninitialised list yields an empty row, so its weight pointer is never read.
    return list.isInitialized() ? Row(list.getWeights(), list.getWeights() + list.getSize()) : Row();
}

TEST(SkinLayerWeightList, ResizeOnlyGrows)
{
    SkinLayerWeightList list;
    EXPECT_FALSE(list.isInitialized());
    EXPECT_EQ(list.getSize(), 0u);

    list.resize(3, 0.5);
    list.setWeight(1, 0.25);
    // Growing to 5 appends two slots of 0.0 and keeps 0.5, 0.25, 0.5.
    list.resize(5, 0.0);
    EXPECT_THAT(valuesOf(list), ElementsAre(0.5, 0.25, 0.5, 0.0, 0.0));
    // A smaller size changes nothing, and its fill value is ignored.
    list.resize(2, 9.0);
    EXPECT_THAT(valuesOf(list), ElementsAre(0.5, 0.25, 0.5, 0.0, 0.0));

    list.release();
    EXPECT_FALSE(list.isInitialized());
    EXPECT_EQ(list.getSize(), 0u);
}

TEST(SkinLayerWeightList, SetWeightsReplacesAPrefixOrReleases)
{
    SkinLayerWeightList list;
    fillList(list, {0.1, 0.2, 0.3, 0.4});
    // A shorter array overwrites only the first two slots; 0.3 and 0.4 remain.
    fillList(list, {0.7, 0.8});
    EXPECT_THAT(valuesOf(list), ElementsAre(0.7, 0.8, 0.3, 0.4));

    MDoubleArray out;
    list.getWeights(out);
    ASSERT_EQ(out.length(), 4u);
    EXPECT_EQ(out[0], 0.7);
    EXPECT_EQ(out[3], 0.4);

    // An empty array releases the list, after which getWeights fills an empty array.
    fillList(list, {});
    EXPECT_FALSE(list.isInitialized());
    list.getWeights(out);
    EXPECT_EQ(out.length(), 0u);
}

TEST(SkinLayerWeightList, PruneIncludesTheThreshold)
{
    SkinLayerWeightList list;
    fillList(list, {0.1, 0.1000001, 0.05, 0.9});
    // 0.1 equals the threshold and is zeroed, while 0.1000001 lies above it and survives.
    list.pruneWeights(0.1);
    EXPECT_THAT(valuesOf(list), ElementsAre(0.0, 0.1000001, 0.0, 0.9));
}

TEST(SkinLayerWeightList, CopyFromRangeTakesExactlyTheRange)
{
    SkinLayerWeightList source;
    fillList(source, {0.0, 0.1, 0.2, 0.3, 0.4});
    SkinLayerWeightList copy;
    fillList(copy, {9, 9, 9, 9, 9, 9, 9});
    // Indices 1 through 3 inclusive: the seven-slot list becomes exactly three values.
    copy.copyFromRange(source, 1, 3);
    EXPECT_THAT(valuesOf(copy), ElementsAre(0.1, 0.2, 0.3));
    // A range whose ends are equal gives one value.
    copy.copyFromRange(source, 4, 4);
    EXPECT_THAT(valuesOf(copy), ElementsAre(0.4));
}

TEST(SkinLayerWeightList, TransferBlendsByIntensity)
{
    SkinLayerWeightList source;
    fillList(source, {0.0, 0.0, 0.0, 0.2, 0.6});
    // Vertex 0 blends half of source vertex 3 and half of vertex 4: 0.5 * 0.2 + 0.5 * 0.6 = 0.4.
    const std::vector<VertexWeight> sources = {{3, 0.5}, {4, 0.5}};
    VertexTransferInfo info;
    info.sources = TableRun<VertexWeight>(sources.data(), sources.size());

    struct Case {
        double intensity, old, expected;
    };
    // Expected values follow old * (1 - intensity) + 0.4 * intensity: 0.75 * 1.0 + 0.25 * 0.4 =
    // 0.85. Intensity 0 keeps 0.3, and only slot 0 changes.
    for (const Case& c : {Case{0.25, 1.0, 0.85}, Case{1.0, 1.0, 0.4}, Case{0.0, 0.3, 0.3}}) {
        SkinLayerWeightList list;
        fillList(list, {c.old, 0.0});
        EXPECT_NEAR(list.transferWeights(source, 0, info, c.intensity), c.expected, 1e-15) << c.intensity;
        EXPECT_NEAR(list.getWeight(0), c.expected, 1e-15);
        EXPECT_EQ(list.getWeight(1), 0.0);
    }
}

TEST(SkinLayerWeightList, WholeTransferIgnoresSourcesBeyondTheSourceList)
{
    SkinLayerWeightList source;
    fillList(source, {0.8, 0.4});
    WeightTransferAssociation association;
    association.vertexAssociations.resize(3);
    association.vertexAssociations.setSources(0, {{1, 1.0}});
    association.vertexAssociations.setSources(1, {{0, 0.25}, {1, 0.75}});
    // Source 7 lies past the two source weights and adds nothing, without rescaling the rest.
    // Vertex 2 gets 0.5 * 0.8 = 0.4, vertex 1 gets 0.25 * 0.8 + 0.75 * 0.4 = 0.5, and vertex 0
    // copies 0.4.
    association.vertexAssociations.setSources(2, {{0, 0.5}, {7, 0.5}});

    SkinLayerWeightList list;
    fillList(list, {1.0, 1.0, 1.0});
    list.transferWeights(source, association);
    EXPECT_THAT(valuesOf(list), Pointwise(DoubleNear(1e-15), Row{0.4, 0.5, 0.4}));
}

TEST(SkinLayerWeightList, NeighbourSumWeighsNeighbourValues)
{
    SkinLayerWeightList list;
    fillList(list, {0.0, 1.0, 0.0, 0.5});
    NeighbourAssociationInfo neighbours;
    neighbours.neighbours.resize(4);
    // 0.75 * 1.0 + 0.25 * 0.5 = 0.875; vertex 2 has no neighbours and sums to 0.
    neighbours.neighbours[0] = {{1, 0.75}, {3, 0.25}};
    EXPECT_DOUBLE_EQ(list.neighbourSum(0, neighbours), 0.875);
    EXPECT_EQ(list.neighbourSum(2, neighbours), 0.0);
}

} // namespace
