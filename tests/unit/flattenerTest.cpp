/*
 * Tests for the Flattener, which gathers per-vertex change reports from a SkinLayerManager's layer
 * tree and mixes the layers into the root layer's weights. The fixture tests check how reports
 * behave: they either run a pass at once or, while suspended, merge into one pending range and
 * mark layers dirty. Resuming runs the pass, clears the dirty flags and passes the range to the
 * manager's display updater. The mixing tests set weights on two-layer trees and check the root
 * rows, then check a real skin cluster, and finally how ParallelVertexRange::split cuts a range
 * into tasks.
 */
#include "flattener.h"

#include "SkinLayer.h"
#include "SkinLayerManager.h"

#include "ParallelVertexRange.h"
#include "SkinnedPlaneSupport.h"

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnSkinCluster.h>

#include <gtest/gtest.h>

#include <map>

namespace {

// Pending changeTypes is the bitwise OR of every reported type, so a weights report plus a DQ
// report must equal this.
const unsigned BOTH = Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ;

// A bound manager of 30 vertices with top-level layers a and b, and c under a.
struct FlattenerFixture : ::testing::Test {
    FlattenerFixture()
    {
        manager.setMeshVertCount(30);
        a = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        b = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        c = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        a->setParent(manager.rootLayer, SkinLayer::LAYER_POSITION_LAST);
        b->setParent(manager.rootLayer, SkinLayer::LAYER_POSITION_LAST);
        c->setParent(a, SkinLayer::LAYER_POSITION_LAST);
        // Building the tree touches the display updater, so it is cleared here so that tests can
        // assert its range is still empty while suspended.
        manager.displayUpdater.reset();
    }

    // A finished pass must leave all four flags clear.
    bool anyDirty() const { return manager.rootLayer->dirty || a->dirty || b->dirty || c->dirty; }

    SkinLayerManager manager;
    // The reference binds after manager is built, because manager is declared first; it stays
    // valid only as long as the fixture.
    Flattener::Flattener& flattener = manager.flattener;
    SkinLayer* a;
    SkinLayer* b;
    SkinLayer* c;
};

} // namespace

TEST_F(FlattenerFixture, AReportWhileActiveRunsOnePassAtOnce)
{
    // Not suspended, so the pass runs inside this call: nothing stays pending and the display gets
    // the single vertex 7..7.
    flattener.vertexChanged(*c, 7, Flattener::CHANGE_TYPE_WEIGHTS);
    EXPECT_TRUE(flattener.getPendingChanges().empty());
    EXPECT_FALSE(anyDirty());
    // The pass handed its range to the display.
    EXPECT_EQ(manager.displayUpdater.range.first, 7u);
    EXPECT_EQ(manager.displayUpdater.range.last, 7u);
}

TEST_F(FlattenerFixture, ReportsWhileSuspendedGatherIntoOneRangeAndMarkAncestorsDirty)
{
    flattener.suspend();
    flattener.vertexChanged(*c, 20, Flattener::CHANGE_TYPE_WEIGHTS);
    // Vertices 20 and 10 merge into first 10, last 20, length 20 - 10 + 1 = 11, and the two change
    // types are ORed.
    flattener.vertexChanged(*b, 10, Flattener::CHANGE_TYPE_DQ);

    const VertexRange& pending = flattener.getPendingChanges();
    EXPECT_EQ(pending.first, 10u);
    EXPECT_EQ(pending.last, 20u);
    EXPECT_EQ(pending.length, 11u);
    EXPECT_EQ(pending.changeTypes, BOTH);
    EXPECT_TRUE(c->dirty);
    // a and root are dirty as ancestors of c; b is dirty as the reporting layer.
    EXPECT_TRUE(a->dirty);
    EXPECT_TRUE(b->dirty);
    EXPECT_TRUE(manager.rootLayer->dirty);
    EXPECT_TRUE(manager.displayUpdater.range.empty());

    flattener.resume();
    EXPECT_FALSE(flattener.isSuspended());
    EXPECT_TRUE(flattener.getPendingChanges().empty());
    EXPECT_FALSE(anyDirty());
    EXPECT_EQ(manager.displayUpdater.range.first, 10u);
    EXPECT_EQ(manager.displayUpdater.range.last, 20u);
}

