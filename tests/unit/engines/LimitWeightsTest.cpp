#include "engines/LimitWeights.h"
#include "layers/SkinRowsRecord.h"

#include "support/EngineTestSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A plane of 5 x 2 vertices bound to three joints; vertex 0 weighs (0.5, 0.3, 0.2), vertex 1
// (0.4, 0.4, 0.2), the others (0.2, 0.3, 0.5).
struct LimitFixture : testing::Test {
    void SetUp() override
    {
        std::vector<double> weights = {0.5, 0.3, 0.2, 0.4, 0.4, 0.2};
        for (unsigned v = 2; v < 10; ++v)
            weights.insert(weights.end(), {0.2, 0.3, 0.5});
        scene = makeSkinnedPlane(4, 1, 3, weights);
        original = skinWeights(scene.plane.shape, scene.skinCluster);
        engine.objects.add(pathOf(scene.plane.shape), vertices({0, 1}));
    }

    // The original weights with the rows of vertices 0 and 1 replaced.
    std::vector<double> withRows(const std::vector<double>& row0, const std::vector<double>& row1) const
    {
        std::vector<double> expected = original;
        for (unsigned i = 0; i < 3; ++i) {
            expected[i] = row0[i];
            expected[3 + i] = row1[i];
        }
        return expected;
    }

    SkinnedPlaneScene scene;
    std::vector<double> original;
    LimitWeights engine;
};

} // namespace

TEST_F(LimitFixture, KeepsTheLargestWeightsRenormalisedAndUndoRestores)
{
    engine.limit = 2;
    engine.execute();
    ASSERT_TRUE(engine.canUndo());
    // 0.2 dropped: 0.5 / 0.8 and 0.3 / 0.8; the tie 0.4, 0.4 keeps both.
    const std::vector<double> expected = withRows({0.625, 0.375, 0.0}, {0.5, 0.5, 0.0});
    for (int round = 0; round < 2; ++round) {
        engine.writeSkinWeights();
        expectNear(skinWeights(scene.plane.shape, scene.skinCluster), expected);
        engine.writeOldSkinWeights();
        EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), original);
    }
}

TEST_F(LimitFixture, IntensityMixesTowardsTheWeightsFromBefore)
{
    engine.limit = 2;
    const struct {
        double intensity;
        std::vector<double> row0, row1;
    } cases[] = {
        {0.5, {0.5625, 0.3375, 0.1}, {0.45, 0.45, 0.1}},
        {0.0, {0.5, 0.3, 0.2}, {0.4, 0.4, 0.2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intensity);
        LimitWeights run;
        run.limit = 2;
        run.objects = engine.objects;
        run.setIntensity(c.intensity);
        run.execute();
        run.writeSkinWeights();
        expectNear(skinWeights(scene.plane.shape, scene.skinCluster), withRows(c.row0, c.row1));
        run.writeOldSkinWeights();
    }
}

TEST_F(LimitFixture, ALockedInfluenceIsLimitedLikeAnyOther)
{
    ASSERT_TRUE(host::setLock(scene.skinCluster, scene.joints[2], true));
    engine.preserveLockedInfluences = true;
    engine.limit = 2;
    engine.execute();
    engine.writeSkinWeights();
    expectNear(skinWeights(scene.plane.shape, scene.skinCluster), withRows({0.625, 0.375, 0.0}, {0.5, 0.5, 0.0}));
}

TEST_F(LimitFixture, ByDefaultFourInfluencesRemain)
{
    EXPECT_EQ(engine.limit, 4u);
    engine.execute();
    engine.writeSkinWeights();
    EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), original);
}

TEST(LimitWeightsRows, OnlyTheRowsThatChangeAreWrittenAndKeptForUndo)
{
    // Vertex 3 weighs (0.5, 0.3, 0.2) and changes under a limit of 2; every other vertex already
    // holds two normalised weights and keeps them.
    std::vector<double> weights;
    for (unsigned v = 0; v < 10; ++v) {
        const std::vector<double> row = v == 3 ? std::vector<double>{0.5, 0.3, 0.2} : std::vector<double>{0.6, 0.4, 0.0};
        weights.insert(weights.end(), row.begin(), row.end());
    }
    SkinnedPlaneScene scene = makeSkinnedPlane(4, 1, 3, weights);
    const std::vector<double> original = skinWeights(scene.plane.shape, scene.skinCluster);
    LimitWeights engine;
    engine.limit = 2;
    engine.objects.add(pathOf(scene.plane.shape));
    engine.execute();

    KeptSkinRows kept;
    kept.execute([&] { engine.writeSkinWeights(); });
    EXPECT_EQ(kept.shared()->rowCount(), 1u);
    std::vector<double> expected = original;
    expected[9] = 0.5 / 0.8;
    expected[10] = 0.3 / 0.8;
    expected[11] = 0.0;
    const std::vector<double> after = skinWeights(scene.plane.shape, scene.skinCluster);
    EXPECT_EQ(after, expected);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        kept.undo([&] { engine.writeOldSkinWeights(); });
        EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), original);
        kept.redo([&] { engine.writeSkinWeights(); });
        EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), after);
    }
}
