#include "engines/RelaxEngine.h"

#include "engines/GeometryInfo.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "support/EngineTestSupport.h"
#include "support/LayerNodeTypesSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/Geometry.h>
#include <host/Progress.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MObjectArray.h>
#include <maya/MPointArray.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Influence `influence` of every vertex, with `count` influences per vertex.
std::vector<double> column(const std::vector<double>& weights, unsigned count, unsigned influence)
{
    std::vector<double> values;
    for (std::size_t k = influence; k < weights.size(); k += count)
        values.push_back(weights[k]);
    return values;
}

// One face, side 1: vertices 0 (0, 0), 1 (1, 0), 2 (0, 1), 3 (1, 1), each with two neighbours at
// distance 1 (tension 0.5 each). Joint1 weighs 1 at vertex 0 and 0 elsewhere; joint2 the rest.
struct QuadFixture : testing::Test {
    void SetUp() override
    {
        scene = makeSkinnedPlane(1, 1, 2, {1, 0, 0, 1, 0, 1, 0, 1});
        original = skinWeights(scene.plane.shape, scene.skinCluster);
    }
    void selectAll() { engine.objects.add(pathOf(scene.plane.shape)); }
    std::vector<double> written() const { return skinWeights(scene.plane.shape, scene.skinCluster); }

    SkinnedPlaneScene scene;
    std::vector<double> original;
    RelaxEngine engine;
};

} // namespace

TEST(RelaxEngineTest, DefaultsAndTensionWeights)
{
    RelaxEngine engine;
    EXPECT_EQ(engine.numSteps, 20);
    EXPECT_EQ(engine.stepSize, 0.1);

    // A plane of 3 x 2 vertices, 0.5 apart in X and 1 in Y: the middle vertex of the first row has
    // neighbours at 0.5, 0.5 and 1; S = 2, inverse shares 4, 4, 2 of 10.
    SkinnedPlaneScene scene = makeSkinnedPlane(2, 1, 2);
    engine.objects.add(pathOf(scene.plane.shape), vertices({1}));
    engine.initVertList();
    engine.initVertTension();
    const GeometryInfo& mesh = *engine.geometries[0];
    const auto& tension = mesh.vertices[1]->neighbours;
    ASSERT_EQ(tension.size(), 3u);
    EXPECT_NEAR(tension.at(mesh.vertices[0]), 0.4, 1e-15);
    EXPECT_NEAR(tension.at(mesh.vertices[2]), 0.4, 1e-15);
    EXPECT_NEAR(tension.at(mesh.vertices[4]), 0.2, 1e-15);
}

TEST(RelaxEngineTest, TheSurfaceNeighbourTableHoldsTheEntriesAndTensionsOfTheNeighbourMaps)
{
    // A sphere: uneven distances, and triangles at the poles.
    host::newScene();
    host::SphereOptions options;
    options.subdivisionsAxis = 9;
    options.subdivisionsHeight = 7;
    const host::MeshNodes sphere = host::polySphere(options);
    const MObject joint1 = host::createJointAt("joint1", MObject(), MPoint(0, -1, 0));
    const MObject joint2 = host::createJointAt("joint2", joint1, MPoint(0, 1, 0));
    host::bindSkin(sphere.shape, {joint1, joint2});
    auto start = [&](RelaxEngine& engine, const std::vector<int>& selected) {
        if (selected.empty())
            engine.objects.add(pathOf(sphere.shape));
        else
            engine.objects.add(pathOf(sphere.shape), vertices(selected));
        engine.initVertList();
        engine.initInvisibleVerts();
        engine.initVolumeAssociationCloud();
        engine.initVertSoftSelection();
    };
    // The whole mesh, and a few vertices whose neighbours outside the selection get records.
    for (const std::vector<int>& selected : {std::vector<int>{}, std::vector<int>{0, 1, 2, 20, 21, 60}}) {
        SCOPED_TRACE(selected.size());
        RelaxEngine byTable, byMaps;
        start(byTable, selected);
        start(byMaps, selected);
        ASSERT_TRUE(byTable.initSurfaceNeighbourTable());
        byMaps.initVertTension();
        byMaps.initNeighbourTable();

        ASSERT_EQ(byTable.neighbourOffsets, byMaps.neighbourOffsets);
        for (std::size_t e = 0; e < byMaps.neighbourEntries.size(); ++e) {
            EXPECT_EQ(byTable.neighbourEntries[e].first->index, byMaps.neighbourEntries[e].first->index) << e;
            EXPECT_EQ(byTable.neighbourEntries[e].second, byMaps.neighbourEntries[e].second) << e;
        }
        const GeometryInfo& tableMesh = *byTable.geometries[0];
        const GeometryInfo& mapsMesh = *byMaps.geometries[0];
        for (std::size_t v = 0; v < mapsMesh.vertices.size(); ++v) {
            ASSERT_EQ(tableMesh.vertices[v] != nullptr, mapsMesh.vertices[v] != nullptr) << "vertex " << v;
            if (!mapsMesh.vertices[v])
                continue;
            EXPECT_EQ(tableMesh.vertices[v]->weightsNeeded, mapsMesh.vertices[v]->weightsNeeded) << "vertex " << v;
            EXPECT_EQ(static_cast<VertexRelaxData*>(tableMesh.vertices[v])->hasTension,
                      static_cast<VertexRelaxData*>(mapsMesh.vertices[v])->hasTension)
                << "vertex " << v;
        }
    }

    // Volume neighbours are found through the records' maps.
    RelaxEngine byVolume;
    byVolume.volumeAssociationRadius = 0.1;
    start(byVolume, {});
    EXPECT_FALSE(byVolume.initSurfaceNeighbourTable());
    EXPECT_TRUE(byVolume.neighbourEntries.empty());
}

