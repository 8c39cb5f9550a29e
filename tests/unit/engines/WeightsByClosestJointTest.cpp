#include "engines/WeightsByClosestJoint.h"

#include "support/EngineTestSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A plane of 5 x 2 vertices at x = -0.5, -0.25, 0, 0.25, 0.5 (z = 0.5, then -0.5), every vertex
// weighing (0.2, 0.3, 0.5) on the chain joint1 (-1, 0, 0), joint2 (0, 0, 0), joint3 (1, 0, 0).
// Segments: joint1 to joint2, joint2 to joint3, and joint3's point. At x = 0 joint1 and joint2
// tie at 0.5 and joint1, first in the skin cluster, wins.
struct ClosestJointFixture : testing::Test {
    void SetUp() override
    {
        std::vector<double> weights;
        for (unsigned v = 0; v < 10; ++v)
            weights.insert(weights.end(), {0.2, 0.3, 0.5});
        scene = makeSkinnedPlane(4, 1, 3, weights);
        original = skinWeights(scene.plane.shape, scene.skinCluster);
    }

    // The weights with every vertex of a column (x index 0..4) given to the joints listed per
    // column, as rows.
    std::vector<double> byColumn(const std::vector<std::vector<double>>& rows) const
    {
        std::vector<double> expected;
        for (unsigned v = 0; v < 10; ++v)
            expected.insert(expected.end(), rows[v % 5].begin(), rows[v % 5].end());
        return expected;
    }

    void expectNear(const std::vector<double>& actual, const std::vector<double>& expected) const
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-12) << "vertex " << i / 3 << " joint " << i % 3 + 1;
    }

    SkinnedPlaneScene scene;
    std::vector<double> original;
};

const std::vector<double> J1 = {1, 0, 0}, J2 = {0, 1, 0}, J3 = {0, 0, 1};

} // namespace

TEST_F(ClosestJointFixture, EachVertexGoesToTheClosestCandidateSegment)
{
    const MObject stranger = host::createJointAt("stranger", MObject(), MPoint(0, 5, 0));
    const struct {
        const char* name;
        std::vector<MObject> include;
        std::vector<std::vector<double>> columns;
    } cases[] = {
        {"every influence", {}, {J1, J1, J1, J2, J2}},
        {"joint3 only", {scene.joints[2]}, {J3, J3, J3, J3, J3}},
        {"joint2 and joint3: joint2 keeps its segment to joint3", {scene.joints[1], scene.joints[2]},
         {J2, J2, J2, J2, J2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WeightsByClosestJoint engine;
        engine.useIntersections = false;
        engine.objects.add(pathOf(scene.plane.shape));
        for (const MObject& joint : c.include)
            engine.includeJoints.add(pathOf(joint));
        engine.execute();
        ASSERT_TRUE(engine.canUndo());
        engine.writeSkinWeights();
        expectNear(skinWeights(scene.plane.shape, scene.skinCluster), byColumn(c.columns));
        engine.writeOldSkinWeights();
        EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), original);
        engine.writeSkinWeights();
        expectNear(skinWeights(scene.plane.shape, scene.skinCluster), byColumn(c.columns));
        engine.writeOldSkinWeights();
    }

    // No candidate influence on the mesh: its vertices keep their weights rather than losing all.
    WeightsByClosestJoint engine;
    engine.objects.add(pathOf(scene.plane.shape));
    engine.includeJoints.add(pathOf(stranger));
    engine.execute();
    engine.writeSkinWeights();
    EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), original);
}

TEST_F(ClosestJointFixture, LockedInfluencesKeepTheirWeightAndIntensityMixes)
{
    ASSERT_TRUE(host::setLock(scene.skinCluster, scene.joints[1], true));
    WeightsByClosestJoint locked;
    locked.preserveLockedInfluences = true;
    locked.useIntersections = false;
    locked.objects.add(pathOf(scene.plane.shape));
    locked.execute();
    locked.writeSkinWeights();
    // Free weight 0.7: onto joint1 beside the locked 0.3, or onto the locked joint2 itself.
    const std::vector<double> half = {0.7, 0.3, 0.0}, whole = {0.0, 1.0, 0.0};
    expectNear(skinWeights(scene.plane.shape, scene.skinCluster), byColumn({half, half, half, whole, whole}));
    locked.writeOldSkinWeights();

    WeightsByClosestJoint mixed;
    mixed.useIntersections = false;
    mixed.setIntensity(0.5);
    mixed.objects.add(pathOf(scene.plane.shape), vertices({0, 4}));
    mixed.execute();
    mixed.writeSkinWeights();
    std::vector<double> expected = original;
    for (unsigned i = 0; i < 3; ++i) {
        expected[i] = (original[i] + J1[i]) / 2;
        expected[12 + i] = (original[12 + i] + J2[i]) / 2;
    }
    expectNear(skinWeights(scene.plane.shape, scene.skinCluster), expected);
}

TEST(WeightsByClosestJoint, WithIntersectionsAHiddenCloserJointLosesToAVisibleOne)
{
    // Two sheets of one mesh: vertex 0 of the sheet at z = 0, and a larger sheet at z = 0.2.
    // Joint "hidden" lies 0.3 away behind the second sheet, joint "visible" 0.5 away in front.
    // The same with everything moved by (5, 0, 0) before binding: the rays are cast in the input
    // mesh's own space.
    for (double offset : {0.0, 5.0}) {
        SCOPED_TRACE(offset);
        host::newScene();
        MPointArray points;
        for (double z : {0.0, 0.2}) {
            const double s = z == 0.0 ? 1.0 : 2.0;
            points.append(MPoint(-s, -s, z));
            points.append(MPoint(s, -s, z));
            points.append(MPoint(s, s, z));
            points.append(MPoint(-s, s, z));
        }
        MIntArray counts, connects;
        for (int face = 0; face < 2; ++face) {
            counts.append(4);
            for (int k = 0; k < 4; ++k)
                connects.append(face * 4 + k);
        }
        const host::MeshNodes sheets = host::createMesh("sheets", points, counts, connects);
        const double move[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {offset, 0, 0, 1}};
        const MObject group = host::createTransform("group", MObject::kNullObj, MMatrix(move));
        ASSERT_TRUE(host::reparent(sheets.transform, group));
        const MObject hidden = host::createJointAt("hidden", MObject(), MPoint(offset - 1, -1, 0.3));
        const MObject visible = host::createJointAt("visible", MObject(), MPoint(offset - 1, -1, -0.5));
        const MObject skin = host::bindSkin(sheets.shape, {hidden, visible});

        for (bool intersections : {false, true}) {
            WeightsByClosestJoint engine;
            engine.useIntersections = intersections;
            engine.objects.add(pathOf(sheets.shape), vertices({0}));
            engine.execute();
            engine.writeSkinWeights();
            const std::vector<double> weights = skinWeights(sheets.shape, skin);
            EXPECT_EQ(weights[0], intersections ? 0.0 : 1.0) << intersections;
            EXPECT_EQ(weights[1], intersections ? 1.0 : 0.0) << intersections;
            engine.writeOldSkinWeights();
        }
    }
}
