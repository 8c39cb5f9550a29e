#include "layers/SkinRowsRecord.h"

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"

#include "core/utils.h"

#include "support/SkinnedPlaneSupport.h"

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MPlug.h>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <vector>

namespace {

const unsigned BOTH = Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ;

// A plane of 9 vertices bound to two joints, with one layer holding every vertex on joint 0 and
// mixed into the skin cluster; then vertex 4 is written straight into the skin cluster, as a weight
// tool without current layer writes it, so that any remix over it shows.
struct RecordFixture : ::testing::Test {
    RecordFixture() : scene(makeSkinnedPlane(2, 2, 2))
    {
        manager.setTargetMesh(scene.plane.shape);
        manager.setSkinCluster(scene.skinCluster);
        layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        layer->setParent(manager.getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
        {
            Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
            for (unsigned v = 0; v < 9; ++v)
                setRow(v, 1.0);
            layer->dqWeights.resize(9, 0.25);
            layer->wholeLayerChanged(BOTH);
        }
        skinCell(4, 0).setDouble(0.5);
        skinCell(4, 1).setDouble(0.5);
    }

    MPlug skinCell(unsigned vertex, unsigned influence) const
    {
        return MFnDependencyNode(scene.skinCluster)
            .findPlug("weightList")
            .elementByLogicalIndex(vertex)
            .child(0)
            .elementByLogicalIndex(influence);
    }

    // The layer's row of vertex: weight on joint 0, the rest on joint 1.
    void setRow(unsigned vertex, double onFirst)
    {
        for (unsigned influence : {0u, 1u})
            if (!layer->weights.hasLogicalInfluence(influence))
                layer->weights.addInfluenceMapping(influence);
        *layer->weights.getLogicalInfluence(0, vertex) = onFirst;
        *layer->weights.getLogicalInfluence(1, vertex) = 1.0 - onFirst;
    }

    // Every weight (vertex-major) and then every blend weight of the skin cluster.
    std::vector<double> skin() const
    {
        MDagPath mesh;
        MDagPath::getAPathTo(scene.plane.shape, mesh);
        MFnSkinCluster skinFn(scene.skinCluster);
        MDoubleArray weights, blend;
        unsigned count = 0;
        const MObject everyVertex = Utils::completeVertexComponent(9);
        skinFn.getWeights(mesh, everyVertex, weights, count);
        skinFn.getBlendWeights(mesh, everyVertex, blend);
        EXPECT_EQ(weights.length(), 9u * 2);
        EXPECT_EQ(blend.length(), 9u);
        std::vector<double> values(&weights[0], &weights[0] + weights.length());
        values.insert(values.end(), &blend[0], &blend[0] + blend.length());
        return values;
    }

    // The edit of the step: vertices 1 and 7 move to joint 1 (each its own pass), vertex 7's blend
    // weight becomes 0.75. Taken back by setting them as before; both with a remix of the whole
    // layer in undo and redo, which must not reach the skin cluster.
    void edit(bool apply, bool remixAll)
    {
        for (unsigned v : {1u, 7u}) {
            setRow(v, apply ? 0.0 : 1.0);
            layer->vertexChanged(v, Flattener::CHANGE_TYPE_WEIGHTS);
        }
        layer->dqWeights.setWeight(7, apply ? 0.75 : 0.25);
        layer->vertexChanged(7, Flattener::CHANGE_TYPE_DQ);
        if (remixAll)
            layer->wholeLayerChanged(BOTH);
    }

    SkinnedPlaneScene scene;
    SkinLayerManager manager;
    SkinLayer* layer = nullptr;
};

TEST_F(RecordFixture, UndoAndRedoWriteExactlyTheRowsTheExecutionWroteAndMixNothingIntoTheSkinCluster)
{
    KeptSkinRows kept;
    const std::vector<double> before = skin();
    kept.execute([&] { edit(true, false); });
    const std::vector<double> after = skin();
    ASSERT_NE(after, before);
    // Two weight rows and one blend-weight row; the tool's row 4 was not written and is not held.
    EXPECT_EQ(kept.shared()->rowCount(), 3u);
    EXPECT_EQ(after[4 * 2], 0.5);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        kept.undo([&] { edit(false, true); });
        EXPECT_EQ(skin(), before);
        kept.redo([&] { edit(true, true); });
        EXPECT_EQ(skin(), after);
    }
    // The layers were mixed all the same: the root holds the layer's rows, row 4 included.
    EXPECT_EQ(*manager.getRootLayer()->weights.getLogicalInfluence(0, 4), 1.0);
}

// Rows a tool hands over in parts from one array (row k of the array for the k-th vertex given)
// are written back each from its own place: whether the runs fill the array in order, leave rows
// of it out, or take it in another order than the vertices'.
TEST_F(RecordFixture, RowsHandedOverInPartsOfOneArrayAreWrittenBackFromTheirOwnRows)
{
    MDagPath mesh;
    MDagPath::getAPathTo(scene.plane.shape, mesh);
    struct Part {
        std::vector<unsigned> vertices, rows;
    };
    const struct {
        const char* name;
        unsigned rowCount;
        std::vector<Part> parts;
    } cases[] = {
        {"in order, filling the array", 4, {{{0, 1}, {0, 1}}, {{2, 3}, {2, 3}}}},
        {"a row of the array left out", 5, {{{0, 1}, {0, 1}}, {{2, 3}, {3, 4}}}},
        {"the array's last row left out", 5, {{{0, 1}, {0, 1}}, {{2, 3}, {2, 3}}}},
        {"the array taken in another order", 4, {{{5, 6}, {0, 1}}, {{2, 3}, {2, 3}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> start = skin();
        // Row r of the array holds 10 + r on joint 0 and 20 + r on joint 1.
        const auto values = boost::make_shared<MDoubleArray>();
        for (unsigned r = 0; r < c.rowCount; ++r) {
            values->append(10.0 + r);
            values->append(20.0 + r);
        }
        const boost::shared_ptr<SkinRowsRecord> record(new SkinRowsRecord);
        std::vector<double> expected = start;
        for (const Part& part : c.parts) {
            record->beforeWrite(scene.skinCluster, mesh, 9, part.vertices, values, 2, &part.rows);
            for (std::size_t k = 0; k < part.vertices.size(); ++k)
                for (unsigned j = 0; j < 2; ++j)
                    expected[part.vertices[k] * 2 + j] = (*values)[part.rows[k] * 2 + j];
        }
        record->writeBefore();
        EXPECT_EQ(skin(), expected);
        // Back to the rows the fixture holds, for the next case.
        MFnSkinCluster skinFn(scene.skinCluster);
        MDoubleArray rows;
        for (std::size_t i = 0; i < 9 * 2; ++i)
            rows.append(start[i]);
        MIntArray influences;
        influences.append(0);
        influences.append(1);
        ASSERT_TRUE(skinFn.setWeights(mesh, Utils::completeVertexComponent(9), influences, rows, false));
        ASSERT_EQ(skin(), start);
    }
}

TEST_F(RecordFixture, ARowWrittenTwiceKeepsItsFirstValueAndRowsLeftAsTheyWereAreDropped)
{
    const boost::shared_ptr<SkinRowsRecord> record(new SkinRowsRecord);
    const std::vector<double> before = skin();
    {
        SkinRowsRecording recording(record);
        // Rows 2..4 in one pass, then 3..6 in another: 3 and 4 are read once, before the first.
        for (unsigned v : {2u, 4u})
            setRow(v, 0.5);
        {
            Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
            layer->vertexChanged(2, Flattener::CHANGE_TYPE_WEIGHTS);
            layer->vertexChanged(4, Flattener::CHANGE_TYPE_WEIGHTS);
        }
        setRow(3, 0.0);
        setRow(4, 0.25);
        {
            Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
            layer->vertexChanged(3, Flattener::CHANGE_TYPE_WEIGHTS);
            layer->vertexChanged(6, Flattener::CHANGE_TYPE_WEIGHTS);
        }
    }
    EXPECT_EQ(record->rowCount(), 5u);
    const std::vector<double> after = skin();
    EXPECT_EQ(after[4 * 2], 0.25);

    // Rows 5 and 6 were written with what they held; the others changed.
    record->captureAfter();
    EXPECT_EQ(record->rowCount(), 3u);
    record->writeBefore();
    EXPECT_EQ(skin(), before);
    record->writeAfter();
    EXPECT_EQ(skin(), after);
}

TEST_F(RecordFixture, APassOutsideARecordingGoesIntoTheStepOnTopOfTheQueueOrNowhere)
{
    const boost::shared_ptr<SkinRowsRecord> record(new SkinRowsRecord);
    {
        SkinRowsRecording recording(record);
        setRow(0, 0.5);
        layer->vertexChanged(0, Flattener::CHANGE_TYPE_WEIGHTS);
    }
    ASSERT_EQ(record->rowCount(), 1u);
    EXPECT_FALSE(SkinRowsRecording::current());

    // Recorded before, but not on top of the queue: a later pass is nobody's.
    setRow(8, 0.5);
    layer->vertexChanged(8, Flattener::CHANGE_TYPE_WEIGHTS);
    EXPECT_EQ(record->rowCount(), 1u);
    EXPECT_EQ(skinCell(8, 0).asDouble(), 0.5);

    // Done, the step owns what the end of a suspension mixes later, as the end of a data update.
    record->done();
    EXPECT_EQ(SkinRowsRecord::lastDone(), record);
    manager.getFlattener().suspend();
    setRow(2, 0.0);
    layer->vertexChanged(2, Flattener::CHANGE_TYPE_WEIGHTS);
    manager.getFlattener().resume();
    EXPECT_EQ(record->rowCount(), 2u);
    EXPECT_EQ(skinCell(2, 1).asDouble(), 1.0);

    // Changes that only an undo or redo reported are mixed but written into no skin cluster.
    manager.getFlattener().suspend();
    {
        SkinRowsReplay replay;
        setRow(6, 0.0);
        layer->vertexChanged(6, Flattener::CHANGE_TYPE_WEIGHTS);
    }
    manager.getFlattener().resume();
    EXPECT_EQ(record->rowCount(), 2u);
    EXPECT_EQ(skinCell(6, 0).asDouble(), 1.0);
    EXPECT_EQ(*manager.getRootLayer()->weights.getLogicalInfluence(0, 6), 0.0);

    // Undone, the step leaves the top of the queue to the one below it (none here).
    record->undone();
    EXPECT_FALSE(SkinRowsRecord::lastDone());
    setRow(5, 0.0);
    layer->vertexChanged(5, Flattener::CHANGE_TYPE_WEIGHTS);
    EXPECT_EQ(record->rowCount(), 2u);
}

} // namespace
