/*
 * Runs WeightsModifierEngine's shared steps through a small engine whose per-vertex computation
 * each test supplies, on skinned planes and, in LayeredFixture, on a skin layer. The steps covered
 * are reading the selection into meshes and editable vertices, assigning global influence indices,
 * soft selection, locks, and invisible vertices. Each test runs execute, checks the records, and
 * then calls writeSkinWeights and writeOldSkinWeights as redo and undo. Expected weights are
 * compared in flat arrays indexed as vertex × 3 + joint. A run that does not reach finished()
 * cannot be undone. Failed writes throw StatusException and leave the meshes as they were.
 */
#include "engines/WeightsModifierEngine.h"

#include "core/StatusException.h"
#include "engines/GeometryInfo.h"
#include "engines/WeightedVertex.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "support/EngineTestSupport.h"
#include "support/LayerNodeTypesSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/Output.h>
#include <host/Selection.h>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MSelectionList.h>
#include <maya/MWeight.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace {

// An engine that runs the framework's steps around a given computation of each editable vertex's
// new weights (secondary buffer, with its weights to read).
struct TestEngine : WeightsModifierEngine {
    // When unset, every vertex keeps the weights that were read, since no buffer is swapped.
    std::function<void(WeightedVertex&, double*)> compute;
    bool cancelAfterWork = false;

    // Mirrors the order a real engine is expected to follow: gather editable vertices, mark
    // invisible ones, build the volume cloud, spread the soft selection, and read weights. Only
    // then compute and swap, apply selection weights, and call finished().
    void execute() override
    {
        initVertList();
        initInvisibleVerts();
        initVolumeAssociationCloud();
        initVertSoftSelection();
        initSkinWeights();
        for (WeightedVertex* vertex : vertList) {
            if (!compute)
                continue;
            // The computation writes into the secondary buffer while the read weights stay
            // readable. The swap then makes the result current and keeps the old weights for
            // mixing.
            vertex->initializeSecondaryWeightsBuffers();
            compute(*vertex, vertex->secondaryWeights.get());
            vertex->swapWeightsBuffers();
        }
        // Returning here skips finished(), which the unfinished-run test relies on to see
        // canUndo() false.
        if (cancelAfterWork)
            return;
        applySelectionWeights();
        finished();
    }
};

// All weight of each vertex onto one global influence.
std::function<void(WeightedVertex&, double*)> rigidTo(std::uint64_t global)
{
    // Sets 1 at the given global index and 0 in every other slot of the vertex's mesh.
    return [global](WeightedVertex& vertex, double* result) {
        for (std::uint64_t i = 0; i < vertex.geometry->numVertWeights(); ++i)
            result[i] = i == global ? 1.0 : 0.0;
    };
}

// A plane of one face (4 vertices).
host::MeshNodes quadPlane(const char* name)
{
    // One subdivision each way gives a single quad of four vertices.
    host::PlaneOptions options;
    options.name = name;
    options.subdivisionsX = 1;
    options.subdivisionsY = 1;
    return host::polyPlane(options);
}

std::vector<unsigned> editableIndices(const WeightsModifierEngine& engine)
{
    std::vector<unsigned> indices;
    for (const WeightedVertex* vertex : engine.getVertList())
        indices.push_back(static_cast<unsigned>(vertex->index));
    return indices;
}

// A row of 11 x 2 vertices, 0.1 apart in X, bound to three joints: vertex v weighs (0.5, 0.5, 0) on
// its first row and (0, 0.5, 0.5) on the second.
struct EngineFixture : testing::Test {
    // A 10 × 1 plane gives 11 × 2 = 22 vertices. Vertices 0 to 10 form the first row and 11 to 21
    // the second, three weights per vertex.
    void SetUp() override
    {
        std::vector<double> weights;
        for (unsigned v = 0; v < 22; ++v) {
            const bool first = v < 11;
            weights.insert(weights.end(), {first ? 0.5 : 0.0, 0.5, first ? 0.0 : 0.5});
        }
        scene = makeSkinnedPlane(10, 1, 3, weights);
        original = skinWeights(scene.plane.shape, scene.skinCluster);
    }

    void select(const std::vector<int>& indices)
    {
        // Adds only the listed vertices of the fixture's plane to the engine's objects.
        engine.objects.add(pathOf(scene.plane.shape), vertices(indices));
    }

