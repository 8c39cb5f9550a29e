// Mirroring a layer: the blend share of each vertex, the mirror of weights, mask and blend weights
// through a hand-made mirror table with exact numbers, refusals, undo and redo; then real mirror
// tables of symmetric meshes across each axis, checked against the vertex at each point's reflection
// and through the skin cluster.

#include "layers/MirrorSetup.h"

#include "core/Normalization.h"
#include "core/StatusException.h"
#include "core/WeightTransferAssociation.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "support/SymmetricMeshSupport.h"
#include "support/WeightsTestSupport.h"

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Selection.h>
#include <host/Skinning.h>
#include <host/Threads.h>

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MSelectionList.h>
#include <maya/MThreadPool.h>
#include <maya/MWeight.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const int NEXT = SkinLayerManager::UNDEFINED_LAYER_ID;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Row v by logical index 0..2 (0 for influences the map lacks).
Row logicalRow(const InfluenceWeightsMap& map, unsigned v)
{
    Row row;
    for (unsigned logical = 0; logical < 3; ++logical) {
        const double* cell = map.getLogicalInfluence(logical, v);
        row.push_back(cell ? *cell : 0.0);
    }
    return row;
}

std::vector<Row> logicalRows(const InfluenceWeightsMap& map, unsigned count)
{
    std::vector<Row> all;
    for (unsigned v = 0; v < count; ++v)
        all.push_back(logicalRow(map, v));
    return all;
}

std::vector<double> values(const SkinLayerWeightList& list)
{
    return std::vector<double>(list.getWeights(), list.getWeights() + list.getSize());
}

