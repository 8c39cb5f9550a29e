/*
 * Unit tests for SkinLayer's tree, values and whole-layer operations. They run against a
 * SkinLayerManager that either has a hand-written four-vertex neighbour strip (LayerTree) or is
 * bound to a skinned plane scene (SkinnedLayer). Each test builds layers through the manager,
 * changes them, and then checks child order, parents, weight cells, masks, and what the manager's
 * flattener was told to recompute. Flattener checks follow one pattern: suspend, run one
 * operation, read getPendingChanges, then resume. That way the pending range seen belongs to that
 * operation alone.
 */
#include "SkinLayer.h"

#include "SkinLayerManager.h"
#include "SkinnedPlaneSupport.h"
#include "StatusException.h"
#include "WeightsChange.h"
#include "flattener.h"

#include <host/Output.h>

#include <maya/MDagPathArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MIntArray.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// CHANGE_TYPE_WEIGHTS and CHANGE_TYPE_DQ together: the bit set expected from operations that
// change a layer's whole contribution.
const unsigned BOTH = Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ;
const int LAST = SkinLayer::LAYER_POSITION_LAST;

// Each cell's influence column is added before the cell is written, so that getLogicalInfluence
// finds a cell to write into; columns not named in cells keep their values.
void setRow(SkinLayer& layer, unsigned vertex, std::vector<std::pair<unsigned, double>> cells)
{
    for (const auto& cell : cells) {
        layer.weights.addInfluenceMapping(cell.first);
        *layer.weights.getLogicalInfluence(cell.first, vertex) = cell.second;
    }
}

// NaN for a column the layer does not have.
double cell(const SkinLayer& layer, unsigned logical, unsigned vertex)
{
    // A missing column reads as NaN, which never compares equal, so it cannot pass an EXPECT_EQ
    // meant for a stored 0.
    const double* value = layer.weights.getLogicalInfluence(logical, vertex);
    return value ? *value : std::numeric_limits<double>::quiet_NaN();
}

// Instead of a mesh, the manager gets a vertex count and a hand-written neighbour table, which is
// enough for flooding and for tree operations without a scene.
struct LayerTree : ::testing::Test {
    LayerTree()
    {
        manager.setMeshVertCount(4);
        // The strip 0-1-2-3, each vertex weighing its neighbours equally.
        manager.neighbourInfo.neighbours = {{{1, 1.0}}, {{0, 0.5}, {2, 0.5}}, {{1, 0.5}, {3, 0.5}}, {{2, 1.0}}};
    }

    // Without a parent the new layer stays detached from the tree, which several tests use to
    // check behaviour outside the root's subtree.
    SkinLayer* newLayer(const char* name, SkinLayer* parent = nullptr)
    {
        SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        layer->setName(name);
        if (parent)
            layer->setParent(parent, LAST);
        return layer;
    }

    SkinLayer* root() { return manager.rootLayer; }

    // Child names in order, so that a whole child list is compared in one EXPECT_EQ.
    static std::vector<std::string> names(const SkinLayer& parent)
    {
        std::vector<std::string> result;
        for (const SkinLayer* child : parent.getChildren())
            result.push_back(child->getName().asChar());
        return result;
    }

    SkinLayerManager manager;
};

std::vector<std::string> strings(std::initializer_list<const char*> items)
{
    return std::vector<std::string>(items.begin(), items.end());
}

} // namespace

// ---- the tree

TEST_F(LayerTree, InsertPositions)
{
    struct Case {
        int index;
        std::vector<std::string> order;
    };
    // Each case adds "new" to a group already holding x and y. Indexes 0 and 1 insert before the
    // child at that index. LAST, UNDEFINED, negative indexes and any index at or past the child
    // count (2 or 9 here) all append.
    const Case cases[] = {
        {0, strings({"new", "x", "y"})},
        {1, strings({"x", "new", "y"})},
        {SkinLayer::LAYER_POSITION_LAST, strings({"x", "y", "new"})},
        {SkinLayer::LAYER_POSITION_UNDEFINED, strings({"x", "y", "new"})},
        {-7, strings({"x", "y", "new"})},
        {2, strings({"x", "y", "new"})},
        {9, strings({"x", "y", "new"})},
    };
    for (const Case& c : cases) {
        // A fresh group for each case, so each case starts with exactly x and y.
        SkinLayer* group = newLayer("group", root());
        newLayer("x", group);
        newLayer("y", group);
        SkinLayer* layer = newLayer("new");
        layer->setParent(group, c.index);
        EXPECT_EQ(names(*group), c.order) << "index " << c.index;
        EXPECT_EQ(layer->getParent(), group);
        // getIndex must agree with the parent's own view of the position.
        EXPECT_EQ(layer->getIndex(), group->getChildIndex(layer));
    }
}

