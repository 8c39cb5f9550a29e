/*
 * Tests the flattener, which mixes a tree of skin layers into the root layer's rows and blend
 * weights and, when the manager is bound, writes the root into a Maya skin cluster. Reports made
 * while the flattener is active run one pass at once. Reports made while it is suspended are
 * gathered into one pending VertexRange, and the ancestors are marked dirty; only the outermost
 * resume runs the pass. Worked two-layer cases pin the mixing rule, limit and prune. A random tree
 * is checked after every edit against a model that remixes everything from scratch. Bit hashes pin
 * exact results, and the writing tests check which skin cluster plugs a pass touches.
 */
#include "layers/flattener.h"

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"

#include "core/ParallelVertexRange.h"
#include "support/SkinnedPlaneSupport.h"

#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MPlug.h>
#include <maya/MThreadPool.h>

#include <host/Threads.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Mask of both change types, used where a report touches influence weights and blend weights
// alike.
const unsigned BOTH = Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ;

// A bound manager of 30 vertices with top-level layers a and b, and c under a.
struct FlattenerFixture : ::testing::Test {
    // The vertex count is set before any layer exists, so that the pending ranges below are
    // clamped to 30 vertices (0..29).
    FlattenerFixture()
    {
        manager.setMeshVertCount(30);
        a = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        b = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        c = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        a->setParent(manager.getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
        b->setParent(manager.getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
        c->setParent(a, SkinLayer::LAYER_POSITION_LAST);
        // Parenting the layers may already have run passes. The reset makes sure the display range
        // a test reads comes only from its own reports.
        manager.getDisplayUpdater().reset();
    }

    // After a pass, each of the four layers must be clean again. Any flag still set shows that a
    // pass is pending or was skipped.
    bool anyDirty() const { return manager.getRootLayer()->dirty || a->dirty || b->dirty || c->dirty; }

    SkinLayerManager manager;
    // This is initialised from manager, so it relies on manager being declared first: members are
    // initialised in declaration order.
    Flattener::Flattener& flattener = manager.getFlattener();
    SkinLayer* a;
    SkinLayer* b;
    SkinLayer* c;
};

} // namespace

// With no suspension, vertexChanged mixes at once. Nothing stays pending, no layer stays dirty,
// and the display gets the single-vertex range 7..7.
TEST_F(FlattenerFixture, AReportWhileActiveRunsOnePassAtOnce)
{
    flattener.vertexChanged(*c, 7, Flattener::CHANGE_TYPE_WEIGHTS);
    EXPECT_TRUE(flattener.getPendingChanges().empty());
    EXPECT_FALSE(anyDirty());
    // The pass handed its range to the display.
    EXPECT_EQ(manager.getDisplayUpdater().range.first, 7u);
    EXPECT_EQ(manager.getDisplayUpdater().range.last, 7u);
}

TEST_F(FlattenerFixture, ReportsWhileSuspendedGatherIntoOneRangeAndMarkAncestorsDirty)
{
    flattener.suspend();
    // Suspended, the two reports merge: vertex 20 (weights) and vertex 10 (blend weights) give
    // first 10, last 20, length 20 - 10 + 1 = 11, and both bits.
    flattener.vertexChanged(*c, 20, Flattener::CHANGE_TYPE_WEIGHTS);
    flattener.vertexChanged(*b, 10, Flattener::CHANGE_TYPE_DQ);

    const VertexRange& pending = flattener.getPendingChanges();
    EXPECT_EQ(pending.first, 10u);
    EXPECT_EQ(pending.last, 20u);
    EXPECT_EQ(pending.length, 11u);
    EXPECT_EQ(pending.changeTypes, BOTH);
    // The report on c marks c, a and the root dirty; the one on b marks b, whose parent the root
    // already is.
    EXPECT_TRUE(c->dirty);
    EXPECT_TRUE(a->dirty);
    EXPECT_TRUE(b->dirty);
    EXPECT_TRUE(manager.getRootLayer()->dirty);
    // No pass has run yet, so the display has received nothing.
    EXPECT_TRUE(manager.getDisplayUpdater().range.empty());

    // Resume runs the single pass over 10..20, clears every dirty flag and hands the whole merged
    // range to the display.
    flattener.resume();
    EXPECT_FALSE(flattener.isSuspended());
    EXPECT_TRUE(flattener.getPendingChanges().empty());
    EXPECT_FALSE(anyDirty());
    EXPECT_EQ(manager.getDisplayUpdater().range.first, 10u);
    EXPECT_EQ(manager.getDisplayUpdater().range.last, 20u);
}

TEST_F(FlattenerFixture, OnlyTheOutermostResumeRunsAPass)
{
    flattener.suspend();
    {
        // The scope suspends again inside the manual suspension. Its end is an inner resume, which
        // must leave the report pending.
        Flattener::FlattenerSuspendScope inner(flattener);
        flattener.vertexChanged(*b, 3, Flattener::CHANGE_TYPE_WEIGHTS);
    }
    EXPECT_TRUE(flattener.isSuspended());
    EXPECT_EQ(flattener.getPendingChanges().first, 3u);
    EXPECT_TRUE(b->dirty);
    EXPECT_TRUE(manager.getDisplayUpdater().range.empty());

    // Only this resume matches the first suspend, so the pending vertex 3 is mixed and shown here.
    flattener.resume();
    EXPECT_TRUE(flattener.getPendingChanges().empty());
    EXPECT_FALSE(b->dirty);
    EXPECT_EQ(manager.getDisplayUpdater().range.first, 3u);
}

TEST_F(FlattenerFixture, AWholeLayerReportAfterAVertexReportCoversTheMeshWithBothBits)
{
    // Under a suspension, a whole-layer report widens the pending range to every vertex (0..29, 30
    // long) and ORs its bit into the bits already gathered (DQ from c, WEIGHTS from b).
    Flattener::FlattenerSuspendScope suspend(flattener);
    flattener.vertexChanged(*c, 12, Flattener::CHANGE_TYPE_DQ);
    flattener.wholeLayerChanged(*b, Flattener::CHANGE_TYPE_WEIGHTS);
    const VertexRange& pending = flattener.getPendingChanges();
    EXPECT_EQ(pending.first, 0u);
    EXPECT_EQ(pending.last, 29u);
    EXPECT_EQ(pending.length, 30u);
    EXPECT_EQ(pending.changeTypes, BOTH);
}

TEST_F(FlattenerFixture, DirtyMarkingStopsAtADirtyAncestor)
{
    Flattener::FlattenerSuspendScope suspend(flattener);
    // A dirty layer whose parent is clean breaks the rule that the walk relies on; the walk then
    // leaves the parent alone, which shows that it stopped.
    a->dirty = true;
    // The walk from c marks c, finds a already dirty and stops there, so the root and b stay
    // clean.
    flattener.vertexChanged(*c, 1, Flattener::CHANGE_TYPE_WEIGHTS);
    EXPECT_TRUE(c->dirty);
    EXPECT_FALSE(manager.getRootLayer()->dirty);
    EXPECT_FALSE(b->dirty);
}

// ---------------------------------------------------------------------------- mixing

namespace {

// Sparse row of a layer; an influence missing from the map counts as 0.
typedef std::map<unsigned, double> Cells; // logical influence -> weight

// Writes the given cells of one vertex, mapping each logical influence into the layer on first
// use. Cells not named stay as they were.
void setCells(SkinLayer& layer, unsigned vertex, const Cells& cells)
{
    for (const auto& cell : cells) {
        if (!layer.weights.hasLogicalInfluence(cell.first))
            layer.weights.addInfluenceMapping(cell.first);
        *layer.weights.getLogicalInfluence(cell.first, vertex) = cell.second;
    }
}

// Reads one vertex's row by physical column until hasPhysicalInfluence fails. It keys each cell by
// its logical index and leaves out zero cells, so two rows compare equal whatever their column
// order.
Cells cellsOf(const InfluenceWeightsMap& map, unsigned vertex)
{
    Cells cells;
    for (unsigned p = 0; map.hasPhysicalInfluence(p); ++p)
        if (map.getVertWeights(vertex)[p] != 0.0)
            cells[map.getLogicalIndex(p)] = map.getVertWeights(vertex)[p];
    return cells;
}

// Adds each key of actual to the expected set with value 0; insert does not overwrite keys already
// in expected. A nonzero cell that expected does not name therefore fails, and every influence is
// compared within 1e-9.
void expectCells(const Cells& expected, const Cells& actual, const char* what)
{
    Cells all = expected;
    for (const auto& cell : actual)
        all.insert({cell.first, 0.0});
    for (const auto& cell : all) {
        const auto found = actual.find(cell.first);
        EXPECT_NEAR(found == actual.end() ? 0.0 : found->second, cell.second, 1e-9)
            << what << ", influence " << cell.first;
    }
}

// Creates a layer and appends it as the last child of parent. Later siblings sit above earlier
// ones in the mix.
SkinLayer* addLayer(SkinLayerManager& manager, SkinLayer* parent)
{
    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    layer->setParent(parent, SkinLayer::LAYER_POSITION_LAST);
    return layer;
}

// One two-layer case: a and b are vertex 1's cells of the lower and upper layer. opacityB and
// maskB apply to b, limit 0 and prune 0 turn those filters off, and root is the expected mixed
// row.
struct MixCase {
    const char* name;
    Cells a, b;
    double opacityB;
    double maskB; // below 0: no mask
    unsigned limit;
    double prune;
    Cells root;
};

} // namespace

TEST(FlattenerMixing, WorkedExamplesOfTwoLayers)
{
    const MixCase cases[] = {
        {"B on top covers all", {{1, 0.5}, {2, 0.5}}, {{3, 1.0}}, 1.0, -1, 0, 0, {{3, 1.0}}},
        {"B at half opacity", {{1, 0.5}, {2, 0.5}}, {{3, 1.0}}, 0.5, -1, 0, 0, {{1, 0.25}, {2, 0.25}, {3, 0.5}}},
        {"B covering 0.4", {{1, 0.5}, {2, 0.5}}, {{3, 0.4}}, 1.0, -1, 0, 0, {{1, 0.3}, {2, 0.3}, {3, 0.4}}},
        {"mask 0.5 is opacity 0.5", {{1, 0.5}, {2, 0.5}}, {{3, 1.0}}, 1.0, 0.5, 0, 0, {{1, 0.25}, {2, 0.25}, {3, 0.5}}},
        {"opacity and mask multiply", {{1, 0.5}, {2, 0.5}}, {{3, 1.0}}, 0.5, 0.5, 0, 0, {{1, 0.375}, {2, 0.375}, {3, 0.25}}},
        {"lone partial row normalised", {{1, 0.3}}, {}, 1.0, -1, 0, 0, {{1, 1.0}}},
        {"limit 2", {{1, 0.5}, {2, 0.3}, {3, 0.2}}, {}, 1.0, -1, 2, 0, {{1, 0.625}, {2, 0.375}}},
        {"limit then prune 0.4", {{1, 0.5}, {2, 0.3}, {3, 0.2}}, {}, 1.0, -1, 2, 0.4, {{1, 1.0}}},
        {"limit then prune 0.3", {{1, 0.5}, {2, 0.3}, {3, 0.2}}, {}, 1.0, -1, 2, 0.3, {{1, 0.625}, {2, 0.375}}},
        {"prune at the largest keeps it", {{1, 0.6}, {2, 0.4}}, {}, 1.0, -1, 0, 0.6, {{1, 1.0}}},
        {"prune above every weight keeps the largest", {{1, 0.3}, {2, 0.5}, {3, 0.2}}, {}, 1.0, -1, 0, 0.9, {{2, 1.0}}},
        {"prune above two equal weights keeps both", {{1, 0.5}, {2, 0.5}}, {}, 1.0, -1, 0, 0.75, {{1, 0.5}, {2, 0.5}}},
        {"over-full B replaces A", {{1, 1.0}}, {{2, 0.9}, {3, 0.6}}, 1.0, -1, 0, 0, {{2, 0.6}, {3, 0.4}}},
    };
    // A fresh manager per case keeps limits, prune thresholds and layers from leaking between
    // cases. Vertex 1 sits between two other rows that stay empty.
    for (const MixCase& c : cases) {
        SkinLayerManager manager;
        manager.setMeshVertCount(3);
        SkinLayer* a = addLayer(manager, manager.getRootLayer());
        SkinLayer* b = addLayer(manager, manager.getRootLayer());
        manager.setInfluenceLimitPerVert(c.limit);
        manager.setPruneWeightsFilterThreshold(c.prune);
        {
            // Cells, opacity and mask are all set under one suspension, so the single pass at the
            // end of the scope sees the finished case.
            Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
            setCells(*a, 1, c.a);
            setCells(*b, 1, c.b);
            b->setOpacity(c.opacityB);
            if (c.maskB >= 0) {
                // A mask is sized to 1 everywhere before vertex 1 is set, so that only vertex 1 is
                // affected.
                b->mask.resize(3, 1.0);
                b->mask.setWeight(1, c.maskB);
            }
            // One report of vertex 1 is enough: the pass remixes every child of the root at that
            // vertex, not just layer a.
            a->vertexChanged(1, Flattener::CHANGE_TYPE_WEIGHTS);
        }
        expectCells(c.root, cellsOf(manager.getRootLayer()->weights, 1), c.name);
    }
}

TEST(FlattenerMixing, ChildRowsAreClampedAndCappedInTheLayerItself)
{
    SkinLayerManager manager;
    manager.setMeshVertCount(2);
    SkinLayer* a = addLayer(manager, manager.getRootLayer());
    // Row 0 sums to 1.5 and row 1 holds a value over 1 and a negative value; the whole-layer pass
    // must fix both in the layer's own rows.
    setCells(*a, 0, {{1, 0.9}, {2, 0.6}});
    setCells(*a, 1, {{1, 1.3}, {2, -0.2}});
    a->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    // 0.9 and 0.6 are divided by their sum 1.5, giving 0.6 and 0.4. In row 1, 1.3 is clamped to 1
    // and -0.2 to 0.
    expectCells({{1, 0.6}, {2, 0.4}}, cellsOf(a->weights, 0), "capped in the layer");
    expectCells({{1, 1.0}}, cellsOf(a->weights, 1), "clamped in the layer");
    // The raw cell itself is read here, to show that the negative value was overwritten with 0
    // rather than only skipped when read.
    EXPECT_EQ(a->weights.getLogicalInfluence(2, 1)[0], 0.0);
}

TEST(FlattenerMixing, DisabledAndEmptyLayersAddNothingAndReEnablingMixesBack)
{
    SkinLayerManager manager;
    manager.setMeshVertCount(2);
    SkinLayer* a = addLayer(manager, manager.getRootLayer());
    SkinLayer* b = addLayer(manager, manager.getRootLayer());
    SkinLayer* empty = addLayer(manager, manager.getRootLayer());
    // A layer with cleared weights has no rows and must contribute nothing, not even a scaling of
    // the rows below it.
    empty->weights.clear();
    setCells(*a, 0, {{1, 1.0}});
    setCells(*b, 0, {{2, 1.0}});
    a->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    expectCells({{2, 1.0}}, cellsOf(manager.getRootLayer()->weights, 0), "b on top, empty layer adds nothing");
    // Toggling the enabled state remixes on its own: no report is made between these checks.
    b->setEnabled(false);
    expectCells({{1, 1.0}}, cellsOf(manager.getRootLayer()->weights, 0), "b disabled");
    b->setEnabled(true);
    expectCells({{2, 1.0}}, cellsOf(manager.getRootLayer()->weights, 0), "b enabled again");
}

TEST(FlattenerMixing, ALimitOnAnEmptyTreeChangesNoSkinClusterWeight)
{
    SkinnedPlaneScene scene = makeSkinnedPlane(2, 2, 3);
    MFnSkinCluster skinFn(scene.skinCluster);
    MDagPath path;
    MFnDagNode(scene.plane.shape).getPath(path);
    MDoubleArray before, after;
    unsigned count = 0;
    // Passing kNullObj as the component reads the weights of every vertex of the mesh.
    skinFn.getWeights(path, MObject::kNullObj, before, count);

    SkinLayerManager manager;
    manager.setTargetMesh(scene.plane.shape);
    manager.setSkinCluster(scene.skinCluster);
    // Binding an empty tree and setting a limit of 1 must not rewrite the skin cluster with
    // limited weights.
    manager.setInfluenceLimitPerVert(1);
    skinFn.getWeights(path, MObject::kNullObj, after, count);
    for (unsigned i = 0; i < before.length(); ++i)
        EXPECT_EQ(after[i], before[i]);
}

TEST(ParallelVertexRangeSplit, AtMostSixteenEqualTasksTheLastOneShorter)
{
    struct Case {
        unsigned length, tasks, chunk, lastLength;
    };
    // Each row is length, number of parts, part length and last part length. For 17, parts of 2
    // give 8 full parts plus 1. For 40, parts of 3 give 13 * 3 = 39 plus 1. For 1000, parts of 63
    // give 15 * 63 = 945 plus 55.
    const Case cases[] = {{1, 1, 1, 1}, {5, 5, 1, 1}, {16, 16, 1, 1}, {17, 9, 2, 1}, {40, 14, 3, 1}, {1000, 16, 63, 55}};
    for (const Case& c : cases) {
        VertexRange range;
        // Starting at 100 rather than 0 checks that the parts keep the range's offset.
        range.first = 100;
        range.last = 100 + c.length - 1;
        range.changeTypes = Flattener::CHANGE_TYPE_DQ;
        range.recalcLength();
        const std::vector<VertexRange> parts = ParallelVertexRange::split(range);
        ASSERT_EQ(parts.size(), c.tasks) << c.length;
        // The parts must be contiguous and in order, must end exactly at range.last, and must each
        // carry the range's change bits.
        unsigned next = range.first;
        for (const VertexRange& part : parts) {
            EXPECT_EQ(part.first, next) << c.length;
            EXPECT_EQ(part.length, &part == &parts.back() ? c.lastLength : c.chunk) << c.length;
            EXPECT_EQ(part.changeTypes, Flattener::CHANGE_TYPE_DQ);
            next = part.last + 1;
        }
        EXPECT_EQ(next, range.last + 1) << c.length;
    }
}

// ---------------------------------------------------------------------------- against a naive mix

namespace {

// Tolerance between the flattener's results and the naive model, which sums in a different order.
const double TOLERANCE = 1e-9;

// One layer of the tree as the test wrote it, kept apart from the layer itself.
struct ModelLayer {
    // The layer this entry models; for the root entry it is the manager's root layer.
    SkinLayer* layer = nullptr;
    // Index of the parent in RandomTree::model; -1 only for the root.
    int parent = -1;
    std::vector<int> children;
    // False once the layer's weights were cleared. Such a leaf is skipped in the mix rather than
    // mixed as zeros.
    bool hasRows = true;
    // Index v * universe.size() + u. A cell of an influence the layer has not mapped stays 0 here.
    std::vector<double> cells; // vertex-major, one cell per influence of the universe
    double opacity = 1.0;
    bool enabled = true;
    std::vector<double> mask, dq; // empty: none
};

// Clamps into [0, 1]. Negative values and NaN both fail value > 0.0, so they give 0.
double clamped(double value)
{
    return value > 0.0 ? std::min(value, 1.0) : 0.0;
}

// A random tree of groups and leaves on a random skinned plane, edited at random, beside a model of
// the same tree and a mixer that mixes the whole model from scratch for every vertex by the mixing
// rule. The manager is bound to the plane's skin cluster, or (a reference mesh's manager) only to
// the mesh. Every edit goes to the layers and to the model alike.
class RandomTree {
public:
    // The plane is 1..9 by 1..7 faces with 2..5 joints, all drawn from the seeded engine. The same
    // seed therefore builds the same tree and makes the same edits.
    RandomTree(unsigned seed, bool bound) : random(seed), bound(bound)
    {
        scene = makeSkinnedPlane(pick(1, 9), pick(1, 7), static_cast<unsigned>(pick(2, 5)));
        jointCount = static_cast<unsigned>(scene.joints.size());
        MFnDagNode(scene.plane.shape).getPath(meshPath);
        if (bound) {
            manager.setTargetMesh(scene.plane.shape);
            manager.setSkinCluster(scene.skinCluster);
        } else {
            manager.setTargetMesh(scene.plane.shape);
            MObject orig = host::findNode(MFnDependencyNode(scene.plane.shape).name() + "Orig");
            manager.setInputMesh(orig);
        }
        vertexCount = manager.getMeshVertCount();
        // Read before any pass. The unbound checks require the skin cluster to keep these weights
        // exactly.
        bindWeights = skinWeights();
        // The blend weights are expected to be 0 until a bound pass with the blend-weight bit
        // writes them.
        expectedBlend.assign(vertexCount, 0.0);

        // The layers use the skin cluster's influences, one of them left out when there are three
        // or more, and one influence that the skin cluster does not have.
        const unsigned missing = jointCount >= 3 ? static_cast<unsigned>(pick(0, int(jointCount) - 1)) : jointCount;
        for (unsigned l = 0; l < jointCount; ++l)
            if (l != missing)
                universe.push_back(l);
        // jointCount + 2 is never a skin cluster influence. The root gets a column for it, but it
        // must not reach the skin cluster.
        universe.push_back(jointCount + 2);

        ModelLayer root;
        root.layer = manager.getRootLayer();
        // model[0] stands for the root and is never edited, moved or picked as a leaf.
        model.push_back(root);
        const int topLevel = pick(2, 4);
        for (int i = 0; i < topLevel; ++i)
            addSubtree(0, 1);
    }