TEST_F(QuadFixture, EveryIterationStepsAllVerticesFromThePreviousOne)
{
    struct Case {
        double stepSize;
        int numSteps;
        std::vector<double> joint1; // per vertex after the run
    };
    const Case cases[] = {
        // The full step lands on the neighbour average; a vertex stepped first would have shown
        // its new weight to the later ones (vertex 1 would get 0, not 0.5).
        {1.0, 1, {0, 0.5, 0.5, 0}},
        {1.0, 2, {0.5, 0, 0, 0.5}},
        {1.0, 3, {0, 0.5, 0.5, 0}},
        // Half steps: (0.5, 0.25, 0.25, 0), then (0.375, 0.25, 0.25, 0.125).
        {0.5, 1, {0.5, 0.25, 0.25, 0}},
        {0.5, 2, {0.375, 0.25, 0.25, 0.125}},
        // No iteration: the weights as read and normalised.
        {0.5, 0, {1, 0, 0, 0}},
        {0.5, -3, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stepSize << " x " << c.numSteps);
        RelaxEngine run;
        run.objects.add(pathOf(scene.plane.shape));
        run.stepSize = c.stepSize;
        run.numSteps = c.numSteps;
        run.execute();
        ASSERT_TRUE(run.canUndo());
        run.writeSkinWeights();
        const std::vector<double> weights = written();
        expectNear(column(weights, 2, 0), c.joint1);
        for (unsigned v = 0; v < 4; ++v)
            EXPECT_NEAR(weights[v * 2] + weights[v * 2 + 1], 1.0, 1e-12) << v;
        run.writeOldSkinWeights();
        EXPECT_EQ(written(), original);
    }
}

