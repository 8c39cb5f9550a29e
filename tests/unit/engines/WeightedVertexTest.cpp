/*
 * Checks three things: the per-vertex weight arithmetic of WeightedVertex on GeometryInfo records
 * that were never bound, the neighbour and weld search on small skinned triangles, and that
 * VertexRecordStore keeps a very large number of records intact while the thread pool runs. The
 * Arithmetic fixture fills weight arrays by hand and reads them back through numVertWeights(). The
 * Neighbours fixture starts each test from a new scene, binds each triangle to one joint, and lets
 * an engine whose execute does nothing create the GeometryInfo, so that tests can initialise
 * vertices and neighbours one call at a time.
 */
#include "engines/WeightedVertex.h"

#include "engines/GeometryInfo.h"
#include "engines/WeightsModifierEngine.h"

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Skinning.h>
#include <host/Threads.h>

#include <maya/MDagPath.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MIntArray.h>
#include <maya/MPointArray.h>
#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// An engine with an empty run. It only carries the options the records read, such as
// preserveLockedInfluences and the volume radius, and the geometries it is asked to create.
struct BareEngine : WeightsModifierEngine {
    void execute() override {}
};

// A vertex of a mesh record that was never bound: only the influence bits that the arithmetic
// reads.
struct Arithmetic : testing::Test {
    // Both meshes point at the same engine, so an option set on the engine applies to vertices of
    // either mesh.
    Arithmetic() : mesh(&engine), other(&engine) {}

    // Each record is kept in records, so the reference returned stays valid as more are made. The
    // weight array is sized from the given vector, and weightsOf later reads numVertWeights()
    // entries from it, so the caller gives at least that many values.
    WeightedVertex& vertexOf(GeometryInfo& geometry, const std::vector<double>& weights)
    {
        records.emplace_back(new WeightedVertex(geometry));
        WeightedVertex& vertex = *records.back();
        vertex.weights.reset(new double[weights.size()]);
        std::copy(weights.begin(), weights.end(), vertex.weights.get());
        return vertex;
    }
    static std::vector<double> weightsOf(const WeightedVertex& vertex)
    {
        return std::vector<double>(vertex.weights.get(), vertex.weights.get() + vertex.geometry->numVertWeights());
    }

    BareEngine engine;
    GeometryInfo mesh;
    GeometryInfo other;
    // Held by unique_ptr so that vector growth never moves a record whose reference a test still
    // holds.
    std::vector<std::unique_ptr<WeightedVertex>> records;
};

} // namespace

TEST_F(Arithmetic, NormalisingDividesOnlyUsedSlotsAndOnlyWhenTheSumIsOff)
{
    // Slot 1 is unused, so only slots 0 and 2 count towards the sum. For example, 1.2 + 0.8 = 2
    // gives 0.6 and 0.4, while the 0.7 in slot 1 stays as it is.
    mesh.usedInfluences = {true, false, true};
    struct Case {
        std::vector<double> weights, expected;
    };
    // The last case sums to 0.2 over the used slots, so each is divided by 0.2 to give 0.5. The
    // second case sums to 0 and is left alone, with no division by zero.
    const Case cases[] = {
        {{0.5, 0.7, 0.4999995}, {0.5, 0.7, 0.4999995}}, // 0.9999995: close to 1
        {{0.0, 0.7, 0.0}, {0.0, 0.7, 0.0}},             // 0: close to 0
        {{1.2, 0.7, 0.8}, {0.6, 0.7, 0.4}},             // 2: halved, the unused slot kept
        {{0.1, 0.0, 0.1}, {0.5, 0.0, 0.5}},
    };
    for (const Case& c : cases) {
        WeightedVertex& vertex = vertexOf(mesh, c.weights);
        vertex.normalizeWeights();
        const std::vector<double> got = weightsOf(vertex);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << c.weights[0] << " slot " << i;
    }
}

