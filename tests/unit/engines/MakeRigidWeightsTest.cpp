#include "engines/MakeRigidWeights.h"

#include "engines/GeometryInfo.h"
#include "support/EngineTestSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A plane of 5 x 2 vertices (rows 0-4 and 5-9) bound to two joints. Two islands when columns 0-1
// and 3-4 are selected: {0, 1, 5, 6} weighing (1, 0), (0.5, 0.5), (1, 0), (0.5, 0.5), and
// {3, 4, 8, 9} weighing (0, 1), (0, 1), (0.2, 0.8), (0.2, 0.8); column 2 weighs (0.3, 0.7).
struct RigidFixture : testing::Test {
    void SetUp() override
    {
        const std::vector<std::vector<double>> rows = {{1, 0}, {0.5, 0.5}, {0.3, 0.7}, {0, 1},     {0, 1},
                                                       {1, 0}, {0.5, 0.5}, {0.3, 0.7}, {0.2, 0.8}, {0.2, 0.8}};
        std::vector<double> weights;
        for (const auto& row : rows)
            weights.insert(weights.end(), row.begin(), row.end());
        scene = makeSkinnedPlane(4, 1, 2, weights);
        original = skinWeights(scene.plane.shape, scene.skinCluster);
    }

    void run(MakeRigidWeights& engine, const std::vector<int>& selected)
    {
        engine.objects.add(pathOf(scene.plane.shape), vertices(selected));
        engine.execute();
        ASSERT_TRUE(engine.canUndo());
        engine.writeSkinWeights();
    }

    // The original weights with the given vertices set to the row.
    std::vector<double> withRow(std::vector<double> expected, const std::vector<int>& indices,
                                const std::vector<double>& row) const
    {
        for (int v : indices)
            for (unsigned i = 0; i < 2; ++i)
                expected[v * 2 + i] = row[i];
        return expected;
    }

    SkinnedPlaneScene scene;
    std::vector<double> original;
};

const std::vector<int> islandA = {0, 1, 5, 6};
const std::vector<int> islandB = {3, 4, 8, 9};

} // namespace

TEST_F(RigidFixture, EachIslandGetsItsOwnNormalisedSumAndUndoRestores)
{
    MakeRigidWeights engine;
    run(engine, {0, 1, 5, 6, 3, 4, 8, 9});
    // Island A sums to (3, 1), island B to (0.4, 3.6).
    const std::vector<double> expected =
        withRow(withRow(original, islandA, {0.75, 0.25}), islandB, {0.1, 0.9});
    expectNear(skinWeights(scene.plane.shape, scene.skinCluster), expected);
    engine.writeOldSkinWeights();
    EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), original);
    engine.writeSkinWeights();
    expectNear(skinWeights(scene.plane.shape, scene.skinCluster), expected);

    // The chain of island A runs from its root, the first vertex of the list, depth first.
    const GeometryInfo& mesh = *engine.geometries[0];
    auto* root = static_cast<RigidWeightsVertex*>(mesh.vertices[0]);
    std::vector<unsigned> chain;
    for (RigidWeightsVertex* member = root; member; member = member->nextInCluster) {
        EXPECT_EQ(member->clusterRoot, root);
        chain.push_back(static_cast<unsigned>(member->index));
    }
    std::vector<unsigned> sorted = chain;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<unsigned>{0, 1, 5, 6}));
}

TEST_F(RigidFixture, ASingleClusterSpansEveryIsland)
{
    MakeRigidWeights engine;
    engine.singleCluster = true;
    run(engine, {0, 1, 5, 6, 3, 4, 8, 9});
    // (3.4, 4.6) over 8 vertices.
    std::vector<int> both = islandA;
    both.insert(both.end(), islandB.begin(), islandB.end());
    expectNear(skinWeights(scene.plane.shape, scene.skinCluster), withRow(original, both, {0.425, 0.575}));
}