TEST(RelaxEngineTest, EachSlotSumsItsNeighboursInTableOrderWhateverTheSlotAndNeighbourCounts)
{
    // One step over every vertex of a 7 x 7 plane; each vertex's new row, bit for bit, as the step
    // is defined: per relaxed slot the tension-weighted neighbour sum in table order, the step, and
    // the rescale by the total of the relaxed slots in slot order. Influence counts around the
    // multiples of two and of eight, a locked influence (the relaxed slots are then a list), and a volume
    // radius that makes every vertex a neighbour of every other (more than 32 neighbours).
    struct Case {
        unsigned joints;
        int locked; // -1: none
        double volumeRadius;
    };
    const Case cases[] = {{1, -1, 0}, {2, -1, 0},  {3, -1, 0},  {4, -1, 0}, {5, -1, 0},  {7, -1, 0},
                          {9, -1, 0}, {11, -1, 0}, {17, -1, 0}, {6, 2, 0},  {5, -1, 10}, {6, 1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.joints << " joints, locked " << c.locked << ", radius "
                                        << c.volumeRadius);
        const unsigned vertexCount = 49;
        std::vector<double> weights(std::size_t(vertexCount) * c.joints);
        for (std::size_t k = 0; k < weights.size(); ++k)
            weights[k] = double((k * 7919) % 97 + 1) / 97.0;
        SkinnedPlaneScene scene = makeSkinnedPlane(6, 6, c.joints, weights);
        if (c.locked >= 0) {
            ASSERT_TRUE(host::setLock(scene.skinCluster, scene.joints[static_cast<unsigned>(c.locked)], true));
        }
        RelaxEngine engine;
        engine.objects.add(pathOf(scene.plane.shape));
        engine.volumeAssociationRadius = c.volumeRadius;
        engine.stepSize = 0.3;
        engine.numSteps = 1;
        engine.execute();
        ASSERT_TRUE(engine.canUndo());

        const GeometryInfo& mesh = *engine.geometries[0];
        const std::vector<std::uint32_t>& relaxed = mesh.freeSlots();
        const std::size_t count = mesh.numVertWeights();
        if (c.volumeRadius > 0) {
            EXPECT_GT(engine.neighbourOffsets[1], 32u);
        }
        for (std::size_t p = 0; p < engine.vertList.size(); ++p) {
            const WeightedVertex& vertex = *engine.vertList[p];
            // After the step's exchange, the secondary buffer holds the weights it started from.
            const double* before = vertex.secondaryWeights.get();
            std::vector<double> expected(before, before + count);
            double total = 0.0;
            for (std::uint32_t i : relaxed) {
                double sum = 0.0;
                for (std::size_t e = engine.neighbourOffsets[p]; e < engine.neighbourOffsets[p + 1]; ++e) {
                    const WeightedVertex& neighbour = *engine.neighbourEntries[e].first;
                    const double* row = neighbour.editable ? neighbour.secondaryWeights.get() : neighbour.weights.get();
                    sum += row[i] * engine.neighbourEntries[e].second;
                }
                expected[i] = before[i] + (sum - before[i]) * engine.stepSize;
                total += expected[i];
            }
            for (std::uint32_t i : relaxed)
                expected[i] = expected[i] * vertex.totalFreeWeight / total;
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(vertex.weights.get()[i], expected[i]) << "vertex " << vertex.index << ", slot " << i;
        }
    }
}

namespace {

// What execute does before its steps.
void prepareSteps(RelaxEngine& engine)
{
    engine.initVertList();
    engine.initInvisibleVerts();
    engine.initVolumeAssociationCloud();
    engine.initVertSoftSelection();
    const bool surfaceTable = engine.initSurfaceNeighbourTable();
    if (!surfaceTable)
        engine.initVertTension();
    engine.initSkinWeights();
    if (!surfaceTable)
        engine.initNeighbourTable();
    engine.makeWorkRows(engine.appliesSelectionWeights());
}

// A run whose every step goes through the records: each editable vertex steps over its entries
// of the table, then every vertex exchanges its buffers.
void runByRecords(RelaxEngine& engine)
{
    prepareSteps(engine);
    const std::vector<WeightedVertex*>& list = engine.getVertList();
    for (int iteration = 0; iteration < engine.numSteps; ++iteration) {
        for (std::size_t p = 0; p < list.size(); ++p) {
            const NeighbourSpan neighbours{engine.neighbourEntries.data() + engine.neighbourOffsets[p],
                                           engine.neighbourEntries.data() + engine.neighbourOffsets[p + 1]};
            static_cast<VertexRelaxData*>(list[p])->performRelaxStep(engine.stepSize, neighbours);
        }
        for (WeightedVertex* vertex : list)
            vertex->swapWeightsBuffers();
    }
    engine.applySelectionWeights();
}

} // namespace