    SkinnedPlaneScene scene;
    std::vector<double> original;
    TestEngine engine;
};

} // namespace

TEST_F(EngineFixture, AnEmptySelectionFinishesAndWritesNothing)
{
    engine.execute();
    EXPECT_TRUE(engine.canUndo());
    EXPECT_TRUE(engine.geometries.empty());
    engine.writeSkinWeights();
    engine.writeOldSkinWeights();
    EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), original);
}

TEST_F(EngineFixture, SelectionsGiveTheMeshesAndTheirEditableVertices)
{
    // A second skinned mesh, and a plain mesh without skin cluster.
    const host::MeshNodes other = quadPlane("pPlane2");
    host::bindSkin(other.shape, {scene.joints[0]});
    const host::MeshNodes bare = quadPlane("bare");

    struct Case {
        const char* name;
        std::function<void(MSelectionList&)> fill;
        std::vector<std::vector<unsigned>> editable; // per mesh of the run, in run order
    };
    std::vector<unsigned> all(22);
    for (unsigned v = 0; v < 22; ++v)
        all[v] = v;
    // Expected runs: the transform stands for its shape, and a repeated index appears once. A
    // whole-mesh entry gives way to components of the same mesh. The bare mesh adds no geometry,
    // so the run holds pPlane2 then the plane. Indices 22 and 500 exceed 21 and are dropped.
    const Case cases[] = {
        {"one mesh whole (by its transform)", [&](MSelectionList& l) { l.add(pathOf(scene.plane.transform)); },
         {all}},
        {"vertices in component order, repeated ones once",
         [&](MSelectionList& l) { l.add(pathOf(scene.plane.shape), vertices({7, 3, 7, 21})); }, {{7, 3, 21}}},
        {"whole and by components: only the components",
         [&](MSelectionList& l) {
             l.add(pathOf(scene.plane.shape));
             l.add(pathOf(scene.plane.shape), vertices({4}));
         },
         {{4}}},
        {"two meshes whole, and one without skin cluster passed over",
         [&](MSelectionList& l) {
             l.add(pathOf(bare.shape));
             l.add(pathOf(other.transform));
             l.add(pathOf(scene.plane.shape));
         },
         {{0, 1, 2, 3}, all}},
        {"indices past the mesh are skipped",
         [&](MSelectionList& l) { l.add(pathOf(scene.plane.shape), vertices({1, 22, 500})); }, {{1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine run;
        c.fill(run.objects);
        run.execute();
        ASSERT_EQ(run.geometries.size(), c.editable.size());
        std::vector<std::vector<unsigned>> editable(run.geometries.size());
        for (const WeightedVertex* vertex : run.getVertList()) {
            for (std::size_t g = 0; g < run.geometries.size(); ++g)
                if (vertex->geometry == run.geometries[g])
                    editable[g].push_back(static_cast<unsigned>(vertex->index));
            EXPECT_TRUE(run.isEditable(vertex));
            EXPECT_TRUE(vertex->weightsNeeded);
            EXPECT_EQ(vertex->selectionWeight, 1.0);
        }
        // Both sides are sorted, so only which vertices are editable is compared, not their order
        // in the vertex list.
        for (auto& list : editable)
            std::sort(list.begin(), list.end());
        auto expected = c.editable;
        for (auto& list : expected)
            std::sort(list.begin(), list.end());
        EXPECT_EQ(editable, expected);
    }
}

TEST_F(EngineFixture, GlobalIndicesAreSharedByPathAndDense)
{
    // Mesh 2 uses joint3 and joint1 (in that physical order of its own skin cluster: joint1, joint3).
    const host::MeshNodes other = quadPlane("pPlane2");
    // Eight weights of 0.5: four vertices times two joints.
    host::bindSkin(other.shape, {scene.joints[0], scene.joints[2]}, std::vector<double>(8, 0.5));
    select({0}); // first row: joint1 and joint2 used
    engine.objects.add(pathOf(other.shape));
    engine.execute();
    ASSERT_EQ(engine.geometries.size(), 2u);
    GeometryInfo& first = *engine.geometries[0];
    GeometryInfo& second = *engine.geometries[1];

    // The joints are numbered in the order the run meets them, from 0 with no gaps. That leaves
    // nextGlobalIndex at 3.
    const std::uint64_t joint1 = engine.getInfluenceGlobalIndex(pathOf(scene.joints[0]));
    const std::uint64_t joint2 = engine.getInfluenceGlobalIndex(pathOf(scene.joints[1]));
    const std::uint64_t joint3 = engine.getInfluenceGlobalIndex(pathOf(scene.joints[2]));
    EXPECT_EQ(joint1, 0u);
    EXPECT_EQ(joint2, 1u);
    EXPECT_EQ(joint3, 2u);
    EXPECT_EQ(engine.nextGlobalIndex, 3u);
    // The first mesh also has joint3, used by the second mesh: it is mapped there too, weight 0.
    EXPECT_EQ(first.numVertWeights(), 3u);
    EXPECT_EQ(first.usedInfluences, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(second.usedInfluences, (std::vector<bool>{true, false, true}));
    // In the second skin cluster, joint3 has logical index 1, following joint1 at 0.
    EXPECT_EQ(second.inflGlobalToLogical.at(joint3), 1u);
    EXPECT_EQ(engine.getVertList()[0]->weights[joint3], 0.0);

    // Each call hands out a new index. The next check shows these indices are not added to
    // globalInfluenceIndices, which still holds the three joints.
    EXPECT_NE(engine.getTransparencyGlobalIndex(), engine.getTransparencyGlobalIndex());
    EXPECT_EQ(engine.getInfluenceGlobalIndex(pathOf(scene.joints[2])), joint3);
    EXPECT_EQ(engine.globalInfluenceIndices.size(), 3u);
}

TEST_F(EngineFixture, WritesTheResultsAndTheOldWeightsOnRedoAndUndo)
{
    select({0, 12});
    engine.compute = rigidTo(1); // joint2
    engine.execute();
    ASSERT_TRUE(engine.canUndo());
    std::vector<double> expected = original;
    // Vertices 0 and 12 become (0, 1, 0). All other entries keep their read values.
    for (unsigned v : {0u, 12u})
        for (unsigned i = 0; i < 3; ++i)
            expected[v * 3 + i] = i == 1 ? 1.0 : 0.0;
    // Two rounds show that redo and undo can be repeated and each write gives the same result.
    for (int round = 0; round < 2; ++round) {
        engine.writeSkinWeights();
        EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), expected) << round;
        engine.writeOldSkinWeights();
        EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), original) << round;
    }
}

