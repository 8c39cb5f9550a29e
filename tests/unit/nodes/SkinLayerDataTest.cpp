#include "nodes/SkinLayerData.h"

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "../../host/support/HostTestSupport.h"
#include "support/ThreadPoolSceneSupport.h"

#include <host/Commands.h>
#include <host/Output.h>

#include <maya/MArgList.h>
#include <maya/MStringArray.h>

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int NEXT = SkinLayerManager::UNDEFINED_LAYER_ID;

// Builds a stream by hand, field by field.
struct Bytes {
    std::string data;
    Bytes& u32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>((value >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& f64(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        for (int i = 0; i < 8; ++i)
            data += static_cast<char>((bits >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& text(const std::string& name)
    {
        u32(static_cast<uint32_t>(name.size()));
        data += name;
        return *this;
    }
};

std::string saved(SkinLayerManager& manager)
{
    std::ostringstream out;
    SkinLayerData::saveManager(manager, out);
    return out.str();
}

bool load(SkinLayerManager& manager, const std::string& bytes, unsigned version = 7)
{
    std::istringstream in(bytes);
    return SkinLayerData::loadManager(manager, in, version);
}

SkinLayer* attached(SkinLayerManager& manager, const char* name, SkinLayer* parent)
{
    SkinLayer* layer = manager.createLayer(NEXT);
    layer->setName(name);
    layer->setParent(parent, SkinLayer::LAYER_POSITION_LAST);
    return layer;
}

void setColumn(SkinLayer& layer, unsigned logical, std::vector<double> values)
{
    InfluenceWeightsMap& map = layer.weights;
    if (!map.hasLogicalInfluence(logical))
        map.addInfluenceMapping(static_cast<unsigned>(values.size()), logical);
    for (unsigned v = 0; v < values.size(); ++v)
        *map.getLogicalInfluence(logical, v) = values[v];
}

// A tree using every stored feature over 3 vertices: nesting, a disabled layer, a mask, blend
// weights, an all-zero and a negative column (both dropped), manual pairs, limit and threshold.
void buildRichTree(SkinLayerManager& manager)
{
    manager.setMeshVertCount(3);
    SkinLayer* base = attached(manager, "base", manager.rootLayer);
    setColumn(*base, 4, {1.0, 0.5, 0.25});
    setColumn(*base, 2, {0.0, 0.0, 0.0});
    setColumn(*base, 7, {0.0, 0.5, 1e-300});
    SkinLayer* group = attached(manager, "group", manager.rootLayer);
    group->setOpacity(0.5);
    SkinLayer* inner = attached(manager, "", group);
    inner->setEnabled(false);
    setColumn(*inner, 1, {-1.0, -0.5, 0.0});
    setColumn(*inner, 3, {0.2, 0.3, 0.4});
    inner->mask.resize(3, 0.0);
    inner->mask.setWeight(1, 0.75);
    inner->dqWeights.resize(3, 0.0);
    inner->dqWeights.setWeight(2, 1.0);
    attached(manager, "second", group);
    manager.manualMirrorOverrides = {{5, 6}, {1, 2}};
    manager.setInfluenceLimitPerVert(4);
    manager.setPruneWeightsFilterThreshold(0.01);
}

std::vector<std::string> layerNames(const SkinLayerManager& manager)
{
    MStringArray listed;
    manager.listLayers(listed);
    std::vector<std::string> names;
    for (unsigned i = 1; i < listed.length(); i += 3)
        names.push_back(listed[i].asChar());
    return names;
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
    SkinLayer* layer = attached(manager, "body", manager.rootLayer);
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
    EXPECT_EQ(copy.currentLayer, copy.rootLayer->getChildren()[0]);

    const SkinLayer* base = copy.rootLayer->getChildren()[0];
    ASSERT_EQ(base->weights.getNumInfluences(), 2u); // the all-zero column is dropped
    EXPECT_EQ(base->weights.getLogicalIndex(0), 4u);
    EXPECT_EQ(base->weights.getLogicalIndex(1), 7u);
    EXPECT_EQ(*base->weights.getLogicalInfluence(7, 2), 1e-300);

    const SkinLayer* group = copy.rootLayer->getChildren()[1];
    EXPECT_EQ(group->getOpacity(), 0.5);
    const SkinLayer* inner = group->getChildren()[0];
    EXPECT_STREQ(inner->getName().asChar(), "");
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_FALSE(inner->weights.hasLogicalInfluence(1)); // only negative values
    EXPECT_EQ(inner->mask.getWeight(1), 0.75);
    EXPECT_EQ(inner->dqWeights.getWeight(2), 1.0);
    EXPECT_EQ(copy.manualMirrorOverrides, (std::map<unsigned, unsigned>{{1, 2}, {5, 6}}));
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
    SkinLayer* layer = attached(source, "wide", source.rootLayer);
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
    const InfluenceWeightsMap& read = copy.rootLayer->getChildren()[0]->weights;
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
    const InfluenceWeightsMap& map = manager.rootLayer->getChildren()[0]->weights;
    ASSERT_EQ(map.getNumInfluences(), 3u);
    EXPECT_EQ(map.getPhysicalIndex(4), 0u);
    EXPECT_EQ(map.getPhysicalIndex(6), 1u);
    EXPECT_FALSE(map.hasPhysicalInfluence(2));
    const std::vector<double> row0(map.getVertWeights(0), map.getVertWeights(0) + 3);
    const std::vector<double> row1(map.getVertWeights(1), map.getVertWeights(1) + 3);
    EXPECT_EQ(row0, (std::vector<double>{0.5, 0.3, 0.0}));
    EXPECT_EQ(row1, (std::vector<double>{0.6, 0.4, 0.0}));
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
    SkinLayer* layer = attached(source, "wide", source.rootLayer);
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
    const InfluenceWeightsMap& read = copy.rootLayer->getChildren()[0]->weights;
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
    SkinLayer* layer = attached(source, "large", source.rootLayer);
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
    ASSERT_TRUE(SkinLayerData::loadManager(copy, bytes.data(), bytes.size(), 7));
    EXPECT_TRUE(saved(copy) == bytes);
}

TEST(LayerDataStream, LoadingAddsBesideExistingLayersWithNewIds)
{
    SkinLayerManager source;
    buildRichTree(source);
    SkinLayerManager target;
    attached(target, "mine", target.rootLayer);
    ASSERT_TRUE(load(target, saved(source)));
    EXPECT_EQ(layerNames(target), (std::vector<std::string>{"group", "second", "", "base", "mine"}));
    EXPECT_EQ(target.rootLayer->getChildren()[1]->getID(), 2);
}

// One layer "L" over 2 vertices (weights of logical 3), written the way version `version` lays it
// out, then the pair count 1 (9 -> 8), limit 2 and threshold 0.25 where the version has them.
std::string olderStream(unsigned version)
{
    Bytes b;
    b.u32(1).text("L");
    if (version >= 3)
        b.u32(0); // disabled
    b.f64(0.5).u32(0);
    if (version >= 7)
        b.u32(2).f64(0.1).f64(0.2);
    b.u32(2).u32(1).u32(3).f64(0.25).f64(0.75).u32(0);
    if (version >= 2)
        b.u32(1).u32(9).u32(8);
    if (version >= 5)
        b.u32(2);
    if (version >= 6)
        b.f64(0.25);
    return b.data;
}

TEST(LayerDataStream, EachVersionReadsTheFieldsItHas)
{
    for (unsigned version = 0; version <= 7; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        SkinLayerManager manager;
        manager.manualMirrorOverrides = {{1, 1}};
        manager.setInfluenceLimitPerVert(7);
        manager.setPruneWeightsFilterThreshold(0.125);
        ASSERT_TRUE(load(manager, olderStream(version), version));
        const SkinLayer* layer = manager.rootLayer->getChildren().at(0);
        EXPECT_STREQ(layer->getName().asChar(), "L");
        EXPECT_EQ(layer->getOpacity(), 0.5);
        EXPECT_EQ(*layer->weights.getLogicalInfluence(3, 1), 0.75);
        EXPECT_EQ(layer->isEnabled(), version < 3);
        EXPECT_EQ(layer->dqWeights.isInitialized(), version >= 7);
        EXPECT_EQ(manager.manualMirrorOverrides,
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
    ASSERT_TRUE(load(allowed, nested(SkinLayerData::MAX_NESTING_DEPTH)));
    EXPECT_EQ(layerNames(allowed).size(), size_t(SkinLayerData::MAX_NESTING_DEPTH));
}

// ---------------------------------------------------------------- the data value

TEST(SkinLayerDataValue, ChunksOf1024BytesOnTheirOwnLines)
{
    std::string bytes(2500, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    std::stringstream in(bytes);
    std::ostringstream out;
    encodeInChunks(in, out, 1024);
    auto chunk = [&](size_t from, size_t count) {
        return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data() + from), count);
    };
    EXPECT_EQ(out.str(), "2500 {\n\"" + chunk(0, 1024) + "\",\n\"" + chunk(1024, 1024) + "\",\n\"" +
                             chunk(2048, 452) + "\"}");
    EXPECT_EQ(chunk(0, 1024).size(), 1368u);
    EXPECT_EQ(base64_decode(chunk(0, 1024) + chunk(1024, 1024)), bytes.substr(0, 1024));
}

TEST(SkinLayerDataValue, Base64FollowsTheStandardAlphabet)
{
    const std::string text = "Many hands make light work.";
    const auto encoded = base64_encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EXPECT_EQ(encoded, "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu");
    EXPECT_EQ(base64_decode(encoded), text);
    EXPECT_EQ(base64_decode("TWE="), "Ma");
    EXPECT_EQ(base64_decode("TWE"), "Ma");
    EXPECT_EQ(base64_decode("TQ"), "M");
    EXPECT_EQ(base64_decode("TWFu*eSBo"), "Man"); // stops at a stray character
    EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char*>("\xfb\xff"), 2), "+/8=");
}

TEST(SkinLayerDataValue, AnEmptyValueWritesTheEmptyTree)
{
    SkinLayerData value;
    std::ostringstream ascii;
    ASSERT_TRUE(value.writeASCII(ascii));
    EXPECT_EQ(ascii.str(), "7 20 {\n\"" + std::string(27, 'A') + "=\"}");
    std::ostringstream binary;
    ASSERT_TRUE(value.writeBinary(binary));
    EXPECT_EQ(binary.str(), Bytes().u32(7).data + std::string(20, '\0'));
}

namespace {

boost::shared_ptr<SkinLayerManager> richManager()
{
    auto manager = boost::make_shared<SkinLayerManager>();
    buildRichTree(*manager);
    return manager;
}

} // namespace

TEST(SkinLayerDataValue, BinaryAndAsciiFormsRoundTripThroughDeferredDecoding)
{
    SkinLayerData source;
    source.setValue(richManager());
    const std::string stream = saved(*source.getValue());

    std::ostringstream binary, ascii;
    ASSERT_TRUE(source.writeBinary(binary));
    ASSERT_TRUE(source.writeASCII(ascii));

    SkinLayerData fromBinary;
    std::istringstream in(binary.str());
    ASSERT_TRUE(fromBinary.readBinary(in, static_cast<unsigned>(binary.str().size())));
    SkinLayerData fromAscii;
    // One command line for the harness's parser; scene files keep the line feeds.
    std::string line = ascii.str();
    std::replace(line.begin(), line.end(), '\n', ' ');
    MStatus parsed;
    const MArgList args = host::argList(line, &parsed);
    ASSERT_TRUE(parsed);
    unsigned index = 0;
    ASSERT_TRUE(fromAscii.readASCII(args, index));
    EXPECT_EQ(index, args.length());

    for (SkinLayerData* value : {&fromBinary, &fromAscii}) {
        EXPECT_TRUE(value->isUndecoded());
        // Saved again before decoding: the bytes go back out unchanged.
        std::ostringstream again;
        value->writeBinaryDataSegment(again);
        EXPECT_EQ(again.str(), stream);
        auto manager = boost::make_shared<SkinLayerManager>();
        value->setValue(manager);
        EXPECT_FALSE(value->isUndecoded());
        EXPECT_EQ(saved(*manager), stream);
    }
}

TEST(SkinLayerDataValue, AsciiVersionsBelowFourHoldOneString)
{
    const std::string stream = olderStream(3);
    const std::string encoded = base64_encode(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
    const MArgList args = host::argList("3 \"" + encoded + "\"");
    SkinLayerData value;
    unsigned index = 0;
    ASSERT_TRUE(value.readASCII(args, index));
    EXPECT_EQ(index, 2u);
    auto manager = boost::make_shared<SkinLayerManager>();
    value.setValue(manager);
    ASSERT_EQ(manager->rootLayer->getChildren().size(), 1u);
    EXPECT_FALSE(manager->rootLayer->getChildren()[0]->isEnabled());
}

TEST(SkinLayerDataValue, BadAttributesKeepNothing)
{
    const std::string twenty(20, '\0');
    const std::string chunk = base64_encode(reinterpret_cast<const unsigned char*>(twenty.data()), 20);
    struct Case {
        const char* ascii;
        std::string text;
        MStatus::MStatusCode status;
        const char* error;
    };
    const char* newer = "failed reading skin layer data: newer Varnwick plugin version required";
    const Case cases[] = {
        {"one byte short", "7 21 {\"" + chunk + "\"}", MStatus::kInvalidParameter, nullptr},
        {"version 8", "8 20 {\"" + chunk + "\"}", MStatus::kFailure, newer},
        {"negative version", "-1 20 {\"" + chunk + "\"}", MStatus::kFailure, newer},
        {"no chunk list", "7 20 \"" + chunk + "\"", MStatus::kFailure, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ascii);
        host::clearOutput();
        SkinLayerData value;
        unsigned index = 0;
        const MStatus status = value.readASCII(host::argList(c.text), index);
        EXPECT_FALSE(status);
        if (c.status != MStatus::kFailure) {
            EXPECT_EQ(status.statusCode(), c.status);
        }
        EXPECT_FALSE(value.isUndecoded());
        EXPECT_EQ(errorTexts(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    }

    const std::string binaryCases[] = {Bytes().u32(8).data + twenty, std::string(2, '\0')};
    for (const std::string& bytes : binaryCases) {
        SkinLayerData value;
        std::istringstream in(bytes);
        EXPECT_FALSE(value.readBinary(in, static_cast<unsigned>(bytes.size())));
        EXPECT_FALSE(value.isUndecoded());
    }
    SkinLayerData empty;
    std::istringstream nothing;
    EXPECT_TRUE(empty.readBinary(nothing, 0));
    EXPECT_FALSE(empty.isUndecoded());
}

TEST(SkinLayerDataValue, AShortReadKeepsWhatArrivedWithoutTrustingTheLength)
{
    const std::string stream = saved(*richManager());
    SkinLayerData value;
    std::istringstream in(stream);
    ASSERT_TRUE(value.readBinaryDataSegment(7, in, 0xFFFFFFF0u));
    auto manager = boost::make_shared<SkinLayerManager>();
    value.setValue(manager);
    EXPECT_EQ(saved(*manager), stream);
}

TEST(SkinLayerDataValue, AStreamForAnotherVertexCountIsGivenUpForTheManagersOwnLayers)
{
    SkinLayerData value;
    const std::string stream = saved(*richManager()); // 3 vertices
    std::istringstream in(stream);
    value.readBinaryDataSegment(7, in, static_cast<unsigned>(stream.size()));

    auto bound = boost::make_shared<SkinLayerManager>();
    bound->setMeshVertCount(480);
    attached(*bound, "kept", bound->rootLayer);
    host::clearOutput();
    value.setValue(bound);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"failed reading skin layer data: weights of 3 vertices where "
                                                 "the layers have 480"});
    EXPECT_EQ(layerNames(*bound), std::vector<std::string>{"kept"});
    EXPECT_FALSE(value.isUndecoded());
    std::ostringstream later;
    value.writeBinaryDataSegment(later);
    EXPECT_EQ(later.str(), saved(*bound));
    host::clearOutput();
    std::ostringstream binary;
    value.writeBinary(binary);
    EXPECT_EQ(binary.str().substr(4), saved(*bound));
    EXPECT_EQ(warningTexts(), std::vector<std::string>{"Varnwick: the layer data of a layer data node that could "
                                                   "not be read (weights of 3 vertices where the layers have "
                                                   "480) is replaced by its layers"});
}

namespace {

std::string versionWord(unsigned version)
{
    return Bytes().u32(version).data;
}

std::string asciiForm(SkinLayerData& value)
{
    std::ostringstream out;
    value.writeASCII(out);
    return out.str();
}

std::string binaryForm(SkinLayerData& value)
{
    std::ostringstream out;
    value.writeBinary(out);
    return out.str();
}

} // namespace

// Bytes that cannot be read are kept while the manager has no layers of its own, and written back
// as they were read, in either form of their version: bytes stored for another vertex count once a
// manager of that count refused them, corrupt bytes whether or not a manager saw them.
TEST(SkinLayerDataValue, UnreadBytesAreWrittenBackUnchanged)
{
    const std::string threeVertices = saved(*richManager());
    const std::string nanOpacity = Bytes().u32(1).text("a").u32(1).f64(std::nan("")).u32(0).u32(0).u32(0).u32(0).u32(0).data;
    struct Case {
        const char* what;
        std::string stream;
        unsigned version;
        unsigned boundVertices; // 0: no manager
        const char* reason;
    };
    const Case cases[] = {
        {"another vertex count", threeVertices, 7, 480, "weights of 3 vertices where the layers have 480"},
        {"another vertex count, version 3", Bytes().u32(1).text("a").u32(1).f64(1).u32(2).f64(0).f64(1).u32(0).u32(0).u32(0).u32(0).data,
         3, 480, "mask of 2 vertices where the layers have 480"},
        {"corrupt, bound", nanOpacity, 7, 480, "an opacity is not a finite number"},
        {"corrupt, never bound", nanOpacity, 7, 0, "an opacity is not a finite number"},
        {"cut short, never bound", threeVertices.substr(0, 50), 7, 0, "child count 2 exceeds the data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkinLayerData value;
        const std::string binary = versionWord(c.version) + c.stream;
        std::istringstream in(binary);
        ASSERT_TRUE(value.readBinary(in, static_cast<unsigned>(binary.size())));
        auto bound = boost::make_shared<SkinLayerManager>();
        host::clearOutput();
        if (c.boundVertices != 0) {
            bound->setMeshVertCount(c.boundVertices);
            value.setValue(bound);
            EXPECT_EQ(errorTexts(), std::vector<std::string>{std::string("failed reading skin layer data: ") + c.reason});
            EXPECT_TRUE(layerNames(*bound).empty());
            EXPECT_FALSE(value.isUndecoded());
            // Given the same manager again, it does not try a second time.
            host::clearOutput();
            value.setValue(bound);
            EXPECT_TRUE(errorTexts().empty());
        }

        host::clearOutput();
        EXPECT_EQ(binaryForm(value), binary);
        const std::string chunks = [&] {
            std::ostringstream out;
            std::istringstream stream(c.stream);
            encodeInChunks(stream, out, 1024);
            return out.str();
        }();
        const std::string text = c.version < 4 ? "3 \"" + base64_encode(reinterpret_cast<const unsigned char*>(c.stream.data()),
                                                                         c.stream.size()) + "\""
                                               : "7 " + chunks;
        EXPECT_EQ(asciiForm(value), text);
        const std::string warning = std::string("Varnwick: the layer data of a layer data node that could not be read (") +
                                    c.reason + ") is saved unchanged";
        EXPECT_EQ(warningTexts(), (std::vector<std::string>{warning, warning}));
        EXPECT_TRUE(errorTexts().empty());

        // Read back and refused again, they are written back again.
        SkinLayerData again;
        std::istringstream back(binaryForm(value));
        ASSERT_TRUE(again.readBinary(back, static_cast<unsigned>(binary.size())));
        if (c.boundVertices != 0) {
            auto next = boost::make_shared<SkinLayerManager>();
            next->setMeshVertCount(c.boundVertices);
            again.setValue(next);
        }
        EXPECT_EQ(binaryForm(again), binary);
    }

    // Copies of a value that keeps refused bytes keep them too, and do not decode them again.
    SkinLayerData value;
    const std::string binary = versionWord(7) + threeVertices;
    std::istringstream in(binary);
    value.readBinary(in, static_cast<unsigned>(binary.size()));
    auto bound = boost::make_shared<SkinLayerManager>();
    bound->setMeshVertCount(5);
    value.setValue(bound);
    SkinLayerData copy;
    host::clearOutput();
    copy.copy(value);
    EXPECT_TRUE(errorTexts().empty());
    EXPECT_EQ(copy.getValue(), bound);
    EXPECT_EQ(binaryForm(copy), binary);
    // Another manager of the right count takes the layers.
    auto fitting = boost::make_shared<SkinLayerManager>();
    fitting->setMeshVertCount(3);
    copy.setValue(fitting);
    EXPECT_EQ(saved(*fitting), threeVertices);
    EXPECT_EQ(binaryForm(copy), binary);
}

TEST(SkinLayerDataValue, CopiesDecodeStoredBytesOncePerManager)
{
    const std::string stream = saved(*richManager());
    auto undecodedValue = [&] {
        auto value = std::make_unique<SkinLayerData>();
        std::istringstream in(stream);
        value->readBinaryDataSegment(7, in, static_cast<unsigned>(stream.size()));
        return value;
    };

    // Bytes read into a bound value: a copy shares the manager and decodes into it; the original,
    // given the same manager again, adds nothing more.
    auto shared = boost::make_shared<SkinLayerManager>();
    SkinLayerData bound;
    bound.setValue(shared);
    {
        std::istringstream in(stream);
        bound.readBinaryDataSegment(7, in, static_cast<unsigned>(stream.size()));
    }
    SkinLayerData copy;
    copy.copy(bound);
    bound.setValue(shared);
    EXPECT_EQ(saved(*shared), stream);

    // An undecoded value copied, each given its own manager: both receive the layers, with the
    // version they were read with.
    auto original = undecodedValue();
    SkinLayerData second;
    second.copy(*original);
    EXPECT_TRUE(second.isUndecoded());
    auto mine = boost::make_shared<SkinLayerManager>();
    auto theirs = boost::make_shared<SkinLayerManager>();
    second.setValue(mine);
    original->setValue(theirs);
    EXPECT_EQ(saved(*mine), stream);
    EXPECT_EQ(saved(*theirs), stream);
}