TEST_F(Arithmetic, FreeWeightLeavesOutLockedWeightsOnlyWhenLocksArePreserved)
{
    mesh.usedInfluences = {true, true, true};
    mesh.lockedInfluences = {true, false, true};
    WeightedVertex& nearlyAll = vertexOf(mesh, {0.5, 0.0000005, 0.4999995});
    WeightedVertex& over = vertexOf(mesh, {0.7, 0.0, 0.6});
    // Locks are not preserved yet, so the whole unit is free even though slots 0 and 2 are locked.
    nearlyAll.initFreeWeight();
    EXPECT_EQ(nearlyAll.totalFreeWeight, 1.0) << "locks not preserved";
    engine.preserveLockedInfluences = true;
    // Locked slots 0 and 2 now hold 0.5 + 0.4999995. The remaining 0.0000005 counts as no free
    // weight.
    nearlyAll.initFreeWeight();
    EXPECT_EQ(nearlyAll.totalFreeWeight, 0.0) << "1 - 0.9999995 is close to 0";
    // The locked slots hold 0.7 + 0.6 = 1.3, so 1 - 1.3 = -0.3. The test expects no clamping.
    over.initFreeWeight();
    EXPECT_NEAR(over.totalFreeWeight, -0.3, 1e-12) << "a negative free weight stays negative";
}

TEST_F(Arithmetic, MixingWithTheOriginalWeights)
{
    mesh.usedInfluences = {true, true};
    WeightedVertex& vertex = vertexOf(mesh, {0.2, 0.8});
    // No secondary buffer was ever swapped in, so the current weights are still the ones read and
    // mixing leaves 0.2 and 0.8 unchanged.
    vertex.mixInOriginalWeights(0.5);
    EXPECT_EQ(weightsOf(vertex), (std::vector<double>{0.2, 0.8})) << "never changed by its engine";

    vertex.initializeSecondaryWeightsBuffers();
    vertex.secondaryWeights[0] = 1.0;
    vertex.secondaryWeights[1] = 0.0;
    // After the swap, the new weights {1, 0} are current. The later mixes expect the earlier {0.2,
    // 0.8} to be mixed back in.
    vertex.swapWeightsBuffers();
    // An intensity this close to 1 is expected to count as full, leaving the new weights exactly.
    vertex.mixInOriginalWeights(0.9999995);
    EXPECT_EQ(weightsOf(vertex), (std::vector<double>{1.0, 0.0}));
    // The test expects a selection weight of 0 to leave the weights as they are.
    vertex.selectionWeight = 0.0;
    vertex.applySelectionWeight();
    EXPECT_EQ(weightsOf(vertex), (std::vector<double>{1.0, 0.0}));
    // At 0.25, each slot is 0.25 × new + 0.75 × old: 0.25 + 0.15 = 0.4 and 0 + 0.6 = 0.6.
    vertex.mixInOriginalWeights(0.25);
    EXPECT_DOUBLE_EQ(vertex.weights[0], 0.25 + 0.75 * 0.2);
    EXPECT_DOUBLE_EQ(vertex.weights[1], 0.75 * 0.8);

    // A welded vertex takes its parent's selection weight.
    WeightedVertex& parent = vertexOf(mesh, {0.0, 1.0});
    WeightedVertex& welded = vertexOf(mesh, {0.0, 1.0});
    welded.initializeSecondaryWeightsBuffers();
    welded.secondaryWeights[0] = 1.0;
    welded.swapWeightsBuffers();
    // The weld parent's 0.5 is expected to replace the welded vertex's own 1.0. The mix then
    // halves {1, 0} against the old {0, 1}, giving 0.5 and 0.5.
    welded.weldParent = &parent;
    parent.selectionWeight = 0.5;
    welded.selectionWeight = 1.0;
    welded.applySelectionWeight();
    EXPECT_EQ(welded.selectionWeight, 0.5);
    EXPECT_DOUBLE_EQ(welded.weights[0], 0.5);
    EXPECT_DOUBLE_EQ(welded.weights[1], 0.5);
}

TEST_F(Arithmetic, CommonWeightMultiplierScalesUpTheSharedPart)
{
    // Here uses slots 0 and 2. The other mesh has only two slots and uses both.
    mesh.usedInfluences = {true, false, true};
    other.usedInfluences = {true, true};
    WeightedVertex& here = vertexOf(mesh, {0.5, 0.0, 0.5});
    WeightedVertex& sameMesh = vertexOf(mesh, {0.1, 0.6, 0.3});
    WeightedVertex& there = vertexOf(other, {0.75, 0.25});
    WeightedVertex& allElsewhere = vertexOf(other, {0.0, 1.0});
    // Both vertices are on the same mesh, so no scaling is applied.
    EXPECT_EQ(here.getCommonWeightMultiplier(sameMesh), 1.0);
    // Of there's weights {0.75, 0.25}, the part shared with here is 0.75, so it is scaled up by 1
    // / 0.75.
    EXPECT_DOUBLE_EQ(here.getCommonWeightMultiplier(there), 1.0 / 0.75);
    EXPECT_EQ(here.getCommonWeightMultiplier(allElsewhere), 1.0) << "nothing shared: no scale";
    EXPECT_EQ(there.getCommonWeightMultiplier(here), 1.0) << "the other mesh uses both of its slots";
}

