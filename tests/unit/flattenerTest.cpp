#include "flattener.h"

#include "SkinLayer.h"
#include "SkinLayerManager.h"

#include <gtest/gtest.h>

namespace {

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
        manager.displayUpdater.reset();
    }

    bool anyDirty() const { return manager.rootLayer->dirty || a->dirty || b->dirty || c->dirty; }

    SkinLayerManager manager;
    Flattener::Flattener& flattener = manager.flattener;
    SkinLayer* a;
    SkinLayer* b;
    SkinLayer* c;
};

} // namespace

TEST_F(FlattenerFixture, AReportWhileActiveRunsOnePassAtOnce)
{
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
    flattener.vertexChanged(*b, 10, Flattener::CHANGE_TYPE_DQ);

    const VertexRange& pending = flattener.getPendingChanges();
    EXPECT_EQ(pending.first, 10u);
    EXPECT_EQ(pending.last, 20u);
    EXPECT_EQ(pending.length, 11u);
    EXPECT_EQ(pending.changeTypes, BOTH);
    EXPECT_TRUE(c->dirty);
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
    EXPECT_FALSE(manager.rootLayer->dirty);
    EXPECT_FALSE(b->dirty);
}