TEST(MirrorBlendWeight, SharesOfTheMirrorImage)
{
    struct Case {
        bool allVertices;
        bool invert;
        double width;
        double side;
        double share;
    };
    const Case cases[] = {
        // a sharp seam: only the copied side, the axis going with the negative side
        {false, false, 0.0, 0.5, 1.0},
        {false, false, 0.0, 0.0, 0.0},
        {false, false, 0.0, -0.5, 0.0},
        {false, true, 0.0, 0.5, 0.0},
        {false, true, 0.0, 0.0, 1.0},
        {false, true, 0.0, -0.5, 1.0},
        // a seam of width 4 blends sides -1 .. 1
        {false, false, 4.0, 0.0, 0.5},
        {false, false, 4.0, 0.5, 0.75},
        {false, false, 4.0, 1.0, 1.0},
        {false, false, 4.0, 3.0, 1.0},
        {false, false, 4.0, -0.5, 0.25},
        {false, false, 4.0, -1.0, 0.0},
        {false, false, 4.0, -3.0, 0.0},
        {false, true, 4.0, 0.0, 0.5},
        {false, true, 4.0, 0.5, 0.25},
        {false, true, 4.0, 1.0, 0.0},
        {false, true, 4.0, -1.0, 1.0},
        // a negative width swaps the seam's sides
        {false, false, -4.0, 1.0, 0.0},
        {false, false, -4.0, -1.0, 1.0},
        {false, true, -4.0, 1.0, 1.0},
        // every vertex, whatever its side and invert
        {true, false, 0.0, -2.0, 1.0},
        {true, true, 0.0, 2.0, 1.0},
        {true, true, 4.0, 0.0, 1.0},
        // unknown sides and widths leave the vertex alone
        {false, true, 4.0, NaN, 0.0},
        {false, false, NaN, 1.0, 0.0},
        {false, true, 0.0, NaN, 0.0},
        {false, true, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 1.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mirrorBlendWeight(c.allVertices, c.invert, c.width, c.side), c.share)
            << "allVertices " << c.allVertices << ", invert " << c.invert << ", width " << c.width << ", side "
            << c.side;
}

TEST(MirrorSetup, DefaultsMirrorEverythingFromThePositiveSide)
{
    SkinLayerManager manager;
    MirrorSetup setup(*manager.getRootLayer());
    EXPECT_EQ(&setup.layer, manager.getRootLayer());
    EXPECT_FALSE(setup.allVertices);
    EXPECT_TRUE(setup.invert);
    EXPECT_FALSE(setup.guessDirection);
    EXPECT_EQ(setup.width, 0.0);
    EXPECT_TRUE(setup.mirrorLayerWeights);
    EXPECT_TRUE(setup.mirrorLayerMask);
    EXPECT_TRUE(setup.mirrorLayerDq);
    EXPECT_EQ(setup.weightsChange.entryCount(), 0u);
    EXPECT_EQ(setup.maskChange.entryCount(), 0u);
    EXPECT_EQ(setup.dqChange.entryCount(), 0u);
}

// ---- a hand-made mirror table

// Influences 0 (left) and 2 (right) are each other's mirror; 1 (middle) is its own.
const std::map<unsigned, unsigned> SWAP_PAIRS = {{0, 2}, {1, 1}, {2, 0}};
const unsigned MIRRORED[] = {2, 1, 0};

// Five vertices on a line across the axis, at sides -2 .. 2; each takes the vertex at its reflection,
// except vertex 0, whose image is 3/4 of vertex 4 and 1/4 of vertex 3. The manager's only layer has
// rows in influences 0..2, a mask and blend weights.
struct LineLayer : ::testing::Test {
    LineLayer()
    {
        manager.setMeshVertCount(COUNT);
        VertexTransferAssociations& table = manager.getMirrorAssoc().vertexAssociations;
        table.mirrorAxis = VarnwickGlobal::X;
        table.resize(COUNT);
        for (unsigned v = 0; v < COUNT; ++v) {
            table.setSide(v, v - 2.0);
            table.setSources(v, {{COUNT - 1 - v, 1.0}});
        }
        table.setSources(0, {{4, 0.75}, {3, 0.25}});
        for (unsigned logical = 0; logical < 3; ++logical)
            manager.getMirrorAssoc().addInfluence(logical, MVector(), MString("joint") + logical);
        manager.getMirrorAssoc().setInfluencesMap(SWAP_PAIRS);

        layer = manager.createLayer(NEXT);
        layer->setParent(manager.getRootLayer(), 0);
        reset();
    }

    // The rows, mask and blend weights of the fixture.
    void reset()
    {
        setRows(ROWS);
        setList(layer->mask, MASK);
        setList(layer->dqWeights, DQ);
    }

    // Rows by logical index; other cells become 0.
    void setRows(const std::vector<Row>& rows)
    {
        for (unsigned v = 0; v < rows.size(); ++v) {
            double* row = layer->weights.getVertWeights(v);
            std::fill(row, row + layer->weights.getNumInfluences(), 0.0);
        }
        for (unsigned v = 0; v < rows.size(); ++v)
            for (unsigned logical = 0; logical < rows[v].size(); ++logical)
                if (rows[v][logical] != 0.0) {
                    layer->weights.addInfluenceMapping(logical);
                    *layer->weights.getLogicalInfluence(logical, v) = rows[v][logical];
                }
    }

    // Selection weights by vertex, as a captured soft selection of the manager's mesh gives them; an
    // empty list leaves no selection. The mesh is a stand-in made on first use: only its node counts.
    void selectVertices(const std::vector<double>& weights)
    {
        if (manager.getTargetMesh().isNull()) {
            host::newScene();
            MObject shape = host::polyPlane().shape;
            manager.setTargetMesh(shape);
        }
        manager.getSelectionWeight().init(); // nothing is selected: inactive
        if (weights.empty())
            return;
        MDagPath path;
        MDagPath::getAPathTo(manager.getTargetMesh(), path);
        MFnSingleIndexedComponent fn;
        MObject vertices = fn.create(MFn::kMeshVertComponent);
        for (unsigned v = 0; v < weights.size(); ++v) {
            fn.addElement(static_cast<int>(v));
            fn.setWeight(static_cast<int>(v), MWeight(static_cast<float>(weights[v])));
        }
        MSelectionList list;
        list.add(path, vertices);
        manager.getSelectionWeight().addWeightFromSelectionList(list);
    }

    Row logicalRow(unsigned v) const { return ::logicalRow(layer->weights, v); }
    std::vector<Row> rows() const { return logicalRows(layer->weights, COUNT); }
    static void setList(SkinLayerWeightList& list, const std::vector<double>& values)
    {
        list.release();
        list.resize(static_cast<unsigned>(values.size()), 0.0);
        std::copy(values.begin(), values.end(), list.getWeights());
    }

    // The slow reference: share w of vertex v's image (its sources' rows with the influences swapped,
    // or their values) over (1 - w) of its own.
    Row expectedRow(const std::vector<Row>& before, unsigned v, double w) const
    {
        const VertexTransferInfo info = manager.getMirrorAssoc().vertexAssociations[v];
        Row row(3, 0.0);
        for (unsigned d = 0; d < 3; ++d) {
            double image = 0.0;
            for (const VertexWeight& source : info.sources)
                image += source.weight * before[source.vertexId][MIRRORED[d]];
            row[d] = w * image + (1.0 - w) * before[v][d];
        }
        return row;
    }
    double expectedValue(const std::vector<double>& before, unsigned v, double w) const
    {
        double image = 0.0;
        for (const VertexWeight& source : manager.getMirrorAssoc().vertexAssociations[v].sources)
            image += source.weight * before[source.vertexId];
        return w * image + (1.0 - w) * before[v];
    }

    static constexpr unsigned COUNT = 5;
    const std::vector<Row> ROWS = {
        {0.8, 0.2, 0.0}, {0.5, 0.5, 0.0}, {0.3, 0.4, 0.3}, {0.0, 0.6, 0.2}, {0.0, 0.1, 0.9},
    };
    const std::vector<double> MASK = {0.1, 0.2, 0.3, 0.4, 0.5};
    const std::vector<double> DQ = {0.9, 0.8, 0.7, 0.6, 0.5};
    SkinLayerManager manager;
    SkinLayer* layer = nullptr;
};

void expectRowsNear(const std::vector<Row>& actual, const std::vector<Row>& expected, const std::string& label)
{
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (unsigned v = 0; v < actual.size(); ++v)
        for (unsigned p = 0; p < actual[v].size(); ++p)
            EXPECT_NEAR(actual[v][p], expected[v][p], 1e-12) << label << ", vertex " << v << ", influence " << p;
}

} // namespace