    // One random edit, then a check of everything against the naive mix.
    void edit()
    {
        // Gathers the range and bits of the pass that this edit runs. Only the batch case fills
        // it, because addToPass handles unsuspended reports at once.
        VertexRange pass;
        // Thirteen outcomes: 0..2 give cell edits three times the weight of the others, and 11..12
        // both add a leaf.
        switch (pick(0, 12)) {
        case 0:
        case 1:
        case 2: {
            ModelLayer& leaf = model[randomLeaf()];
            const unsigned v = randomVertex();
            writeRow(leaf, v, false);
            reportVertex(leaf, v, Flattener::CHANGE_TYPE_WEIGHTS, pass);
            description = "a cell edit";
            break;
        }
        case 3:
            editDq(model[randomLayer()], randomVertex(), pass);
            break;
        case 4:
            editMask(model[randomLayer()], randomVertex(), pass);
            break;
        case 5: {
            // A batch of edits under nested suspensions: one pass at the outermost resume.
            Flattener::FlattenerSuspendScope outer(manager.getFlattener());
            const int count = pick(2, 6);
            for (int i = 0; i < count; ++i) {
                Flattener::FlattenerSuspendScope inner(manager.getFlattener());
                const unsigned v = randomVertex();
                switch (pick(0, 2)) {
                case 0: {
                    ModelLayer& leaf = model[randomLeaf()];
                    writeRow(leaf, v, false);
                    reportVertex(leaf, v, Flattener::CHANGE_TYPE_WEIGHTS, pass);
                    break;
                }
                case 1:
                    editDq(model[randomLayer()], v, pass);
                    break;
                default:
                    editMask(model[randomLayer()], v, pass);
                }
            }
            description = "a batch of edits";
            break;
        }
        case 6: {
            ModelLayer& layer = model[randomLayer()];
            // 0 and 1.2 test the ends; 1.2 is clamped to 1 by vertexOpacity in the model. The
            // expected pass of setOpacity covers every vertex with both bits.
            const double opacities[] = {0.0, 0.3, 0.5, 0.75, 1.0, 1.0, 1.2};
            layer.opacity = opacities[pick(0, 6)];
            layer.layer->setOpacity(layer.opacity);
            wholePass(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ, pass);
            description = "an opacity";
            break;
        }
        case 7: {
            ModelLayer& layer = model[randomLayer()];
            layer.enabled = !layer.enabled;
            layer.layer->setEnabled(layer.enabled);
            wholePass(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ, pass);
            description = "an enabled state";
            break;
        }
        case 8: {
            ModelLayer& leaf = model[randomLeaf()];
            // A leaf with rows is emptied one time in three; otherwise every row is rewritten.
            // Clearing removes the layer from both mixes, so both bits are expected.
            if (leaf.hasRows && pick(0, 2) == 0) {
                leaf.layer->weights.clear();
                std::fill(leaf.cells.begin(), leaf.cells.end(), 0.0);
                leaf.hasRows = false;
                leaf.layer->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ);
                wholePass(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ, pass);
                description = "an emptied layer";
            } else {
                for (unsigned v = 0; v < vertexCount; ++v)
                    writeRow(leaf, v, false);
                leaf.layer->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
                wholePass(Flattener::CHANGE_TYPE_WEIGHTS, pass);
                description = "a whole layer rewritten";
            }
            break;
        }
        case 9: {
            const unsigned limits[] = {0, 1, 2, 3};
            const double thresholds[] = {0.0, 0.05, 0.15, 0.3};
            // Limit and threshold change only the root's row, so a weights-only pass over every
            // vertex is expected.
            if (pick(0, 1)) {
                limit = limits[pick(0, 3)];
                manager.setInfluenceLimitPerVert(limit);
            } else {
                prune = thresholds[pick(0, 3)];
                manager.setPruneWeightsFilterThreshold(prune);
            }
            wholePass(Flattener::CHANGE_TYPE_WEIGHTS, pass);
            description = "a limit or prune setting";
            break;
        }
        case 10:
            moveLeaf(pass);
            break;
        // Adding a layer can change every vertex's weights and blend weights, so a whole pass of
        // both bits is expected.
        default: {
            addLeaf(randomGroup());
            wholePass(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ, pass);
            description = "a new layer";
        }
        }
        // Updates the expected skin cluster blend weights for the batch's gathered range. For the
        // other cases pass is still the default VertexRange.
        passDone(pass);
    }

