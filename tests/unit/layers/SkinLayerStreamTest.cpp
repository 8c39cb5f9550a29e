#include "layers/SkinLayerStream.h"

#include "../../host/support/HostTestSupport.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "support/LayerStreamSupport.h"
#include "support/ThreadPoolSceneSupport.h"

#include <host/Commands.h>
#include <host/Output.h>

#include <maya/MStringArray.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool load(SkinLayerManager& manager, const std::string& bytes, unsigned version = 7)
{
    std::istringstream in(bytes);
    return loadSkinLayerStream(manager, in, version);
}

} // namespace

TEST(LayerDataStream, AnEmptyTreeIsTwentyZeroBytesAndLoadsAsNothing)
{
    SkinLayerManager empty;
    EXPECT_EQ(saved(empty), std::string(20, '\0'));

    SkinLayerManager target;
    target.setInfluenceLimitPerVert(3);
    target.setPruneWeightsFilterThreshold(0.5);
    ASSERT_TRUE(load(target, std::string(20, '\0')));
    EXPECT_TRUE(layerNames(target).empty());
    EXPECT_EQ(target.getMeshVertCount(), 0u);
    EXPECT_EQ(target.getInfluenceLimitPerVert(), 0u);
    EXPECT_EQ(target.getPruneWeightsFilterThreshold(), 0.0);
}

TEST(LayerDataStream, OneLayerOfTwoVerticesIsEightyBytes)
{
    SkinLayerManager manager;
    manager.setMeshVertCount(2);
    SkinLayer* layer = attached(manager, "body", manager.getRootLayer());
    setColumn(*layer, 0, {1.0, 0.5});

    Bytes expected;
    expected.u32(1).text("body").u32(1).f64(1.0).u32(0).u32(0);
    expected.u32(2).u32(1).u32(0).f64(1.0).f64(0.5).u32(0);
    expected.u32(0).u32(0).f64(0.0);
    ASSERT_EQ(expected.data.size(), 80u);
    EXPECT_EQ(saved(manager), expected.data);
}

TEST(LayerDataStream, ARichTreeRoundTripsToTheSameBytes)
{
    SkinLayerManager source;
    buildRichTree(source);
    const std::string bytes = saved(source);

    SkinLayerManager copy;
    ASSERT_TRUE(load(copy, bytes));
    EXPECT_EQ(saved(copy), bytes);
    EXPECT_EQ(copy.getMeshVertCount(), 3u);
    EXPECT_EQ(layerNames(copy), layerNames(source));
    EXPECT_EQ(copy.getCurrentLayer(), copy.getRootLayer()->getChildren()[0]);

    const SkinLayer* base = copy.getRootLayer()->getChildren()[0];
    ASSERT_EQ(base->weights.getNumInfluences(), 2u); // the all-zero column is dropped
    EXPECT_EQ(base->weights.getLogicalIndex(0), 4u);
    EXPECT_EQ(base->weights.getLogicalIndex(1), 7u);
    EXPECT_EQ(*base->weights.getLogicalInfluence(7, 2), 1e-300);

    const SkinLayer* group = copy.getRootLayer()->getChildren()[1];
    EXPECT_EQ(group->getOpacity(), 0.5);
    const SkinLayer* inner = group->getChildren()[0];
    EXPECT_STREQ(inner->getName().asChar(), "");
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_FALSE(inner->weights.hasLogicalInfluence(1)); // only negative values
    EXPECT_EQ(inner->mask.getWeight(1), 0.75);
    EXPECT_EQ(inner->dqWeights.getWeight(2), 1.0);
    EXPECT_EQ(copy.getManualMirrorOverrides(), (std::map<unsigned, unsigned>{{1, 2}, {5, 6}}));
    EXPECT_EQ(copy.getInfluenceLimitPerVert(), 4u);
    EXPECT_EQ(copy.getPruneWeightsFilterThreshold(), 0.01);
}

