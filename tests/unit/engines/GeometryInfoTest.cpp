/*
 * Tests how GeometryInfo binds a 3 x 2 plane skinned to three joints. A ReadOnlyEngine reads
 * vertices and weights but changes nothing, so each test sees only what binding and reading leave.
 * The tests cover one vertex record per point, the mapping from logical to physical influence
 * indices, refusal of a skin cluster with no input mesh, and skin cluster writes that touch only
 * the used influences while undo puts back whole rows.
 */
#include "engines/GeometryInfo.h"

#include "core/StatusException.h"
#include "engines/WeightedVertex.h"
#include "engines/WeightsModifierEngine.h"
#include "support/EngineTestSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/Scene.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// execute only builds the vertex list and reads the skin weights, then calls finished(), so the
// geometries hold the bound state with nothing solved.
struct ReadOnlyEngine : WeightsModifierEngine {
    void execute() override
    {
        initVertList();
        initSkinWeights();
        finished();
    }
};

// A bound record of a plane of 3 x 2 vertices and three joints, with no weights read yet.
struct GeometryFixture : testing::Test {
    void SetUp() override
    {
        // Subdivisions 2 by 1 give (2 + 1) x (1 + 1) = 6 vertices, indices 0 to 5.
        scene = makeSkinnedPlane(2, 1, 3);
        // The path and skin cluster are set by hand and init() is not called here, so each test
        // chooses when binding happens.
        mesh = engine.addGeometry(engine.createGeometryInfoInstance());
        mesh->meshPath = pathOf(scene.plane.shape);
        mesh->skinCluster = scene.skinCluster;
    }

    SkinnedPlaneScene scene;
    ReadOnlyEngine engine;
    GeometryInfo* mesh = nullptr;
};

} // namespace

TEST_F(GeometryFixture, BindsTheInfluencesUnderTheirIndicesAndOneSlotPerInputPoint)
{
    mesh->init();
    EXPECT_EQ(mesh->vertices.size(), 6u);
    // Index 6 is one past the last of the six vertices, so no record is made.
    EXPECT_EQ(mesh->initVertex(6), nullptr);
    WeightedVertex* record = mesh->initVertex(5);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->index, 5u);
    EXPECT_EQ(mesh->initVertex(5), record) << "one record per vertex";

    EXPECT_EQ(mesh->inflData.paths.length(), 3u);
    // Logical 2 is already bound to physical 2. The unknown logical 9 takes the next physical
    // slot, 3, after the three joint paths.
    EXPECT_EQ(mesh->addLogicalMapping(2), 2u) << "a known logical index keeps its physical index";
    EXPECT_EQ(mesh->addLogicalMapping(9), 3u);
    MDagPath path;
    EXPECT_TRUE(mesh->getLogicalInfluencePath(1, path));
    EXPECT_EQ(path.fullPathName(), pathOf(scene.joints[1]).fullPathName());
    MDagPath untouched = pathOf(scene.joints[0]);
    // Logical 9 maps to physical 3, which is past the three paths. Logical 4 has no mapping at
    // all. Both calls return false and leave the output path as it was, which is checked just
    // below.
    EXPECT_FALSE(mesh->getLogicalInfluencePath(9, untouched)) << "a physical index past the paths";
    EXPECT_FALSE(mesh->getLogicalInfluencePath(4, untouched));
    EXPECT_EQ(untouched.fullPathName(), pathOf(scene.joints[0]).fullPathName());

    // The call is repeated on purpose: the duplicate must not add a slot. Only global slot 3 is
    // marked used, and the vertex weight count becomes 4.
    mesh->addLogicalToGlobalMapping(1, 3);
    mesh->addLogicalToGlobalMapping(1, 3);
    EXPECT_EQ(mesh->usedInfluences, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(mesh->numVertWeights(), 4u);
    EXPECT_EQ(mesh->inflGlobalToLogical.at(3), 1u);
}

TEST_F(GeometryFixture, ASkinClusterWithoutInputMeshIsRefusedOnBinding)
{
    MFnDependencyNode skin(scene.skinCluster);
    // The first child of input element 0 is the plug the mesh feeds. Cutting its one source leaves
    // init() with no mesh to build.
    MPlug input = skin.findPlug("input").elementByLogicalIndex(0).child(0);
    MPlugArray sources;
    ASSERT_TRUE(input.connectedTo(sources, true, false));
    ASSERT_EQ(sources.length(), 1u);
    ASSERT_TRUE(host::disconnect(sources[0], input));
    try {
        mesh->init();
        FAIL() << "bound without input mesh";
    } catch (const StatusException& error) {
        // The refusal arrives as a StatusException whose message must name the MFnMesh creation
        // step.
        EXPECT_NE(std::string(error.what()).find("MFnMesh creation in geomInfo init()"), std::string::npos)
            << error.what();
    }
}

TEST(GeometryInfo, InSkinClusterModeOnlyUsedInfluencesAreWrittenAndUndoPutsBackWholeRows)
{
    // Vertex 0 weighs on joint1 and joint2 only: joint3 is unused and not written, yet undo puts
    // back the whole row.
    std::vector<double> weights = {0.6, 0.4, 0.0};
    // Vertices 1 to 5 weigh (0.2, 0.3, 0.5) each. Only vertex 0 has a zero weight, on the third
    // joint.
    for (unsigned v = 1; v < 6; ++v)
        weights.insert(weights.end(), {0.2, 0.3, 0.5});
    const SkinnedPlaneScene scene = makeSkinnedPlane(2, 1, 3, weights);
    ReadOnlyEngine run;
    // Only vertex 0 is selected, so the used influences come from its row alone.
    run.objects.add(pathOf(scene.plane.shape), vertices({0}));
    run.execute();
    GeometryInfo& bound = *run.geometries[0];
    // Logical 2 is absent because vertex 0 weighs 0 on it.
    EXPECT_EQ(bound.usedLogicalInfluences, (std::set<std::uint32_t>{0, 1}));
    WeightedVertex& v0 = *bound.vertices[0];
    // Only the two used slots change. Row 0 goes from (0.6, 0.4, 0) to (0.1, 0.9, 0).
    v0.weights[0] = 0.1;
    v0.weights[1] = 0.9;
    const std::vector<double> original = skinWeights(scene.plane.shape, scene.skinCluster);
    run.writeSkinWeights();
    std::vector<double> expected = original;
    expected[0] = 0.1;
    expected[1] = 0.9;
    EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), expected);
    ASSERT_TRUE(bound.oldWeights);
    // The undo copy holds all three influences of vertex 0, not just the two that were written.
    EXPECT_EQ(bound.oldWeights->length(), 3u);
    run.writeOldSkinWeights();
    EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), original);
}