TEST_F(EngineFixture, AnUnfinishedRunWritesNothingAndCannotBeUndone)
{
    select({0});
    engine.compute = rigidTo(1);
    engine.cancelAfterWork = true;
    engine.execute();
    EXPECT_FALSE(engine.canUndo());
    engine.writeSkinWeights();
    engine.writeOldSkinWeights();
    EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), original);
}

TEST_F(EngineFixture, LockedInfluencesKeepTheirShareOutOfTheFreeWeight)
{
    ASSERT_TRUE(host::setLock(scene.skinCluster, scene.joints[0], true));
    select({0, 12});
    engine.preserveLockedInfluences = true;
    engine.execute();
    GeometryInfo& mesh = *engine.geometries[0];
    EXPECT_EQ(mesh.lockedInfluences, (std::vector<bool>{true, false, false}));
    // With joint1 locked, vertex 0 of the first row (0.5, 0.5, 0) has 1 - 0.5 free. Vertex 12 of
    // the second row (0, 0.5, 0.5) has nothing locked, so all of 1.0 is free.
    EXPECT_DOUBLE_EQ(mesh.vertices[0]->totalFreeWeight, 0.5);
    EXPECT_DOUBLE_EQ(mesh.vertices[12]->totalFreeWeight, 1.0);
}