TEST_F(RigidFixture, IntensityAndALoneVertex)
{
    MakeRigidWeights engine;
    engine.setIntensity(0.5);
    run(engine, {0, 1, 5, 6, 2});
    // Vertex 2 is connected to 1 and so joins island A: (3.3, 1.7) / 5 = (0.66, 0.34); each member
    // ends half way from its own weights.
    std::vector<double> expected = original;
    for (int v : {0, 1, 2, 5, 6})
        for (unsigned i = 0; i < 2; ++i)
            expected[v * 2 + i] = original[v * 2 + i] + ((i == 0 ? 0.66 : 0.34) - original[v * 2 + i]) * 0.5;
    expectNear(skinWeights(scene.plane.shape, scene.skinCluster), expected);
    engine.writeOldSkinWeights();

    // A vertex whose neighbours are all unselected is a cluster of one: unchanged.
    MakeRigidWeights lone;
    run(lone, {7});
    expectNear(skinWeights(scene.plane.shape, scene.skinCluster), original);
}

TEST_F(RigidFixture, AnIslandOfAWholeLargeMeshIsCollectedWithoutDeepRecursion)
{
    // A strip of 200001 x 2 vertices selected whole: one island, every vertex the mean weight.
    const unsigned columns = 200001;
    host::newScene();
    host::PlaneOptions options;
    options.subdivisionsX = static_cast<int>(columns - 1);
    options.subdivisionsY = 1;
    const host::MeshNodes strip = host::polyPlane(options);
    const MObject j1 = host::createJointAt("joint1", MObject(), MPoint(0, 0, 0));
    const MObject j2 = host::createJointAt("joint2", j1, MPoint(1, 0, 0));
    std::vector<double> weights;
    for (unsigned v = 0; v < 2 * columns; ++v)
        weights.insert(weights.end(), {v == 0 ? 1.0 : 0.0, v == 0 ? 0.0 : 1.0});
    const MObject skin = host::bindSkin(strip.shape, {j1, j2}, weights);

    MakeRigidWeights engine;
    engine.objects.add(pathOf(strip.shape));
    engine.execute();
    engine.writeSkinWeights();
    const std::vector<double> result = skinWeights(strip.shape, skin);
    const double share = 1.0 / (2 * columns);
    for (unsigned v : {0u, 1u, columns, 2 * columns - 1}) {
        EXPECT_NEAR(result[v * 2], share, 1e-12) << v;
        EXPECT_NEAR(result[v * 2 + 1], 1.0 - share, 1e-12) << v;
    }
}

TEST(MakeRigidWeights, ASingleClusterOverMeshesWithDifferentInfluencesStaysWithinEachMesh)
{
    // Mesh a on j1 and j2, mesh b on j1 and j3, every vertex (0.5, 0.5). The root (a's vertex 0)
    // sums over its own slots j1, j2: a gives (2, 2), b (2, 0) as b has no j2: (2/3, 1/3). b's
    // vertices take the root's j1 and, lacking j2, are normalised over their own j1 and j3.
    host::newScene();
    host::PlaneOptions options;
    options.subdivisionsX = options.subdivisionsY = 1;
    options.name = "a";
    const host::MeshNodes a = host::polyPlane(options);
    options.name = "b";
    const host::MeshNodes b = host::polyPlane(options);
    const MObject j1 = host::createJointAt("j1", MObject(), MPoint(0, 0, 0));
    const MObject j2 = host::createJointAt("j2", MObject(), MPoint(1, 0, 0));
    const MObject j3 = host::createJointAt("j3", MObject(), MPoint(2, 0, 0));
    const std::vector<double> halves(8, 0.5);
    const MObject skinA = host::bindSkin(a.shape, {j1, j2}, halves);
    const MObject skinB = host::bindSkin(b.shape, {j1, j3}, halves);

    MakeRigidWeights engine;
    engine.singleCluster = true;
    engine.objects.add(pathOf(a.shape));
    engine.objects.add(pathOf(b.shape));
    engine.execute();
    ASSERT_EQ(engine.geometries.size(), 2u);
    EXPECT_EQ(engine.geometries[0]->numVertWeights(), 2u);
    EXPECT_EQ(engine.geometries[1]->numVertWeights(), 3u);
    engine.writeSkinWeights();
    const std::vector<double> weightsA = skinWeights(a.shape, skinA), weightsB = skinWeights(b.shape, skinB);
    for (unsigned v = 0; v < 4; ++v) {
        EXPECT_NEAR(weightsA[v * 2], 2.0 / 3.0, 1e-12) << v;
        EXPECT_NEAR(weightsA[v * 2 + 1], 1.0 / 3.0, 1e-12) << v;
        EXPECT_NEAR(weightsB[v * 2], 1.0, 1e-12) << v;
        EXPECT_NEAR(weightsB[v * 2 + 1], 0.0, 1e-12) << v;
    }
}