    ::testing::AssertionResult matchesNaiveMix() const
    {
        // Checks, in order: nothing pending and nothing dirty; each root cell and blend weight
        // against the naive mix; then the skin cluster's weights and blend weights.
        const SkinLayer& root = *manager.getRootLayer();
        if (manager.getFlattener().isSuspended() || !manager.getFlattener().getPendingChanges().empty())
            return ::testing::AssertionFailure() << "a pass is still pending after " << description;
        for (const ModelLayer& m : model)
            if (m.layer->dirty)
                return ::testing::AssertionFailure() << "layer " << m.layer->getID() << " is dirty";
        for (unsigned v = 0; v < vertexCount; ++v) {
            const std::vector<double> expected = naiveRootRow(v);
            for (std::size_t u = 0; u < universe.size(); ++u) {
                const double* cell = root.weights.getLogicalInfluence(universe[u], v);
                // An influence the root has not mapped reads as 0, the same as an unmapped cell in
                // the model.
                const double actual = cell ? *cell : 0.0;
                if (std::abs(actual - expected[u]) > TOLERANCE)
                    return ::testing::AssertionFailure()
                           << "after " << description << ": root row " << v << ", influence " << universe[u]
                           << " is " << actual << ", the naive mix gives " << expected[u];
            }
            // A root whose blend weights were never initialised is compared as all zeros.
            const double dq = root.dqWeights.isInitialized() ? root.dqWeights.getWeight(v) : 0.0;
            if (std::abs(dq - naiveRootDq(v)) > TOLERANCE)
                return ::testing::AssertionFailure() << "after " << description << ": root blend weight " << v
                                                     << " is " << dq << ", the naive sum gives " << naiveRootDq(v);
        }

        const std::vector<double> skin = skinWeights();
        for (unsigned v = 0; v < vertexCount; ++v) {
            const std::vector<double> expected = naiveRootRow(v);
            for (unsigned l = 0; l < jointCount; ++l) {
                // Unbound, every skin cluster weight must still be the bind weight. Bound, a joint
                // in the universe must hold the naive root value, and the left-out joint must hold
                // 0.
                double wanted = bindWeights[v * jointCount + l];
                if (bound) {
                    const auto u = std::find(universe.begin(), universe.end(), l);
                    wanted = u == universe.end() ? 0.0 : expected[std::size_t(u - universe.begin())];
                }
                if (std::abs(skin[v * jointCount + l] - wanted) > TOLERANCE)
                    return ::testing::AssertionFailure()
                           << "after " << description << ": skin cluster weight of vertex " << v << ", influence "
                           << l << " is " << skin[v * jointCount + l] << ", expected " << wanted;
            }
            const double blend = blendWeight(v);
            if (std::abs(blend - expectedBlend[v]) > TOLERANCE)
                return ::testing::AssertionFailure() << "after " << description << ": skin cluster blend weight "
                                                     << v << " is " << blend << ", expected " << expectedBlend[v];
        }
        return ::testing::AssertionSuccess();
    }