TEST_F(EngineFixture, DistanceSoftSelectionFallsOffOverTheRadius)
{
    // Vertex 0 selected; radius 0.4: vertex 2 (0.2 away) ends at 0.5, vertex 4 (0.4 away) is not
    // reached, the vertex above (1.0 away) neither.
    select({0});
    engine.softSelectionRadius = 0.4;
    engine.compute = rigidTo(2); // joint3
    engine.execute();
    // Vertex 4 is exactly at the radius, where the weight would be 0, so it is not editable.
    EXPECT_EQ(editableIndices(engine), (std::vector<unsigned>{0, 1, 2, 3}));
    GeometryInfo& mesh = *engine.geometries[0];
    // The expected weights follow falloff(1 - distance / radius). Vertex 1 at 0.1 gives 0.75,
    // vertex 2 at 0.2 gives 0.5 (sin 0, so exactly 0.5), and vertex 3 gives 0.25. Vertex 0 gives
    // (sin 1.57 + 1) / 2, just under 1.
    auto falloff = [](double w) { return (std::sin(w * 3.14 - 1.57) + 1) / 2; };
    EXPECT_NEAR(mesh.vertices[0]->selectionWeight, 0.99999984, 1e-8);
    EXPECT_NEAR(mesh.vertices[1]->selectionWeight, falloff(0.75), 1e-9);
    EXPECT_NEAR(mesh.vertices[2]->selectionWeight, 0.5, 1e-9);
    EXPECT_NEAR(mesh.vertices[3]->selectionWeight, falloff(0.25), 1e-9);

    engine.writeSkinWeights();
    const std::vector<double> written = skinWeights(scene.plane.shape, scene.skinCluster);
    // Vertex 0's weight 0.99999984 counts as the full effect; vertex 2 gets half of it.
    EXPECT_NEAR(written[0 * 3 + 2], 1.0, 1e-6);
    // Vertex 2 goes from (0.5, 0.5, 0) halfway to (0, 0, 1), which gives 0.25, 0.25 and 0.5.
    EXPECT_NEAR(written[2 * 3 + 0], 0.25, 1e-9);
    EXPECT_NEAR(written[2 * 3 + 2], 0.5, 1e-9);
    EXPECT_EQ(written[4 * 3 + 2], 0.0);
}

TEST_F(EngineFixture, ASoftSelectionRadiusOfZeroOrLessOrNotANumberIsOff)
{
    // None of the three radii spreads the selection, and NaN is covered along with 0 and a
    // negative value.
    for (double radius : {0.0, -0.4, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(radius);
        TestEngine run;
        run.objects.add(pathOf(scene.plane.shape), vertices({0}));
        run.softSelectionRadius = radius;
        run.compute = rigidTo(1);
        run.execute();
        EXPECT_EQ(editableIndices(run), std::vector<unsigned>{0});
        EXPECT_EQ(run.getVertList()[0]->selectionWeight, 1.0);
        run.writeSkinWeights();
        // Entry 1 is vertex 0's joint2 weight, fully moved to 1.
        EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster)[1], 1.0) << "full effect";
        run.writeOldSkinWeights();
    }
}

TEST_F(EngineFixture, NativeSoftSelectionTakesTheRichSelectionAndItsWeights)
{
    MSelectionList rich;
    // Vertex 3 has soft weight 0.25 and vertex 5 has 1.0.
    rich.add(pathOf(scene.plane.shape), vertices({3, 5}, {0.25f, 1.0f}));
    host::setRichSelection(rich);
    host::setSoftSelection(true);
    engine.objects.add(pathOf(scene.plane.shape), vertices({9})); // replaced by the rich selection
    engine.nativeSoftSelection = true;
    engine.compute = rigidTo(1);
    engine.execute();
    EXPECT_EQ(editableIndices(engine), (std::vector<unsigned>{3, 5}));
    engine.writeSkinWeights();
    const std::vector<double> written = skinWeights(scene.plane.shape, scene.skinCluster);
    // Vertex 3 moves a quarter of the way from (0.5, 0.5, 0) to (0, 1, 0): joint1 0.5 × 0.75 =
    // 0.375 and joint2 0.25 + 0.375.
    EXPECT_NEAR(written[3 * 3 + 0], 0.5 * 0.75, 1e-7);
    EXPECT_NEAR(written[3 * 3 + 1], 0.25 + 0.5 * 0.75, 1e-7);
    EXPECT_EQ(written[5 * 3 + 1], 1.0);
    // Vertex 9 from the engine's own objects is not edited and keeps its 0.5.
    EXPECT_EQ(written[9 * 3 + 1], 0.5);

    // Without a rich selection the active selection stands in, its vertices weighing 1.
    host::setSoftSelection(false);
    MSelectionList active;
    active.add(pathOf(scene.plane.shape), vertices({8}));
    host::setActiveSelection(active);
    TestEngine fallback;
    fallback.nativeSoftSelection = true;
    // This run has no computation. It only checks which vertices are taken and their weights.
    fallback.execute();
    EXPECT_EQ(editableIndices(fallback), std::vector<unsigned>{8});
    EXPECT_EQ(fallback.getVertList()[0]->selectionWeight, 1.0);
}