TEST_F(LineLayer, EachDirectionAndSeamGivesEachVertexItsShareOfTheImage)
{
    struct Case {
        const char* label;
        bool allVertices;
        bool invert;
        double width;
        std::vector<double> shares; // by vertex, sides -2 .. 2
    };
    const std::vector<Case> cases = {
        {"positive side takes the negative's image", false, false, 0.0, {0, 0, 0, 1, 1}},
        {"negative side and axis take the positive's image", false, true, 0.0, {1, 1, 1, 0, 0}},
        {"every vertex", true, false, 0.0, {1, 1, 1, 1, 1}},
        {"every vertex, inverted", true, true, 0.0, {1, 1, 1, 1, 1}},
        {"seam of width 8", false, false, 8.0, {0, 0.25, 0.5, 0.75, 1}},
        {"seam of width 8, inverted", false, true, 8.0, {1, 0.75, 0.5, 0.25, 0}},
        {"seam of width -8", false, false, -8.0, {1, 0.75, 0.5, 0.25, 0}},
    };
    for (const Case& c : cases) {
        reset();
        const std::vector<double> mask = values(layer->mask), dq = values(layer->dqWeights);

        MirrorSetup setup(*layer);
        setup.allVertices = c.allVertices;
        setup.invert = c.invert;
        setup.width = c.width;
        layer->mirrorWeights(setup);

        std::vector<Row> expected;
        for (unsigned v = 0; v < COUNT; ++v) {
            expected.push_back(expectedRow(ROWS, v, c.shares[v]));
            EXPECT_NEAR(layer->mask.getWeight(v), expectedValue(mask, v, c.shares[v]), 1e-12) << c.label << ", " << v;
            EXPECT_NEAR(layer->dqWeights.getWeight(v), expectedValue(dq, v, c.shares[v]), 1e-12) << c.label << ", " << v;
        }
        expectRowsNear(rows(), expected, c.label);
    }
}

// Worked numbers of the first vertex: its image is 3/4 of vertex 4 and 1/4 of vertex 3, with left
// and right swapped.
TEST_F(LineLayer, AnImageBlendsItsSourcesWithTheInfluencesSwapped)
{
    MirrorSetup setup(*layer);
    setup.width = 8.0; // vertex 0 takes its whole image, vertex 1 (side -1) three quarters of vertex 3
    layer->mirrorWeights(setup);
    expectRowsNear({logicalRow(0), logicalRow(1)}, {{0.75 * 0.9 + 0.25 * 0.2, 0.75 * 0.1 + 0.25 * 0.6, 0.0},
                                                     {0.75 * 0.2 + 0.25 * 0.5, 0.75 * 0.6 + 0.25 * 0.5, 0.0}},
                   "vertices 0 and 1");
    EXPECT_NEAR(layer->mask.getWeight(0), 0.75 * 0.5 + 0.25 * 0.4, 1e-12);
    EXPECT_NEAR(layer->dqWeights.getWeight(1), 0.75 * 0.6 + 0.25 * 0.8, 1e-12);
    // Vertex 2 lies on the axis and is its own image: half of its swapped row over half of itself.
    expectRowsNear({logicalRow(2)}, {{0.3, 0.4, 0.3}}, "vertex 2");
}

// Images come from the layer as it was: vertex 4 takes vertex 0's old row, not the one vertex 0 got
// from vertex 4 a moment before.
TEST_F(LineLayer, ImagesAreReadFromTheLayerBeforeTheMirror)
{
    MirrorSetup setup(*layer);
    setup.allVertices = true;
    layer->mirrorWeights(setup);
    expectRowsNear({logicalRow(4), logicalRow(3)}, {{0.0, 0.2, 0.8}, {0.0, 0.5, 0.5}}, "vertices 4 and 3");
    EXPECT_NEAR(layer->mask.getWeight(4), 0.1, 1e-12);
}

TEST_F(LineLayer, OnlyTheNamedContainersAreMirroredAndJournaled)
{
    struct Case {
        bool weights, mask, dq;
    };
    for (const Case c : {Case{false, true, false}, Case{true, false, false}, Case{false, false, true}}) {
        reset();
        MirrorSetup setup(*layer);
        setup.allVertices = true;
        setup.mirrorLayerWeights = c.weights;
        setup.mirrorLayerMask = c.mask;
        setup.mirrorLayerDq = c.dq;
        layer->mirrorWeights(setup);

        const std::string label = std::string("weights ") + (c.weights ? "1" : "0") + ", mask " +
                                  (c.mask ? "1" : "0") + ", dq " + (c.dq ? "1" : "0");
        EXPECT_EQ(logicalRow(4) == ROWS[4], !c.weights) << label;
        EXPECT_EQ(layer->mask.getWeight(4) == 0.5, !c.mask) << label;
        EXPECT_EQ(layer->dqWeights.getWeight(4) == 0.5, !c.dq) << label;
        EXPECT_EQ(setup.weightsChange.entryCount(), c.weights ? COUNT : 0u) << label;
        EXPECT_EQ(setup.maskChange.entryCount(), c.mask ? COUNT : 0u) << label;
        EXPECT_EQ(setup.dqChange.entryCount(), c.dq ? COUNT : 0u) << label;
    }
}

TEST_F(LineLayer, ALayerWithoutMaskOrBlendWeightsGetsNone)
{
    layer->mask.release();
    layer->dqWeights.release();
    MirrorSetup setup(*layer);
    setup.allVertices = true;
    layer->mirrorWeights(setup);
    EXPECT_FALSE(layer->mask.isInitialized());
    EXPECT_FALSE(layer->dqWeights.isInitialized());
    EXPECT_EQ(setup.maskChange.entryCount(), 0u);
    EXPECT_EQ(setup.dqChange.entryCount(), 0u);
    expectRowsNear({logicalRow(4)}, {{0.0, 0.2, 0.8}}, "vertex 4");

    setup.undo();
    EXPECT_FALSE(layer->mask.isInitialized());
    EXPECT_EQ(logicalRow(4), ROWS[4]);
}

