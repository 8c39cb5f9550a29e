#include "engines/LimitWeights.h"

#include "engines/GeometryInfo.h"
#include "layers/SkinRowsRecord.h"

#include "support/EngineTestSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/Geometry.h>
#include <host/Progress.h>
#include <host/Skinning.h>

#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MPlug.h>
#include <maya/MSelectionList.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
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

namespace {

// A run without vertex records (rowsWithoutRecords, the default where nothing mixes results back)
// must leave every skin cluster as the run through the records does: the same elements with the
// same bits after the write, the undo and the redo, and the same rows kept for undo.
struct RowsPassScene {
    std::vector<SkinnedPlaneScene> meshes;
    MSelectionList objects;
};

// Every existing "weights" element of every vertex, as (vertex, logical index, bits of the value).
std::vector<std::uint64_t> elementsOf(const SkinnedPlaneScene& mesh)
{
    std::vector<std::uint64_t> found;
    MFnDependencyNode node(mesh.skinCluster);
    MPlug list = node.findPlug("weightList");
    for (unsigned v = 0; v < list.numElements(); ++v) {
        MPlug element = list.elementByPhysicalIndex(v);
        MPlug row = element.child(0);
        MIntArray indices;
        row.getExistingArrayAttributeIndices(indices);
        for (unsigned k = 0; k < indices.length(); ++k) {
            const double value = row.elementByLogicalIndex(static_cast<unsigned>(indices[k])).asDouble();
            std::uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            found.insert(found.end(), {element.logicalIndex(), static_cast<std::uint64_t>(indices[k]), bits});
        }
    }
    return found;
}

std::vector<std::uint64_t> elementsOf(const RowsPassScene& scene)
{
    std::vector<std::uint64_t> all;
    for (const SkinnedPlaneScene& mesh : scene.meshes) {
        const std::vector<std::uint64_t> found = elementsOf(mesh);
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}

// Sets one weight of one vertex (a value bindSkin would not store, such as -0.0).
void setWeight(const SkinnedPlaneScene& mesh, int vertex, int influence, double value)
{
    MFnSkinCluster skin(mesh.skinCluster);
    MIntArray influences(1, influence);
    MDoubleArray values(1, value);
    ASSERT_TRUE(skin.setWeights(pathOf(mesh.plane.shape), vertices({vertex}), influences, values, false));
}

// Ten rows of four joints: ties, a zero row, a negative weight, a sum below 0 (whose zeros turn to
// -0.0), an order-dependent sum, a sum close to 0, a row already within the limit, a -0.0 and a NaN.
RowsPassScene awkwardRows(bool components)
{
    // Binding takes no negative or NaN weight: those rows are bound as 0.1 each, then set.
    const std::vector<double> weights = {
        0.25, 0.25, 0.25, 0.25, 0.0, 0.0, 0.0, 0.0, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.0, 0.1, 0.2, 0.3, 0.0,
        1e-7, 0.0,  0.0,  0.0,  0.3, 0.3, 0.2, 0.2, 0.6, 0.4, 0.0, 0.0, 0.7, 0.0, 0.3, 0.0, 0.5, 0.1, 0.2, 0.1,
    };
    RowsPassScene scene;
    scene.meshes.push_back(makeSkinnedPlane(4, 1, 4, weights));
    const SkinnedPlaneScene& mesh = scene.meshes[0];
    setWeight(mesh, 2, 1, -0.1);
    setWeight(mesh, 3, 0, -0.5);
    setWeight(mesh, 3, 1, -0.2);
    setWeight(mesh, 8, 1, -0.0);
    setWeight(mesh, 9, 1, std::numeric_limits<double>::quiet_NaN());
    // With gaps, a repeat and an index past the mesh.
    if (components)
        scene.objects.add(pathOf(scene.meshes[0].plane.shape), vertices({8, 0, 2, 2, 3, 5, 50, 6, 9, 4}));
    else
        scene.objects.add(pathOf(scene.meshes[0].plane.shape));
    return scene;
}

// Two planes whose skin clusters list the joints in other orders, so that the second mesh sums its
// rows in another order than its influences'; the first never weighs joint 4, which the second
// does, and holds a -0.0 for it.
RowsPassScene twoMeshes()
{
    std::vector<double> first, second;
    for (unsigned v = 0; v < 10; ++v) {
        const double k = 0.01 * v;
        first.insert(first.end(), {0.1 + k, 0.2, 0.3 - k, 0.15, 0.0});
        second.insert(second.end(), {0.05 + k, 0.1, 0.2, 0.3, 0.25 - k});
    }
    RowsPassScene scene;
    scene.meshes.push_back(makeSkinnedPlane(4, 1, 5, first));
    SkinnedPlaneScene other;
    host::PlaneOptions options;
    options.name = "pPlane2";
    options.subdivisionsX = 4;
    options.subdivisionsY = 1;
    other.plane = host::polyPlane(options);
    const std::vector<MObject>& joints = scene.meshes[0].joints;
    other.joints = {joints[4], joints[2], joints[0], joints[3], joints[1]};
    other.skinCluster = host::bindSkin(other.plane.shape, other.joints, second);
    scene.meshes.push_back(other);
    setWeight(scene.meshes[0], 3, 4, -0.0);
    scene.objects.add(pathOf(scene.meshes[0].plane.shape));
    scene.objects.add(pathOf(scene.meshes[1].plane.shape), vertices({1, 2, 3, 7}));
    return scene;
}

// A 256 x 256 plane, more rows than one part of a pass writes at once (GeometryInfo::ROW_PASS_PART),
// over `joints` joints, vertex v weighted by rowOf(v).
template <typename RowOf>
RowsPassScene twoPartsOfRows(unsigned joints, const RowOf& rowOf)
{
    const int side = 256;
    static_assert((side + 1) * (side + 1) > GeometryInfo::ROW_PASS_PART, "rows of two parts");
    std::vector<double> weights;
    for (int v = 0; v < (side + 1) * (side + 1); ++v) {
        const std::vector<double> row = rowOf(v);
        weights.insert(weights.end(), row.begin(), row.end());
    }
    RowsPassScene scene;
    scene.meshes.push_back(makeSkinnedPlane(side, side, joints, weights));
    scene.objects.add(pathOf(scene.meshes[0].plane.shape));
    return scene;
}

// Every third row already within a limit of 2, so that the rows that change lie apart in every
// part; or, with gaps false, none within it, so that every row of every part changes.
RowsPassScene partsOfRows(bool gaps)
{
    return twoPartsOfRows(4, [gaps](int v) {
        return gaps && v % 3 == 0 ? std::vector<double>{0.6, 0.4, 0.0, 0.0}
                                  : std::vector<double>{0.4, 0.3, 0.2, 0.1 + 1e-4 * (v % 7)};
    });
}

// Over five joints: the fourth weighted only in rows of the second part, the fifth in none, so
// that the influences used are known only once every part is seen.
RowsPassScene lateInfluence()
{
    return twoPartsOfRows(5, [](int v) {
        return std::size_t(v) < GeometryInfo::ROW_PASS_PART + 5 ? std::vector<double>{0.5, 0.3, 0.2, 0.0, 0.0}
                                                                : std::vector<double>{0.4, 0.3, 0.2, 0.1, 0.0};
    });
}

// What a run leaves after its write, its undo and its redo, and the rows it keeps.
struct RunTrace {
    std::vector<std::vector<std::uint64_t>> states;
    std::size_t keptRows = 0;
};

RunTrace traceRun(RowsPassScene scene, unsigned limit, bool locked, bool withoutRecords)
{
    if (locked) {
        EXPECT_TRUE(host::setLock(scene.meshes[0].skinCluster, scene.meshes[0].joints[2], true));
        EXPECT_TRUE(host::setLock(scene.meshes[0].skinCluster, scene.meshes[0].joints[0], true));
    }
    LimitWeights engine;
    engine.limit = limit;
    engine.preserveLockedInfluences = locked;
    engine.rowsWithoutRecords = withoutRecords;
    engine.objects = scene.objects;
    engine.execute();
    EXPECT_TRUE(engine.canUndo());
    KeptSkinRows kept;
    kept.execute([&] { engine.writeSkinWeights(); });
    RunTrace trace;
    trace.keptRows = kept.shared()->rowCount();
    trace.states.push_back(elementsOf(scene));
    for (int round = 0; round < 2; ++round) {
        kept.undo([&] { engine.writeOldSkinWeights(); });
        trace.states.push_back(elementsOf(scene));
        kept.redo([&] { engine.writeSkinWeights(); });
        trace.states.push_back(elementsOf(scene));
    }
    return trace;
}

} // namespace

TEST(LimitWeightsRowsPass, LeavesTheSkinClustersAsTheRecordsDoBitForBit)
{
    const struct {
        const char* name;
        RowsPassScene (*scene)();
        unsigned limit;
        bool locked;
    } cases[] = {
        {"awkward rows, whole mesh, limit 2", [] { return awkwardRows(false); }, 2, false},
        {"awkward rows, components, limit 2, locks kept", [] { return awkwardRows(true); }, 2, true},
        {"awkward rows, limit 1", [] { return awkwardRows(false); }, 1, false},
        {"awkward rows, limit 4 (every row within it)", [] { return awkwardRows(false); }, 4, false},
        {"two meshes, joints in other orders, limit 3", twoMeshes, 3, false},
        {"two meshes, limit 2, locks kept", twoMeshes, 2, true},
        {"two parts of rows with unchanged rows between", [] { return partsOfRows(true); }, 2, false},
        {"two parts of rows, every row changing", [] { return partsOfRows(false); }, 2, false},
        {"an influence weighted only in the second part, one in none", lateInfluence, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunTrace records = traceRun(c.scene(), c.limit, c.locked, false);
        const RunTrace rows = traceRun(c.scene(), c.limit, c.locked, true);
        EXPECT_EQ(rows.keptRows, records.keptRows);
        ASSERT_EQ(rows.states.size(), records.states.size());
        for (std::size_t s = 0; s < rows.states.size(); ++s)
            EXPECT_EQ(rows.states[s], records.states[s]) << "state " << s;
        EXPECT_NE(records.states[0], records.states[1]) << "the run changes something";
    }
}

namespace {

// A rows pass whose progress window has passed its delay, so that it opens at once and can be
// cancelled.
struct OpenWindow : ProgressWindow {
    explicit OpenWindow(int total) : ProgressWindow("Limit Weights", total)
    {
        startTime = std::clock() - 2 * SHOW_DELAY;
    }
};
struct LimitWithOpenWindow : LimitWeights {
    std::unique_ptr<ProgressWindow> newProgressWindow(int total) const override
    {
        return std::make_unique<OpenWindow>(total);
    }
};

// Every mesh's weights, every influence of every vertex.
std::vector<std::vector<double>> weightsOf(const RowsPassScene& scene)
{
    std::vector<std::vector<double>> all;
    for (const SkinnedPlaneScene& mesh : scene.meshes)
        all.push_back(skinWeights(mesh.plane.shape, mesh.skinCluster));
    return all;
}

} // namespace

// The rows pass solves its rows as it writes them, so a cancel comes in the write: after one part
// of the rows is written (the first of two parts, or the first of two meshes), what was written
// is put back (as a refused write puts its meshes back: the weights, though an influence the row
// had no element for may then hold a 0) and the run is not undoable, as a run cancelled while it
// solved.
TEST(LimitWeightsRowsPass, ACancelInTheWritePutsEveryRowBackAndLeavesNothingToUndo)
{
    const struct {
        const char* name;
        RowsPassScene (*scene)();
    } cases[] = {{"two parts of one mesh", [] { return partsOfRows(true); }}, {"two meshes", twoMeshes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::resetProgressWindow();
        host::grantProgressWindow(true);
        host::cancelProgressAt(2);
        const RowsPassScene scene = c.scene();
        const std::vector<std::vector<double>> before = weightsOf(scene);
        LimitWithOpenWindow engine;
        engine.limit = 2;
        engine.objects = scene.objects;
        engine.execute();
        KeptSkinRows kept;
        kept.execute([&] { engine.writeSkinWeights(); });
        EXPECT_FALSE(engine.canUndo());
        EXPECT_EQ(weightsOf(scene), before);
        std::size_t writes = 0;
        for (const host::ProgressCall& call : host::progressCalls())
            writes += call.name == "isCancelled";
        EXPECT_EQ(writes, 2u) << "cancelled at the second part, the first written";
    }
    host::resetProgressWindow();
}