TEST(RelaxEngineTest, StepsByRowsLeaveEveryRecordAsStepsByRecordsDo)
{
    // Every record's weights and secondary buffer after execute, bit for bit, against steps taken
    // through the records (whose blend works in pairs, where the rows' may work in quads), on a
    // 7 x 6 plane with uneven weights (some rows summing to 0): runs that step by rows (even and
    // odd step counts, influence counts around the widths of a blend, neighbours outside the
    // selection, volume neighbours, a soft selection) and runs that cannot (a lock, a limit, too
    // many neighbours).
    struct Case {
        const char* name;
        unsigned joints;
        std::vector<int> selected; // empty: the whole plane
        int numSteps;
        double volumeRadius, softRadius;
        bool locked, limited;
        bool byRows;
    };
    const Case cases[] = {
        {"one step", 3, {}, 1, 0, 0, false, false, true},
        {"two steps", 5, {}, 2, 0, 0, false, false, true},
        {"eleven influences", 11, {}, 2, 0, 0, false, false, true},
        {"seventeen influences", 17, {}, 1, 0, 0, false, false, true},
        {"three steps", 2, {}, 3, 0, 0, false, false, true},
        {"neighbours outside the selection", 3, {7, 8, 9, 14, 20, 21}, 3, 0, 0, false, false, true},
        {"volume neighbours", 4, {}, 3, 0.3, 0, false, false, true},
        {"soft selection", 3, {14}, 2, 0, 0.45, false, false, true},
        {"a locked influence", 3, {}, 3, 0, 0, true, false, false},
        {"a weight limit", 3, {}, 3, 0, 0, false, true, false},
        {"more neighbours than one blend takes", 3, {}, 2, 10, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> weights(42 * c.joints);
        for (std::size_t k = 0; k < weights.size(); ++k)
            weights[k] = k / c.joints % 7 == 3 ? 0.0 : double((k * 37) % 11) / 10.0;
        SkinnedPlaneScene scene = makeSkinnedPlane(6, 5, c.joints, weights);
        if (c.locked) {
            ASSERT_TRUE(host::setLock(scene.skinCluster, scene.joints[1], true));
        }
        auto configure = [&](RelaxEngine& engine) {
            if (c.selected.empty())
                engine.objects.add(pathOf(scene.plane.shape));
            else
                engine.objects.add(pathOf(scene.plane.shape), vertices(c.selected));
            engine.numSteps = c.numSteps;
            engine.stepSize = 0.4;
            engine.volumeAssociationRadius = c.volumeRadius;
            engine.softSelectionRadius = c.softRadius;
            engine.preserveLockedInfluences = c.locked;
            engine.useWeightLimit = c.limited;
            engine.weightLimit.limit = 2;
        };
        RelaxEngine probe, byRows, byRecords;
        configure(probe);
        prepareSteps(probe);
        EXPECT_EQ(probe.initStepRows(), c.byRows);
        configure(byRows);
        byRows.execute();
        ASSERT_TRUE(byRows.canUndo());
        configure(byRecords);
        runByRecords(byRecords);

        const GeometryInfo& rowsMesh = *byRows.geometries[0];
        const GeometryInfo& recordsMesh = *byRecords.geometries[0];
        const std::size_t bytes = sizeof(double) * rowsMesh.numVertWeights();
        ASSERT_EQ(rowsMesh.numVertWeights(), recordsMesh.numVertWeights());
        for (std::size_t v = 0; v < recordsMesh.vertices.size(); ++v) {
            const WeightedVertex* a = rowsMesh.vertices[v];
            const WeightedVertex* b = recordsMesh.vertices[v];
            ASSERT_EQ(a != nullptr, b != nullptr) << "vertex " << v;
            if (!b || !b->weights)
                continue;
            EXPECT_EQ(std::memcmp(a->weights.get(), b->weights.get(), bytes), 0) << "vertex " << v;
            ASSERT_EQ(a->secondaryWeights.get() != nullptr, b->secondaryWeights.get() != nullptr) << "vertex " << v;
            if (b->secondaryWeights) {
                EXPECT_EQ(std::memcmp(a->secondaryWeights.get(), b->secondaryWeights.get(), bytes), 0)
                    << "vertex " << v;
            }
        }
    }
}

TEST(RelaxEngineTest, NeighboursOutsideTheSelectionKeepTheirWeightsOverRounds)
{
    // The 3 x 2 plane, only vertex 1 editable: tension 0.4 to vertex 0 (1, 0), 0.4 to vertex 2
    // (0.5, 0.5), 0.2 to vertex 4 (0, 1): the average is (0.6, 0.4) in every round. From
    // (0.25, 0.75) half steps give (0.425, 0.575), then (0.5125, 0.4875).
    const std::vector<double> weights = {1, 0, 0.25, 0.75, 0.5, 0.5, 1, 0, 0, 1, 0, 1};
    for (int steps : {1, 2}) {
        SCOPED_TRACE(steps);
        SkinnedPlaneScene scene = makeSkinnedPlane(2, 1, 2, weights);
        RelaxEngine engine;
        engine.objects.add(pathOf(scene.plane.shape), vertices({1}));
        engine.stepSize = 0.5;
        engine.numSteps = steps;
        engine.execute();
        engine.writeSkinWeights();
        std::vector<double> expected = weights;
        expected[2] = steps == 1 ? 0.425 : 0.5125;
        expected[3] = steps == 1 ? 0.575 : 0.4875;
        expectNear(skinWeights(scene.plane.shape, scene.skinCluster), expected);
    }
}

TEST(RelaxEngineTest, LockedInfluencesKeepTheirWeightAndTheRestSharesTheFreeWeight)
{
    // Vertex 0 of the quad, full step: its neighbours 1 (0.25, 0, 0.75) and 2 (0, 0, 1) average
    // (0.125, 0, 0.875).
    const std::vector<double> weights = {0.5, 0.5, 0, 0.25, 0, 0.75, 0, 0, 1, 0.5, 0.25, 0.25};
    struct Case {
        const char* name;
        bool preserve;
        std::vector<double> vertex0;
    };
    const Case cases[] = {
        // Joint1 stays at 0.5; joint2 and joint3 relax to (0, 0.875) and are scaled to 0.5.
        {"locks preserved", true, {0.5, 0, 0.5}},
        {"locks ignored", false, {0.125, 0, 0.875}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinnedPlaneScene scene = makeSkinnedPlane(1, 1, 3, weights);
        ASSERT_TRUE(host::setLock(scene.skinCluster, scene.joints[0], true));
        RelaxEngine engine;
        engine.objects.add(pathOf(scene.plane.shape), vertices({0}));
        engine.preserveLockedInfluences = c.preserve;
        engine.stepSize = 1.0;
        engine.numSteps = 1;
        engine.execute();
        engine.writeSkinWeights();
        const std::vector<double> result = skinWeights(scene.plane.shape, scene.skinCluster);
        expectNear(std::vector<double>(result.begin(), result.begin() + 3), c.vertex0);
        if (c.preserve) {
            EXPECT_EQ(result[0], 0.5) << "exactly";
        }
    }
}

TEST(RelaxEngineTest, AVertexWithNothingToShareOrNothingToMoveTowardsKeepsItsWeights)
{
    struct Case {
        const char* name;
        std::vector<double> weights; // quad, two joints, joint1 locked
    };
    const Case cases[] = {
        // All of vertex 0's weight lies on the locked joint1: no free weight.
        {"free weight 0", {1, 0, 0, 1, 0, 1, 0, 1}},
        // Its neighbours weigh only on the locked joint1: a full step would leave joint2 at 0 and
        // the vertex with half its weight.
        {"neighbours without free weight", {0.5, 0.5, 1, 0, 1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinnedPlaneScene scene = makeSkinnedPlane(1, 1, 2, c.weights);
        ASSERT_TRUE(host::setLock(scene.skinCluster, scene.joints[0], true));
        RelaxEngine engine;
        engine.objects.add(pathOf(scene.plane.shape), vertices({0}));
        engine.preserveLockedInfluences = true;
        engine.stepSize = 1.0;
        engine.numSteps = 3;
        engine.execute();
        engine.writeSkinWeights();
        EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), c.weights);
    }
}

TEST(RelaxEngineTest, NeighboursAllWithinTheToleranceGiveNoTensionAndNoChange)
{
    // A face of side 1e-7: every neighbour lies closer than the tolerance, where inverse distances
    // would divide by a total of 0.
    host::newScene();
    host::PlaneOptions options;
    options.width = options.height = 1e-7;
    options.subdivisionsX = options.subdivisionsY = 1;
    const host::MeshNodes plane = host::polyPlane(options);
    const MObject joint1 = host::createJointAt("joint1", MObject(), MPoint(0, 0, 0));
    const MObject joint2 = host::createJointAt("joint2", joint1, MPoint(1, 0, 0));
    const std::vector<double> weights = {1, 0, 0, 1, 0.5, 0.5, 0.25, 0.75};
    const MObject skin = host::bindSkin(plane.shape, {joint1, joint2}, weights);
    RelaxEngine engine;
    engine.objects.add(pathOf(plane.shape));
    engine.stepSize = 1.0;
    engine.numSteps = 2;
    engine.execute();
    engine.writeSkinWeights();
    EXPECT_EQ(skinWeights(plane.shape, skin), weights);
}

TEST(RelaxEngineTest, WeightsThatAreNotNumbersDoNotSpread)
{
    // Vertex 1's joint1 weight is not a number (the scene refuses such weights, so it is put into
    // the read weights). Vertices 0 and 3, its neighbours, keep their weights; vertex 2
    // (neighbours 0 and 3) relaxes to (0.75, 0.25).
    SkinnedPlaneScene scene = makeSkinnedPlane(1, 1, 2, {1, 0, 0, 1, 0, 1, 0.5, 0.5});
    RelaxEngine engine;
    engine.objects.add(pathOf(scene.plane.shape), vertices({0, 2, 3}));
    engine.initVertList();
    engine.initVertTension();
    engine.initSkinWeights();
    GeometryInfo& mesh = *engine.geometries[0];
    mesh.vertices[1]->weights[0] = std::numeric_limits<double>::quiet_NaN();
    for (WeightedVertex* vertex : engine.getVertList())
        static_cast<VertexRelaxData*>(vertex)->performRelaxStep(1.0);
    const auto next = [&](unsigned v, unsigned i) { return mesh.vertices[v]->secondaryWeights[i]; };
    EXPECT_EQ(next(0, 0), 1.0);
    EXPECT_EQ(next(0, 1), 0.0);
    EXPECT_EQ(next(3, 0), 0.5);
    EXPECT_EQ(next(3, 1), 0.5);
    EXPECT_NEAR(next(2, 0), 0.75, 1e-12);
    EXPECT_NEAR(next(2, 1), 0.25, 1e-12);
}

TEST(RelaxEngineTest, SoftSelectionMixesTheRelaxedWeightsByTheSelectionWeight)
{
    // A row of 11 x 2 vertices 0.1 apart; vertex 0 selected with radius 0.4 makes 0 to 3 editable
    // (vertex 2 at selection weight 0.5). The same vertices selected outright relax the same way
    // and take the full effect.
    std::vector<double> weights;
    for (unsigned v = 0; v < 22; ++v)
        weights.insert(weights.end(), {v % 3 == 0 ? 1.0 : 0.0, v % 3 == 0 ? 0.0 : 1.0});
    SkinnedPlaneScene scene = makeSkinnedPlane(10, 1, 2, weights);
    const MDagPath shape = pathOf(scene.plane.shape);

    RelaxEngine hard;
    hard.objects.add(shape, vertices({0, 1, 2, 3}));
    hard.stepSize = 0.5;
    hard.numSteps = 2;
    hard.execute();
    hard.writeSkinWeights();
    const std::vector<double> full = skinWeights(scene.plane.shape, scene.skinCluster);
    hard.writeOldSkinWeights();

    RelaxEngine soft;
    soft.objects.add(shape, vertices({0}));
    soft.softSelectionRadius = 0.4;
    soft.stepSize = 0.5;
    soft.numSteps = 2;
    soft.execute();
    ASSERT_EQ(soft.getVertList().size(), 4u);
    soft.writeSkinWeights();
    const std::vector<double> mixed = skinWeights(scene.plane.shape, scene.skinCluster);
    for (const WeightedVertex* vertex : soft.getVertList()) {
        const unsigned v = static_cast<unsigned>(vertex->index);
        // A selection weight within 1e-6 of 1 (vertex 0's 0.99999984) takes the full effect.
        const double t = std::abs(vertex->selectionWeight - 1.0) < 1e-6 ? 1.0 : vertex->selectionWeight;
        for (unsigned i = 0; i < 2; ++i) {
            const unsigned k = v * 2 + i;
            EXPECT_NEAR(mixed[k], weights[k] + (full[k] - weights[k]) * t, 1e-12) << v;
        }
    }
    EXPECT_NEAR(soft.geometries[0]->vertices[2]->selectionWeight, 0.5, 1e-9);
    EXPECT_NE(mixed[2 * 2], full[2 * 2]);
    for (unsigned k = 8; k < mixed.size(); ++k)
        EXPECT_EQ(mixed[k], weights[k]) << "outside the radius";
}

TEST(RelaxEngineTest, WeldedVerticesOfTwoMeshesMoveTowardsTheSameAverage)
{
    // Two quads on the same points, joint1 on vertex 0 of the first and on vertex 1 of the second.
    // Each vertex welds to its copy; the pair's map holds the four surface neighbours of both
    // meshes (tension 0.25 each) and the copy at distance 0 (tension 0). A full step gives every
    // vertex joint1 (0 + 0 + 1 + 0) / 4 = 0.25, whatever its own weight.
    SkinnedPlaneScene scene = makeSkinnedPlane(1, 1, 2, {1, 0, 0, 1, 0, 1, 0, 1});
    const SkinnedPlaneScene second = addSecondPlane(scene, 1, 1, {0, 1, 1, 0, 0, 1, 0, 1});
    const host::MeshNodes& copy = second.plane;
    const MObject copySkin = second.skinCluster;
    RelaxEngine engine;
    engine.objects.add(pathOf(scene.plane.shape));
    engine.objects.add(pathOf(copy.shape));
    engine.volumeAssociationRadius = 0.05;
    engine.stepSize = 1.0;
    engine.numSteps = 1;
    engine.execute();
    for (unsigned v = 0; v < 4; ++v) {
        const WeightedVertex* a = engine.geometries[0]->vertices[v];
        const WeightedVertex* b = engine.geometries[1]->vertices[v];
        ASSERT_TRUE(a && b) << v;
        EXPECT_TRUE(a->weldParent == b || b->weldParent == a) << v;
    }
    engine.writeSkinWeights();
    const std::vector<double> quarter = {0.25, 0.75, 0.25, 0.75, 0.25, 0.75, 0.25, 0.75};
    expectNear(skinWeights(scene.plane.shape, scene.skinCluster), quarter);
    expectNear(skinWeights(copy.shape, copySkin), quarter);

    // Without volume association each mesh relaxes on its own.
    RelaxEngine apart;
    apart.objects.add(pathOf(copy.shape), vertices({0}));
    apart.stepSize = 1.0;
    apart.numSteps = 1;
    engine.writeOldSkinWeights();
    apart.execute();
    apart.writeSkinWeights();
    expectNear(column(skinWeights(copy.shape, copySkin), 2, 0), {0.5, 1, 0, 0});
}

TEST_F(QuadFixture, ACancelledRunWritesNothingAndCannotBeUndone)
{
    // Iterations until the progress window opens (after a second of processor time) and reports
    // the cancel at its first check.
    host::resetProgressWindow();
    host::grantProgressWindow(true);
    host::cancelProgressAt(1);
    selectAll();
    engine.numSteps = INT_MAX;
    engine.execute();
    host::resetProgressWindow();
    EXPECT_FALSE(engine.canUndo());
    engine.writeSkinWeights();
    engine.writeOldSkinWeights();
    EXPECT_EQ(written(), original);
}

TEST(RelaxEngineTest, AWeightLimitKeepsTheLargestWeightsOfEachStep)
{
    // Vertex 0's neighbours average (0.25, 0.3, 0.45); a limit of 2 drops joint1 and normalises to
    // (0, 0.4, 0.6), which the second step reaches again. A limit of 0 keeps every weight.
    const std::vector<double> weights = {0.5, 0.25, 0.25, 0.25, 0.5, 0.25, 0.25, 0.1, 0.65, 1, 0, 0};
    struct Case {
        unsigned limit;
        std::vector<double> vertex0;
    };
    for (const Case& c : {Case{2, {0, 0.4, 0.6}}, Case{0, {0.25, 0.3, 0.45}}}) {
        SCOPED_TRACE(c.limit);
        SkinnedPlaneScene scene = makeSkinnedPlane(1, 1, 3, weights);
        RelaxEngine engine;
        engine.objects.add(pathOf(scene.plane.shape), vertices({0}));
        engine.useWeightLimit = true;
        engine.weightLimit.limit = c.limit;
        engine.stepSize = 1.0;
        engine.numSteps = 2;
        engine.execute();
        engine.writeSkinWeights();
        const std::vector<double> result = skinWeights(scene.plane.shape, scene.skinCluster);
        expectNear(std::vector<double>(result.begin(), result.begin() + 3), c.vertex0);
    }
}

TEST(RelaxEngineTest, LockedWeightsAboveOneLeaveNoFreeWeightToShare)
{
    // Vertex 0 weighs 1.25 on the locked joint1 and -0.25 on joint2 (a skin cluster can hold
    // such weights): its free weight is -0.25, and it keeps its weights rather than spreading the
    // negative weight over its neighbours' joint2 and joint3 (-0.125 each).
    const std::vector<double> weights = {1.25, -0.25, 0, 0, 0.5, 0.5, 0, 0.5, 0.5, 0, 0.5, 0.5};
    SkinnedPlaneScene scene = makeSkinnedPlane(1, 1, 3, weights);
    ASSERT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), weights);
    ASSERT_TRUE(host::setLock(scene.skinCluster, scene.joints[0], true));
    RelaxEngine engine;
    engine.objects.add(pathOf(scene.plane.shape), vertices({0}));
    engine.preserveLockedInfluences = true;
    engine.stepSize = 1.0;
    engine.numSteps = 2;
    engine.execute();
    EXPECT_EQ(engine.geometries[0]->vertices[0]->totalFreeWeight, -0.25);
    engine.writeSkinWeights();
    EXPECT_EQ(skinWeights(scene.plane.shape, scene.skinCluster), weights);
}