TEST_F(LineLayer, UndoRestoresTheExactOldValuesAndRedoTheMirror)
{
    // Only left and middle weights: the mirror adds the right influence's column.
    layer->weights.clear();
    layer->weights.resize(COUNT, 2, false);
    setRows({{0.8, 0.2, 0.0}, {0.5, 0.5, 0.0}, {0.3, 0.4, 0.0}, {0.0, 0.6, 0.0}, {0.0, 0.1, 0.0}});
    ASSERT_FALSE(layer->weights.hasLogicalInfluence(2));
    const std::vector<Row> before = rows();
    const std::vector<double> mask = values(layer->mask), dq = values(layer->dqWeights);

    MirrorSetup setup(*layer);
    setup.width = 2.0;
    {
        Flattener::FlattenerSuspendScope outer(manager.getFlattener());
        layer->mirrorWeights(setup);
        const VertexRange& pending = manager.getFlattener().getPendingChanges();
        EXPECT_EQ(pending.first, 0u);
        EXPECT_EQ(pending.length, COUNT);
        EXPECT_EQ(pending.changeTypes, 3u);
        EXPECT_TRUE(layer->dirty);
    }
    EXPECT_TRUE(layer->weights.hasLogicalInfluence(2));
    const std::vector<Row> mirrored = rows();
    const std::vector<double> mirroredMask = values(layer->mask), mirroredDq = values(layer->dqWeights);
    ASSERT_NE(mirrored, before);

    for (int round = 0; round < 2; ++round) {
        {
            Flattener::FlattenerSuspendScope outer(manager.getFlattener());
            setup.undo();
            EXPECT_EQ(manager.getFlattener().getPendingChanges().length, COUNT);
            EXPECT_EQ(manager.getFlattener().getPendingChanges().changeTypes, 3u);
        }
        EXPECT_EQ(rows(), before) << "round " << round;
        EXPECT_EQ(values(layer->mask), mask) << "round " << round;
        EXPECT_EQ(values(layer->dqWeights), dq) << "round " << round;
        EXPECT_TRUE(layer->weights.hasLogicalInfluence(2)); // columns stay, zeroed

        setup.redo();
        EXPECT_EQ(rows(), mirrored) << "round " << round;
        EXPECT_EQ(values(layer->mask), mirroredMask) << "round " << round;
        EXPECT_EQ(values(layer->dqWeights), mirroredDq) << "round " << round;
    }
}

// An influence the layer lacks gets a column only where an image brings it weight: not from a side
// whose cells are 0, nor for vertices that take no share.
TEST_F(LineLayer, AMirroredInfluenceGetsAColumnOnlyForWeightItReceives)
{
    struct Case {
        const char* label;
        bool invert;
        std::vector<double> selection; // empty: no selection
        bool mapped;
        Row lastRow;
    };
    const std::vector<Case> cases = {
        {"the positive side, without left weight, onto the negative", true, {}, false, {0.0, 0.1, 0.0}},
        {"the negative side onto the positive", false, {}, true, {0.0, 0.2, 0.8}},
        {"the negative side onto unselected positive vertices", false, {1, 1, 1, 0, 0}, false, {0.0, 0.1, 0.0}},
        {"the negative side onto one half-selected vertex", false, {0, 0, 0, 0, 0.5}, true, {0.0, 0.15, 0.4}},
    };
    for (const Case& c : cases) {
        layer->weights.clear();
        layer->weights.resize(COUNT, 2, false);
        // Left weight on the negative side only.
        setRows({{0.8, 0.2, 0.0}, {0.5, 0.5, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.6, 0.0}, {0.0, 0.1, 0.0}});
        ASSERT_FALSE(layer->weights.hasLogicalInfluence(2));
        selectVertices(c.selection);
        MirrorSetup setup(*layer);
        setup.invert = c.invert;
        layer->mirrorWeights(setup);

        EXPECT_EQ(layer->weights.hasLogicalInfluence(2), c.mapped) << c.label;
        expectRowsNear({logicalRow(4)}, {c.lastRow}, c.label);
    }
}

// An influence without a record in the association has no mirror: its image is 0, so a vertex that
// takes its whole image loses it and one on the seam keeps (1 - w) of it, like every other influence.
TEST_F(LineLayer, AnInfluenceTheAssociationDoesNotListHasAnEmptyImage)
{
    layer->weights.addInfluenceMapping(7);
    *layer->weights.getLogicalInfluence(7, 3) = 0.2; // vertex 3: 0, 0.6, 0.2 and 0.2 unlisted
    *layer->weights.getLogicalInfluence(7, 4) = 0.5; // vertex 4: 0, 0.1, 0.9 and 0.5: damaged
    *layer->weights.getLogicalInfluence(7, 2) = 0.4; // vertex 2: 0.3, 0.4, 0.3 and 0.4: damaged
    MirrorSetup setup(*layer);
    setup.invert = false;
    setup.width = 8.0; // shares 0, 0.25, 0.5, 0.75, 1
    layer->mirrorWeights(setup);

    EXPECT_NEAR(*layer->weights.getLogicalInfluence(7, 3), 0.25 * 0.2, 1e-12);
    expectRowsNear({logicalRow(3), logicalRow(4)}, {expectedRow(ROWS, 3, 0.75), expectedRow(ROWS, 4, 1.0)},
                   "vertices 3 and 4");
    EXPECT_EQ(*layer->weights.getLogicalInfluence(7, 4), 0.0);
    // The damaged row is capped to 1 first (divided by 1.4), as the transfer caps rows; its image is
    // itself, swapped.
    expectRowsNear({logicalRow(2)}, {{0.3 / 1.4, 0.4 / 1.4, 0.3 / 1.4}}, "vertex 2");
    EXPECT_NEAR(*layer->weights.getLogicalInfluence(7, 2), 0.5 * 0.4 / 1.4, 1e-12);
}