namespace {

// Triangles, each bound to one joint, for the neighbour search of an engine run.
struct Neighbours : testing::Test {
    void SetUp() override
    {
        // Each test starts from an empty scene with one joint at the origin, which every triangle
        // is bound to.
        host::newScene();
        joint = host::createJointAt("joint1", MObject(), MPoint());
    }
    void TearDown() override { host::newScene(); }

    // Builds a one-face mesh from the three points with connects 0, 1, 2, skins it to the
    // fixture's joint, and lets the engine create its GeometryInfo from the shape's DAG path.
    GeometryInfo& triangle(const char* name, MPoint a, MPoint b, MPoint c)
    {
        MPointArray points;
        points.append(a);
        points.append(b);
        points.append(c);
        MIntArray counts, connects;
        counts.append(3);
        for (int i = 0; i < 3; ++i)
            connects.append(i);
        const host::MeshNodes mesh = host::createMesh(name, points, counts, connects);
        host::bindSkin(mesh.shape, {joint});
        MDagPath path;
        MDagPath::getAPathTo(mesh.shape, path);
        GeometryInfo* geometry = engine.initGeometry(path);
        EXPECT_NE(geometry, nullptr);
        return *geometry;
    }

    // Keeps only the neighbours on the given mesh, keyed by vertex index, so tests can compare
    // them with literal maps regardless of record addresses.
    static std::map<unsigned, double> indexed(const std::map<WeightedVertex*, double>& map, GeometryInfo& mesh)
    {
        std::map<unsigned, double> found;
        for (const auto& entry : map)
            if (entry.first->geometry == &mesh)
                found[static_cast<unsigned>(entry.first->index)] = entry.second;
        return found;
    }

    MObject joint;
    BareEngine engine;
};

} // namespace

TEST_F(Neighbours, SurfaceNeighboursSkipInvisibleVerticesAndAreFoundAgainWhileNoneWereFound)
{
    GeometryInfo& mesh = triangle("tri1", MPoint(0, 0, 0), MPoint(3, 0, 0), MPoint(0, 4, 0));
    // Vertex 0 is at the right angle, with vertex 1 at distance 3 and vertex 2 at distance 4.
    mesh.invisibleVertIndices = {1, 2};
    WeightedVertex& v0 = *mesh.initVertex(0);
    v0.initNeighbours();
    // With both other vertices invisible, nothing is found and no record is created for vertex 1.
    EXPECT_TRUE(v0.neighbours.empty());
    EXPECT_EQ(mesh.vertices[1], nullptr);

    mesh.invisibleVertIndices = {2};
    v0.initNeighbours();
    // Vertex 1, now visible, is found at distance 3. Its record is created and flagged so that its
    // weights will be read.
    EXPECT_EQ(indexed(v0.neighbours, mesh), (std::map<unsigned, double>{{1, 3.0}}));
    EXPECT_TRUE(mesh.vertices[1]->weightsNeeded);

    // Found once: a later call does not look again.
    mesh.invisibleVertIndices.clear();
    // Neighbours already exist, so vertex 2 is not added even though it is now visible.
    v0.initNeighbours();
    EXPECT_EQ(v0.neighbours.size(), 1u);
    EXPECT_FALSE(mesh.isInvisibleVert(1)) << "a vertex with a record is never invisible";
}