    // Root rows over the universe, and the root's blend weights, vertex by vertex.
    std::vector<double> rootValues() const
    {
        // Per vertex, the root cells in universe order followed by its blend weight. Runs are
        // compared on this exactly, not within TOLERANCE.
        std::vector<double> values;
        const SkinLayer& root = *manager.getRootLayer();
        for (unsigned v = 0; v < vertexCount; ++v) {
            for (unsigned logical : universe) {
                const double* cell = root.weights.getLogicalInfluence(logical, v);
                values.push_back(cell ? *cell : 0.0);
            }
            values.push_back(root.dqWeights.getWeight(v));
        }
        return values;
    }

    std::vector<double> skinWeights() const
    {
        MDoubleArray weights;
        unsigned count = 0;
        // kNullObj reads every vertex; values are vertex-major with one entry per skin cluster
        // influence.
        MFnSkinCluster(scene.skinCluster).getWeights(meshPath, MObject::kNullObj, weights, count);
        std::vector<double> values(weights.length());
        for (unsigned i = 0; i < weights.length(); ++i)
            values[i] = weights[i];
        return values;
    }

private:
    // Every random choice goes through this engine, so a seed fixes the whole sequence of trees
    // and edits.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }
    unsigned randomVertex() { return static_cast<unsigned>(pick(0, int(vertexCount) - 1)); }

    // Skips index 0, so the root is never returned as a leaf or a group.
    std::vector<int> indicesWhere(bool (*test)(const ModelLayer&)) const
    {
        std::vector<int> found;
        for (std::size_t i = 1; i < model.size(); ++i)
            if (test(model[i]))
                found.push_back(int(i));
        return found;
    }
    int randomOf(const std::vector<int>& indices) { return indices[std::size_t(pick(0, int(indices.size()) - 1))]; }
    int randomLayer() { return pick(1, int(model.size()) - 1); }
    int randomLeaf() { return randomOf(indicesWhere([](const ModelLayer& m) { return m.children.empty(); })); }
    // The root joins the candidates as a group, since it always has children even when no other
    // group exists.
    int randomGroup()
    {
        std::vector<int> groups = indicesWhere([](const ModelLayer& m) { return !m.children.empty(); });
        groups.push_back(0);
        return randomOf(groups);
    }

    // A cell: mostly 0 or within [0.05, 0.6]; sometimes negative; at most one above 1 per row, so
    // that no two cells of a row are clamped to the same value.
    double cellValue(bool& overOne)
    {
        // The bands: 40% zeros, 7% negatives in [-0.3, -0.01], 5% over one (only the first in a
        // row, later ones fall through), and the rest in [0.05, 0.6].
        const double r = uniform(0.0, 1.0);
        if (r < 0.4)
            return 0.0;
        if (r < 0.47)
            return -uniform(0.01, 0.3);
        if (r < 0.52 && !overOne) {
            overOne = true;
            return 1.0 + uniform(0.01, 0.3);
        }
        return uniform(0.05, 0.6);
    }

    // New cells for row v of a leaf, on the layer (mapping influences on first use) and the model.
    void writeRow(ModelLayer& leaf, unsigned v, bool mapEveryInfluence)
    {
        // An influence the layer has not mapped is skipped for a zero value, unless
        // mapEveryInfluence is set. Its model cell is already 0, which matches how an unmapped
        // column reads.
        InfluenceWeightsMap& weights = leaf.layer->weights;
        bool overOne = false;
        for (std::size_t u = 0; u < universe.size(); ++u) {
            const double value = cellValue(overOne);
            const unsigned logical = universe[u];
            if (!weights.hasLogicalInfluence(logical)) {
                if (value == 0.0 && !mapEveryInfluence)
                    continue;
                // An empty map gets the vertex count together with its first influence; later
                // influences use the count it already has.
                if (weights.getNumVerts() == 0)
                    weights.addInfluenceMapping(vertexCount, logical);
                else
                    weights.addInfluenceMapping(logical);
            }
            *weights.getLogicalInfluence(logical, v) = value;
            leaf.cells[v * universe.size() + u] = value;
        }
        // Recomputed because a row write can give rows back to a leaf that was emptied.
        leaf.hasRows = weights.getNumVerts() != 0;
    }

    void editDq(ModelLayer& layer, unsigned v, VertexRange& pass)
    {
        // The first blend-weight edit of a layer sizes its blend weights to zeros and reports the
        // whole layer, which the model counts as a whole pass.
        if (layer.dq.empty()) {
            layer.dq.assign(vertexCount, 0.0);
            layer.layer->dqWeights.resize(vertexCount, 0.0);
            layer.layer->wholeLayerChanged(Flattener::CHANGE_TYPE_DQ);
            wholePass(Flattener::CHANGE_TYPE_DQ, pass);
        }
        // Values in [-0.2, 1.2], so root sums can fall outside [0, 1] and show whether a write
        // clamps.
        layer.dq[v] = uniform(-0.2, 1.2);
        layer.layer->dqWeights.setWeight(v, layer.dq[v]);
        reportVertex(layer, v, Flattener::CHANGE_TYPE_DQ, pass);
        description = "a blend weight edit";
    }

    // A mask edit changes what the layer's blend weights add too, so it reports both bits.
    void editMask(ModelLayer& layer, unsigned v, VertexRange& pass)
    {
        const unsigned both = Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ;
        if (layer.mask.empty()) {
            // A new mask starts at 1 everywhere, so creating it alone changes nothing; it is still
            // reported for every vertex with both bits.
            layer.mask.assign(vertexCount, 1.0);
            layer.layer->mask.resize(vertexCount, 1.0);
            layer.layer->wholeLayerChanged(both);
            wholePass(both, pass);
        }
        // One mask edit in ten is 0, which removes the layer at that vertex entirely.
        layer.mask[v] = pick(0, 9) == 0 ? 0.0 : uniform(0.05, 1.0);
        layer.layer->mask.setWeight(v, layer.mask[v]);
        reportVertex(layer, v, both, pass);
        description = "a mask edit";
    }

    // The range and bits of the pass that a report (made) runs: at once while the flattener is
    // active, gathered into pass while it is suspended.
    void reportVertex(ModelLayer& layer, unsigned v, unsigned bits, VertexRange& pass)
    {
        layer.layer->vertexChanged(v, bits);
        // A single-vertex range: first = last = v, length 1.
        VertexRange one;
        one.addVertex(v);
        one.changeTypes = bits;
        addToPass(one, pass);
    }

    void wholePass(unsigned bits, VertexRange& pass)
    {
        VertexRange all;
        all.setToAllVerts(vertexCount);
        all.changeTypes = bits;
        addToPass(all, pass);
    }

    // Unsuspended, the report has already run its own pass, so its expected blend weights are set
    // now. Suspended, the report is merged into the pending range and bits, as the flattener
    // gathers them.
    void addToPass(const VertexRange& reported, VertexRange& pass)
    {
        if (!manager.getFlattener().isSuspended()) {
            passDone(reported);
            return;
        }
        pass.expandWith(reported);
        pass.changeTypes |= reported.changeTypes;
    }

    // What the skin cluster's blend weights hold once the pass has written them: one vertex as it
    // is, a range clamped into [0, 1].
    void passDone(const VertexRange& pass)
    {
        // An unbound manager writes nothing, and a weights-only pass leaves the blend weights
        // alone.
        if (!bound || !pass.isChangeType(Flattener::CHANGE_TYPE_DQ))
            return;
        // For pass 5..7 with root sums 1.7, 1.4 and -0.2, the skin cluster gets 1, 1 and 0; a
        // single vertex 7 would keep -0.2.
        for (unsigned v = pass.first; v <= pass.last; ++v)
            expectedBlend[v] = pass.length == 1 ? naiveRootDq(v) : clamped(naiveRootDq(v));
    }

    ModelLayer& newLayer()
    {
        // The layer is created outside the tree; attach gives it a parent.
        ModelLayer layer;
        layer.layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        layer.cells.assign(vertexCount * universe.size(), 0.0);
        model.push_back(layer);
        // This reference stays valid only until the next push_back into model, so callers use it
        // before creating another layer.
        return model.back();
    }