namespace {

// The plane with a layer data node, one layer (current) whose rows hold joint1 at v / 100 and
// joint2 at 0.3, and a column of a logical index (7) that the skin cluster does not have.
struct LayeredFixture : EngineFixture {
    void SetUp() override
    {
        // The layer node types are loaded before the scene and its layer are built.
        loadLayerDataTypes();
        EngineFixture::SetUp();
        attachLayer(scene.skinCluster, scene.plane.shape);
    }
    void TearDown() override { host::newScene(); }

    // Connects the skin cluster's message plug to a new layer data node, finds the mesh's layer
    // manager through the shape, and builds one layer last under the root. Flattening is suspended
    // while columns 0, 1 and 7 are added and filled, one row per mesh vertex.
    SkinLayer* attachLayer(const MObject& skinCluster, const MObject& shape)
    {
        MObject node = host::createNode(vxSkinLayerDataNode::NODENAME, "VarnwickData_skinCluster1");
        EXPECT_TRUE(host::connect(MFnDependencyNode(skinCluster).findPlug("message"),
                                  MFnDependencyNode(node).findPlug("skinCluster")));
        MDagPath path = pathOf(shape);
        manager = SkinLayerManager::findManager(path);
        EXPECT_NE(manager, nullptr);
        Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
        layer = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        layer->setParent(manager->getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
        const unsigned count = manager->getMeshVertCount();
        for (unsigned logical : {0u, 1u, 7u})
            layer->weights.addInfluenceMapping(count, logical);
        for (unsigned v = 0; v < count; ++v) {
            *layer->weights.getLogicalInfluence(0, v) = v / 100.0;
            *layer->weights.getLogicalInfluence(1, v) = 0.3;
            *layer->weights.getLogicalInfluence(7, v) = 0.05;
        }
        manager->setCurrentLayer(layer);
        return layer;
    }

    double cell(unsigned logical, unsigned v) const
    {
        const double* value = layer->weights.getLogicalInfluence(logical, v);
        // A column the layer lacks reads as -1, so a missing column shows up differently from a 0.
        return value ? *value : -1.0;
    }

    SkinLayerManager* manager = nullptr;
    SkinLayer* layer = nullptr;
};

} // namespace

TEST_F(LayeredFixture, ReadsTheCurrentLayerWithItsTransparency)
{
    *layer->weights.getLogicalInfluence(0, 2) = 0.0;
    *layer->weights.getLogicalInfluence(1, 2) = 0.0;
    // Vertex 2's row holds only the 0.05 of column 7, which the skin cluster lacks.
    select({0, 2, 5});
    engine.execute();
    GeometryInfo& mesh = *engine.geometries[0];
    ASSERT_EQ(mesh.layer, layer);
    // Global indices: the transparency first, then the layer's columns that the skin cluster has.
    const std::uint64_t transparency = mesh.inflLogicalToGlobal.at(GeometryInfo::TRANSPARENCY_INFLUENCE);
    EXPECT_EQ(transparency, 0u);
    // Column 7 is not used, since the skin cluster has no logical index 7.
    EXPECT_EQ(mesh.usedLogicalInfluences, (std::set<std::uint32_t>{0, 1, GeometryInfo::TRANSPARENCY_INFLUENCE}));
    const std::uint64_t joint1 = mesh.inflLogicalToGlobal.at(0), joint2 = mesh.inflLogicalToGlobal.at(1);
    WeightedVertex& v5 = *mesh.vertices[5];
    EXPECT_DOUBLE_EQ(v5.weights[joint1], 0.05);
    EXPECT_DOUBLE_EQ(v5.weights[joint2], 0.3);
    // Vertex 5 holds 0.05 + 0.3, so transparency takes 1 - 0.35 = 0.65.
    EXPECT_DOUBLE_EQ(v5.weights[transparency], 0.65);
    EXPECT_EQ(mesh.vertices[2]->weights[transparency], 1.0) << "an empty row is all transparency";
    EXPECT_EQ(mesh.lockedInfluences, std::vector<bool>(mesh.numVertWeights(), false));
}

TEST_F(LayeredFixture, WritesIntoTheLayerUnderASnapshotThatUndoRestores)
{
    select({4});
    // Vertex 4 gets transparency 0.2 and joint3 0.8, found by logical index 2 of the skin cluster.
    // useAllInfluences is set for this run.
    engine.compute = [](WeightedVertex& vertex, double* result) {
        // Everything to joint3, which the layer has no column for; the transparency keeps 0.2.
        GeometryInfo& mesh = *vertex.geometry;
        for (std::uint64_t i = 0; i < mesh.numVertWeights(); ++i)
            result[i] = 0.0;
        result[mesh.inflLogicalToGlobal.at(GeometryInfo::TRANSPARENCY_INFLUENCE)] = 0.2;
        MDagPath joint3;
        EXPECT_TRUE(mesh.getLogicalInfluencePath(2, joint3));
        result[mesh.engine->getInfluenceGlobalIndex(joint3)] = 0.8;
    };
    engine.useAllInfluences = true;
    engine.execute();
    for (int round = 0; round < 2; ++round) {
        engine.writeSkinWeights();
        EXPECT_EQ(cell(0, 4), 0.0) << round;
        EXPECT_EQ(cell(1, 4), 0.0) << round;
        EXPECT_EQ(cell(2, 4), 0.8) << round;
        // The layer row of vertex 4 now holds nothing in columns 0 and 1, and a new column 2 holds
        // 0.8.
        EXPECT_EQ(cell(7, 4), 0.05) << round << ": a column the skin cluster lacks is not written";
        EXPECT_EQ(cell(0, 5), 0.05) << round << ": other rows untouched";
        const std::vector<double> skin = skinWeights(scene.plane.shape, scene.skinCluster);
        EXPECT_GT(skin[4 * 3 + 2], 0.9) << round << ": the layer was mixed into the skin cluster";

        engine.writeOldSkinWeights();
        // Undo puts back 4 / 100 and 0.3. Column 2 stays and holds 0, since cell would give -1 for
        // a missing column.
        EXPECT_EQ(cell(0, 4), 0.04) << round;
        EXPECT_EQ(cell(1, 4), 0.3) << round;
        EXPECT_EQ(cell(2, 4), 0.0) << round << ": the new column is 0 again";
    }
}

TEST_F(LayeredFixture, LayerRowsAboveOneAreRefusedOnRead)
{
    *layer->weights.getLogicalInfluence(1, 3) = 0.99; // 0.03 + 0.99
    select({3});
    host::clearOutput();
    // The run throws on read, reports exactly one error, and is left unable to undo.
    try {
        engine.execute();
        FAIL() << "a layer row summing to 1.02 was read";
    } catch (const StatusException& error) {
        EXPECT_EQ(error.getStatus(), MStatus::kFailure);
    }
    EXPECT_FALSE(engine.canUndo());
    const std::vector<host::OutputRecord> output = host::outputRecords();
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].kind, host::OutputKind::Error);
    EXPECT_EQ(output[0].text, "Varnwick: the layer weights of pPlaneShape1.vtx[3] sum to 1.02, more than 1; the "
                              "weights were not changed");
}