TEST_F(FlattenerFixture, OnlyTheOutermostResumeRunsAPass)
{
    flattener.suspend();
    {
        // The scope adds a second suspend level and removes it when it closes, leaving the outer
        // level still suspended.
        Flattener::FlattenerSuspendScope inner(flattener);
        flattener.vertexChanged(*b, 3, Flattener::CHANGE_TYPE_WEIGHTS);
    }
    EXPECT_TRUE(flattener.isSuspended());
    EXPECT_EQ(flattener.getPendingChanges().first, 3u);
    EXPECT_TRUE(b->dirty);
    EXPECT_TRUE(manager.displayUpdater.range.empty());

    flattener.resume();
    EXPECT_TRUE(flattener.getPendingChanges().empty());
    EXPECT_FALSE(b->dirty);
    EXPECT_EQ(manager.displayUpdater.range.first, 3u);
}

TEST_F(FlattenerFixture, AWholeLayerReportAfterAVertexReportCoversTheMeshWithBothBits)
{
    Flattener::FlattenerSuspendScope suspend(flattener);
    flattener.vertexChanged(*c, 12, Flattener::CHANGE_TYPE_DQ);
    // A whole-layer report widens the range to every vertex 0..29 of the 30-vertex mesh, and the
    // DQ bit from the earlier report is kept.
    flattener.wholeLayerChanged(*b, Flattener::CHANGE_TYPE_WEIGHTS);
    const VertexRange& pending = flattener.getPendingChanges();
    EXPECT_EQ(pending.first, 0u);
    EXPECT_EQ(pending.last, 29u);
    EXPECT_EQ(pending.length, 30u);
    EXPECT_EQ(pending.changeTypes, BOTH);
}

TEST_F(FlattenerFixture, DirtyMarkingStopsAtADirtyAncestor)
{
    Flattener::FlattenerSuspendScope suspend(flattener);
    // A dirty layer whose parent is clean breaks the rule that the walk relies on; the walk then
    // leaves the parent alone, which shows that it stopped.
    a->dirty = true;
    flattener.vertexChanged(*c, 1, Flattener::CHANGE_TYPE_WEIGHTS);
    EXPECT_TRUE(c->dirty);
    // Root stays clean only because the walk stopped at the already dirty a.
    EXPECT_FALSE(manager.rootLayer->dirty);
    EXPECT_FALSE(b->dirty);
}

// ---------------------------------------------------------------------------- mixing

namespace {

typedef std::map<unsigned, double> Cells; // logical influence -> weight

// Adds a mapping for any influence the layer lacks before writing through the returned pointer.
void setCells(SkinLayer& layer, unsigned vertex, const Cells& cells)
{
    for (const auto& cell : cells) {
        if (!layer.weights.hasLogicalInfluence(cell.first))
            layer.weights.addInfluenceMapping(cell.first);
        *layer.weights.getLogicalInfluence(cell.first, vertex) = cell.second;
    }
}

// Walks physical columns until none is left and keys each non-zero weight by its logical index, so
// zero cells count as absent.
Cells cellsOf(const InfluenceWeightsMap& map, unsigned vertex)
{
    Cells cells;
    for (unsigned p = 0; map.hasPhysicalInfluence(p); ++p)
        if (map.getVertWeights(vertex)[p] != 0.0)
            cells[map.getLogicalIndex(p)] = map.getVertWeights(vertex)[p];
    return cells;
}

void expectCells(const Cells& expected, const Cells& actual, const char* what)
{
    // Comparing over the union of keys makes both an extra influence and a missing one fail, with
    // an absent cell read as 0.
    Cells all = expected;
    for (const auto& cell : actual)
        all.insert({cell.first, 0.0});
    for (const auto& cell : all) {
        const auto found = actual.find(cell.first);
        EXPECT_NEAR(found == actual.end() ? 0.0 : found->second, cell.second, 1e-9)
            << what << ", influence " << cell.first;
    }
}

SkinLayer* addLayer(SkinLayerManager& manager, SkinLayer* parent)
{
    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    layer->setParent(parent, SkinLayer::LAYER_POSITION_LAST);
    return layer;
}

// One two-layer case on vertex 1; cases that test neither a limit nor pruning pass 0 for limit and
// prune.
struct MixCase {
    const char* name;
    Cells a, b;
    double opacityB;
    double maskB; // below 0: no mask
    unsigned limit;
    double prune;
    Cells root;
};

} // namespace