namespace {

// A grid of 4 x 3 squares over 5 x 4 uneven vertices (so that the tensions differ), its faces
// given one of three ways over the same vertices: triangles split along one diagonal, along the
// other (the same counts of faces and corners), or the squares.
enum class GridFaces { Diagonal, OtherDiagonal, Squares };

host::MeshNodes gridMesh(const MString& name, GridFaces faces)
{
    MPointArray points;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i)
            points.append(MPoint(i + 0.1 * ((i * j) % 3), 0.8 * j + 0.05 * ((i + 2 * j) % 2), 0));
    MIntArray counts, corners;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) {
            const int a = j * 5 + i, b = a + 1, c = a + 6, d = a + 5;
            std::vector<std::vector<int>> split;
            if (faces == GridFaces::Diagonal)
                split = {{a, b, c}, {a, c, d}};
            else if (faces == GridFaces::OtherDiagonal)
                split = {{a, b, d}, {b, c, d}};
            else
                split = {{a, b, c, d}};
            for (const std::vector<int>& face : split) {
                counts.append(static_cast<int>(face.size()));
                for (int v : face)
                    corners.append(v);
            }
        }
    return host::createMesh(name, points, counts, corners);
}

// Every vertex's weights after a run over the whole mesh, bit for bit.
std::vector<std::vector<double>> relaxedWeights(const MObject& shape)
{
    RelaxEngine engine;
    engine.objects.add(pathOf(shape));
    engine.stepSize = 0.5;
    engine.numSteps = 3;
    engine.execute();
    const GeometryInfo& mesh = *engine.geometries[0];
    std::vector<std::vector<double>> rows;
    for (const WeightedVertex* vertex : mesh.vertices)
        rows.emplace_back(vertex->weights.get(), vertex->weights.get() + mesh.numVertWeights());
    return rows;
}

} // namespace