TEST_F(LayeredFixture, ResultsALayerCannotHoldAreRefusedBeforeAnyMeshIsWritten)
{
    // A second skinned mesh without layer, first in the run, and the layered plane second.
    const host::MeshNodes other = quadPlane("pPlane2");
    const MObject otherSkin = host::bindSkin(other.shape, {scene.joints[0], scene.joints[1]});
    const std::vector<double> otherOriginal = skinWeights(other.shape, otherSkin);

    // Each value is outside what a layer cell may hold: below 0, above 1, or not a number.
    for (double bad : {-0.01, 1.01, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        TestEngine run;
        run.objects.add(pathOf(other.shape));
        run.objects.add(pathOf(scene.plane.shape), vertices({6}));
        // The mesh without a layer gets a valid change, and the layered plane gets the bad value
        // in joint1's slot. This shows the refusal stops the earlier mesh from being written too.
        run.compute = [bad](WeightedVertex& vertex, double* result) {
            GeometryInfo& mesh = *vertex.geometry;
            for (std::uint64_t i = 0; i < mesh.numVertWeights(); ++i)
                result[i] = vertex.weights[i];
            if (mesh.layer)
                result[mesh.inflLogicalToGlobal.at(0)] = bad;
            else
                result[0] = 1.0, result[1] = 0.0;
        };
        run.execute();
        ASSERT_TRUE(run.canUndo());
        EXPECT_THROW(run.writeSkinWeights(), StatusException);
        // Nothing is written: pPlane2 keeps its weights, vertex 6's cell keeps 6 / 100, and no
        // layer snapshot is taken.
        EXPECT_EQ(skinWeights(other.shape, otherSkin), otherOriginal);
        EXPECT_EQ(cell(0, 6), 0.06);
        EXPECT_EQ(run.geometries[1]->layerSnapshot, nullptr);
    }
}

TEST_F(LayeredFixture, TwoLayeredMeshesCarryTheirOwnTransparency)
{
    const host::MeshNodes other = quadPlane("pPlane2");
    const MObject otherSkin = host::bindSkin(other.shape, {scene.joints[0], scene.joints[1]});
    SkinLayer* first = layer;
    attachLayer(otherSkin, other.shape);
    select({0});
    engine.objects.add(pathOf(other.shape), vertices({0}));
    engine.execute();
    ASSERT_EQ(engine.geometries.size(), 2u);
    EXPECT_EQ(engine.geometries[0]->layer, first);
    EXPECT_EQ(engine.geometries[1]->layer, layer);
    const auto transparency = [](GeometryInfo* mesh) {
        return mesh->inflLogicalToGlobal.at(GeometryInfo::TRANSPARENCY_INFLUENCE);
    };
    // Each layered mesh gets its own transparency index. Joint1 keeps one shared global index
    // across both.
    EXPECT_NE(transparency(engine.geometries[0]), transparency(engine.geometries[1]));
    EXPECT_EQ(engine.geometries[0]->inflLogicalToGlobal.at(0), engine.geometries[1]->inflLogicalToGlobal.at(0));
}

TEST_F(EngineFixture, AFailedMeshWritePutsBackTheMeshesWrittenBeforeIt)
{
    const host::MeshNodes other = quadPlane("pPlane2");
    const MObject otherSkin = host::bindSkin(other.shape, {scene.joints[0], scene.joints[2]},
                                             std::vector<double>(8, 0.5));
    select({0});
    engine.objects.add(pathOf(other.shape));
    engine.compute = rigidTo(0);
    engine.execute();
    // The second mesh loses an influence after the run: its write is refused by the host.
    ASSERT_TRUE(host::removeInfluence(otherSkin, scene.joints[2]));
    EXPECT_THROW(engine.writeSkinWeights(), StatusException);
    EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), original);
}