TEST_F(Neighbours, CoincidentVerticesOfAnotherMeshAreWeldedToTheFirstThatLooks)
{
    GeometryInfo& a = triangle("a1", MPoint(0, 0, 0), MPoint(1, 0, 0), MPoint(0, 1, 0));
    // b0 is 0.00005 from a0, well inside the 0.1 volume radius. The other vertices of b are
    // farther away.
    GeometryInfo& b = triangle("b1", MPoint(0.00005, 0, 0), MPoint(1, 0.5, 0), MPoint(0.5, 1, 0));
    engine.volumeAssociationRadius = 0.1;
    engine.initVolumeAssociationCloud();
    WeightedVertex& a0 = *a.vertices[0];
    WeightedVertex& b0 = *b.vertices[0];
    a0.initNeighbours();
    // Looking from a0 welds the coincident b0 to a0. The weld makes b0 editable at full selection
    // weight and gives it a0's neighbour map.
    EXPECT_EQ(b0.weldParent, &a0);
    EXPECT_TRUE(engine.isEditable(&b0));
    EXPECT_EQ(b0.selectionWeight, 1.0);
    EXPECT_EQ(&b0.getNeighbours(), &a0.neighbours);
    EXPECT_EQ(indexed(a0.neighbours, a), (std::map<unsigned, double>{{1, 1.0}, {2, 1.0}}));
    const std::map<unsigned, double> fromB = indexed(a0.neighbours, b);
    // b0 is stored at distance 0. b's own edge neighbours are measured from b0's position, not
    // from a0's.
    ASSERT_EQ(fromB.size(), 3u) << "b0 at 0, and its surface neighbours";
    EXPECT_EQ(fromB.at(0), 0.0);
    EXPECT_DOUBLE_EQ(fromB.at(1), MPoint(0.00005, 0, 0).distanceTo(MPoint(1, 0.5, 0)));

    // A welded vertex never looks for neighbours of its own.
    b0.initNeighbours();
    EXPECT_TRUE(b0.neighbours.empty());
}

TEST_F(Neighbours, TheWeldDistanceIsStrictAndEdgeNeighboursAreNeverWelded)
{
    // a1 lies on an edge of a0, only 0.00005 away. In c, only c1 is near a0, and the other points
    // are at z = 5, outside the 0.1 radius.
    GeometryInfo& a = triangle("a1", MPoint(0, 0, 0), MPoint(0.00005, 0, 0), MPoint(0, 1, 0));
    GeometryInfo& c = triangle("c1", MPoint(0.0001, 0, 5), MPoint(0.0001, 0, 0), MPoint(0, 1, 5));
    engine.volumeAssociationRadius = 0.1;
    engine.initVolumeAssociationCloud();
    WeightedVertex& a0 = *a.vertices[0];
    a0.initNeighbours();
    // a1 is an edge neighbour 0.00005 away: kept at its distance, not welded.
    EXPECT_EQ(a.vertices[1]->weldParent, nullptr);
    EXPECT_EQ(indexed(a0.neighbours, a).at(1), 0.00005);
    // c1 is exactly 0.0001 away: a volume neighbour, not welded.
    EXPECT_EQ(c.vertices[1]->weldParent, nullptr);
    // From these cases, a weld needs a distance below 0.0001, and 0.0001 itself does not weld.
    EXPECT_EQ(indexed(a0.neighbours, c), (std::map<unsigned, double>{{1, 0.0001}}));
    // A volume neighbour has its weights read but is not made editable.
    EXPECT_TRUE(c.vertices[1]->weightsNeeded);
    EXPECT_FALSE(engine.isEditable(c.vertices[1]));
}

// Records past the first large blocks, with the pool running: each record keeps what it was made
// with, and none overlaps another.
TEST(VertexRecordStore, RecordsOfLargeBlocksKeepTheirValues)
{
    // check holds the complement of value, so a record overwritten by a neighbouring one fails at
    // least one of the two checks.
    struct Record {
        explicit Record(std::uint64_t value) : value(value), check(~value) {}
        std::uint64_t value;
        std::uint64_t check;
    };
    // The store is used with the pool started and four threads set. The inner scope destroys the
    // store before the pool is released.
    ASSERT_TRUE(MThreadPool::init());
    host::setThreadCount(4);
    {
        VertexRecordStore store;
        // More than 16 MiB of records: the blocks grow to the largest size and go on.
        const std::uint64_t count = (std::uint64_t(40) << 20) / sizeof(Record);
        std::vector<Record*> records;
        records.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i)
            records.push_back(store.make<Record>(i * 7 + 1));
        for (std::uint64_t i = 0; i < count; ++i) {
            ASSERT_EQ(records[i]->value, i * 7 + 1) << "record " << i;
            ASSERT_EQ(records[i]->check, ~(i * 7 + 1)) << "record " << i;
        }
    }
    host::setThreadCount(0);
    MThreadPool::release();
}