    void attach(int index, int parent, int position)
    {
        // A negative or too-large position appends; the same position goes to setParent, which
        // must order the real children the same way.
        std::vector<int>& siblings = model[std::size_t(parent)].children;
        if (position < 0 || position >= int(siblings.size()))
            siblings.push_back(index);
        else
            siblings.insert(siblings.begin() + position, index);
        model[std::size_t(index)].parent = parent;
        model[std::size_t(index)].layer->setParent(model[std::size_t(parent)].layer, position);
    }

    // A leaf with random rows, the first one mapping every influence so that the root has a
    // column for each from the first pass on.
    void addLeaf(int parent)
    {
        // True only for the first layer created: the tree has nothing but the root yet.
        const bool first = model.size() == 1;
        ModelLayer& leaf = newLayer();
        for (unsigned v = 0; v < vertexCount; ++v)
            writeRow(leaf, v, first);
        const int index = int(model.size()) - 1;
        // Positions from -1 to the sibling count, so appending through both a negative and an end
        // position is exercised.
        attach(index, parent, pick(-1, int(model[std::size_t(parent)].children.size())));
    }

    void addSubtree(int parent, int depth)
    {
        // A group is made only after a leaf exists, which keeps the first layer a leaf so that
        // addLeaf maps every influence. Depth stays below 3, and each group gets 1..3 subtrees, so
        // it always has a child.
        if (depth < 3 && pick(0, 2) == 0 && model.size() > 1) {
            newLayer();
            const int group = int(model.size()) - 1;
            attach(group, parent, SkinLayer::LAYER_POSITION_LAST);
            const int children = pick(1, 3);
            for (int i = 0; i < children; ++i)
                addSubtree(group, depth + 1);
            return;
        }
        addLeaf(parent);
    }

    // A leaf moves under a random group, or to another place among its siblings; its old parent
    // keeps a child, so that groups stay groups.
    void moveLeaf(VertexRange& pass)
    {
        std::vector<int> movable;
        // A leaf is movable only if its parent has another child, so that no group is left empty
        // and turned into a leaf.
        for (int i : indicesWhere([](const ModelLayer& m) { return m.children.empty(); }))
            if (model[std::size_t(model[std::size_t(i)].parent)].children.size() > 1)
                movable.push_back(i);
        description = "a moved layer";
        if (movable.empty())
            return;
        const int leaf = randomOf(movable);
        // The target may be the leaf's own parent; the leaf is then only reordered. Because the
        // leaf is erased first, the sibling count seen below excludes it.
        const int target = randomGroup();
        std::vector<int>& oldSiblings = model[std::size_t(model[std::size_t(leaf)].parent)].children;
        oldSiblings.erase(std::find(oldSiblings.begin(), oldSiblings.end(), leaf));
        // Positions from -2 to one past the end exercise both out-of-range sides of attach and
        // setParent.
        attach(leaf, target, pick(-2, int(model[std::size_t(target)].children.size()) + 1));
        wholePass(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ, pass);
    }

    double vertexOpacity(const ModelLayer& m, unsigned v) const
    {
        // Opacity times mask, clamped. For example, 1.2 * 0.5 gives 0.6, and 1.2 with no mask
        // gives 1.
        return clamped(m.opacity * (m.mask.empty() ? 1.0 : m.mask[v]));
    }

    // The layer's row at v: a leaf's cells as written, a group's children mixed from scratch, index 0
    // lowest, each clamped into [0, 1] and capped to a sum of 1 and covering s * opacity of the vertex.
    std::vector<double> naiveRow(int index, unsigned v) const
    {
        const ModelLayer& m = model[std::size_t(index)];
        const std::size_t width = universe.size();
        // A leaf's raw cells are returned; the parent clamps and caps them.
        if (m.children.empty())
            return std::vector<double>(m.cells.begin() + v * width, m.cells.begin() + (v + 1) * width);
        std::vector<double> row(width, 0.0);
        for (int c : m.children) {
            const ModelLayer& child = model[std::size_t(c)];
            // Disabled children and emptied leaves add nothing and do not scale the rows below
            // them.
            if (!child.enabled || (child.children.empty() && !child.hasRows))
                continue;
            std::vector<double> add = naiveRow(c, v);
            double s = 0.0;
            for (double& cell : add) {
                cell = clamped(cell);
                s += cell;
            }
            // Capped only above 1 + 1e-6, so a row summing to 1 within rounding is left as it is.
            if (s > 1.0 + 1e-6) {
                for (double& cell : add)
                    cell /= s;
                s = 1.0;
            }
            const double opacity = vertexOpacity(child, v);
            const double below = std::accumulate(row.begin(), row.end(), 0.0);
            // With below 1.0, s 0.4 and opacity 1, k is 0.6, so the lower rows shrink to make
            // room. With below 0.5 and s * opacity 0.2, k is 1.6; k at or above 1 is not applied,
            // so lower rows are never raised.
            const double k = below < 1e-6 ? 0.0 : (1.0 - s * opacity) / below;
            for (std::size_t u = 0; u < width; ++u)
                row[u] = (k < 1.0 ? row[u] * k : row[u]) + add[u] * opacity;
        }
        return row;
    }

    // The root's row, limited (when the limit does not exceed the root's columns), pruned and
    // normalised.
    std::vector<double> naiveRootRow(unsigned v) const
    {
        // The root is mixed like any group, using its children with their own opacities.
        std::vector<double> row = naiveRow(0, v);
        // A limit larger than the number of columns would index past sorted, so it is treated as
        // no limit.
        if (limit != 0 && limit <= universe.size()) {
            std::vector<double> sorted(row);
            std::sort(sorted.begin(), sorted.end(), std::greater<double>());
            // Cells tying with the limit-th largest are all kept, so a row can keep more than
            // limit cells.
            const double cut = sorted[limit - 1];
            double kept = 0.0;
            for (double& cell : row) {
                if (!(cell > 0.0 && cell >= cut))
                    cell = 0.0;
                kept += cell;
            }
            // Renormalised over the kept cells: limit 2 on 0.5, 0.3 and 0.2 gives 0.625 and 0.375.
            if (kept != 0.0)
                for (double& cell : row)
                    cell /= kept;
        }
        if (prune > 0.0) {
            // The row's largest cells are never pruned.
            const double largest = row.empty() ? 0.0 : *std::max_element(row.begin(), row.end());
            double total = 0.0, removed = 0.0;
            for (double& cell : row) {
                total += cell;
                // With prune 0.25 on 0.5, 0.3 and 0.2, only 0.2 is removed. The rest are scaled by
                // 1 / 0.8, giving 0.625 and 0.375.
                if (cell <= prune && cell < largest) {
                    removed += cell;
                    cell = 0.0;
                }
            }
            // When the removed cells make up nearly the whole total, no scaling is done; the final
            // normalisation handles the row.
            if (total != 0.0 && removed != 0.0 && std::abs(total - removed) >= 1e-6)
                for (double& cell : row)
                    cell *= total / (total - removed);
        }
        const double sum = std::accumulate(row.begin(), row.end(), 0.0);
        // A row summing to about zero is left as it is rather than divided.
        if (std::abs(sum) >= 1e-6)
            for (double& cell : row)
                cell /= sum;
        return row;
    }

    // Blend weights of every enabled leaf times its vertex opacity, whatever the groups above it.
    double naiveRootDq(unsigned v) const
    {
        // Groups add nothing of their own, and their opacity and enabled state are ignored: only
        // each leaf's own settings count.
        double sum = 0.0;
        for (std::size_t i = 1; i < model.size(); ++i) {
            const ModelLayer& m = model[i];
            if (m.children.empty() && m.enabled && !m.dq.empty())
                sum += m.dq[v] * vertexOpacity(m, v);
        }
        return sum;
    }

    double blendWeight(unsigned v) const
    {
        // Reads the skin cluster plug directly, so that the exact written value is compared,
        // whether clamped or not.
        MPlug blend = MFnDependencyNode(scene.skinCluster).findPlug("blendWeights");
        return blend.elementByLogicalIndex(v).asDouble();
    }

    std::mt19937 random;
    bool bound;
    SkinnedPlaneScene scene;
    MDagPath meshPath;
    SkinLayerManager manager;
    unsigned vertexCount = 0;
    unsigned jointCount = 0;
    std::vector<unsigned> universe; // logical influence indices that the layers use
    std::vector<ModelLayer> model;  // model[0] is the root
    // Mirrors the manager's influence limit; 0 means no limit.
    unsigned limit = 0;
    // Mirrors the manager's prune threshold; 0 means no pruning.
    double prune = 0.0;
    std::vector<double> bindWeights;
    std::vector<double> expectedBlend; // what the skin cluster's "blendWeights" should hold
    // Names the last edit, for failure messages.
    const char* description = "building the tree";
};

struct WithThreadPool : ::testing::Test {
    // A failed init stops the test before any parallel pass is tried.
    void SetUp() override { ASSERT_TRUE(MThreadPool::init()); }
    void TearDown() override
    {
        MThreadPool::release();
        // TearDown releases the pool and resets the host thread count, so that later tests see
        // neither.
        host::setThreadCount(0);
    }
};

const int EDITS_PER_TREE = 40;

} // namespace