TEST_F(LineLayer, RefusalsChangeNothing)
{
    struct Case {
        const char* label;
        std::function<void(MirrorSetup&)> prepare;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a table of another vertex count",
         [this](MirrorSetup&) { manager.getMirrorAssoc().vertexAssociations.resize(COUNT + 1); },
         "failed to mirror (the mirror table has 6 vertices where the mesh has 5)"},
        {"an empty table", [this](MirrorSetup&) { manager.getMirrorAssoc().vertexAssociations.clear(); },
         "failed to mirror (the mirror table has 0 vertices where the mesh has 5)"},
        {"no influences while mirroring weights", [this](MirrorSetup&) { manager.getMirrorAssoc().influences.clear(); },
         "failed to mirror (the mirror association lists no influences)"},
        {"a width that is not a number", [](MirrorSetup& setup) { setup.width = NaN; },
         "failed to mirror (the mirror width is not a number)"},
    };
    const std::vector<Row> before = rows();
    const std::vector<double> mask = values(layer->mask), dq = values(layer->dqWeights);
    for (const Case& c : cases) {
        const VertexTransferAssociations table = manager.getMirrorAssoc().vertexAssociations;
        MirrorSetup setup(*layer);
        setup.allVertices = true;
        c.prepare(setup);
        try {
            layer->mirrorWeights(setup);
            ADD_FAILURE() << c.label << ": accepted";
        } catch (const StatusException& error) {
            EXPECT_EQ(error.getStatus(), MStatus::kInvalidParameter) << c.label;
            EXPECT_STREQ(error.what(), c.message) << c.label;
        }
        EXPECT_EQ(rows(), before) << c.label;
        EXPECT_EQ(values(layer->mask), mask) << c.label;
        EXPECT_EQ(values(layer->dqWeights), dq) << c.label;
        EXPECT_EQ(setup.weightsChange.entryCount(), 0u) << c.label;
        EXPECT_EQ(setup.maskChange.entryCount(), 0u) << c.label;
        EXPECT_FALSE(manager.getFlattener().isSuspended()) << c.label;

        manager.getMirrorAssoc().vertexAssociations = table;
        if (manager.getMirrorAssoc().influences.empty()) {
            for (unsigned logical = 0; logical < 3; ++logical)
                manager.getMirrorAssoc().addInfluence(logical, MVector(), MString("joint") + logical);
            manager.getMirrorAssoc().setInfluencesMap(SWAP_PAIRS);
        }
    }

    // Without influences the mask alone can still be mirrored.
    manager.getMirrorAssoc().influences.clear();
    MirrorSetup maskOnly(*layer);
    maskOnly.allVertices = true;
    maskOnly.mirrorLayerWeights = false;
    layer->mirrorWeights(maskOnly);
    EXPECT_NEAR(layer->mask.getWeight(4), 0.1, 1e-12);
}

// Containers shorter or longer than the mesh, and a layer without weight rows (as a layer saved
// without influences loads): what exists is mirrored, sources beyond a container give nothing.
TEST_F(LineLayer, ContainersOfOtherSizesAreMirroredWhereTheyExist)
{
    setList(layer->mask, {0.1, 0.2, 0.3});
    setList(layer->dqWeights, {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3});
    layer->weights.clear();
    MirrorSetup setup(*layer);
    setup.allVertices = true;
    layer->mirrorWeights(setup);

    EXPECT_EQ(layer->weights.getNumVerts(), 0u);
    EXPECT_EQ(values(layer->mask), (std::vector<double>{0.0, 0.0, 0.3}));
    EXPECT_EQ(values(layer->dqWeights), (std::vector<double>{0.75 * 0.5 + 0.25 * 0.6, 0.6, 0.7, 0.8, 0.9, 0.4, 0.3}));
    setup.undo();
    EXPECT_EQ(values(layer->mask), (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(values(layer->dqWeights), (std::vector<double>{0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3}));
}

// ---- real mirror tables of symmetric meshes

namespace {

// A symmetric mesh bound to three joints (left, middle and right: logical 0, 1 and 2) with a bound
// manager whose influence mirror swaps left and right, and one layer of varied rows summing to 1
// with a mask and blend weights. The mesh is made in a new scene.
struct SymmetricSkin {
    explicit SymmetricSkin(SymmetricMesh kind) : mesh((host::newScene(), makeSymmetricMesh(kind)))
    {
        std::vector<MObject> joints = {host::createJointAt("left", MObject(), MPoint(-1, 0, 0)),
                                       host::createJointAt("middle", MObject(), MPoint(0, 0, 0)),
                                       host::createJointAt("right", MObject(), MPoint(1, 0, 0))};
        skinCluster = host::bindSkin(mesh.shape, joints);
        manager.setTargetMesh(mesh.shape);
        manager.setSkinCluster(skinCluster);
        manager.configureInfluenceMirror(SWAP_PAIRS);
        MFnMesh(manager.getInputMesh()).getPoints(points, MSpace::kObject);
        count = manager.getMeshVertCount();

        layer = manager.createLayer(NEXT);
        Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
        layer->setParent(manager.getRootLayer(), 0);
        for (unsigned logical = 0; logical < 3; ++logical)
            layer->weights.addInfluenceMapping(logical);
        layer->mask.resize(count, 0.0);
        layer->dqWeights.resize(count, 0.0);
        for (unsigned v = 0; v < count; ++v) {
            const double a = 1.0 + v % 5, b = 1.0 + (v * 7) % 3, c = 0.5 + (v * 3) % 4;
            const double sum = a + b + c;
            const Row row = {a / sum, b / sum, c / sum};
            for (unsigned logical = 0; logical < 3; ++logical)
                *layer->weights.getLogicalInfluence(logical, v) = row[logical];
            layer->mask.setWeight(v, 0.2 + 0.1 * (v % 9));
            layer->dqWeights.setWeight(v, 0.05 * (v % 20));
        }
        layer->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ);
    }

    Row logicalRow(unsigned v) const { return ::logicalRow(layer->weights, v); }
    std::vector<Row> rows() const { return logicalRows(layer->weights, count); }
    // The skin cluster's weights, one row of the three joints per vertex.
    std::vector<Row> skinRows() const
    {
        MDagPath path;
        MDagPath::getAPathTo(mesh.shape, path);
        MDoubleArray weights;
        unsigned influences = 0;
        MFnSkinCluster(skinCluster).getWeights(path, MObject::kNullObj, weights, influences);
        std::vector<Row> all(count);
        for (unsigned v = 0; v < count; ++v)
            for (unsigned i = 0; i < influences; ++i)
                all[v].push_back(weights[v * influences + i]);
        return all;
    }
    // The skin cluster holds the layer's rows, normalised by the mix.
    void expectSkinHoldsTheLayer(const std::string& label) const
    {
        const std::vector<Row> skin = skinRows(), layerRows = rows();
        for (unsigned v = 0; v < count; ++v) {
            const double sum = rowSum(layerRows[v]);
            for (unsigned i = 0; i < 3; ++i)
                ASSERT_NEAR(skin[v][i], layerRows[v][i] / sum, 1e-9) << label << ", vertex " << v;
        }
    }

    host::MeshNodes mesh;
    MObject skinCluster;
    SkinLayerManager manager;
    MPointArray points;
    unsigned count = 0;
    SkinLayer* layer = nullptr;
};

struct SymmetricMeshes : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(MThreadPool::init()); }
    void TearDown() override
    {
        MThreadPool::release();
        host::setThreadCount(0);
    }
};