TEST_F(LayerTree, MovingUnderTheSameParentCountsTheSiblingsWithoutTheLayer)
{
    SkinLayer* layer = newLayer("layer", root());
    newLayer("second", root());
    newLayer("third", root());
    // The index counts siblings without the moved layer. From [layer, second, third] the layer is
    // taken out, leaving [second, third], and inserting at 1 gives [second, layer, third].
    layer->setParent(root(), 1);
    EXPECT_EQ(names(*root()), strings({"second", "layer", "third"}));
    // Taken out again, this leaves [second, third]; index 2 equals the count, so the layer is
    // appended.
    layer->setParent(root(), 2);
    EXPECT_EQ(names(*root()), strings({"second", "third", "layer"}));
    layer->setParent(root(), 0);
    EXPECT_EQ(names(*root()), strings({"layer", "second", "third"}));
}

TEST_F(LayerTree, MovingBetweenParentsDetachesFromTheOld)
{
    SkinLayer* a = newLayer("a", root());
    SkinLayer* b = newLayer("b", root());
    SkinLayer* layer = newLayer("layer", a);
    // Moving under b removes the layer from a's children. hasParent accepts any ancestor, so root
    // counts too, while a layer is not its own parent.
    layer->setParent(b, 0);
    EXPECT_TRUE(a->getChildren().empty());
    EXPECT_EQ(names(*b), strings({"layer"}));
    EXPECT_TRUE(layer->hasParent(b));
    EXPECT_TRUE(layer->hasParent(root()));
    EXPECT_FALSE(layer->hasParent(a));
    EXPECT_FALSE(layer->hasParent(layer));

    // A null parent detaches the layer. A detached layer and the root both report
    // LAYER_POSITION_UNDEFINED as index, and a non-child gets it from getChildIndex.
    layer->setParent(nullptr, LAST);
    EXPECT_EQ(layer->getParent(), nullptr);
    EXPECT_TRUE(b->getChildren().empty());
    EXPECT_EQ(layer->getIndex(), SkinLayer::LAYER_POSITION_UNDEFINED);
    EXPECT_EQ(root()->getIndex(), SkinLayer::LAYER_POSITION_UNDEFINED);
    EXPECT_EQ(root()->getChildIndex(layer), SkinLayer::LAYER_POSITION_UNDEFINED);
}

TEST_F(LayerTree, CyclesAndAParentForTheRootAreRefusedWithTheTreeUnchanged)
{
    SkinLayer* a = newLayer("a", root());
    SkinLayer* b = newLayer("b", a);
    SkinLayer* c = newLayer("c", b);
    struct Case {
        SkinLayer* layer;
        SkinLayer* newParent;
    };
    // Refused moves are a layer under itself or under its own descendant, and the root under any
    // layer.
    const Case refused[] = {{a, a}, {a, b}, {a, c}, {b, c}, {root(), a}, {root(), c}};
    for (const Case& r : refused) {
        try {
            // Each refusal must throw StatusException with kInvalidParameter and leave the tree as
            // built, which the checks after it confirm for every case.
            r.layer->setParent(r.newParent, 0);
            ADD_FAILURE() << r.layer->getName().asChar() << " under " << r.newParent->getName().asChar();
        } catch (const StatusException& error) {
            EXPECT_EQ(error.getStatus(), MStatus::kInvalidParameter);
        }
        EXPECT_EQ(names(*root()), strings({"a"}));
        EXPECT_EQ(names(*a), strings({"b"}));
        EXPECT_EQ(names(*b), strings({"c"}));
        EXPECT_TRUE(c->getChildren().empty());
        EXPECT_EQ(root()->getParent(), nullptr);
    }
    try {
        // The same refusal as in the loop, now checking the message text.
        a->setParent(c, 0);
    } catch (const StatusException& error) {
        EXPECT_STREQ(error.what(), "Can't create circular dependency");
    }

    // An unrelated detached layer is a valid parent, and the root may be "detached" (it has no parent).
    SkinLayer* detached = newLayer("detached");
    b->setParent(detached, LAST);
    EXPECT_EQ(b->getParent(), detached);
    root()->setParent(nullptr, LAST);
    EXPECT_EQ(names(*root()), strings({"a"}));
}