TEST_F(EngineFixture, ARecordFlaggedAfterTheReadIsNeitherWrittenNorPutBack)
{
    select({0});
    engine.compute = rigidTo(1);
    engine.execute();
    // A record flagged after the read has no old weights, so the expected result changes only
    // vertex 0, to (0, 1, 0).
    engine.geometries[0]->initVertex(5)->weightsNeeded = true; // no weights were read for it
    std::vector<double> expected = original;
    expected[0] = 0.0;
    expected[1] = 1.0;
    engine.writeSkinWeights();
    EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), expected);
    engine.writeOldSkinWeights();
    EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), original);
}

TEST_F(EngineFixture, InvisibleVerticesAreNeitherNeighboursNorInTheVolumeCloud)
{
    // Vertex 1 (0.1 from vertex 0) is invisible; the volume radius 0.15 would reach it.
    select({0});
    // Vertex 0 is listed too but stays editable. Vertex 2 is listed under the transform path,
    // which is not the run's shape path, so it is ignored.
    engine.invisibleVerts.add(pathOf(scene.plane.shape), vertices({1, 0}));
    engine.invisibleVerts.add(pathOf(scene.plane.transform), vertices({2})); // not the run's path
    engine.volumeAssociationRadius = 0.15;
    engine.execute();
    GeometryInfo& mesh = *engine.geometries[0];
    EXPECT_EQ(mesh.invisibleVertIndices, (std::set<std::uint64_t>{0, 1}));
    EXPECT_FALSE(mesh.isInvisibleVert(0)) << "an editable vertex is never invisible";
    EXPECT_EQ(mesh.vertices[1], nullptr);
    // Vertex 2, 0.2 away, is outside the 0.15 radius, yet it still has a record.
    ASSERT_NE(mesh.vertices[2], nullptr) << "every visible vertex is in the cloud";
    WeightedVertex& v0 = *mesh.vertices[0];
    v0.initNeighbours();
    std::set<unsigned> found;
    for (const auto& neighbour : v0.neighbours)
        found.insert(static_cast<unsigned>(neighbour.first->index));
    // Vertex 1 is excluded both as an edge neighbour and from the volume search. Only vertex 11 of
    // the second row remains.
    EXPECT_EQ(found, (std::set<unsigned>{11}));
    EXPECT_EQ(mesh.vertices[1], nullptr);
}