const double FLOAT_SLACK = 1e-5; // closest points come back in single precision

} // namespace

// Each vertex against the vertex at its point's reflection: weights with left and right swapped,
// mask and blend weights, by the share of its side; undo restores the exact old values and the old
// skin weights, redo the mirrored ones.
TEST_F(SymmetricMeshes, EachAxisAndDirectionAgainstTheReflectedVertex)
{
    struct Direction {
        const char* label;
        bool allVertices;
        bool invert;
        double width;
    };
    const Direction directions[] = {
        {"positive to negative", false, true, 0.0},
        {"negative to positive", false, false, 0.0},
        {"positive to negative over a seam of 1", false, true, 1.0},
        {"negative to positive over a seam of 2", false, false, 2.0},
        {"flip", true, false, 0.0},
    };
    for (SymmetricMesh kind : SYMMETRIC_MESHES) {
        for (VarnwickGlobal::Axis axis : {VarnwickGlobal::X, VarnwickGlobal::Y, VarnwickGlobal::Z}) {
            for (const Direction& direction : directions) {
                const std::string label = std::string(meshName(kind)) + ", axis " + std::to_string(axis) + ", " +
                                          direction.label;
                SymmetricSkin skin(kind);
                skin.manager.configureVertexMirror(axis, VERTEX_TRANSFER_CLOSEST_POINT);
                const std::vector<Row> before = skin.rows();
                const std::vector<double> mask = values(skin.layer->mask);
                const std::vector<double> dq = values(skin.layer->dqWeights);
                const std::vector<Row> skinBefore = skin.skinRows();

                MirrorSetup setup(*skin.layer);
                setup.allVertices = direction.allVertices;
                setup.invert = direction.invert;
                setup.width = direction.width;
                skin.layer->mirrorWeights(setup);

                unsigned changed = 0, shared = 0; // rows changed, vertices with a share
                for (unsigned v = 0; v < skin.count; ++v) {
                    const int r = reflectedVertex(skin.points, v, axis);
                    ASSERT_GE(r, 0) << label << ": vertex " << v << " has no reflection";
                    const double w = mirrorBlendWeight(direction.allVertices, direction.invert, direction.width,
                                                       skin.points[v][axis]);
                    const Row row = skin.logicalRow(v);
                    for (unsigned d = 0; d < 3; ++d)
                        EXPECT_NEAR(row[d], w * before[r][MIRRORED[d]] + (1 - w) * before[v][d], FLOAT_SLACK)
                            << label << ", vertex " << v << ", influence " << d;
                    EXPECT_NEAR(skin.layer->mask.getWeight(v), w * mask[r] + (1 - w) * mask[v], FLOAT_SLACK)
                        << label << ", vertex " << v;
                    EXPECT_NEAR(skin.layer->dqWeights.getWeight(v), w * dq[r] + (1 - w) * dq[v], FLOAT_SLACK)
                        << label << ", vertex " << v;
                    changed += row != before[v];
                    shared += w > 0.0;
                }
                // The plane lies on y = 0: only directions that copy onto the axis change it.
                EXPECT_EQ(changed > 0, shared > 0) << label;
                skin.expectSkinHoldsTheLayer(label + ", mirrored");
                const std::vector<Row> mirrored = skin.rows();

                setup.undo();
                EXPECT_EQ(skin.rows(), before) << label;
                EXPECT_EQ(values(skin.layer->mask), mask) << label;
                EXPECT_EQ(values(skin.layer->dqWeights), dq) << label;
                EXPECT_EQ(skin.skinRows(), skinBefore) << label;

                setup.redo();
                EXPECT_EQ(skin.rows(), mirrored) << label;
                skin.expectSkinHoldsTheLayer(label + ", redone");
            }
        }
    }
}