TEST_F(LayerTree, TheCurrentLayerIsClearedWhenItLeavesTheTree)
{
    SkinLayer* a = newLayer("a", root());
    SkinLayer* b = newLayer("b", root());
    SkinLayer* child = newLayer("child", a);

    // Detaching an unrelated layer keeps the current layer; detaching the current layer itself
    // clears it to null.
    manager.setCurrentLayer(b);
    a->setParent(nullptr, LAST); // another layer
    EXPECT_EQ(manager.currentLayer, b);
    b->setParent(nullptr, LAST);
    EXPECT_EQ(manager.currentLayer, nullptr);

    // Detaching, or moving under a detached layer, an ancestor of the current layer takes it along.
    a->setParent(root(), LAST);
    // The current layer sits below a, so this checks that detaching an ancestor also clears it.
    manager.setCurrentLayer(child);
    a->setParent(nullptr, LAST);
    EXPECT_EQ(manager.currentLayer, nullptr);
    a->setParent(root(), LAST);
    manager.setCurrentLayer(child);
    // b was detached above, so moving a under b takes child out of the tree as well.
    a->setParent(b, LAST);
    EXPECT_EQ(manager.currentLayer, nullptr);

    // Moving the current layer inside the tree keeps it.
    b->setParent(root(), LAST);
    manager.setCurrentLayer(child);
    // child moves from a to the root, staying inside the tree, so it stays current.
    child->setParent(root(), 0);
    EXPECT_EQ(manager.currentLayer, child);
}

// ---- values

TEST_F(LayerTree, VertexOpacityIsOpacityTimesMaskClampedIntoZeroToOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double opacity;
        double mask; // negative: no mask
        double expected;
    };
    // Cases are opacity, mask at vertex 2, then the expected value. For example, 2.0 x 0.4 = 0.8
    // stays, 1.0 x 3.0 = 3 is clamped to 1, and NaN in either factor gives 0.
    const Case cases[] = {
        {0.5, -1, 0.5}, {0.5, 0.4, 0.2}, {1.0, 0.5, 0.5}, {1.5, -1, 1.0},   {2.0, 0.4, 0.8},
        {1.0, 3.0, 1.0}, {-0.2, -1, 0.0}, {nan, -1, 0.0},  {0.5, nan, 0.0},
    };
    for (const Case& c : cases) {
        SkinLayer* layer = newLayer("layer");
        layer->setOpacity(c.opacity);
        // A negative mask field means no mask. It is written as !(mask < 0) so that the NaN mask
        // case still gets a mask, because NaN < 0 is false.
        if (!(c.mask < 0)) {
            // The mask is sized to all four vertices at 1.0, and only vertex 2, the one read
            // below, is set.
            layer->mask.resize(4, 1.0);
            layer->mask.setWeight(2, c.mask);
        }
        EXPECT_DOUBLE_EQ(layer->getVertexOpacity(2), c.expected) << c.opacity << " " << c.mask;
        // The stored values stay as given.
        if (std::isnan(c.opacity))
            EXPECT_TRUE(std::isnan(layer->getOpacity()));
        else
            EXPECT_EQ(layer->getOpacity(), c.opacity);
    }
}

TEST_F(LayerTree, PaintTargetAndDefaults)
{
    // A fresh layer has no paint target, is enabled and fully opaque, and an unnamed layer is
    // called <untitled>.
    SkinLayer* layer = newLayer("layer");
    EXPECT_EQ(layer->getCurrPaintTarget(), SkinLayer::PAINT_TARGET_UNDEFINED);
    EXPECT_FALSE(layer->currTargetIsDefined());
    EXPECT_TRUE(layer->isEnabled());
    EXPECT_EQ(layer->getOpacity(), 1.0);
    EXPECT_STREQ(manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID)->getName().asChar(), "<untitled>");
    // PAINT_TARGET_MASK counts as defined but not as an influence, while target 0 counts as an
    // influence.
    layer->setCurrPaintTarget(SkinLayer::PAINT_TARGET_MASK);
    EXPECT_TRUE(layer->currTargetIsDefined());
    EXPECT_FALSE(layer->currTargetIsInfluence());
    layer->setCurrPaintTarget(0);
    EXPECT_TRUE(layer->currTargetIsInfluence());
    layer->setCurrPaintTarget(-9); // not validated here
    EXPECT_EQ(layer->getCurrPaintTarget(), -9);
}