// Maps are written and read in blocks of rows: over more rows than one block holds, with a column
// whose only positive cell is in the last row, the bytes are still the columns one after another
// and every cell comes back.
TEST(LayerDataStream, ManyRowsAreStoredColumnAfterColumn)
{
    const unsigned rows = 1301;
    SkinLayerManager source;
    source.setMeshVertCount(rows);
    SkinLayer* layer = attached(source, "wide", source.getRootLayer());
    const std::vector<unsigned> logicals = {9, 0, 5, 3};
    std::vector<std::vector<double>> columns(logicals.size(), std::vector<double>(rows, 0.0));
    for (unsigned v = 0; v < rows; ++v) {
        columns[0][v] = 1.0 / (v + 2);
        columns[1][v] = v % 7 == 0 ? 0.0 : 0.001 * (v % 13);
        columns[3][v] = -0.5; // no positive cell: not stored
    }
    columns[2][rows - 1] = 0.25;
    for (size_t k = 0; k < logicals.size(); ++k)
        setColumn(*layer, logicals[k], columns[k]);

    Bytes expected;
    expected.u32(1).text("wide").u32(1).f64(1.0).u32(0).u32(0);
    expected.u32(rows).u32(3);
    for (size_t k = 0; k < 3; ++k) {
        expected.u32(logicals[k]);
        for (double cell : columns[k])
            expected.f64(cell);
    }
    expected.u32(0).u32(0).u32(0).f64(0.0);
    const std::string bytes = saved(source);
    ASSERT_EQ(bytes, expected.data);

    SkinLayerManager copy;
    ASSERT_TRUE(load(copy, bytes));
    const InfluenceWeightsMap& read = copy.getRootLayer()->getChildren()[0]->weights;
    ASSERT_EQ(read.getNumVerts(), rows);
    ASSERT_EQ(read.getNumInfluences(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(read.getLogicalIndex(static_cast<unsigned>(k)), logicals[k]);
        for (unsigned v = 0; v < rows; ++v)
            ASSERT_EQ(*read.getLogicalInfluence(logicals[k], v), columns[k][v]) << "column " << k << " row " << v;
    }
}

// A logical index stored twice takes the later column; the column it would have used first stays
// spare, holding zeros.
TEST(LayerDataStream, AColumnStoredTwiceKeepsTheLaterOne)
{
    Bytes stream;
    stream.u32(1).text("twice").u32(1).f64(1.0).u32(0).u32(0);
    stream.u32(2).u32(3);
    stream.u32(4).f64(0.1).f64(0.2);
    stream.u32(6).f64(0.3).f64(0.4);
    stream.u32(4).f64(0.5).f64(0.6);
    stream.u32(0).u32(0).u32(0).f64(0.0);

    SkinLayerManager manager;
    ASSERT_TRUE(load(manager, stream.data));
    const InfluenceWeightsMap& map = manager.getRootLayer()->getChildren()[0]->weights;
    ASSERT_EQ(map.getNumInfluences(), 3u);
    EXPECT_EQ(map.getPhysicalIndex(4), 0u);
    EXPECT_EQ(map.getPhysicalIndex(6), 1u);
    EXPECT_FALSE(map.hasPhysicalInfluence(2));
    const std::vector<double> row0(map.getVertWeights(0), map.getVertWeights(0) + 3);
    const std::vector<double> row1(map.getVertWeights(1), map.getVertWeights(1) + 3);
    EXPECT_EQ(row0, (std::vector<double>{0.5, 0.3, 0.0}));
    EXPECT_EQ(row1, (std::vector<double>{0.6, 0.4, 0.0}));
}

namespace {

// A fresh manager, bound to vertCount vertices unless it is 0.
std::unique_ptr<SkinLayerManager> managerOf(unsigned vertCount)
{
    std::unique_ptr<SkinLayerManager> manager(new SkinLayerManager);
    if (vertCount != 0)
        manager->setMeshVertCount(vertCount);
    return manager;
}

// What the manager writes, read into a manager like it (bound to the same count, or not), writes
// the same bytes again.
void expectWrittenBytesReadBackTheSame(SkinLayerManager& manager, unsigned bound)
{
    const std::string first = saved(manager);
    const std::unique_ptr<SkinLayerManager> again = managerOf(bound);
    ASSERT_TRUE(load(*again, first));
    EXPECT_EQ(saved(*again), first);
}

} // namespace

// A vertex count is taken only from the manager or from values stored with it (a list, a leaf's
// columns). A map of rows without columns has no bytes behind its count; a parent's weights, the
// mix of its children, are not stored, and any that a stream holds are skipped. Neither gives a
// count, however large, nor is checked against one, and each layer gets the rows of any new
// layer: a stream that an earlier build wrote for rows of zeros so reads as it always did.
TEST(LayerDataStream, OnlyStoredValuesGiveAVertexCount)
{
    auto claimed = [](uint32_t rows, uint32_t maskCount) {
        Bytes b;
        b.u32(1).text("claimed").u32(1).f64(1.0).u32(maskCount);
        for (uint32_t v = 0; v < maskCount; ++v)
            b.f64(1.0);
        b.u32(0).u32(rows).u32(0).u32(0);
        b.u32(0).u32(0).f64(0.0);
        return b.data;
    };
    auto parent = [](double cell) {
        Bytes b;
        b.u32(1).text("group").u32(1).f64(1.0).u32(0).u32(0);
        b.u32(2).u32(1).u32(3).f64(0.25).f64(cell).u32(1);
        b.text("leaf").u32(1).f64(1.0).u32(0).u32(0).u32(2).u32(0).u32(0);
        b.u32(0).u32(0).f64(0.0);
        return b.data;
    };
    struct Case {
        const char* why;
        unsigned bound;
        std::string bytes;
        unsigned rows; // of the leaf, and the manager's vertex count after loading
    };
    const Case cases[] = {
        {"rows without columns, nothing else", 0, claimed(3, 0), 0},
        {"2^32 - 1 rows without columns", 0, claimed(0xFFFFFFFF, 0), 0},
        {"rows without columns, a mask gives the count", 0, claimed(3, 3), 3},
        {"rows without columns, the manager's count", 3, claimed(0xFFFFFFFF, 0), 3},
        {"a parent's weights, nothing else", 0, parent(0.5), 0},
        {"a parent's weights, the manager's count", 3, parent(0.5), 3},
        {"a parent's weights, a value that is not a number", 0, parent(std::nan("")), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::unique_ptr<SkinLayerManager> manager = managerOf(c.bound);
        ASSERT_TRUE(load(*manager, c.bytes));
        EXPECT_EQ(manager->getMeshVertCount(), c.rows);
        const SkinLayer* layer = manager->getRootLayer()->getChildren().at(0);
        EXPECT_FALSE(layer->weights.hasLogicalInfluence(3));
        if (!layer->getChildren().empty())
            layer = layer->getChildren().at(0);
        EXPECT_EQ(layer->weights.getNumVerts(), c.rows);
        expectWrittenBytesReadBackTheSame(*manager, c.bound);
    }
}

using LayerStreamOnThreads = ThreadPoolScene;

// With the thread pool running, maps are gathered, checked and filled over parallel blocks of rows.
// Over a row count that no block size divides, a column that is not stored between stored ones and
// a logical index stored twice, the bytes and cells are those of the columns read in turn, and a
// value that is not finite in the last row of the last column is still found.
TEST_F(LayerStreamOnThreads, RowsSplitOverThreadsGiveTheSameBytesAndCells)
{
    const unsigned rows = 4099;
    auto cell = [](unsigned column, unsigned v) { return 1.0 / (column + 2) - 1e-6 * ((v * 7 + column) % 97); };
    SkinLayerManager source;
    source.setMeshVertCount(rows);
    SkinLayer* layer = attached(source, "wide", source.getRootLayer());
    const std::vector<unsigned> logicals = {6, 2, 8, 1};
    for (size_t k = 0; k < logicals.size(); ++k) {
        std::vector<double> column(rows, 0.0);
        if (logicals[k] != 2)
            for (unsigned v = 0; v < rows; ++v)
                column[v] = cell(static_cast<unsigned>(k), v);
        setColumn(*layer, logicals[k], column);
    }
    auto stream = [&](const std::vector<unsigned>& stored, const std::vector<unsigned>& from) {
        Bytes b;
        b.u32(1).text("wide").u32(1).f64(1.0).u32(0).u32(0).u32(rows).u32(static_cast<uint32_t>(stored.size()));
        for (size_t k = 0; k < stored.size(); ++k) {
            b.u32(stored[k]);
            for (unsigned v = 0; v < rows; ++v)
                b.f64(cell(from[k], v));
        }
        b.u32(0).u32(0).u32(0).f64(0.0);
        return b.data;
    };
    const std::string bytes = saved(source);
    ASSERT_EQ(bytes, stream({6, 8, 1}, {0, 2, 3}));

    SkinLayerManager copy;
    ASSERT_TRUE(load(copy, stream({6, 8, 6}, {0, 2, 3})));
    const InfluenceWeightsMap& read = copy.getRootLayer()->getChildren()[0]->weights;
    ASSERT_EQ(read.getNumInfluences(), 3u);
    for (unsigned v = 0; v < rows; ++v) {
        const std::vector<double> row(read.getVertWeights(v), read.getVertWeights(v) + 3);
        ASSERT_EQ(row, (std::vector<double>{cell(3, v), cell(2, v), 0.0})) << "row " << v;
    }

    std::string damaged = bytes;
    const double nan = std::nan("");
    std::memcpy(&damaged[damaged.size() - 20 - 8], &nan, 8);
    const std::string before = saved(copy);
    host::clearOutput();
    EXPECT_FALSE(load(copy, damaged));
    EXPECT_EQ(saved(copy), before);
    ASSERT_EQ(errorTexts().size(), 1u);
    EXPECT_EQ(errorTexts()[0], "failed reading skin layer data: a value of the weights is not a finite number");
}

// A map larger than the saving buffer is gathered a group of columns at a time, the groups ending
// where a cache line of the rows ends: with eight columns of 300001 rows (about 19 MB), one of
// them not stored, the bytes are still every stored column in turn, and they load back to the
// same bytes.
TEST_F(LayerStreamOnThreads, AMapLargerThanTheBufferIsGatheredInGroupsOfColumns)
{
    const unsigned rows = 300001;
    const unsigned influences = 8;
    auto cell = [](unsigned column, unsigned v) { return 0.01 * (column + 1) + 1e-9 * ((v * 13 + column) % 1009); };
    SkinLayerManager source;
    source.setMeshVertCount(rows);
    SkinLayer* layer = attached(source, "large", source.getRootLayer());
    InfluenceWeightsMap& map = layer->weights;
    map.resize(rows, influences, false);
    for (unsigned p = 0; p < influences; ++p)
        map.addInfluenceMapping(10 + p);
    for (unsigned v = 0; v < rows; ++v)
        for (unsigned p = 0; p < influences; ++p)
            map.getVertWeights(v)[p] = p == 3 ? 0.0 : cell(p, v);

    Bytes expected;
    expected.data.reserve(size_t(rows) * influences * 8 + 100);
    expected.u32(1).text("large").u32(1).f64(1.0).u32(0).u32(0).u32(rows).u32(influences - 1);
    for (unsigned p = 0; p < influences; ++p) {
        if (p == 3)
            continue;
        expected.u32(10 + p);
        for (unsigned v = 0; v < rows; ++v)
            expected.f64(cell(p, v));
    }
    expected.u32(0).u32(0).u32(0).f64(0.0);
    const std::string bytes = saved(source);
    ASSERT_TRUE(bytes == expected.data);

    SkinLayerManager copy;
    ASSERT_TRUE(loadSkinLayerStream(copy, bytes.data(), bytes.size(), 7));
    EXPECT_TRUE(saved(copy) == bytes);
}

TEST(LayerDataStream, LoadingAddsBesideExistingLayersWithNewIds)
{
    SkinLayerManager source;
    buildRichTree(source);
    SkinLayerManager target;
    attached(target, "mine", target.getRootLayer());
    ASSERT_TRUE(load(target, saved(source)));
    EXPECT_EQ(layerNames(target), (std::vector<std::string>{"group", "second", "", "base", "mine"}));
    EXPECT_EQ(target.getRootLayer()->getChildren()[1]->getID(), 2);
}

TEST(LayerDataStream, EachVersionReadsTheFieldsItHas)
{
    for (unsigned version = 0; version <= 7; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        SkinLayerManager manager;
        manager.setManualMirrorOverrides({{1, 1}});
        manager.setInfluenceLimitPerVert(7);
        manager.setPruneWeightsFilterThreshold(0.125);
        ASSERT_TRUE(load(manager, olderStream(version), version));
        const SkinLayer* layer = manager.getRootLayer()->getChildren().at(0);
        EXPECT_STREQ(layer->getName().asChar(), "L");
        EXPECT_EQ(layer->getOpacity(), 0.5);
        EXPECT_EQ(*layer->weights.getLogicalInfluence(3, 1), 0.75);
        EXPECT_EQ(layer->isEnabled(), version < 3);
        EXPECT_EQ(layer->dqWeights.isInitialized(), version >= 7);
        EXPECT_EQ(manager.getManualMirrorOverrides(),
                  (version >= 2 ? std::map<unsigned, unsigned>{{9, 8}} : std::map<unsigned, unsigned>{{1, 1}}));
        EXPECT_EQ(manager.getInfluenceLimitPerVert(), version >= 5 ? 2u : 7u);
        EXPECT_EQ(manager.getPruneWeightsFilterThreshold(), version >= 6 ? 0.25 : 0.125);
    }
    SkinLayerManager manager;
    EXPECT_FALSE(load(manager, olderStream(7), 8));
}

// A manager with something in it, to see that refusals change nothing.
struct RefusalFixture : ::testing::Test {
    void SetUp() override
    {
        buildRichTree(manager);
        before = saved(manager);
        host::clearOutput();
    }
    void expectRefused(const std::string& bytes, const std::string& why)
    {
        SCOPED_TRACE(why);
        host::clearOutput();
        EXPECT_FALSE(load(manager, bytes));
        EXPECT_EQ(saved(manager), before);
        EXPECT_EQ(manager.getLayerByID(6), nullptr);
        ASSERT_EQ(errorTexts().size(), 1u);
        EXPECT_EQ(errorTexts()[0].rfind("failed reading skin layer data: ", 0), 0u) << errorTexts()[0];
    }
    SkinLayerManager manager;
    std::string before;
};

TEST_F(RefusalFixture, EveryTruncationOfARealStreamIsRefused)
{
    for (size_t length = 0; length < before.size(); ++length)
        expectRefused(before.substr(0, length), "cut at " + std::to_string(length));
}

TEST_F(RefusalFixture, CorruptCountsAreRefused)
{
    const std::string tail = Bytes().u32(0).u32(0).f64(0).data;
    struct Case {
        const char* why;
        std::string bytes;
    };
    const Case cases[] = {
        {"child count 2^32-1", Bytes().u32(0xFFFFFFFF).data + tail},
        {"name longer than the data", Bytes().u32(1).u32(0xFFFFFFF0).data + std::string(40, '\0')},
        {"mask count beyond the data", Bytes().u32(1).text("a").u32(1).f64(1).u32(0x40000000).data + tail},
        {"65536 x 65536 weights", Bytes().u32(1).text("a").u32(1).f64(1).u32(0).u32(0).u32(65536).u32(65536).data},
        {"K x (4 + V x 8) wraps in 32 bits",
         Bytes().u32(1).text("a").u32(1).f64(1).u32(0).u32(0).u32(0x20000000).u32(2).data + std::string(64, '\0')},
        {"pair count beyond the data", Bytes().u32(0).u32(0x10000000).data + tail},
        {"the bound count is 3, the stream has 2",
         Bytes().u32(1).text("a").u32(1).f64(1).u32(2).f64(0).f64(0).u32(0).u32(0).u32(0).data + tail},
    };
    for (const Case& c : cases)
        expectRefused(c.bytes, c.why);
}

// The commands take no number that is not finite, and neither does the loader.
TEST_F(RefusalFixture, ValuesThatAreNotFiniteAreRefused)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    const std::string noSettings = Bytes().u32(0).u32(0).f64(0).data;
    auto layer = [](double opacity, const Bytes& lists) {
        return Bytes().u32(1).text("a").u32(1).f64(opacity).data + lists.data;
    };
    const Bytes noLists = Bytes().u32(0).u32(0).u32(0).u32(0).u32(0);
    struct Case {
        const char* why;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"opacity nan", layer(nan, noLists) + noSettings, "an opacity is not a finite number"},
        {"opacity -inf", layer(-inf, noLists) + noSettings, "an opacity is not a finite number"},
        {"threshold inf", Bytes().u32(0).u32(0).u32(0).f64(inf).data, "the prune threshold is not a finite number"},
        {"threshold nan", Bytes().u32(0).u32(0).u32(0).f64(nan).data, "the prune threshold is not a finite number"},
        {"mask value nan", layer(1, Bytes().u32(3).f64(0).f64(1).f64(nan).u32(0).u32(0).u32(0).u32(0)) + noSettings,
         "a value of the mask is not a finite number"},
        {"blend weight inf", layer(1, Bytes().u32(0).u32(3).f64(inf).f64(0).f64(0).u32(0).u32(0).u32(0)) + noSettings,
         "a value of the blend weights is not a finite number"},
        {"weight -inf in the second column",
         layer(1, Bytes().u32(0).u32(0).u32(3).u32(2).u32(0).f64(1).f64(1).f64(1).u32(4).f64(0).f64(-inf).f64(0).u32(0)) +
             noSettings,
         "a value of the weights is not a finite number"},
    };
    for (const Case& c : cases) {
        expectRefused(c.bytes, c.why);
        ASSERT_EQ(errorTexts().size(), 1u);
        EXPECT_EQ(errorTexts()[0], std::string("failed reading skin layer data: ") + c.error);
    }
}