// A soft selection scales each vertex's share: half for a vertex selected at 0.5, nothing for the
// vertices outside the selection.
TEST_F(SymmetricMeshes, SelectionWeightsScaleEachShare)
{
    SymmetricSkin skin(SymmetricMesh::Plane);
    const std::vector<Row> before = skin.rows();
    const std::vector<double> mask = values(skin.layer->mask);
    // Vertices of the plane's positive side at x = 0.5 and x = 1.5.
    std::vector<unsigned> positive;
    for (unsigned v = 0; v < skin.count; ++v)
        if (skin.points[v].x > 0.25)
            positive.push_back(v);
    ASSERT_GE(positive.size(), 2u);
    const unsigned half = positive[0], whole = positive[1];

    MDagPath path;
    MDagPath::getAPathTo(skin.mesh.shape, path);
    MFnSingleIndexedComponent fn;
    MObject soft = fn.create(MFn::kMeshVertComponent);
    fn.addElement(static_cast<int>(half));
    fn.addElement(static_cast<int>(whole));
    fn.setWeight(0, MWeight(0.5f));
    fn.setWeight(1, MWeight(1.0f));
    MSelectionList selection;
    selection.add(path, soft);
    host::setRichSelection(selection);
    host::setSoftSelection(true);
    skin.manager.getSelectionWeight().init();
    ASSERT_TRUE(skin.manager.getSelectionWeight().isActive());

    MirrorSetup setup(*skin.layer);
    setup.invert = false; // the positive side takes the negative side's image
    skin.layer->mirrorWeights(setup);

    for (unsigned v = 0; v < skin.count; ++v) {
        const double w = v == half ? 0.5 : v == whole ? 1.0 : 0.0;
        const int r = reflectedVertex(skin.points, v, 0);
        const Row row = skin.logicalRow(v);
        for (unsigned d = 0; d < 3; ++d)
            EXPECT_NEAR(row[d], w * before[r][MIRRORED[d]] + (1 - w) * before[v][d], FLOAT_SLACK) << "vertex " << v;
        EXPECT_NEAR(skin.layer->mask.getWeight(v), w * mask[r] + (1 - w) * mask[v], FLOAT_SLACK) << "vertex " << v;
        if (w == 0.0) {
            EXPECT_EQ(row, before[v]) << "vertex " << v;
        }
    }
}

namespace {

// A map, a hand-made mirror table and shares of every kind that the row mirror must treat as the
// vertex-by-vertex transfer does: rows above the row-sum bound, negative and NaN cells, sources
// beyond the rows, shares of 0, 1 and between, an influence the map lacks (mapped by the mirror
// where its image first counts), one fed by two source influences (unless every record is to read
// one source influence at most, as the pairs of the layer command give), one whose image is always
// 0, a column that no record lists (unless every column is to be listed, or every record is to write
// the column of its own place, as the layer command's pairs over a skin cluster's influences give)
// and a source of infinite weight. A third of the rows, and of the vertices' shares of their sources, are scaled to a
// sum of 1, so that their images sum to 1 give or take a last bit, which decides whether the cap takes them.
enum class Columns { UNLISTED_ONE, ALL_LISTED, IN_RECORD_ORDER };

struct RowMirrorCase {
    RowMirrorCase(unsigned seed, bool twoSourceRecord, Columns columns)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        // Logical 0..3 mapped in the layer (5 is unlisted), 4 and 6 mirror from 1 and 3; or, in
        // record order, 0..4 and 6 mapped in that order and no record 7.
        const bool inOrder = columns == Columns::IN_RECORD_ORDER;
        for (unsigned logical :
             inOrder ? std::vector<unsigned>{0, 1, 2, 3, 4, 6} : std::vector<unsigned>{2, 0, 5, 1, 3})
            if (logical != 5 || columns == Columns::UNLISTED_ONE)
                weights.addInfluenceMapping(ROWS, logical);
        for (unsigned v = 0; v < ROWS; ++v) {
            double* row = weights.getVertWeights(v);
            double sum = 0.0;
            for (unsigned p = 0; p < weights.getNumInfluences(); ++p)
                sum += row[p] = unit(random) < 0.5 ? 0.0 : unit(random) * 0.4;
            if (v % 3 == 1 && sum > 0.0)
                for (unsigned p = 0; p < weights.getNumInfluences(); ++p)
                    row[p] /= sum;
        }
        // The images of 4 and 6 are within the tolerance of 0 in the first rows (whose sources are
        // among them), so that they are mapped late.
        for (unsigned v = 0; v < 40; ++v) {
            *weights.getLogicalInfluence(1, v) = 1e-9;
            *weights.getLogicalInfluence(3, v) = 1e-9;
        }
        *weights.getLogicalInfluence(0, 50) = 3.0;
        *weights.getLogicalInfluence(2, 51) = -0.5;
        *weights.getLogicalInfluence(2, 52) = NaN;
        *weights.getLogicalInfluence(0, 53) = -0.0;