// ---- what each operation reports

TEST_F(LayerTree, EachOperationReportsWhatItChanged)
{
    // c sits under a and b beside a, and b and c each have a row at vertex 0, so each case can
    // check which ancestors become dirty.
    SkinLayer* a = newLayer("a", root());
    SkinLayer* b = newLayer("b", root());
    SkinLayer* c = newLayer("c", a);
    setRow(*b, 0, {{1, 0.5}});
    setRow(*c, 0, {{1, 0.5}});
    Flattener::Flattener& flattener = manager.flattener;

    struct Case {
        const char* operation;
        std::function<void()> run;
        unsigned first, last, bits; // bits 0: nothing reported
        std::vector<SkinLayer*> dirty;
    };
    // These snapshots are declared outside the lambdas, so the captures refer to objects that
    // outlive each call.
    WeightsChange range;
    WeightsChange listed;
    WeightsChange snapshot;
    // Tree, opacity and enabled changes report the whole 0 to 3 range with both bits and dirty the
    // layer's ancestors. Name and paint-target changes report nothing. vertexChanged reports just
    // vertex 2 with the bits it was given. The whole-layer operations report nothing themselves.
    const Case cases[] = {
        {"setParent", [&] { c->setParent(b, 0); }, 0, 3, BOTH, {a, b, root()}},
        {"setOpacity", [&] { c->setOpacity(0.5); }, 0, 3, BOTH, {c, b, root()}},
        {"setEnabled", [&] { b->setEnabled(false); }, 0, 3, BOTH, {b, root()}},
        {"setName", [&] { b->setName("renamed"); }, 0, 0, 0, {}},
        {"setCurrPaintTarget", [&] { b->setCurrPaintTarget(1); }, 0, 0, 0, {}},
        {"vertexChanged", [&] { c->vertexChanged(2, Flattener::CHANGE_TYPE_DQ); }, 2, 2, 2, {c, b, root()}},
        {"wholeLayerChanged", [&] { b->wholeLayerChanged(1); }, 0, 3, 1, {b, root()}},
        {"restoreWeights range",
         [&] {
             // A range snapshot over vertices 1 to 2 is still expected to be reported as the whole
             // 0 to 3 range.
             range.initializeMapRange(1, 2, c->weights);
             c->restoreWeights(range, nullptr);
         },
         0, 3, BOTH, {c, b, root()}},
        {"restoreWeights listed",
         [&] {
             // Vertices 3, 1 and 9 give a pending range of 1 to 3; vertex 9 lies past the four
             // vertices and does not widen it.
             listed.initializeMapRandomAccess(new unsigned[3]{3, 1, 9}, 3, c->weights);
             c->restoreWeights(listed, nullptr);
         },
         1, 3, BOTH, {c, b, root()}},
        {"mergeDown", [&] { b->mergeDown(snapshot); }, 0, 0, 0, {}},
        {"transparencyToMask", [&] { b->transparencyToMask(&snapshot); }, 0, 0, 0, {}},
        {"maskToTransparency", [&] { b->maskToTransparency(nullptr, &snapshot); }, 0, 0, 0, {}},
        {"floodToTransparency", [&] { b->floodToTransparency(&snapshot); }, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // Suspending holds back the flattener's passes, so getPendingChanges shows only what this
        // operation reported until resume.
        flattener.suspend();
        c.run();
        const VertexRange& pending = flattener.getPendingChanges();
        if (c.bits == 0) {
            EXPECT_TRUE(pending.empty()) << c.operation;
        } else {
            EXPECT_EQ(pending.first, c.first) << c.operation;
            EXPECT_EQ(pending.last, c.last) << c.operation;
            EXPECT_EQ(pending.changeTypes, c.bits) << c.operation;
        }
        for (SkinLayer* layer : c.dirty)
            EXPECT_TRUE(layer->dirty) << c.operation << ": " << layer->getName().asChar();
        flattener.resume();
    }
}

TEST_F(LayerTree, RestoringAListedSnapshotReportsOnlyItsVerticesUnlessTheMaskAppearsOrGoes)
{
    SkinLayer* layer = newLayer("layer", root());
    Flattener::Flattener& flattener = manager.flattener;
    WeightsChange listed;
    // listed holds weights vertices 2 and 1, and noMask snapshots the mask over 0 to 3 while the
    // layer has no mask yet.
    listed.initializeMapRandomAccess(new unsigned[2]{2, 1}, 2, layer->weights);
    WeightsChange noMask;
    noMask.initializeListRange(0, 3, layer->mask);

    // A mask exists now, so restoring the maskless snapshot removes it.
    layer->mask.resize(4, 0.5);
    flattener.suspend();
    layer->restoreWeights(listed, &noMask); // the mask goes
    EXPECT_FALSE(layer->mask.isInitialized());
    // Losing the mask changes the opacity of every vertex, so all four are reported, not only the
    // two listed.
    EXPECT_EQ(flattener.getPendingChanges().length, 4u);
    flattener.resume();

    flattener.suspend();
    layer->restoreWeights(noMask, &listed); // in either order
    EXPECT_EQ(flattener.getPendingChanges().first, 0u);
    EXPECT_EQ(flattener.getPendingChanges().length, 4u);
    flattener.resume();

    flattener.suspend();
    layer->restoreWeights(listed, &noMask); // the mask stays as it was: only 1 and 2
    EXPECT_EQ(flattener.getPendingChanges().first, 1u);
    EXPECT_EQ(flattener.getPendingChanges().last, 2u);
    EXPECT_EQ(flattener.getPendingChanges().changeTypes, BOTH);
    flattener.resume();
}

// ---- whole-layer operations

TEST_F(LayerTree, MergeDownCoversTheSiblingByTheMergedShare)
{
    // Each case makes below and merged consecutive children of a fresh group, fills vertex 1 of
    // each, and merges down. below's cells are scaled into the share that merged leaves free, but
    // never scaled up.
    const unsigned A = 1, B = 2, C = 3;
    struct Case {
        const char* what;
        double opacity;
        std::vector<std::pair<unsigned, double>> merged, below;
        std::vector<std::pair<unsigned, double>> expected;
    };
    // For "half opacity", A 0.5 at opacity 0.5 adds 0.25, and B 1.0 is scaled into the 0.75 left.
    // For "shared influence", B 0.2 and C 0.8 are scaled by 0.5 to 0.1 and 0.4, then B gains the
    // merged 0.5, giving 0.6. For "capped", 0.9 and 0.6 sum to 1.5 and are scaled to 0.6 and 0.4,
    // leaving nothing for B.
    const Case cases[] = {
        {"scaled down", 1.0, {{A, 0.25}}, {{B, 1.0}}, {{B, 0.75}, {A, 0.25}}},
        {"never scaled up", 1.0, {{A, 0.25}}, {{B, 0.5}}, {{B, 0.5}, {A, 0.25}}},
        {"half opacity", 0.5, {{A, 0.5}}, {{B, 1.0}}, {{B, 0.75}, {A, 0.25}}},
        {"shared influence", 1.0, {{B, 0.5}}, {{B, 0.2}, {C, 0.8}}, {{B, 0.6}, {C, 0.4}}},
        // An overfull row is capped to a sum of 1 first, as mixing does, so it replaces what was below.
        {"capped", 1.0, {{A, 0.9}, {C, 0.6}}, {{B, 1.0}}, {{B, 0.0}, {A, 0.6}, {C, 0.4}}},
        // Cells are clamped into [0, 1] and the opacity too.
        {"clamped", 2.0, {{A, 1.3}, {C, -0.2}}, {{B, 1.0}}, {{B, 0.0}, {A, 1.0}, {C, 0.0}}},
        {"empty row below", 1.0, {{A, 0.25}}, {{B, 0.0}}, {{B, 0.0}, {A, 0.25}}},
    };
    for (const Case& c : cases) {
        SkinLayer* group = newLayer("group", root());
        SkinLayer* below = newLayer("below", group);
        SkinLayer* merged = newLayer("merged", group);
        setRow(*below, 1, c.below);
        setRow(*merged, 1, c.merged);
        merged->setOpacity(c.opacity);

        WeightsChange change;
        // The change records below's cells as they were before the merge, which is what restore
        // writes back.
        merged->mergeDown(change);
        for (const auto& expected : c.expected)
            EXPECT_NEAR(cell(*below, expected.first, 1), expected.second, 1e-12) << c.what << " " << expected.first;

        // Restoring puts the sibling back; the columns it gained stay, with 0.
        change.restore();
        // Walks below's physical columns until hasPhysicalInfluence fails, mapping each to its
        // logical index. Columns below started with must read their first value, and columns it
        // gained must read 0.
        for (unsigned p = 0; below->weights.hasPhysicalInfluence(p); ++p) {
            const unsigned logical = below->weights.getLogicalIndex(p);
            double before = 0.0;
            for (const auto& b : c.below)
                if (b.first == logical)
                    before = b.second;
            EXPECT_EQ(cell(*below, logical, 1), before) << c.what << " " << logical;
        }
    }
}

TEST_F(LayerTree, MergeDownMergesNothingWithoutASiblingBelowOrRowsOfTheSameCount)
{
    SkinLayer* first = newLayer("first", root());
    SkinLayer* second = newLayer("second", root());
    setRow(*first, 0, {{1, 1.0}});
    setRow(*second, 0, {{2, 0.5}});

    WeightsChange change;
    first->mergeDown(change); // the first child
    // A detached layer has no siblings at all.
    newLayer("detached")->mergeDown(change);
    // A sibling with another row count (damaged stored data) is left alone.
    SkinLayer* group = newLayer("group", root());
    SkinLayer* top = newLayer("top", root());
    setRow(*top, 0, {{1, 1.0}});
    // group, top's sibling below, gets a row count other than the four vertices, so top's merge
    // must skip it.
    group->weights.resize(2, 1, false);
    top->mergeDown(change);

    // first keeps its cell and gains no column from second, and group gains no column from top.
    EXPECT_EQ(cell(*first, 1, 0), 1.0);
    EXPECT_FALSE(first->weights.hasLogicalInfluence(2));
    EXPECT_FALSE(group->weights.hasLogicalInfluence(1));
    // The change captured nothing: restoring it writes nothing.
    *first->weights.getLogicalInfluence(1, 0) = 0.3;
    change.restore();
    EXPECT_EQ(cell(*first, 1, 0), 0.3);
}

TEST_F(LayerTree, TransparencyToMaskAndBack)
{
    SkinLayer* layer = newLayer("layer", root());
    // Vertex 0 sums to 0.75, vertex 1 has no weights and vertex 2 sums to 1.5; the mask takes each
    // row's sum as it is.
    setRow(*layer, 0, {{1, 0.25}, {2, 0.5}});
    setRow(*layer, 2, {{1, 1.5}}); // not clamped
    WeightsChange maskChange;
    layer->transparencyToMask(&maskChange);
    ASSERT_TRUE(layer->mask.isInitialized());
    ASSERT_EQ(layer->mask.getSize(), 4u);
    EXPECT_EQ(layer->mask.getWeight(0), 0.75);
    EXPECT_EQ(layer->mask.getWeight(1), 0.0);
    EXPECT_EQ(layer->mask.getWeight(2), 1.5);
    maskChange.restore(); // there was no mask
    EXPECT_FALSE(layer->mask.isInitialized());

    WeightsChange weightsChange;
    WeightsChange maskSnapshot;
    layer->maskToTransparency(&weightsChange, &maskSnapshot); // no mask: nothing, nothing captured
    EXPECT_EQ(cell(*layer, 1, 0), 0.25);
    // A mask is added after the empty snapshots were taken, and restoring them must leave it in
    // place.
    layer->mask.resize(4, 1.0);
    layer->mask.setWeight(0, 0.5);
    weightsChange.restore();
    maskSnapshot.restore();
    EXPECT_TRUE(layer->mask.isInitialized());

    // With a mask of 0.5 at vertex 0 and 1.0 elsewhere, each cell is multiplied by its vertex's
    // mask and the mask is removed. At vertex 0, 0.25 and 0.5 become 0.125 and 0.25, and vertex 2
    // keeps 1.5.
    layer->maskToTransparency(&weightsChange, &maskSnapshot);
    EXPECT_FALSE(layer->mask.isInitialized());
    EXPECT_EQ(cell(*layer, 1, 0), 0.125);
    EXPECT_EQ(cell(*layer, 2, 0), 0.25);
    EXPECT_EQ(cell(*layer, 1, 2), 1.5);
    // Given the mask snapshot and the weights snapshot together, restoreWeights brings back both
    // the mask and the original cells.
    layer->restoreWeights(maskSnapshot, &weightsChange);
    EXPECT_EQ(layer->mask.getWeight(0), 0.5);
    EXPECT_EQ(cell(*layer, 1, 0), 0.25);
}

TEST_F(LayerTree, FloodToTransparencyFillsEmptyRowsFromTheirNeighbours)
{
    SkinLayer* layer = newLayer("layer", root());
    // Only vertex 1 holds weights, 0.2 and 0.2. After flooding, every row, vertex 1's included,
    // reads 0.5 and 0.5.
    setRow(*layer, 1, {{1, 0.2}, {2, 0.2}});
    WeightsChange weightsChange;
    layer->floodToTransparency(&weightsChange);
    for (unsigned v = 0; v < 4; ++v) {
        EXPECT_DOUBLE_EQ(cell(*layer, 1, v), 0.5) << v;
        EXPECT_DOUBLE_EQ(cell(*layer, 2, v), 0.5) << v;
    }
    // Restore brings back vertex 1's 0.2 and the empty rows of the other vertices.
    weightsChange.restore();
    EXPECT_EQ(cell(*layer, 1, 1), 0.2);
    EXPECT_EQ(cell(*layer, 1, 0), 0.0);
    EXPECT_EQ(cell(*layer, 2, 3), 0.0);
}

// ---- from and to the skin cluster

namespace {

// A plane of 4 x 2 vertices bound to three joints with given weights, and a manager bound to it.
struct SkinnedLayer : ::testing::Test {
    SkinnedLayer()
    {
        // Output is cleared first so that warnings() holds only what the test itself produced.
        host::clearOutput();
        manager.setTargetMesh(plane.shape);
        manager.setSkinCluster(skinCluster);
    }

    // Vertex v gets v/8 on joint 0, 1 - v/8 on joint 1 and 0 on joint 2, so each row sums to 1 and
    // the rows differ; vertex 2, for example, is 0.25, 0.75, 0.
    static std::vector<double> rampWeights()
    {
        std::vector<double> weights;
        for (unsigned v = 0; v < 8; ++v)
            weights.insert(weights.end(), {v / 8.0, 1.0 - v / 8.0, 0.0});
        return weights;
    }

    void setPlug(const char* name, double value)
    {
        // Plugs are looked up by path under skinCluster1, the name the scene's skin cluster is
        // expected to have.
        MPlug plug = host::findPlug(MString("skinCluster1.") + name);
        ASSERT_FALSE(plug.isNull()) << name;
        ASSERT_TRUE(plug.setValue(value)) << name;
    }

    static std::vector<host::OutputRecord> warnings()
    {
        std::vector<host::OutputRecord> result;
        for (const host::OutputRecord& record : host::outputRecords())
            if (record.kind == host::OutputKind::Warning)
                result.push_back(record);
        return result;
    }

    SkinnedPlaneScene scene = makeSkinnedPlane(3, 1, 3, rampWeights());
    // These references point into scene, which is initialised before them as it is declared first.
    host::MeshNodes& plane = scene.plane;
    std::vector<MObject>& joints = scene.joints;
    MObject skinCluster = scene.skinCluster;
    SkinLayerManager manager;
};

} // namespace

TEST_F(SkinnedLayer, InitialisingFromTheSkinClusterCopiesItsWeightsAndWarnsAboutWhatDoesNotFit)
{
    // Values the import must not take: a weightList entry past the 8 vertices, weights at
    // influence indexes 5 and 7 that the three joints lack, and a blendWeights entry past the
    // mesh.
    setPlug("weightList[10].weights[0]", 0.5); // a vertex the 8-vertex mesh does not have
    setPlug("weightList[2].weights[7]", 0.25); // influence indexes that are not influences
    setPlug("weightList[4].weights[5]", 0.25);
    setPlug("weightList[5].weights[7]", 0.125);
    setPlug("blendWeights[1]", 0.75);
    setPlug("blendWeights[12]", 1.0); // beyond the mesh: skipped

    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    // Suspended before the layer joins the tree, as adding a layer does: a pass in between would
    // write the still empty layer into the skin cluster.
    manager.flattener.suspend();
    layer->setParent(manager.rootLayer, LAST);
    layer->initializeFromSkinCluster();
    // Initialisation reports all eight vertices with both change kinds.
    EXPECT_EQ(manager.flattener.getPendingChanges().length, 8u);
    EXPECT_EQ(manager.flattener.getPendingChanges().changeTypes, BOTH);
    manager.flattener.resume();

    for (unsigned v = 0; v < 8; ++v) {
        // Expected values are rounded through float before comparing, the precision the read
        // values are expected to arrive with.
        EXPECT_EQ(cell(*layer, 0, v), static_cast<double>(static_cast<float>(v / 8.0))) << v;
        EXPECT_EQ(cell(*layer, 1, v), static_cast<double>(static_cast<float>(1.0 - v / 8.0))) << v;
        EXPECT_EQ(cell(*layer, 2, v), 0.0) << v;
    }
    // Only the three joints get columns; index 7 gets none although plugs held values for it.
    EXPECT_EQ(layer->weights.getNumInfluences(), 3u);
    EXPECT_FALSE(layer->weights.hasLogicalInfluence(7));
    ASSERT_TRUE(layer->dqWeights.isInitialized());
    EXPECT_EQ(layer->dqWeights.getSize(), 8u);
    // dqWeights takes blendWeights: 0.75 at vertex 1 and 0 where nothing was set, with the entry
    // at 12 dropped.
    EXPECT_EQ(layer->dqWeights.getWeight(1), 0.75);
    EXPECT_EQ(layer->dqWeights.getWeight(0), 0.0);

    // The vertex warning comes first, then each invalid influence index once in ascending order,
    // although index 7 had values at two vertices.
    const std::vector<host::OutputRecord> expected{
        {host::OutputKind::Warning, "Varnwick: weight values were found for vertex 10 but mesh only has 8 vertices"},
        {host::OutputKind::Warning, "Varnwick: weight values were found for invalid influence index 5"},
        {host::OutputKind::Warning, "Varnwick: weight values were found for invalid influence index 7"},
    };
    EXPECT_EQ(warnings(), expected);
}

TEST_F(SkinnedLayer, WithoutBlendWeightsOrWithoutASkinClusterThereIsNothingToTake)
{
    // With no blendWeights set, dqWeights stays uninitialised and nothing is warned.
    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    layer->initializeFromSkinCluster();
    EXPECT_FALSE(layer->dqWeights.isInitialized());
    EXPECT_TRUE(warnings().empty());

    // A manager with a vertex count but no skin cluster: initialising reports no change and adds
    // no column.
    SkinLayerManager unbound;
    unbound.setMeshVertCount(8);
    SkinLayer* lone = unbound.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    unbound.flattener.suspend();
    lone->initializeFromSkinCluster();
    EXPECT_TRUE(unbound.flattener.getPendingChanges().empty());
    EXPECT_FALSE(lone->weights.hasPhysicalInfluence(0));
    unbound.flattener.resume();
}

TEST_F(SkinnedLayer, InfluencesAreListedInSkinClusterOrderOrByColumnWithoutASkinCluster)
{
    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    // Influence 0 gets an explicit 0, so the used-only listing must go by value, not by the
    // columns that exist.
    setRow(*layer, 3, {{2, 0.5}, {0, 0.0}});

    MDagPathArray paths;
    MIntArray indexes;
    // With a skin cluster, each of its influences is listed in the skin cluster's order with its
    // path, whether or not the layer has a column for it.
    layer->listInfluences(paths, indexes, false);
    ASSERT_EQ(indexes.length(), 3u);
    ASSERT_EQ(paths.length(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(indexes[i], static_cast<int>(i));
        EXPECT_EQ(paths[i].node(), joints[i]);
    }

    MDagPathArray usedPaths;
    MIntArray used;
    // The used-only listing keeps influences with a nonzero weight, here 2 alone.
    layer->listInfluences(usedPaths, used, true);
    ASSERT_EQ(used.length(), 1u);
    EXPECT_EQ(used[0], 2);
    EXPECT_EQ(usedPaths[0].node(), joints[2]);

    SkinLayerManager unbound;
    unbound.setMeshVertCount(8);
    SkinLayer* lone = unbound.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    // Without a skin cluster, columns are listed by logical index in column order, 9 then 4, and
    // no paths are given.
    setRow(*lone, 3, {{9, 0.5}, {4, 0.0}});
    MDagPathArray untouched;
    MIntArray columns;
    lone->listInfluences(untouched, columns, false);
    ASSERT_EQ(columns.length(), 2u);
    EXPECT_EQ(columns[0], 9);
    EXPECT_EQ(columns[1], 4);
    EXPECT_EQ(untouched.length(), 0u);
    MIntArray usedColumns;
    lone->listInfluences(untouched, usedColumns, true);
    ASSERT_EQ(usedColumns.length(), 1u);
    EXPECT_EQ(usedColumns[0], 9);
}