TEST(RelaxEngineTest, ALayeredMeshRelaxesByTheNeighboursOfItsFacesAsTheyAreNow)
{
    // The layer manager keeps the table of its mesh's neighbours from one run to the next; each
    // run must give what a table built for it gives: that of an unlayered mesh with the same
    // faces. The data node has no layer, so that every mesh reads the skin cluster's weights.
    loadLayerDataTypes();
    struct Case {
        const char* name;
        GridFaces second;
    };
    const Case cases[] = {{"the same faces", GridFaces::Diagonal},
                          {"the other diagonals, with the same counts", GridFaces::OtherDiagonal},
                          {"squares", GridFaces::Squares}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::newScene();
        const MObject joint1 = host::createJointAt("joint1", MObject(), MPoint(0, 0, 0));
        const MObject joint2 = host::createJointAt("joint2", joint1, MPoint(4, 2, 0));
        std::vector<double> weights;
        for (int v = 0; v < 20; ++v)
            weights.insert(weights.end(), {(v * 7 % 10) / 10.0, 1.0 - (v * 7 % 10) / 10.0});
        auto bound = [&](const char* name, GridFaces faces) {
            const host::MeshNodes mesh = gridMesh(name, faces);
            const MObject skinCluster = host::bindSkin(mesh.shape, {joint1, joint2}, weights);
            return std::make_pair(mesh.shape, skinCluster);
        };
        const auto layered = bound("layered", GridFaces::Diagonal);
        const MObject first = bound("first", GridFaces::Diagonal).first;
        const MObject second = bound("second", c.second).first;
        MObject node = host::createNode(vxSkinLayerDataNode::NODENAME, "layerData");
        ASSERT_TRUE(host::connect(MFnDependencyNode(layered.second).findPlug("message"),
                                  MFnDependencyNode(node).findPlug("skinCluster")));
        MDagPath path = pathOf(layered.first);
        ASSERT_NE(SkinLayerManager::findManager(path), nullptr);

        EXPECT_EQ(relaxedWeights(layered.first), relaxedWeights(first));
        // The faces of the skin cluster's input mesh change, as an edit upstream would change them.
        MObjectArray inputs;
        ASSERT_TRUE(MFnSkinCluster(layered.second).getInputGeometry(inputs));
        const host::MeshNodes edit = gridMesh("edit", c.second);
        ASSERT_TRUE(host::connect(MFnDependencyNode(edit.shape).findPlug("outMesh"),
                                  MFnDependencyNode(inputs[0]).findPlug("inMesh")));
        EXPECT_EQ(relaxedWeights(layered.first), relaxedWeights(second));
    }
}