        association.vertexAssociations.resize(ROWS);
        for (unsigned v = 0; v < ROWS; ++v) {
            std::vector<VertexWeight> sources;
            const unsigned count = v % 7 == 0 ? 1 : 3;
            for (unsigned s = 0; s < count; ++s)
                sources.push_back({static_cast<unsigned>(random() % (v < 40 ? 40 : ROWS + 3)), unit(random)});
            if (v % 3 == 1) { // shares of normalised rows that sum to 1, as a mirror table's do
                double sum = 0.0;
                for (const VertexWeight& source : sources)
                    sum += source.weight;
                for (VertexWeight& source : sources)
                    source.weight /= sum;
            }
            if (v == 61)
                sources[1].weight = HUGE_VAL;
            association.vertexAssociations.setSources(v, sources);
        }
        for (unsigned logical : {0u, 1u, 2u, 3u, 4u, 6u, 7u})
            if (logical != 7 || !inOrder)
                association.addInfluence(logical, MVector(), "joint");
        association.setInfluencesMap({{0, 2}, {2, 0}, {1, 4}, {3, 6}, {4, 1}, {6, 3}, {7, 6}, {8, 7}});
        if (twoSourceRecord)
            association.influences.findByLogicalIndex(2)->sourceInfluences.push_back(1);

        shares.resize(ROWS);
        for (unsigned v = 0; v < ROWS; ++v)
            shares[v] = v % 5 == 0 ? 0.0 : v % 3 == 0 ? 1.0 : unit(random);
        // Spare room for the columns the mirror maps, as the layer reserves it; none when every
        // record's column is mapped already, so that rows with a share of 1 are replaced whole.
        if (!inOrder)
            weights.resize(ROWS, weights.getNumInfluences() + 2, true);
    }

    // What the transfer gives vertex by vertex, reading a copy of the rows before the mirror.
    void mirrorVertexByVertex(InfluenceWeightsMap& map) const
    {
        InfluenceWeightsMap copy;
        copy.copyFromRange(map, 0, ROWS - 1);
        const bool unlistedColumn = map.hasLogicalInfluence(5);
        for (unsigned v = 0; v < ROWS; ++v) {
            if (shares[v] == 0.0)
                continue;
            if (!map.isNormalized(v, map.vertexWeightSum(v))) {
                map.forceWeightCap(v);
                Normalization::capWeightsToMaxValue(map, static_cast<int>(v), 1.0);
            }
            if (unlistedColumn)
                map.getVertWeights(v)[map.getPhysicalIndex(5)] *= 1.0 - shares[v];
            map.transferWeights(copy, v, association, shares[v]);
        }
    }

    static constexpr unsigned ROWS = 300;
    InfluenceWeightsMap weights;
    WeightTransferAssociation association;
    std::vector<double> shares;
};

// Logical index of each column, then every cell's bits.
std::vector<std::uint64_t> layout(const InfluenceWeightsMap& map)
{
    std::vector<std::uint64_t> all;
    for (unsigned p = 0; map.hasPhysicalInfluence(p); ++p)
        all.push_back(map.getLogicalIndex(p));
    all.push_back(map.getNumInfluences());
    const double* cells = map.getVertWeights();
    for (std::size_t i = 0; i < std::size_t(map.getNumVerts()) * map.getNumInfluences(); ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &cells[i], sizeof bits);
        all.push_back(bits);
    }
    return all;
}

} // namespace

TEST_F(SymmetricMeshes, RowsTakeTheVertexByVertexTransferBitForBitOnOneThreadAndOnEight)
{
    struct Case {
        unsigned seed;
        bool twoSourceRecord; // else every record reads one source influence at most
        Columns columns;
    };
    const Columns UNLISTED = Columns::UNLISTED_ONE, LISTED = Columns::ALL_LISTED, ORDERED = Columns::IN_RECORD_ORDER;
    for (const Case& c :
         {Case{1, true, UNLISTED}, Case{2, true, UNLISTED}, Case{3, true, UNLISTED}, Case{1, false, UNLISTED},
          Case{2, false, UNLISTED}, Case{3, false, UNLISTED}, Case{1, true, LISTED}, Case{2, false, LISTED},
          Case{3, false, LISTED}, Case{1, true, ORDERED}, Case{2, false, ORDERED}, Case{3, false, ORDERED}}) {
        SCOPED_TRACE(c.seed);
        SCOPED_TRACE(c.twoSourceRecord ? "a record fed by two source influences" : "one source influence per record");
        SCOPED_TRACE(c.columns == UNLISTED ? "a column without a record"
                     : c.columns == LISTED ? "a record for every column"
                                           : "every record writing the column of its place");
        const RowMirrorCase mirror(c.seed, c.twoSourceRecord, c.columns);
        InfluenceWeightsMap expected;
        expected.copyFromRange(mirror.weights, 0, RowMirrorCase::ROWS - 1);
        mirror.mirrorVertexByVertex(expected);
        ASSERT_TRUE(expected.hasLogicalInfluence(4) && expected.hasLogicalInfluence(6));
        ASSERT_FALSE(expected.hasLogicalInfluence(7));
        for (unsigned threads : {1u, 8u}) {
            SCOPED_TRACE(threads);
            host::setThreadCount(threads);
            InfluenceWeightsMap rows;
            rows.copyFromRange(mirror.weights, 0, RowMirrorCase::ROWS - 1);
            SkinLayerUndoRedo::InfluenceBlock source;
            SkinLayerUndoRedo::snapshot(rows, source, RowMirrorCase::ROWS);
            mirrorRows(rows, source, mirror.association, mirror.shares, RowMirrorCase::ROWS);
            EXPECT_EQ(layout(rows), layout(expected));
        }
    }
}