TEST_F(LayeredFixture, WithoutACurrentLayerTheSkinClusterIsReadAndItsLocksHold)
{
    ASSERT_TRUE(host::setLock(scene.skinCluster, scene.joints[0], true));
    for (bool current : {true, false}) {
        SCOPED_TRACE(current);
        manager->setCurrentLayer(current ? layer : nullptr);
        // The layer is mixed into the skin cluster, where joint1 weighs more than the layer's 0.1;
        // the engine normalises the row it reads there over the influences it uses.
        const std::vector<double> skin = skinWeights(scene.plane.shape, scene.skinCluster);
        // Vertex 10's joint1 share of the skin cluster row, normalised over the three joints.
        const double mixed = skin[10 * 3] / (skin[10 * 3] + skin[10 * 3 + 1] + skin[10 * 3 + 2]);
        EXPECT_GT(mixed, 0.1);
        TestEngine run;
        run.objects.add(pathOf(scene.plane.shape), vertices({10}));
        run.preserveLockedInfluences = true;
        run.execute();
        GeometryInfo& mesh = *run.geometries[0];
        EXPECT_EQ(mesh.layer, current ? layer : nullptr);
        EXPECT_EQ(mesh.inflLogicalToGlobal.count(GeometryInfo::TRANSPARENCY_INFLUENCE), current ? 1u : 0u);
        const std::uint64_t joint1 = mesh.inflLogicalToGlobal.at(0);
        // Joint1 is locked on the skin cluster. The lock applies only when the skin cluster itself
        // is read.
        EXPECT_EQ(mesh.lockedInfluences[joint1], !current) << "a layered mesh has no locks";
        EXPECT_DOUBLE_EQ(mesh.vertices[10]->weights[joint1], current ? 0.1 : mixed);
    }
}

TEST_F(EngineFixture, WeldedCopiesFollowTheSelectionWeightOfTheVertexTheyAreWeldedTo)
{
    // A second plane on the same points and weights: each of its vertices welds to the plane's.
    const SkinnedPlaneScene second = addSecondPlane(scene, 10, 1, original);
    const host::MeshNodes& copy = second.plane;
    const MObject copySkin = second.skinCluster;
    select({0});
    // The copy is added with an empty component list. The run still holds two meshes, and the soft
    // selection reaches the copy's vertices through the welds.
    engine.objects.add(pathOf(copy.shape), vertices({}));
    // The copies sit on the same points, well inside 0.05. The 0.4 soft radius reaches vertices 0
    // to 3 as in the distance test.
    engine.volumeAssociationRadius = 0.05;
    engine.softSelectionRadius = 0.4;
    engine.compute = rigidTo(2);
    engine.execute();
    ASSERT_EQ(engine.geometries.size(), 2u);
    // Which of two coincident vertices becomes the weld parent depends on the order of the spread.
    for (unsigned v : {0u, 1u, 2u, 3u}) {
        WeightedVertex* a = engine.geometries[0]->vertices[v];
        WeightedVertex* b = engine.geometries[1]->vertices[v];
        ASSERT_TRUE(a && b) << v;
        EXPECT_TRUE(a->weldParent == b || b->weldParent == a) << v;
        EXPECT_TRUE(engine.isEditable(a) && engine.isEditable(b)) << v;
    }
    engine.writeSkinWeights();
    // Welded pairs get the same result, so both meshes end with the same weights. Vertex 2's
    // joint3 weight is the 0.5 at half selection weight.
    EXPECT_EQ(skinWeights(copy.shape, copySkin), skinWeights(scene.plane.shape, scene.skinCluster));
    EXPECT_NEAR(skinWeights(copy.shape, copySkin)[2 * 3 + 2], 0.5, 1e-9);
    engine.writeOldSkinWeights();
    EXPECT_EQ(skinWeights(copy.shape, copySkin), original);
}