TEST_F(WithThreadPool, RandomTreesAndEditsMixAsTheNaiveWholeTreeMix)
{
    // Eight threads make the passes split their ranges across tasks.
    host::setThreadCount(8);
    for (unsigned seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(seed);
        RandomTree tree(seed, true);
        // The built tree is checked first, then after every edit, so a failure points to the edit
        // that caused it.
        ASSERT_TRUE(tree.matchesNaiveMix());
        for (int i = 0; i < EDITS_PER_TREE; ++i) {
            tree.edit();
            ASSERT_TRUE(tree.matchesNaiveMix()) << "edit " << i;
        }
    }
}

TEST_F(WithThreadPool, AManagerWithoutSkinClusterMixesTheSameAndWritesNothing)
{
    host::setThreadCount(8);
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        // Unbound, expectedBlend stays all zeros and matchesNaiveMix requires the bind weights
        // unchanged, so any write to the skin cluster fails.
        RandomTree tree(seed, false);
        for (int i = 0; i < EDITS_PER_TREE; ++i) {
            tree.edit();
            ASSERT_TRUE(tree.matchesNaiveMix()) << "edit " << i;
        }
    }
}

TEST_F(WithThreadPool, ParallelMixingGivesBitForBitTheSerialResult)
{
    for (unsigned seed = 21; seed <= 26; ++seed) {
        SCOPED_TRACE(seed);
        // Index 0 holds the run without a pool, 1 the run with one thread, and 2 the run with
        // eight.
        std::vector<double> root[3], skin[3];
        for (int run = 0; run < 3; ++run) {
            // No pool (the sub-ranges run in order on this thread), one thread, eight threads.
            if (run == 0)
                MThreadPool::release();
            else
                ASSERT_TRUE(MThreadPool::init());
            host::setThreadCount(run == 2 ? 8 : 1);
            // The same seed rebuilds the same tree and makes the same edits in each run, so the
            // results must agree bit for bit.
            RandomTree tree(seed, true);
            for (int i = 0; i < EDITS_PER_TREE; ++i)
                tree.edit();
            ASSERT_TRUE(tree.matchesNaiveMix());
            root[run] = tree.rootValues();
            skin[run] = tree.skinWeights();
            if (run != 0)
                MThreadPool::release();
        }
        // Each run ends with the pool released, so it is initialised again for TearDown to
        // release.
        ASSERT_TRUE(MThreadPool::init()); // for TearDown
        for (int run = 1; run < 3; ++run) {
            // Compared with EXPECT_EQ on doubles, not within TOLERANCE: splitting a pass must not
            // change the order of any sum.
            EXPECT_EQ(root[run], root[0]) << "run " << run;
            EXPECT_EQ(skin[run], skin[0]) << "run " << run;
        }
    }
}

namespace {

// FNV-1a over the bytes of every value, so that a sign of zero or a last bit tells.
struct BitHash {
    // The standard 64-bit FNV-1a start value; each byte is XORed in and then multiplied by the FNV
    // prime.
    std::uint64_t value = 14695981039346656037ull;
    void add(double d)
    {
        unsigned char bytes[sizeof d];
        // The bytes are copied rather than compared as values, so 0.0 and -0.0 hash differently,
        // and so do different NaNs.
        std::memcpy(bytes, &d, sizeof d);
        for (unsigned char b : bytes)
            value = (value ^ b) * 1099511628211ull;
    }
    void add(const InfluenceWeightsMap& map)
    {
        // Hashes every allocated cell, spare columns included, vertex-major over getNumVerts() *
        // getNumInfluences().
        const double* cells = map.getVertWeights();
        for (std::size_t c = 0; c < std::size_t(map.getNumVerts()) * map.getNumInfluences(); ++c)
            add(cells[c]);
    }
};

// A tree on 143 vertices and 30 influences whose children reach the mix in every form: all
// columns in the parent's order, a few columns, columns mapped out of order, spare columns, a
// mask, opacities, a group. Cells come from a palette full of ties, with negative, -0, over-1
// and NaN cells. The tree goes through a whole pass, single-vertex passes and a range pass; the
// hash covers every layer's rows (clamping stays in the children), the root's and the skin
// cluster's.
std::uint64_t awkwardTreeHash(unsigned limit, double prune)
{
    const unsigned influences = 30;
    SkinnedPlaneScene scene = makeSkinnedPlane(12, 10, influences);
    SkinLayerManager manager;
    manager.setTargetMesh(scene.plane.shape);
    manager.setSkinCluster(scene.skinCluster);
    const unsigned vertexCount = manager.getMeshVertCount();
    // The seed comes from the case, so each limit and prune pair builds its own fixed tree. Prune
    // 0.05 gives 5 after the cast.
    std::mt19937 random(limit * 31 + static_cast<unsigned>(prune * 100));
    const double palette[] = {0.0, -0.0, 0.25, 0.25, 0.25, 0.125, 0.5, 1.0 / 3, 1.0, 1.25, -0.125, 0.0625, 0.75};
    auto cell = [&]() {
        // One draw in 200 gives NaN. The rest index the palette by r modulo its length, where 0.25
        // appears three times to make ties.
        const unsigned r = random() % 200;
        return r == 0 ? std::nan("") : palette[r % (sizeof palette / sizeof palette[0])];
    };
    auto fill = [&](SkinLayer& layer, const std::vector<unsigned>& logicals, unsigned allocated) {
        // Columns are allocated first, then mapped in the given order. Each layer maps its
        // logicals to physical columns 0, 1, ...; e allocates two columns more than it maps.
        layer.weights.resize(vertexCount, allocated, false);
        for (unsigned logical : logicals)
            layer.weights.addInfluenceMapping(logical);
        // Every third vertex sparse, so that root rows have few positive cells or many.
        for (unsigned v = 0; v < vertexCount; ++v)
            for (unsigned p = 0; p < logicals.size(); ++p)
                layer.weights.getVertWeights(v)[p] = (v % 3 ? random() % 5 != 0 : random() % 4 == 0) ? cell() : 0.0;
    };
    std::vector<unsigned> all(influences), few = {1, 3, 4, 7, 9, 20, 27}, reversed(influences), low(17);
    std::iota(all.begin(), all.end(), 0u);
    // iota on reverse iterators fills reversed as 29, 28, ..., 0, so c's physical columns run
    // opposite to the logical order.
    std::iota(reversed.rbegin(), reversed.rend(), 0u);
    std::iota(low.begin(), low.end(), 0u);

    SkinLayer* root = manager.getRootLayer();
    std::vector<SkinLayer*> layers;
    {
        // The layers, opacities, mask and settings are gathered into one pass, which runs over
        // every vertex at the end of the scope.
        Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
        SkinLayer* a = addLayer(manager, root);
        fill(*a, all, influences);
        SkinLayer* group = addLayer(manager, root);
        group->setOpacity(0.8);
        SkinLayer* b = addLayer(manager, group);
        fill(*b, few, 7);
        b->mask.resize(vertexCount, 1.0);
        // Every third vertex gets mask 0.5 (odd v) or 0 (even v); the others keep 1.
        for (unsigned v = 0; v < vertexCount; v += 3)
            b->mask.setWeight(v, v % 2 ? 0.5 : 0.0);
        SkinLayer* c = addLayer(manager, group);
        fill(*c, reversed, influences);
        c->setOpacity(0.6);
        SkinLayer* d = addLayer(manager, root);
        fill(*d, low, 17);
        d->setOpacity(0.9);
        SkinLayer* e = addLayer(manager, root);
        fill(*e, all, influences + 2);
        e->setOpacity(0.35);
        layers = {a, group, b, c, d, e};
        manager.setInfluenceLimitPerVert(limit);
        manager.setPruneWeightsFilterThreshold(prune);
        a->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    }
    // Single vertices, then a range, each after new cells in one layer.
    for (unsigned v : {0u, 5u, 142u, 17u}) {
        // Layer index v modulo 6, with index 1 (the group) replaced by 0. This gives a for 0, e
        // for 5, d for 142 and e for 17; the group's rows are left to the mix.
        SkinLayer& layer = *layers[v % layers.size() == 1 ? 0 : v % layers.size()];
        layer.weights.getVertWeights(v)[0] = cell();
        layer.vertexChanged(v, Flattener::CHANGE_TYPE_WEIGHTS);
    }
    {
        // Vertex 3 of c (1.5, over one) and vertex 40 of e (-0.0) are reported under one
        // suspension, so they are mixed as the range 3..40.
        Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
        layers[3]->weights.getVertWeights(3)[2] = 1.5;
        layers[3]->vertexChanged(3, Flattener::CHANGE_TYPE_WEIGHTS);
        layers[5]->weights.getVertWeights(40)[1] = -0.0;
        layers[5]->vertexChanged(40, Flattener::CHANGE_TYPE_WEIGHTS);
    }

    BitHash hash;
    // The root first, then each layer in the order a, group, b, c, d, e; the layers are included
    // to show where clamping was written.
    hash.add(root->weights);
    for (const SkinLayer* layer : layers)
        hash.add(layer->weights);
    MDagPath path;
    MFnDagNode(scene.plane.shape).getPath(path);
    MDoubleArray skin;
    unsigned count = 0;
    MFnSkinCluster(scene.skinCluster).getWeights(path, MObject::kNullObj, skin, count);
    for (unsigned i = 0; i < skin.length(); ++i)
        hash.add(skin[i]);
    return hash.value;
}

} // namespace