TEST(FlattenerMixing, WorkedExamplesOfTwoLayers)
{
    // Traces: at half opacity B gives 0.5 and A's row fills the other 0.5 as 0.25 each. With B
    // summing 0.4, A gets 0.6 as 0.3 each. Opacity 0.5 times mask 0.5 gives B 0.25 and A 0.75.
    // Limit 2 drops 0.2 and renormalises 0.5 and 0.3 by 0.8 into 0.625 and 0.375. Pruning at 0.4
    // then removes 0.375. B's 0.9 + 0.6 = 1.5 scales to 0.6 and 0.4 and leaves A nothing.
    const MixCase cases[] = {
        {"B on top covers all", {{1, 0.5}, {2, 0.5}}, {{3, 1.0}}, 1.0, -1, 0, 0, {{3, 1.0}}},
        {"B at half opacity", {{1, 0.5}, {2, 0.5}}, {{3, 1.0}}, 0.5, -1, 0, 0, {{1, 0.25}, {2, 0.25}, {3, 0.5}}},
        {"B covering 0.4", {{1, 0.5}, {2, 0.5}}, {{3, 0.4}}, 1.0, -1, 0, 0, {{1, 0.3}, {2, 0.3}, {3, 0.4}}},
        {"mask 0.5 is opacity 0.5", {{1, 0.5}, {2, 0.5}}, {{3, 1.0}}, 1.0, 0.5, 0, 0, {{1, 0.25}, {2, 0.25}, {3, 0.5}}},
        {"opacity and mask multiply", {{1, 0.5}, {2, 0.5}}, {{3, 1.0}}, 0.5, 0.5, 0, 0, {{1, 0.375}, {2, 0.375}, {3, 0.25}}},
        {"lone partial row normalised", {{1, 0.3}}, {}, 1.0, -1, 0, 0, {{1, 1.0}}},
        {"limit 2", {{1, 0.5}, {2, 0.3}, {3, 0.2}}, {}, 1.0, -1, 2, 0, {{1, 0.625}, {2, 0.375}}},
        {"limit then prune 0.4", {{1, 0.5}, {2, 0.3}, {3, 0.2}}, {}, 1.0, -1, 2, 0.4, {{1, 1.0}}},
        {"limit then prune 0.3", {{1, 0.5}, {2, 0.3}, {3, 0.2}}, {}, 1.0, -1, 2, 0.3, {{1, 0.625}, {2, 0.375}}},
        {"over-full B replaces A", {{1, 1.0}}, {{2, 0.9}, {3, 0.6}}, 1.0, -1, 0, 0, {{2, 0.6}, {3, 0.4}}},
    };
    // Each case gets a fresh three-vertex manager, so no weights or settings carry over between
    // cases.
    for (const MixCase& c : cases) {
        SkinLayerManager manager;
        manager.setMeshVertCount(3);
        SkinLayer* a = addLayer(manager, manager.rootLayer);
        SkinLayer* b = addLayer(manager, manager.rootLayer);
        manager.setInfluenceLimitPerVert(c.limit);
        manager.setPruneWeightsFilterThreshold(c.prune);
        {
            // Suspending keeps the weight, opacity and mask edits from each running a pass; the
            // one pass runs when the scope closes.
            Flattener::FlattenerSuspendScope suspend(manager.flattener);
            setCells(*a, 1, c.a);
            setCells(*b, 1, c.b);
            b->setOpacity(c.opacityB);
            if (c.maskB >= 0) {
                // The mask gets one entry per vertex at 1.0, and only vertex 1 is lowered to the
                // case's value.
                b->mask.resize(3, 1.0);
                b->mask.setWeight(1, c.maskB);
            }
            // The report names only a, yet the root row shows b's contribution too, because the
            // mix covers every layer for that vertex.
            a->vertexChanged(1, Flattener::CHANGE_TYPE_WEIGHTS);
        }
        expectCells(c.root, cellsOf(manager.rootLayer->weights, 1), c.name);
    }
}