// The check of a long column runs a block of values at a time: a value that is not finite is
// found at either end of a block and at the column's end.
TEST(LayerDataStream, AValueThatIsNotFiniteIsFoundAnywhereInALongColumn)
{
    const unsigned count = 3000;
    for (unsigned at : {0u, 1023u, 1024u, 2047u, count - 1}) {
        SCOPED_TRACE(at);
        Bytes b;
        b.u32(1).text("a").u32(1).f64(1).u32(0).u32(0).u32(count).u32(1).u32(0);
        for (unsigned v = 0; v < count; ++v)
            b.f64(v == at ? std::nan("") : 0.5);
        b.u32(0).u32(0).u32(0).f64(0);
        SkinLayerManager manager;
        host::clearOutput();
        EXPECT_FALSE(load(manager, b.data));
        ASSERT_EQ(errorTexts().size(), 1u);
        EXPECT_EQ(errorTexts()[0], "failed reading skin layer data: a value of the weights is not a finite number");
    }
}

TEST(LayerDataStream, LayersOfDifferentVertexCountsAreRefused)
{
    Bytes b;
    b.u32(2);
    b.text("a").u32(1).f64(1).u32(2).f64(0).f64(0).u32(0).u32(0).u32(0).u32(0);
    b.text("b").u32(1).f64(1).u32(0).u32(0).u32(3).u32(1).u32(0).f64(1).f64(1).f64(1).u32(0);
    b.u32(0).u32(0).f64(0);
    SkinLayerManager manager;
    host::clearOutput();
    EXPECT_FALSE(load(manager, b.data));
    EXPECT_TRUE(layerNames(manager).empty());
    EXPECT_EQ(manager.getMeshVertCount(), 0u);
    ASSERT_EQ(errorTexts().size(), 1u);
    EXPECT_EQ(errorTexts()[0], "failed reading skin layer data: weights of 3 vertices where the layers have 2");
}

TEST(LayerDataStream, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    auto nested = [](unsigned depth) {
        Bytes b;
        b.u32(1);
        for (unsigned i = 0; i < depth; ++i)
            b.text("").u32(1).f64(1).u32(0).u32(0).u32(0).u32(0).u32(i + 1 < depth ? 1 : 0);
        b.u32(0).u32(0).f64(0);
        return b.data;
    };
    SkinLayerManager deep;
    EXPECT_FALSE(load(deep, nested(200000)));
    EXPECT_TRUE(layerNames(deep).empty());

    SkinLayerManager allowed;
    ASSERT_TRUE(load(allowed, nested(MAX_LAYER_NESTING_DEPTH)));
    EXPECT_EQ(layerNames(allowed).size(), size_t(MAX_LAYER_NESTING_DEPTH));
}