// Hashes of the mix as it has always been: a faster mix, limit, prune or normalisation must give
// every cell to the last bit, because undo, redo and saved scenes compare rows exactly.
TEST_F(WithThreadPool, AwkwardCellsMixToTheSameBitsForEveryLimit)
{
    // Each case builds its own scene and tree; limit 0 means no limit, and prune 0 means no
    // pruning.
    host::setThreadCount(8);
    struct Case {
        unsigned limit;
        double prune;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {0, 0.0, 2898295748150989034ull},  {1, 0.0, 14475718474715125791ull}, {2, 0.2, 12165332820031062456ull},
        {3, 0.0, 14840255212593437346ull}, {4, 0.1, 9379820187825993276ull},  {5, 0.0, 14931606682299927161ull},
        {6, 0.3, 5118103193940057974ull},  {7, 0.0, 9026032391396047304ull},  {8, 0.05, 12338425135220427917ull},
        {0, 0.25, 8490207158886007976ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(awkwardTreeHash(c.limit, c.prune), c.hash) << "limit " << c.limit << ", prune " << c.prune;
}

// ---------------------------------------------------------------------------- writing

namespace {

typedef std::map<unsigned, std::map<unsigned, double>> SkinRows; // vertex -> logical influence -> value

// Every existing "weightList" element with every existing "weights" element, zeros included.
SkinRows skinRows(const MObject& skinCluster)
{
    // Only existing elements appear, by logical index; a missing weightList or weights element
    // stays absent rather than reading as 0.
    SkinRows rows;
    MPlug weightList = MFnDependencyNode(skinCluster).findPlug("weightList");
    for (unsigned e = 0; e < weightList.numElements(); ++e) {
        MPlug element = weightList.elementByPhysicalIndex(e);
        // operator[] creates an empty row for an element with no weights children, so that such an
        // element is still visible.
        std::map<unsigned, double>& row = rows[element.logicalIndex()];
        MPlug cells = element.child(0);
        for (unsigned c = 0; c < cells.numElements(); ++c)
            row[cells.elementByPhysicalIndex(c).logicalIndex()] = cells.elementByPhysicalIndex(c).asDouble();
    }
    return rows;
}

double blendWeight(const MObject& skinCluster, unsigned vertex)
{
    return MFnDependencyNode(skinCluster).findPlug("blendWeights").elementByLogicalIndex(vertex).asDouble();
}

void removeWeightListElements(const MObject& skinCluster, const std::vector<unsigned>& vertices)
{
    MPlug weightList = MFnDependencyNode(skinCluster).findPlug("weightList");
    // Both removals are queued in one modifier and run by a single doIt.
    MDGModifier modifier;
    for (unsigned v : vertices)
        ASSERT_TRUE(modifier.removeMultiInstance(weightList.elementByLogicalIndex(v), true));
    ASSERT_TRUE(modifier.doIt());
}

// A manager bound to a skinned plane of 3 x 3 vertices.
struct BoundManager {
    // A 2 by 2 plane gives 9 vertices; weights, if given, are vertex-major with one value per
    // joint.
    explicit BoundManager(unsigned joints, const std::vector<double>& weights = {})
        : scene(makeSkinnedPlane(2, 2, joints, weights))
    {
        manager.setTargetMesh(scene.plane.shape);
        manager.setSkinCluster(scene.skinCluster);
    }
    SkinnedPlaneScene scene;
    SkinLayerManager manager;
};

} // namespace

TEST(FlattenerWriting, OneVertexGoesToTheWeightListElementOfThatLogicalIndex)
{
    // Every vertex weighs 0.5, 0.25 and 0.25 on influences 0, 2 and 3 of six; then only the
    // "weightList" elements 0, 2 and 3 are left, so that physical element 2 is vertex 3's.
    std::vector<double> weights;
    for (unsigned v = 0; v < 9; ++v)
        weights.insert(weights.end(), {0.5, 0.0, 0.25, 0.25, 0.0, 0.0});
    // What each surviving element holds, before any write.
    const std::map<unsigned, double> bound{{0, 0.5}, {2, 0.25}, {3, 0.25}};
    // The row written: 0.6 for influence 2 and 0.4 for influence 5; the column of influence 1 holds 0.
    const std::map<unsigned, double> onHeldRow{{0, 0.0}, {2, 0.6}, {3, 0.0}, {5, 0.4}};
    // Vertex 5 has no weightList element, so the written row gets only the nonzero cells. A held
    // row also gets its old cells 0 and 3 zeroed.
    const std::map<unsigned, double> onNewRow{{2, 0.6}, {5, 0.4}};
    struct Case {
        unsigned vertex;
        std::map<unsigned, double> row;
    };
    // Vertex 3 is the one whose logical index differs from its physical element, 2. Writing by
    // physical position would hit the wrong element.
    const Case cases[] = {{0, onHeldRow}, {2, onHeldRow}, {3, onHeldRow}, {5, onNewRow}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertex);
        SkinnedPlaneScene scene = makeSkinnedPlane(2, 2, 6, weights);
        removeWeightListElements(scene.skinCluster, {1, 4, 5, 6, 7, 8});
        ASSERT_EQ(skinRows(scene.skinCluster), (SkinRows{{0, bound}, {2, bound}, {3, bound}}));

        InfluenceWeightsMap root;
        // Four columns are allocated for the three mapped influences, so the map has a spare
        // column that must not be written.
        root.resize(9, 4, false);
        for (unsigned logical : {1u, 2u, 5u})
            root.addInfluenceMapping(logical);
        *root.getLogicalInfluence(2, c.vertex) = 0.6;
        *root.getLogicalInfluence(5, c.vertex) = 0.4;
        // Influence 1 holds 0 in the root, and no cell is created for it in the skin cluster.
        Flattener::writeWeightsViaPlugs(scene.skinCluster, int(c.vertex), root);

        SkinRows expected{{0, bound}, {2, bound}, {3, bound}};
        expected[c.vertex] = c.row;
        EXPECT_EQ(skinRows(scene.skinCluster), expected);
    }
}

TEST(FlattenerWriting, ARangeWritesEverySkinClusterInfluenceAndNoOther)
{
    // Influence 1 is removed (so that logical and physical indices differ) and, in the second case,
    // joint 4 is disconnected, which leaves "matrix[3]" in place without an influence behind it.
    for (bool dangling : {false, true}) {
        SCOPED_TRACE(dangling);
        BoundManager bound(4);
        MObject skinCluster = bound.scene.skinCluster;
        // With joint 1 removed, skin cluster influence 2 sits at physical index 1, so logical and
        // physical indices differ.
        ASSERT_TRUE(host::removeInfluence(skinCluster, bound.scene.joints[1]));
        if (dangling) {
            MPlug world = MFnDependencyNode(bound.scene.joints[3]).findPlug("worldMatrix").elementByLogicalIndex(0);
            MPlug matrix = MFnDependencyNode(skinCluster).findPlug("matrix").elementByLogicalIndex(3);
            ASSERT_TRUE(host::disconnect(world, matrix));
        }
        const SkinRows before = skinRows(skinCluster);

        // The root has influence 0 and influence 7, which the skin cluster does not have.
        InfluenceWeightsMap root;
        root.resize(9, 2, false);
        // Influence 7 is mapped before 0, so physical column 0 of the root holds influence 7.
        root.addInfluenceMapping(7);
        root.addInfluenceMapping(0);
        for (unsigned v = 0; v < 9; ++v) {
            *root.getLogicalInfluence(0, v) = 0.25 + v / 100.0;
            *root.getLogicalInfluence(7, v) = 0.75 - v / 100.0;
        }
        VertexRange range;
        // Adding vertices 2 and 6 makes the range 2..6, so vertices 3 to 5 are written too.
        range.addVertex(2);
        range.addVertex(6);
        Flattener::writeWeightsViaSkinFn(bound.manager, range, root);

        const SkinRows after = skinRows(skinCluster);
        // For v = 4, the root holds 0.29 on influence 0 and 0.71 on influence 7. The skin cluster
        // gets 0.29 on 0 and 0 on 2, and 7 does not appear.
        for (unsigned v = 0; v < 9; ++v) {
            SCOPED_TRACE(v);
            if (v < 2 || v > 6) {
                EXPECT_EQ(after.at(v), before.at(v));
                continue;
            }
            std::map<unsigned, double> row = after.at(v);
            EXPECT_EQ(row[0], 0.25 + v / 100.0);
            EXPECT_EQ(row[2], 0.0);
            EXPECT_EQ(row.count(7), 0u);
            // Without an influence, matrix[3] is not written: its old weight stays.
            std::map<unsigned, double> old = before.at(v);
            EXPECT_EQ(row[3], dangling ? old[3] : 0.0);
        }
    }
}

TEST(FlattenerWriting, NestedSuspensionsWriteTheSkinClusterOnceAtTheOutermostResume)
{
    BoundManager bound(2);
    SkinLayerManager& manager = bound.manager;
    SkinLayer* a = addLayer(manager, manager.getRootLayer());
    {
        // The first suspension mixes every vertex onto joint 0 and writes zero blend weights,
        // giving a known starting state.
        Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
        for (unsigned v = 0; v < 9; ++v)
            setCells(*a, v, {{0, 1.0}});
        a->dqWeights.resize(9, 0.0);
        a->wholeLayerChanged(BOTH);
    }
    // Kept so that, before the outermost resume, the whole skin cluster can be compared with it.
    const SkinRows mixed = skinRows(bound.scene.skinCluster);
    ASSERT_EQ(mixed.at(4), (std::map<unsigned, double>{{0, 1.0}, {1, 0.0}}));
    // Cleared so that only the range of the nested passes is seen below.
    manager.getDisplayUpdater().reset();

    // A manual suspend around two inner scopes: each scope's end is an inner resume.
    manager.getFlattener().suspend();
    {
        Flattener::FlattenerSuspendScope inner(manager.getFlattener());
        setCells(*a, 2, {{0, 0.0}, {1, 1.0}});
        a->vertexChanged(2, Flattener::CHANGE_TYPE_WEIGHTS);
        a->dqWeights.setWeight(2, 0.5);
        a->vertexChanged(2, Flattener::CHANGE_TYPE_DQ);
    }
    {
        Flattener::FlattenerSuspendScope inner(manager.getFlattener());
        setCells(*a, 6, {{0, 0.0}, {1, 1.0}});
        a->vertexChanged(6, Flattener::CHANGE_TYPE_WEIGHTS);
    }
    // The inner resumes ran no pass: nothing was mixed, written or shown.
    EXPECT_EQ(skinRows(bound.scene.skinCluster), mixed);
    EXPECT_EQ(blendWeight(bound.scene.skinCluster, 2), 0.0);
    expectCells({{0, 1.0}}, cellsOf(manager.getRootLayer()->weights, 2), "root before the outermost resume");
    EXPECT_TRUE(a->dirty);
    EXPECT_TRUE(manager.getDisplayUpdater().range.empty());

    // The single pass covers the merged range 2..6 with both bits, because vertex 2 reported blend
    // weights too.
    manager.getFlattener().resume();
    const SkinRows after = skinRows(bound.scene.skinCluster);
    for (unsigned v = 0; v < 9; ++v) {
        const double moved = v == 2 || v == 6 ? 1.0 : 0.0;
        EXPECT_EQ(after.at(v).at(0), 1.0 - moved) << v;
        EXPECT_EQ(after.at(v).at(1), moved) << v;
    }
    EXPECT_EQ(blendWeight(bound.scene.skinCluster, 2), 0.5);
    EXPECT_EQ(manager.getDisplayUpdater().range.first, 2u);
    EXPECT_EQ(manager.getDisplayUpdater().range.last, 6u);
    EXPECT_FALSE(a->dirty);
}

TEST(FlattenerWriting, BlendWeightsGoOutUnclampedForOneVertexAndClampedForARange)
{
    BoundManager bound(2);
    SkinLayerManager& manager = bound.manager;
    MObject skinCluster = bound.scene.skinCluster;
    SkinLayer* a = addLayer(manager, manager.getRootLayer());
    SkinLayer* b = addLayer(manager, manager.getRootLayer());
    // Only vertex 4 gets influence rows; the other vertices' weights do not matter to this test.
    setCells(*a, 4, {{0, 1.0}});
    a->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    {
        Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
        // a's blend weights of 0.8 and b's of 0.6 are mixed in one whole pass: the root holds 1.4,
        // and the range write clamps it to 1.
        a->dqWeights.resize(9, 0.8);
        b->dqWeights.resize(9, 0.6);
        a->wholeLayerChanged(Flattener::CHANGE_TYPE_DQ);
    }
    for (unsigned v = 0; v < 9; ++v) {
        EXPECT_EQ(manager.getRootLayer()->dqWeights.getWeight(v), 0.8 + 0.6) << v;
        EXPECT_EQ(blendWeight(skinCluster, v), 1.0) << v;
    }

    // A blend-weight pass writes no influence weights: a value put straight into the skin
    // cluster stays.
    MPlug cell = MFnDependencyNode(skinCluster).findPlug("weightList").elementByLogicalIndex(4).child(0).elementByLogicalIndex(0);
    // The cell is changed behind the flattener's back, so a later write of influence weights would
    // show up as a change here.
    ASSERT_TRUE(cell.setDouble(0.125));

    struct Step {
        std::vector<std::pair<unsigned, double>> edits; // b's blend weights; more than one: one pass
        std::vector<std::pair<unsigned, double>> written;
    };
    // Vertex 3 alone is written as 0.8 + 0.9 = 1.7, and vertex 4 alone as 0.8 - 1.0 = -0.2, both
    // unclamped. Edits at 5 and 7 make the range 5..7, clamped: 1.7 to 1, 6's 1.4 to 1, and -0.2
    // to 0.
    const Step steps[] = {
        {{{3, 0.9}}, {{3, 0.8 + 0.9}}},
        {{{4, -1.0}}, {{4, 0.8 - 1.0}}},
        {{{5, 0.9}, {7, -1.0}}, {{5, 1.0}, {6, 1.0}, {7, 0.0}}},
    };
    for (const Step& step : steps) {
        {
            // Each step's edits share one suspension, so more than one edit makes a range pass.
            Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
            for (const auto& edit : step.edits) {
                b->dqWeights.setWeight(edit.first, edit.second);
                b->vertexChanged(edit.first, Flattener::CHANGE_TYPE_DQ);
            }
        }
        for (const auto& written : step.written)
            EXPECT_DOUBLE_EQ(blendWeight(skinCluster, written.first), written.second) << written.first;
    }
    EXPECT_EQ(cell.asDouble(), 0.125);
}

TEST(FlattenerWriting, ATreeThatNeverHadALayerWritesNoBlendWeightUntilOneComes)
{
    BoundManager bound(2);
    SkinLayerManager& manager = bound.manager;
    MObject skinCluster = bound.scene.skinCluster;
    MPlug blend = MFnDependencyNode(skinCluster).findPlug("blendWeights");
    // Distinct values per vertex, so that any overwrite of a blend weight shows.
    for (unsigned v = 0; v < 9; ++v)
        ASSERT_TRUE(blend.elementByLogicalIndex(v).setDouble(0.125 * (v % 8)));

    // Passes of both kinds from a layer outside the tree: the root has nothing to write.
    SkinLayer* loose = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    // The layer has no parent yet: its reports have no path to the root.
    loose->dqWeights.resize(9, 0.5);
    loose->setOpacity(0.5);
    loose->vertexChanged(3, Flattener::CHANGE_TYPE_DQ);
    // The root's blend weights were never initialised, so nothing is written to the skin cluster.
    EXPECT_FALSE(manager.getRootLayer()->dqWeights.isInitialized());
    for (unsigned v = 0; v < 9; ++v)
        EXPECT_EQ(blendWeight(skinCluster, v), 0.125 * (v % 8)) << v;

    // In the tree, the layer's blend weights at half opacity are the sum.
    loose->setParent(manager.getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
    for (unsigned v = 0; v < 9; ++v)
        EXPECT_EQ(blendWeight(skinCluster, v), 0.25) << v;
}

TEST(FlattenerMixing, ABlendWeightPassAddsTheLeavesOfGroupsThatAreNotDirty)
{
    SkinLayerManager manager;
    manager.setMeshVertCount(4);
    SkinLayer* group = addLayer(manager, manager.getRootLayer());
    SkinLayer* inner = addLayer(manager, group);
    SkinLayer* top = addLayer(manager, manager.getRootLayer());
    {
        Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
        // inner adds 0.5 * 0.5 = 0.25 and top adds 0.25, so each vertex sums to 0.5.
        inner->dqWeights.resize(4, 0.5);
        inner->setOpacity(0.5);
        top->dqWeights.resize(4, 0.25);
        // The opacity and enabled state of a group do not enter the blend-weight sum.
        group->setOpacity(0.0);
        group->setEnabled(false);
        top->wholeLayerChanged(Flattener::CHANGE_TYPE_DQ);
    }
    for (unsigned v = 0; v < 4; ++v)
        EXPECT_EQ(manager.getRootLayer()->dqWeights.getWeight(v), 0.25 + 0.25) << v;

    // Only the top layer and the root are dirty in these passes; the group's leaf still counts.
    top->dqWeights.setWeight(1, 0.75);
    // This pass runs at once. Vertex 1 becomes 0.75 + 0.25 = 1.0, which is not clamped in the
    // root.
    top->vertexChanged(1, Flattener::CHANGE_TYPE_DQ);
    {
        Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
        top->dqWeights.setWeight(2, 0.0);
        top->vertexChanged(2, Flattener::CHANGE_TYPE_DQ);
        top->dqWeights.setWeight(3, 1.0);
        top->vertexChanged(3, Flattener::CHANGE_TYPE_DQ);
        // The group stays clean because only top reported, yet its leaf's 0.25 must still be
        // added.
        EXPECT_FALSE(group->dirty);
    }
    // Vertex 0 is untouched; vertex 2 is 0 + 0.25, and vertex 3 is 1.0 + 0.25, left above 1 in the
    // root.
    const double expected[] = {0.5, 1.0, 0.25, 1.25};
    for (unsigned v = 0; v < 4; ++v)
        EXPECT_EQ(manager.getRootLayer()->dqWeights.getWeight(v), expected[v]) << v;
}