TEST(FlattenerMixing, ChildRowsAreClampedAndCappedInTheLayerItself)
{
    SkinLayerManager manager;
    manager.setMeshVertCount(2);
    SkinLayer* a = addLayer(manager, manager.rootLayer);
    // Vertex 0 sums to 1.5 and must be scaled to 0.6 and 0.4; vertex 1 must clamp 1.3 to 1.0 and
    // -0.2 to 0.
    setCells(*a, 0, {{1, 0.9}, {2, 0.6}});
    setCells(*a, 1, {{1, 1.3}, {2, -0.2}});
    a->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    expectCells({{1, 0.6}, {2, 0.4}}, cellsOf(a->weights, 0), "capped in the layer");
    expectCells({{1, 1.0}}, cellsOf(a->weights, 1), "clamped in the layer");
    // The column for influence 2 stays mapped and holds exactly zero at vertex 1.
    EXPECT_EQ(a->weights.getLogicalInfluence(2, 1)[0], 0.0);
}

TEST(FlattenerMixing, DisabledAndEmptyLayersAddNothingAndReEnablingMixesBack)
{
    SkinLayerManager manager;
    manager.setMeshVertCount(2);
    SkinLayer* a = addLayer(manager, manager.rootLayer);
    SkinLayer* b = addLayer(manager, manager.rootLayer);
    SkinLayer* empty = addLayer(manager, manager.rootLayer);
    // The cleared layer has no weights, so it must add nothing to the mix.
    empty->weights.clear();
    setCells(*a, 0, {{1, 1.0}});
    setCells(*b, 0, {{2, 1.0}});
    a->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    expectCells({{2, 1.0}}, cellsOf(manager.rootLayer->weights, 0), "b on top, empty layer adds nothing");
    // setEnabled itself triggers the mix, because no report follows it.
    b->setEnabled(false);
    expectCells({{1, 1.0}}, cellsOf(manager.rootLayer->weights, 0), "b disabled");
    b->setEnabled(true);
    expectCells({{2, 1.0}}, cellsOf(manager.rootLayer->weights, 0), "b enabled again");
}

TEST(FlattenerMixing, ALimitOnAnEmptyTreeChangesNoSkinClusterWeight)
{
    SkinnedPlaneScene scene = makeSkinnedPlane(2, 2, 3);
    MFnSkinCluster skinFn(scene.skinCluster);
    MDagPath path;
    MFnDagNode(scene.plane.shape).getPath(path);
    MDoubleArray before, after;
    unsigned count = 0;
    // Weights are read before the manager is bound, so any write made by binding or by the limit
    // would show as a difference.
    skinFn.getWeights(path, MObject::kNullObj, before, count);

    SkinLayerManager manager;
    manager.setTargetMesh(scene.plane.shape);
    manager.setSkinCluster(scene.skinCluster);
    manager.setInfluenceLimitPerVert(1);
    skinFn.getWeights(path, MObject::kNullObj, after, count);
    for (unsigned i = 0; i < before.length(); ++i)
        EXPECT_EQ(after[i], before[i]);
}

TEST(ParallelVertexRangeSplit, AtMostSixteenEqualTasksTheLastOneShorter)
{
    struct Case {
        unsigned length, tasks, chunk, lastLength;
    };
    // The chunk is the length divided by 16, rounded up, and the last task takes the rest: 1000
    // gives 63, 16 tasks and 1000 - 15 * 63 = 55; 40 gives 3, 14 tasks and 1; 17 gives 2, 9 tasks
    // and 1.
    const Case cases[] = {{1, 1, 1, 1}, {5, 5, 1, 1}, {16, 16, 1, 1}, {17, 9, 2, 1}, {40, 14, 3, 1}, {1000, 16, 63, 55}};
    for (const Case& c : cases) {
        VertexRange range;
        range.first = 100;
        range.last = 100 + c.length - 1;
        range.changeTypes = Flattener::CHANGE_TYPE_DQ;
        // Length is derived from first and last here, so it is not set by hand.
        range.recalcLength();
        const std::vector<VertexRange> parts = ParallelVertexRange::split(range);
        ASSERT_EQ(parts.size(), c.tasks) << c.length;
        // The parts must tile the range with no gap or overlap, ending at last + 1, and each must
        // keep the range's change types.
        unsigned next = range.first;
        for (const VertexRange& part : parts) {
            EXPECT_EQ(part.first, next) << c.length;
            EXPECT_EQ(part.length, &part == &parts.back() ? c.lastLength : c.chunk) << c.length;
            EXPECT_EQ(part.changeTypes, Flattener::CHANGE_TYPE_DQ);
            next = part.last + 1;
        }
        EXPECT_EQ(next, range.last + 1) << c.length;
    }
}
