/*
 * Unit tests drive SkinLayer through a SkinLayerManager, covering the tree of layers, per-vertex
 * opacity, what each edit reports to the flattener, whole-layer merges and mask conversions,
 * reading weights from a skin cluster, and brush painting with mirror, selection weights and undo.
 * LayerTree builds a manager over a four-vertex strip with hand-set neighbour weights and no skin
 * cluster, while SkinnedLayer binds one to an eight-vertex plane skinned to three joints. Painting
 * extends LayerTree with one current layer and an open paint stroke. Many checks suspend the
 * flattener, run one operation, read its pending vertex range and change bits, then resume before
 * the next step.
 */
#include "layers/SkinLayer.h"

#include "core/StatusException.h"
#include "core/WeightsChange.h"
#include "core/utils.h"
#include "layers/LayerWeightsChange.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/Output.h>

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MSelectionList.h>
#include <maya/MVector.h>
#include <maya/MWeight.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Both change-type bits together; operations that touch the weights and the blend weights at once
// are expected to report exactly this value.
const unsigned BOTH = Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ;
// Appending position passed to setParent throughout; InsertPositions shows that other out-of-range
// indexes append as well.
const int LAST = SkinLayer::LAYER_POSITION_LAST;

// Writes the listed cells of one row, taking the vector by value; cells not listed keep their
// value, and a newly mapped column reads 0 on every other vertex, as later checks of untouched
// vertices rely on.
void setRow(SkinLayer& layer, unsigned vertex, std::vector<std::pair<unsigned, double>> cells)
{
    for (const auto& cell : cells) {
        // The column is mapped first so the pointer written through below is not null; mapping an
        // already mapped column must keep its cells, since setRows maps columns 0 and 1 again for
        // every row.
        layer.weights.addInfluenceMapping(cell.first);
        *layer.weights.getLogicalInfluence(cell.first, vertex) = cell.second;
    }
}

// NaN for a column the layer does not have.
double cell(const SkinLayer& layer, unsigned logical, unsigned vertex)
{
    // A null pointer means the logical column is not mapped in this layer.
    const double* value = layer.weights.getLogicalInfluence(logical, vertex);
    // NaN never compares equal, so an EXPECT_EQ against a missing column fails instead of passing
    // on a default 0.
    return value ? *value : std::numeric_limits<double>::quiet_NaN();
}

// Manager without a mesh or skin cluster; every layer it creates has four rows, matching the strip
// set below.
struct LayerTree : ::testing::Test {
    LayerTree()
    {
        // Sizes every layer's rows; the neighbour table below must have one entry per vertex, and
        // smoothing and flooding read it.
        manager.setMeshVertCount(4);
        // The strip 0-1-2-3, each vertex weighing its neighbours equally.
        manager.getNeighbourInfo().neighbours = {{{1, 1.0}}, {{0, 0.5}, {2, 0.5}}, {{1, 0.5}, {3, 0.5}}, {{2, 1.0}}};
    }

    // Creates a layer owned by the manager; without a parent the layer stays detached from the
    // tree, a state several tests use on purpose.
    SkinLayer* newLayer(const char* name, SkinLayer* parent = nullptr)
    {
        SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        layer->setName(name);
        if (parent)
            layer->setParent(parent, LAST);
        return layer;
    }

    // The root exists as soon as the manager does, and the tests hang their layers below it.
    SkinLayer* root() { return manager.getRootLayer(); }

    // Child names in sibling order, so a whole ordering can be compared with a single EXPECT_EQ.
    static std::vector<std::string> names(const SkinLayer& parent)
    {
        std::vector<std::string> result;
        for (const SkinLayer* child : parent.getChildren())
            result.push_back(child->getName().asChar());
        return result;
    }

    SkinLayerManager manager;
};

// Turns a brace list of literals into the vector type that names() returns, so the two compare
// directly.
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
    // Indexes 0 and 1 insert before existing children; LAST, UNDEFINED, negative indexes and any
    // index at or past the child count (2 here, with two siblings) all append.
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
        // A fresh group per case so earlier insertions cannot shift the order checked here; the
        // old groups stay under the root but are never looked at again.
        SkinLayer* group = newLayer("group", root());
        newLayer("x", group);
        newLayer("y", group);
        // Created detached, so the setParent below inserts rather than moves.
        SkinLayer* layer = newLayer("new");
        layer->setParent(group, c.index);
        EXPECT_EQ(names(*group), c.order) << "index " << c.index;
        EXPECT_EQ(layer->getParent(), group);
        // The layer's own index must agree with the parent's lookup of it.
        EXPECT_EQ(layer->getIndex(), group->getChildIndex(layer));
    }
}

TEST_F(LayerTree, MovingUnderTheSameParentCountsTheSiblingsWithoutTheLayer)
{
    SkinLayer* layer = newLayer("layer", root());
    newLayer("second", root());
    newLayer("third", root());
    // The index is counted among the other siblings: taking layer out of {layer, second, third}
    // leaves {second, third}, and index 1 puts it between them.
    layer->setParent(root(), 1);
    EXPECT_EQ(names(*root()), strings({"second", "layer", "third"}));
    // Without the layer the siblings are {second, third}, so index 2 is the end.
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
    // Moving to another parent removes the layer from the old parent's children as well as adding
    // it to the new one's.
    layer->setParent(b, 0);
    EXPECT_TRUE(a->getChildren().empty());
    EXPECT_EQ(names(*b), strings({"layer"}));
    // hasParent walks the whole ancestor chain, reaching the root through b, but does not count
    // the layer itself.
    EXPECT_TRUE(layer->hasParent(b));
    EXPECT_TRUE(layer->hasParent(root()));
    EXPECT_FALSE(layer->hasParent(a));
    EXPECT_FALSE(layer->hasParent(layer));

    // A null parent detaches; the layer then has no index, and neither does the root, which never
    // has a parent.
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
    // Each pair would put a layer under itself or one of its own descendants, or give the root a
    // parent; every one is expected to throw kInvalidParameter.
    const Case refused[] = {{a, a}, {a, b}, {a, c}, {b, c}, {root(), a}, {root(), c}};
    for (const Case& r : refused) {
        try {
            r.layer->setParent(r.newParent, 0);
            // Reached only if setParent returned normally.
            ADD_FAILURE() << r.layer->getName().asChar() << " under " << r.newParent->getName().asChar();
        } catch (const StatusException& error) {
            EXPECT_EQ(error.getStatus(), MStatus::kInvalidParameter);
        }
        // After each refusal the chain root-a-b-c must be exactly as built, so a refused move may
        // not leave a half-done detach.
        EXPECT_EQ(names(*root()), strings({"a"}));
        EXPECT_EQ(names(*a), strings({"b"}));
        EXPECT_EQ(names(*b), strings({"c"}));
        EXPECT_TRUE(c->getChildren().empty());
        EXPECT_EQ(root()->getParent(), nullptr);
    }
    // The same kind of refusal again, this time checking the message carried by the exception.
    try {
        a->setParent(c, 0);
    } catch (const StatusException& error) {
        EXPECT_STREQ(error.what(), "Can't create circular dependency");
    }

    // An unrelated detached layer is a valid parent, and the root may be "detached" (it has no parent).
    SkinLayer* detached = newLayer("detached");
    // b moves with its child c under a layer outside the tree, which is not a cycle.
    b->setParent(detached, LAST);
    EXPECT_EQ(b->getParent(), detached);
    // Detaching the root is accepted and leaves its children as they were.
    root()->setParent(nullptr, LAST);
    EXPECT_EQ(names(*root()), strings({"a"}));
}

TEST_F(LayerTree, TheCurrentLayerIsClearedWhenItLeavesTheTree)
{
    SkinLayer* a = newLayer("a", root());
    SkinLayer* b = newLayer("b", root());
    SkinLayer* child = newLayer("child", a);

    manager.setCurrentLayer(b);
    // Detaching a layer other than the current one leaves the current layer set.
    a->setParent(nullptr, LAST); // another layer
    EXPECT_EQ(manager.getCurrentLayer(), b);
    // Once the current layer itself leaves the tree the manager forgets it.
    b->setParent(nullptr, LAST);
    EXPECT_EQ(manager.getCurrentLayer(), nullptr);

    // Detaching, or moving under a detached layer, an ancestor of the current layer takes it along.
    a->setParent(root(), LAST);
    manager.setCurrentLayer(child);
    a->setParent(nullptr, LAST);
    EXPECT_EQ(manager.getCurrentLayer(), nullptr);
    a->setParent(root(), LAST);
    manager.setCurrentLayer(child);
    // b is still detached from the step above, so moving a under b takes child out of the tree
    // too.
    a->setParent(b, LAST);
    EXPECT_EQ(manager.getCurrentLayer(), nullptr);

    // Moving the current layer inside the tree keeps it.
    b->setParent(root(), LAST);
    // a is under b again and b is back under the root, so child is in the tree; moving it within
    // the tree keeps it current.
    manager.setCurrentLayer(child);
    child->setParent(root(), 0);
    EXPECT_EQ(manager.getCurrentLayer(), child);
}

// ---- values

TEST_F(LayerTree, VertexOpacityIsOpacityTimesMaskClampedIntoZeroToOne)
{
    // A NaN opacity or mask must come out as 0 rather than spread into the result.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double opacity;
        double mask; // negative: no mask
        double expected;
    };
    // Worked: 2.0 x 0.4 = 0.8 stays; 1.0 x 3.0 = 3 and 1.5 alone clamp to 1; -0.2 clamps to 0; a
    // missing mask counts as 1, so 0.5 alone gives 0.5.
    const Case cases[] = {
        {0.5, -1, 0.5}, {0.5, 0.4, 0.2}, {1.0, 0.5, 0.5}, {1.5, -1, 1.0},   {2.0, 0.4, 0.8},
        {1.0, 3.0, 1.0}, {-0.2, -1, 0.0}, {nan, -1, 0.0},  {0.5, nan, 0.0},
    };
    for (const Case& c : cases) {
        // A detached layer suffices, since vertex opacity is read from the layer alone.
        SkinLayer* layer = newLayer("layer");
        layer->setOpacity(c.opacity);
        // Written as !(mask < 0) so a NaN mask, which fails every comparison, still gets a mask
        // and exercises the NaN path.
        if (!(c.mask < 0)) {
            // Every vertex at 1 except the checked vertex 2, so only its own mask value matters.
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
    SkinLayer* layer = newLayer("layer");
    EXPECT_EQ(layer->getCurrPaintTarget(), SkinLayer::PAINT_TARGET_UNDEFINED);
    EXPECT_FALSE(layer->currTargetIsDefined());
    EXPECT_TRUE(layer->isEnabled());
    EXPECT_EQ(layer->getOpacity(), 1.0);
    // A layer created without a name gets this placeholder name.
    EXPECT_STREQ(manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID)->getName().asChar(), "<untitled>");
    layer->setCurrPaintTarget(SkinLayer::PAINT_TARGET_MASK);
    EXPECT_TRUE(layer->currTargetIsDefined());
    EXPECT_FALSE(layer->currTargetIsInfluence());
    // Target 0 is read as influence column 0.
    layer->setCurrPaintTarget(0);
    EXPECT_TRUE(layer->currTargetIsInfluence());
    layer->setCurrPaintTarget(-9); // not validated here
    EXPECT_EQ(layer->getCurrPaintTarget(), -9);
}

// ---- what each operation reports

TEST_F(LayerTree, EachOperationReportsWhatItChanged)
{
    SkinLayer* a = newLayer("a", root());
    SkinLayer* b = newLayer("b", root());
    SkinLayer* c = newLayer("c", a);
    // b and c each get a non-empty row so that mixing has something to carry.
    setRow(*b, 0, {{1, 0.5}});
    setRow(*c, 0, {{1, 0.5}});
    // Its suspend state is what lets pending changes be read before they are applied.
    Flattener::Flattener& flattener = manager.getFlattener();

    struct Case {
        const char* operation;
        std::function<void()> run;
        unsigned first, last, bits; // bits 0: nothing reported
        std::vector<SkinLayer*> dirty;
    };
    WeightsChange range;
    WeightsChange listed;
    WeightsChange snapshot;
    // The cases run in order and share the tree: after the first one c sits under b, which is why
    // later cases expect b dirty when c changes; b also stays disabled from the third case on.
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
             // Snapshot of vertices 1 to 2 taken just before restoring it, yet the report is
             // expected to span all four vertices, 0 to 3.
             range.initializeMapRange(1, 2, c->weights);
             c->restoreWeights(range, nullptr);
         },
         0, 3, BOTH, {c, b, root()}},
        {"restoreWeights listed",
         [&] {
             // Vertices 3, 1 and 9, handed over as a unique_ptr; the report spans only 1 to 3, the
             // listed vertices inside the four-vertex mesh.
             listed.initializeMapRandomAccess(std::unique_ptr<const unsigned[]>(new unsigned[3]{3, 1, 9}), 3,
                                              c->weights);
             c->restoreWeights(listed, nullptr);
         },
         1, 3, BOTH, {c, b, root()}},
        {"mergeDown", [&] { b->mergeDown(snapshot); }, 0, 0, 0, {}},
        {"transparencyToMask", [&] { b->transparencyToMask(&snapshot); }, 0, 0, 0, {}},
        {"maskToTransparency", [&] { b->maskToTransparency(nullptr, &snapshot); }, 0, 0, 0, {}},
        {"floodToTransparency", [&] { b->floodToTransparency(&snapshot); }, 0, 0, 0, {}},
    };
    // The loop variable c is a Case and shadows the layer c, but the lambdas were bound to the
    // layer pointer when the array was built.
    for (const Case& c : cases) {
        // Suspending keeps each report pending so its range and bits can be read.
        flattener.suspend();
        c.run();
        const VertexRange& pending = flattener.getPendingChanges();
        // Zero bits mean the operation must report nothing at all.
        if (c.bits == 0) {
            EXPECT_TRUE(pending.empty()) << c.operation;
        } else {
            EXPECT_EQ(pending.first, c.first) << c.operation;
            EXPECT_EQ(pending.last, c.last) << c.operation;
            EXPECT_EQ(pending.changeTypes, c.bits) << c.operation;
        }
        // Only the listed layers are checked to be dirty; clean layers outside the list are not
        // checked.
        for (SkinLayer* layer : c.dirty)
            EXPECT_TRUE(layer->dirty) << c.operation << ": " << layer->getName().asChar();
        // Resumed before the next case so each case starts with an empty pending range.
        flattener.resume();
    }
}

TEST_F(LayerTree, RestoringAListedSnapshotReportsOnlyItsVerticesUnlessTheMaskAppearsOrGoes)
{
    SkinLayer* layer = newLayer("layer", root());
    Flattener::Flattener& flattener = manager.getFlattener();
    WeightsChange listed;
    // Snapshot of weight rows 2 and 1.
    listed.initializeMapRandomAccess(std::unique_ptr<const unsigned[]>(new unsigned[2]{2, 1}), 2, layer->weights);
    WeightsChange noMask;
    // Taken before the mask exists, so it records the mask as absent.
    noMask.initializeListRange(0, 3, layer->mask);

    // Now the layer has a mask that restoring noMask takes away.
    layer->mask.resize(4, 0.5);
    flattener.suspend();
    layer->restoreWeights(listed, &noMask); // the mask goes
    EXPECT_FALSE(layer->mask.isInitialized());
    // The mask's presence changed, so all four vertices are reported rather than just 1 and 2.
    EXPECT_EQ(flattener.getPendingChanges().length, 4u);
    flattener.resume();

    flattener.suspend();
    // Swapping which snapshot goes in as weights and which as mask still reports the whole layer.
    layer->restoreWeights(noMask, &listed); // in either order
    EXPECT_EQ(flattener.getPendingChanges().first, 0u);
    EXPECT_EQ(flattener.getPendingChanges().length, 4u);
    flattener.resume();

    flattener.suspend();
    layer->restoreWeights(listed, &noMask); // the mask stays as it was: only 1 and 2
    // Only the two listed vertices, with both change bits.
    EXPECT_EQ(flattener.getPendingChanges().first, 1u);
    EXPECT_EQ(flattener.getPendingChanges().last, 2u);
    EXPECT_EQ(flattener.getPendingChanges().changeTypes, BOTH);
    flattener.resume();
}

// ---- whole-layer operations

TEST_F(LayerTree, MergeDownCoversTheSiblingByTheMergedShare)
{
    // Logical column numbers for the rows; row 1 of each layer is the one merged.
    const unsigned A = 1, B = 2, C = 3;
    struct Case {
        const char* what;
        double opacity;
        std::vector<std::pair<unsigned, double>> merged, below;
        std::vector<std::pair<unsigned, double>> expected;
    };
    // Worked: a merged share of 0.25 leaves room 0.75, so a row below summing 1 is scaled to 0.75,
    // while one summing 0.5 already fits and stays. At opacity 0.5, A of 0.5 is a share of 0.25.
    // Shared: B 0.5 leaves room 0.5, so below B 0.2 and C 0.8 halve to 0.1 and 0.4, and B gains
    // 0.5 to 0.6. Capped: 0.9 and 0.6 become 0.6 and 0.4, leaving no room for B.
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
        // A fresh group per case, with below as the first child and merged after it, so below is
        // the sibling merged into.
        SkinLayer* group = newLayer("group", root());
        SkinLayer* below = newLayer("below", group);
        SkinLayer* merged = newLayer("merged", group);
        setRow(*below, 1, c.below);
        setRow(*merged, 1, c.merged);
        // The opacity scales the merged row before it covers the one below.
        merged->setOpacity(c.opacity);

        WeightsChange change;
        // change receives the lower sibling's prior values so that restore can bring them back.
        merged->mergeDown(change);
        for (const auto& expected : c.expected)
            EXPECT_NEAR(cell(*below, expected.first, 1), expected.second, 1e-12) << c.what << " " << expected.first;

        // Restoring puts the sibling back; the columns it gained stay, with 0.
        change.restore();
        // Walks physical slots until hasPhysicalInfluence fails, mapping each to its logical
        // column; a column absent from c.below, such as one gained from the merge, is expected
        // back at 0.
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
    // first is the first child, so it has no sibling below to merge into.
    first->mergeDown(change); // the first child
    // A detached layer has no siblings at all.
    newLayer("detached")->mergeDown(change);
    // A sibling with another row count (damaged stored data) is left alone.
    SkinLayer* group = newLayer("group", root());
    SkinLayer* top = newLayer("top", root());
    setRow(*top, 0, {{1, 1.0}});
    // Two rows and one column while top has four rows, so the counts differ and top is not merged
    // into group.
    group->weights.resize(2, 1, false);
    top->mergeDown(change);

    // first keeps its own row and gains nothing from second.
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
    // Vertex 0 sums 0.75, vertex 1 is empty and vertex 2 sums 1.5.
    setRow(*layer, 0, {{1, 0.25}, {2, 0.5}});
    setRow(*layer, 2, {{1, 1.5}}); // not clamped
    WeightsChange maskChange;
    // The mask takes each row's sum: 0.75 for vertex 0, 0 for the empty vertex 1 and 1.5 for
    // vertex 2.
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
    // A mask of 1 except 0.5 on vertex 0, set by hand between the calls.
    layer->mask.resize(4, 1.0);
    layer->mask.setWeight(0, 0.5);
    // Both changes captured nothing, so restoring them must leave the hand-set mask in place.
    weightsChange.restore();
    maskSnapshot.restore();
    EXPECT_TRUE(layer->mask.isInitialized());

    // Now the mask exists: each row is multiplied by its vertex's mask value and the mask is
    // removed. Worked: vertex 0 becomes 0.25 x 0.5 = 0.125 and 0.5 x 0.5 = 0.25, while vertex 2
    // keeps 1.5 x 1.
    layer->maskToTransparency(&weightsChange, &maskSnapshot);
    EXPECT_FALSE(layer->mask.isInitialized());
    EXPECT_EQ(cell(*layer, 1, 0), 0.125);
    EXPECT_EQ(cell(*layer, 2, 0), 0.25);
    EXPECT_EQ(cell(*layer, 1, 2), 1.5);
    // Restores the mask from its snapshot and the weights from theirs in one call.
    layer->restoreWeights(maskSnapshot, &weightsChange);
    EXPECT_EQ(layer->mask.getWeight(0), 0.5);
    EXPECT_EQ(cell(*layer, 1, 0), 0.25);
}

TEST_F(LayerTree, FloodToTransparencyFillsEmptyRowsFromTheirNeighbours)
{
    SkinLayer* layer = newLayer("layer", root());
    // Only vertex 1 has weight, 0.4 in all; vertices 0, 2 and 3 start empty.
    setRow(*layer, 1, {{1, 0.2}, {2, 0.2}});
    WeightsChange weightsChange;
    // Every vertex ends at 0.5 and 0.5: the even 0.2 to 0.2 proportion is kept but brought to a
    // sum of 1, and the empty rows take it from their neighbours along the strip, vertex 3 through
    // vertex 2.
    layer->floodToTransparency(&weightsChange);
    for (unsigned v = 0; v < 4; ++v) {
        EXPECT_DOUBLE_EQ(cell(*layer, 1, v), 0.5) << v;
        EXPECT_DOUBLE_EQ(cell(*layer, 2, v), 0.5) << v;
    }
    // Restoring brings back the original rows, both the scaled one and the empty ones.
    weightsChange.restore();
    EXPECT_EQ(cell(*layer, 1, 1), 0.2);
    EXPECT_EQ(cell(*layer, 1, 0), 0.0);
    EXPECT_EQ(cell(*layer, 2, 3), 0.0);
}

// ---- from and to the skin cluster

namespace {

// A plane of 4 x 2 vertices bound to three joints with given weights, and a manager bound to it.
struct SkinnedLayer : ::testing::Test {
    // Output is cleared so the warning checks see only this test's records; the manager is then
    // bound to the plane's shape and its skin cluster.
    SkinnedLayer()
    {
        host::clearOutput();
        manager.setTargetMesh(plane.shape);
        manager.setSkinCluster(skinCluster);
    }

    // Eight rows of three weights, one per plane vertex: v/8 for the first joint, 1 - v/8 for the
    // second and 0 for the third, so vertex 4 has 0.5 and 0.5.
    static std::vector<double> rampWeights()
    {
        std::vector<double> weights;
        for (unsigned v = 0; v < 8; ++v)
            weights.insert(weights.end(), {v / 8.0, 1.0 - v / 8.0, 0.0});
        return weights;
    }

    // An ASSERT inside a void helper only ends the helper; the calling test carries on.
    void setPlug(const char* name, double value)
    {
        MPlug plug = host::findPlug(MString("skinCluster1.") + name);
        ASSERT_FALSE(plug.isNull()) << name;
        ASSERT_TRUE(plug.setValue(value)) << name;
    }

    // Only warning records are kept, so other kinds of output do not break the comparisons.
    static std::vector<host::OutputRecord> warnings()
    {
        std::vector<host::OutputRecord> result;
        for (const host::OutputRecord& record : host::outputRecords())
            if (record.kind == host::OutputKind::Warning)
                result.push_back(record);
        return result;
    }

    // Three and one subdivisions give a 4 x 2 = 8 vertex plane, with three joints.
    SkinnedPlaneScene scene = makeSkinnedPlane(3, 1, 3, rampWeights());
    // These members are taken from scene, which is declared first and so is built before them.
    host::MeshNodes& plane = scene.plane;
    std::vector<MObject>& joints = scene.joints;
    MObject skinCluster = scene.skinCluster;
    SkinLayerManager manager;
};

} // namespace

TEST_F(SkinnedLayer, InitialisingFromTheSkinClusterCopiesItsWeightsAndWarnsAboutWhatDoesNotFit)
{
    setPlug("weightList[10].weights[0]", 0.5); // a vertex the 8-vertex mesh does not have
    setPlug("weightList[2].weights[7]", 0.25); // influence indexes that are not influences
    setPlug("weightList[4].weights[5]", 0.25);
    setPlug("weightList[5].weights[7]", 0.125);
    // A blend weight for vertex 1 only; vertex 0 is expected to read 0.
    setPlug("blendWeights[1]", 0.75);
    setPlug("blendWeights[12]", 1.0); // beyond the mesh: skipped

    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    // Suspended before the layer joins the tree, as adding a layer does: a pass in between would
    // write the still empty layer into the skin cluster.
    manager.getFlattener().suspend();
    layer->setParent(manager.getRootLayer(), LAST);
    layer->initializeFromSkinCluster();
    // All eight rows are reported, with both the weights bit and the blend-weights bit.
    EXPECT_EQ(manager.getFlattener().getPendingChanges().length, 8u);
    EXPECT_EQ(manager.getFlattener().getPendingChanges().changeTypes, BOTH);
    manager.getFlattener().resume();

    for (unsigned v = 0; v < 8; ++v) {
        // The skin cluster holds single precision, so the expected value goes through float: v/8
        // is exact, but a value like 0.1 is not.
        EXPECT_EQ(cell(*layer, 0, v), static_cast<double>(static_cast<float>(v / 8.0))) << v;
        EXPECT_EQ(cell(*layer, 1, v), static_cast<double>(static_cast<float>(1.0 - v / 8.0))) << v;
        EXPECT_EQ(cell(*layer, 2, v), 0.0) << v;
    }
    // Only the three real influences become columns; index 7, written on two vertices, is dropped.
    EXPECT_EQ(layer->weights.getNumInfluences(), 3u);
    EXPECT_FALSE(layer->weights.hasLogicalInfluence(7));
    ASSERT_TRUE(layer->dqWeights.isInitialized());
    EXPECT_EQ(layer->dqWeights.getSize(), 8u);
    EXPECT_EQ(layer->dqWeights.getWeight(1), 0.75);
    EXPECT_EQ(layer->dqWeights.getWeight(0), 0.0);

    // One warning per distinct problem even though index 7 appears on two vertices, ordered with
    // the vertex first and then the indexes in ascending order, since the vectors are compared in
    // order.
    const std::vector<host::OutputRecord> expected{
        {host::OutputKind::Warning, "Varnwick: weight values were found for vertex 10 but mesh only has 8 vertices"},
        {host::OutputKind::Warning, "Varnwick: weight values were found for invalid influence index 5"},
        {host::OutputKind::Warning, "Varnwick: weight values were found for invalid influence index 7"},
    };
    EXPECT_EQ(warnings(), expected);
}

TEST_F(SkinnedLayer, TheSkinClusterReadAtOnceGivenOrCellByCellFillsTheSameLayer)
{
    // As above: a row beyond the mesh, cells of indexes that are not influences, blend weights.
    setPlug("weightList[10].weights[0]", 0.5);
    setPlug("weightList[2].weights[7]", 0.25);
    setPlug("weightList[4].weights[5]", 0.25);
    setPlug("weightList[3].weights[1]", 0.1); // not a single-precision value
    setPlug("blendWeights[1]", 0.3);
    setPlug("blendWeights[12]", 1.0);
    // A mesh the skin cluster does not deform: it refuses the whole-mesh read, so the cells are
    // read one by one.
    host::PlaneOptions options;
    // The same 3 x 1 subdivisions, so the second mesh also has eight vertices; only the skin
    // cluster binding differs.
    options.name = "pPlane2";
    options.subdivisionsX = 3;
    options.subdivisionsY = 1;
    const host::MeshNodes other = host::polyPlane(options);

    MDagPath path;
    // The skin cluster is read directly here for the given way, over all eight vertices.
    MDagPath::getAPathTo(plane.shape, path);
    MFnSkinCluster skinFn(skinCluster);
    MDoubleArray readWeights, readBlendWeights;
    unsigned influenceCount = 0;
    const MObject everyVertex = Utils::completeVertexComponent(8);
    // influenceCount is filled by the call, and the weights come back as one flat array.
    ASSERT_TRUE(skinFn.getWeights(path, everyVertex, readWeights, influenceCount));
    ASSERT_TRUE(skinFn.getBlendWeights(path, everyVertex, readBlendWeights));

    // The pointer comparisons with ways[] below hold because way always points into this same
    // array.
    const char* const ways[] = {"read at once", "given", "cell by cell"};
    for (const char* way : ways) {
        host::clearOutput();
        // A manager for the unbound mesh, built fresh on each pass but used only by the third way.
        SkinLayerManager elsewhere;
        SkinLayerManager& owner = way == ways[2] ? elsewhere : manager;
        if (way == ways[2]) {
            MObject otherShape = other.shape;
            elsewhere.setTargetMesh(otherShape);
            elsewhere.setSkinCluster(skinCluster);
        }
        SkinLayer* layer = owner.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        // The second way hands over the arrays read above instead of reading the cluster itself.
        if (way == ways[1])
            layer->initializeFromSkinCluster(&readWeights, &readBlendWeights);
        else
            layer->initializeFromSkinCluster();

        ASSERT_EQ(layer->weights.getNumInfluences(), 3u) << way;
        for (unsigned v = 0; v < 8; ++v) {
            // Vertex 3's second weight was overwritten with 0.1 above.
            const double second = v == 3 ? 0.1 : 1.0 - v / 8.0;
            EXPECT_EQ(cell(*layer, 0, v), static_cast<double>(static_cast<float>(v / 8.0))) << way << " vertex " << v;
            EXPECT_EQ(cell(*layer, 1, v), static_cast<double>(static_cast<float>(second))) << way << " vertex " << v;
            EXPECT_EQ(cell(*layer, 2, v), 0.0) << way << " vertex " << v;
            // Only vertex 1 has a blend weight, compared at single precision.
            EXPECT_EQ(layer->dqWeights.getWeight(v), v == 1 ? static_cast<double>(0.3f) : 0.0) << way << " vertex " << v;
        }
        EXPECT_EQ(layer->dqWeights.getSize(), 8u) << way;
        const std::vector<host::OutputRecord> expected{
            {host::OutputKind::Warning, "Varnwick: weight values were found for vertex 10 but mesh only has 8 vertices"},
            {host::OutputKind::Warning, "Varnwick: weight values were found for invalid influence index 5"},
            {host::OutputKind::Warning, "Varnwick: weight values were found for invalid influence index 7"},
        };
        // Each way must give the same three warnings as the plain initialisation.
        EXPECT_EQ(warnings(), expected) << way;
    }
}

TEST_F(SkinnedLayer, WithoutBlendWeightsOrWithoutASkinClusterThereIsNothingToTake)
{
    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    // The plane's skin cluster has no blend weights set, so no blend list is created and nothing
    // warns.
    layer->initializeFromSkinCluster();
    EXPECT_FALSE(layer->dqWeights.isInitialized());
    EXPECT_TRUE(warnings().empty());

    // A manager with a vertex count but no skin cluster: initialising takes nothing and reports
    // nothing.
    SkinLayerManager unbound;
    unbound.setMeshVertCount(8);
    SkinLayer* lone = unbound.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    unbound.getFlattener().suspend();
    lone->initializeFromSkinCluster();
    EXPECT_TRUE(unbound.getFlattener().getPendingChanges().empty());
    EXPECT_FALSE(lone->weights.hasPhysicalInfluence(0));
    unbound.getFlattener().resume();
}

TEST_F(SkinnedLayer, InfluencesAreListedInSkinClusterOrderOrByColumnWithoutASkinCluster)
{
    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    // Row 3 uses column 2 and sets column 0 to 0; column 1 is never mapped.
    setRow(*layer, 3, {{2, 0.5}, {0, 0.0}});

    MDagPathArray paths;
    MIntArray indexes;
    // With a skin cluster every influence is listed in the cluster's order with its joint path,
    // whether it is used or not.
    layer->listInfluences(paths, indexes, false);
    ASSERT_EQ(indexes.length(), 3u);
    ASSERT_EQ(paths.length(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(indexes[i], static_cast<int>(i));
        EXPECT_EQ(paths[i].node(), joints[i]);
    }

    MDagPathArray usedPaths;
    MIntArray used;
    // Only columns holding a non-zero value count as used, so column 0, mapped at 0, is left out.
    layer->listInfluences(usedPaths, used, true);
    ASSERT_EQ(used.length(), 1u);
    EXPECT_EQ(used[0], 2);
    EXPECT_EQ(usedPaths[0].node(), joints[2]);

    SkinLayerManager unbound;
    unbound.setMeshVertCount(8);
    SkinLayer* lone = unbound.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    // Without a skin cluster the columns are listed in the order they were mapped, 9 before 4, and
    // no paths are added.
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

// ---- painting one vertex

namespace {

using namespace SkinLayerPaintGlobals;

// One current layer on the strip of LayerTree, its rows over influences 0 (A) and 1 (B).
struct Painting : LayerTree {
    // Makes the new layer current and opens a stroke before any painting happens.
    Painting()
    {
        layer = newLayer("painted", root());
        manager.setCurrentLayer(layer);
        manager.startPaintStroke();
        // redistributeRemovedWeight is a shared global, so it is reset both here and in the
        // destructor to keep one test's setting from reaching the next.
        redistributeRemovedWeight = false;
    }
    ~Painting() override { redistributeRemovedWeight = false; }

    // Writes columns 0 and 1 of each listed vertex, so each row needs at least two values.
    void setRows(const std::vector<std::vector<double>>& rows)
    {
        for (unsigned v = 0; v < rows.size(); ++v)
            setRow(*layer, v, {{0, rows[v][0]}, {1, rows[v][1]}});
    }
    // Reads columns 0 and 1 of a row; a NaN shows a column the layer lacks.
    std::vector<double> rowAB(unsigned vertex) const { return {cell(*layer, 0, vertex), cell(*layer, 1, vertex)}; }

    // The vertex's mirror is 3 - vertex, and influences A and B are each other's mirror.
    void makeMirrorAssociation()
    {
        // Each vertex takes its whole row from vertex 3 - v and names that vertex as its
        // dependent.
        VertexTransferAssociations& table = manager.getMirrorAssoc().vertexAssociations;
        table.resize(4);
        for (unsigned v = 0; v < 4; ++v) {
            table.setSources(v, {VertexWeight{3 - v, 1.0}});
            table.setDependents(v, {3 - v});
            // Vertices 0 and 1 are on the negative side, 2 and 3 on the positive.
            table.setSide(v, v < 2 ? -1.0 : 1.0);
        }
        manager.getMirrorAssoc().addInfluence(0, MVector(), "A");
        manager.getMirrorAssoc().addInfluence(1, MVector(), "B");
        // Influence 0 maps to 1 and 1 to 0, so mirrored rows swap A and B.
        manager.getMirrorAssoc().setInfluencesMap({{0, 1}, {1, 0}});
    }

    SkinLayer* layer = nullptr;
    // Collects undo data across all paint calls of one test, so undo and redo act on them
    // together.
    LayerWeightsChange change;
};

// One painting case; intensity is the value painted toward and value scales how far, as the worked
// cases show.
struct InfluenceCase {
    const char* name;
    PaintMode mode;
    double intensity, value;
    bool redistribute;
    int target;
    std::vector<std::vector<double>> rows; // vertices 0 to 3; vertex 1 is painted
    std::vector<double> expected;          // vertex 1 afterwards
    // The expected flag on the stroke info after the single sample.
    bool couldNotRedistribute;
};

// Target for the modes that act on the whole row rather than on one column.
const int UNDEFINED = SkinLayer::PAINT_TARGET_UNDEFINED;

} // namespace

TEST_F(Painting, InfluenceWeightsOfThePaintedVertex)
{
    const std::vector<double> empty{0, 0};
    // Worked: replace moves A from 0.2 toward 1 at strength 0.5 to 0.6 and caps B to 0.4; add
    // gives 0.8 + 0.5 = 1.3, clamped to 1; scale halves A to 0.3, and with redistribution B gains
    // the 0.3 removed. Sharpen treats the remainder 1 - 0.8 = 0.2 as a third cell, so the squares
    // 0.36, 0.04 and 0.04 are divided by their sum 0.44. Smooth moves the row halfway to the
    // neighbours' average, {1, 0} for vertex 1.
    const InfluenceCase cases[] = {
        {"replace moves A halfway, B is capped", pmReplace, 1.0, 0.5, false, 0,
         {empty, {0.2, 0.8}, empty, empty}, {0.6, 0.4}, false},
        {"replace with 0 leaves the rest transparent", pmReplace, 0.0, 1.0, false, 0,
         {empty, {0.6, 0.4}, empty, empty}, {0.0, 0.4}, false},
        {"replace with 0 gives A's weight to B", pmReplace, 0.0, 1.0, true, 0,
         {empty, {0.6, 0.4}, empty, empty}, {0.0, 1.0}, false},
        {"raising A with redistribution caps B", pmReplace, 1.0, 0.5, true, 0,
         {empty, {0.2, 0.8}, empty, empty}, {0.6, 0.4}, false},
        {"A holds everything: nowhere to put its weight", pmReplace, 0.0, 0.5, true, 0,
         {empty, {1.0, 0.0}, empty, empty}, {1.0, 0.0}, true},
        {"add clamps A to 1 and zeroes B", pmAdd, 0.5, 1.0, false, 0,
         {empty, {0.8, 0.2}, empty, empty}, {1.0, 0.0}, false},
        {"add paints a column the row did not use", pmAdd, 0.3, 1.0, false, 1,
         {empty, {0.9, 0.0}, empty, empty}, {0.7, 0.3}, false},
        {"scale halves A", pmScale, 0.5, 1.0, false, 0,
         {empty, {0.6, 0.4}, empty, empty}, {0.3, 0.4}, false},
        {"scale halves A, B takes the rest", pmScale, 0.5, 1.0, true, 0,
         {empty, {0.6, 0.4}, empty, empty}, {0.3, 0.7}, false},
        {"sharpen sharpens the remainder with the row", pmSharpen, 1.0, 1.0, false, UNDEFINED,
         {empty, {0.6, 0.2}, empty, empty}, {0.36 / 0.44, 0.04 / 0.44}, false},
        {"sharpen a row without weight", pmSharpen, 1.0, 1.0, false, UNDEFINED,
         {empty, empty, empty, empty}, {0.0, 0.0}, false},
        {"smooth towards the neighbours", pmSmooth, 0.5, 1.0, false, UNDEFINED,
         {{1, 0}, {0, 1}, {1, 0}, empty}, {0.5, 0.5}, false},
        {"smooth towards empty neighbours turns half transparent", pmSmooth, 0.5, 1.0, false, UNDEFINED,
         {empty, {1, 0}, empty, empty}, {0.5, 0.0}, false},
        // A strength outside [0, 1] blends at full strength or not at all: past full strength the
        // sharpened cells turn negative (0.6 and 0.2 would end up as -1 and 1) or sum to 0 (NaN).
        {"sharpen at strength 2", pmSharpen, 2.0, 1.0, false, UNDEFINED,
         {empty, {0.6, 0.2}, empty, empty}, {0.36 / 0.44, 0.04 / 0.44}, false},
        {"sharpen an even row at strength 2", pmSharpen, 2.0, 1.0, false, UNDEFINED,
         {empty, {0.5, 0.5}, empty, empty}, {0.5, 0.5}, false},
        {"smooth at strength -1", pmSmooth, -1.0, 1.0, false, UNDEFINED,
         {{1, 0}, {0.5, 0.5}, {1, 0}, empty}, {0.5, 0.5}, false},
    };
    for (const InfluenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows are rewritten each case; columns stay mapped from earlier cases, but only 0 and 1
        // are read.
        setRows(c.rows);
        layer->setCurrPaintTarget(c.target);
        redistributeRemovedWeight = c.redistribute;
        // A new stroke per case, so a couldNotRedistribute set by an earlier case does not carry
        // over.
        manager.startPaintStroke();
        // A fresh change per case, so exactly one undo entry is expected and undo restores only
        // this case.
        LayerWeightsChange stroke;

        layer->setPaintValue(c.mode, false, c.intensity, c.value, 1, stroke);

        const std::vector<double> painted = rowAB(1);
        EXPECT_NEAR(painted[0], c.expected[0], 1e-12);
        EXPECT_NEAR(painted[1], c.expected[1], 1e-12);
        // No painted row may sum to more than 1.
        EXPECT_LE(painted[0] + painted[1], 1.0 + 1e-12);
        EXPECT_EQ(manager.getPaintStrokeInfo().couldNotRedistribute, c.couldNotRedistribute);
        // Only vertex 1 is painted; the neighbours that smooth reads stay as given.
        for (unsigned v : {0u, 2u, 3u})
            EXPECT_EQ(rowAB(v), c.rows[v]) << "vertex " << v;
        // The sample was mixed: the root row is the layer's, normalised.
        const double sum = painted[0] + painted[1];
        // The root row is compared only when the layer row has weight to normalise.
        if (sum > 1e-6) {
            EXPECT_NEAR(cell(*root(), 0, 1), painted[0] / sum, 1e-9);
        }
        ASSERT_EQ(stroke.weightsChange.getUndoData().size(), 1u);
        // Undo must restore the row exactly, including its transparent remainder.
        stroke.undo(*layer);
        EXPECT_EQ(rowAB(1), c.rows[1]);
    }
}

TEST_F(Painting, ReplaceAddAndScaleNeedATargetAndAddItsColumn)
{
    setRows({{0, 0}, {0.5, 0.5}, {0, 0}, {0, 0}});
    // The layer's target is still undefined from construction, so none of these modes paints and
    // no undo entry is recorded.
    for (PaintMode mode : {pmReplace, pmAdd, pmScale}) {
        layer->setPaintValue(mode, false, 1.0, 1.0, 1, change);
        EXPECT_EQ(rowAB(1), (std::vector<double>{0.5, 0.5})) << mode;
    }
    EXPECT_TRUE(change.weightsChange.getUndoData().empty());

    // A target column the layer lacks is mapped by painting it.
    layer->setCurrPaintTarget(7);
    // Replace toward 0.2 at full strength on vertex 2; vertex 1 is untouched in the new column and
    // reads 0.
    layer->setPaintValue(pmReplace, false, 0.2, 1.0, 2, change);
    EXPECT_EQ(cell(*layer, 7, 2), 0.2);
    EXPECT_EQ(cell(*layer, 7, 1), 0.0);
    EXPECT_EQ(change.weightsChange.getUndoData().size(), 1u);
}

TEST_F(Painting, BadSamplesAreRefusedAndChangeNothing)
{
    setRows({{0, 0}, {0.5, 0.5}, {0, 0}, {0, 0}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int mode;
        double intensity, value;
        unsigned vertex;
        int target;
    };
    // Each case has a single bad part: a vertex past the four-vertex strip, a NaN brush or mask
    // value, an infinite intensity, an operation number outside the modes, or a target below the
    // blend-weight target.
    const Case cases[] = {
        {"a vertex beyond the mesh", pmReplace, 1.0, 1.0, 4, 5},
        {"a far vertex", pmSmooth, 1.0, 1.0, 0xFFFFFFFFu, UNDEFINED},
        {"a NaN brush value", pmReplace, 1.0, nan, 1, 5},
        {"a NaN mask value", pmAdd, 1.0, nan, 1, SkinLayer::PAINT_TARGET_MASK},
        {"an infinite intensity", pmAdd, inf, 1.0, 1, SkinLayer::PAINT_TARGET_DQ},
        {"operation 0", 0, 1.0, 1.0, 1, 5},
        {"operation 6", 6, 1.0, 1.0, 1, 5},
        {"a target below the blend weights", pmReplace, 1.0, 1.0, 1, -4},
        {"the lowest target", pmSmooth, 1.0, 1.0, 1, std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layer->setCurrPaintTarget(c.target);
        try {
            // Mirror is requested as well, and the refusal must come before any column, mask or
            // blend list is created.
            layer->setPaintValue(static_cast<PaintMode>(c.mode), true, c.intensity, c.value, c.vertex, change);
            ADD_FAILURE() << "not refused";
        } catch (const StatusException& e) {
            EXPECT_EQ(e.getStatus(), MStatus::kInvalidParameter);
        }
        EXPECT_FALSE(layer->weights.hasLogicalInfluence(5));
        // The cast turns a negative target into a huge unsigned column, which must not exist
        // either.
        EXPECT_FALSE(layer->weights.hasLogicalInfluence(static_cast<unsigned>(c.target)));
        EXPECT_FALSE(layer->mask.isInitialized());
        EXPECT_FALSE(layer->dqWeights.isInitialized());
        EXPECT_EQ(rowAB(1), (std::vector<double>{0.5, 0.5}));
        // A refusal must not leave the flattener suspended.
        EXPECT_FALSE(manager.getFlattener().isSuspended());
    }
    // Nothing was recorded in any of the three undo parts.
    EXPECT_TRUE(change.weightsChange.getUndoData().empty());
    EXPECT_TRUE(change.maskChange.getUndoData().empty());
    EXPECT_TRUE(change.dqChange.getUndoData().empty());
}

TEST_F(Painting, RemovingAllOfAVertexWeightWarnsOncePerStroke)
{
    host::clearOutput();
    // Vertices 0 and 1 hold all their weight in A, while vertex 2 splits it.
    setRows({{1, 0}, {1, 0}, {0.5, 0.5}, {0, 0}});
    layer->setCurrPaintTarget(0);
    redistributeRemovedWeight = true;
    // Replacing A with 0 under redistribution: vertices 0 and 1 have nowhere to put their weight
    // and stay as they were, while vertex 2 hands its 0.5 to B.
    for (unsigned v : {0u, 1u, 2u})
        layer->setPaintValue(pmReplace, false, 0.0, 1.0, v, change);
    EXPECT_EQ(rowAB(0), (std::vector<double>{1, 0}));
    EXPECT_EQ(rowAB(2), (std::vector<double>{0, 1}));
    // The warning comes out when the stroke ends, once for both failed vertices.
    manager.endPaintStroke();
    ASSERT_EQ(host::outputRecords().size(), 1u);
    EXPECT_EQ(host::outputRecords()[0].kind, host::OutputKind::Warning);

    manager.startPaintStroke();
    // A new stroke that removes no weight: raising A on an empty row adds no warning.
    layer->setPaintValue(pmReplace, false, 0.5, 1.0, 3, change);
    manager.endPaintStroke();
    EXPECT_EQ(host::outputRecords().size(), 1u);
}

// ---- mask and blend weights

TEST_F(Painting, AFirstMaskValueCreatesAnEmptyMaskAndUndoingRemovesIt)
{
    layer->setCurrPaintTarget(SkinLayer::PAINT_TARGET_MASK);
    // Scale, smooth and sharpen have nothing to act on without a mask, and none of them creates
    // one.
    for (PaintMode mode : {pmScale, pmSmooth, pmSharpen}) {
        layer->setPaintValue(mode, false, 1.0, 1.0, 1, change);
        EXPECT_FALSE(layer->mask.isInitialized()) << mode;
    }
    EXPECT_TRUE(change.maskChange.getUndoData().empty());

    // Replace creates the mask with every other vertex at 0, then paints 0.7 at vertex 1.
    layer->setPaintValue(pmReplace, false, 0.7, 1.0, 1, change);
    ASSERT_TRUE(layer->mask.isInitialized());
    ASSERT_EQ(layer->mask.getSize(), 4u);
    EXPECT_EQ(layer->mask.getWeight(0), 0.0);
    EXPECT_EQ(layer->mask.getWeight(1), 0.7);
    // 0.7 + 0.5 = 1.2, clamped to 1.
    layer->setPaintValue(pmAdd, false, 0.5, 1.0, 1, change);
    EXPECT_EQ(layer->mask.getWeight(1), 1.0);

    // Undoing both samples takes the mask away entirely, since there was none before the first.
    change.undo(*layer);
    EXPECT_FALSE(layer->mask.isInitialized());
    change.redo(*layer);
    ASSERT_TRUE(layer->mask.isInitialized());
    EXPECT_EQ(layer->mask.getWeight(1), 1.0);
}

TEST_F(Painting, MaskAndBlendWeightValues)
{
    struct Case {
        const char* name;
        int target;
        PaintMode mode;
        double intensity, value;
        std::vector<double> before; // vertices 0 to 3; vertex 1 is painted
        double expected;
    };
    const int MASK = SkinLayer::PAINT_TARGET_MASK, DQ = SkinLayer::PAINT_TARGET_DQ;
    // Worked: smoothing vertex 1 from 0 toward its neighbours' average 0.5 x 1 + 0.5 x 0 = 0.5 at
    // strength 0.5 gives 0.25; scaling 0.8 by 0.5 at strength 0.5 uses a factor of 0.75 and gives
    // 0.6; adding -2 to 0.8 clamps to 0.
    const Case cases[] = {
        {"sharpening 1 loses a little", MASK, pmSharpen, 1.0, 1.0, {0, 1.0, 0, 0}, 0.9999999999982396},
        {"sharpening a quarter", DQ, pmSharpen, 1.0, 1.0, {0, 0.25, 0, 0}, 0.05199028217636559},
        {"smoothing halfway to the neighbours", MASK, pmSmooth, 0.5, 1.0, {1, 0, 0, 0}, 0.25},
        {"scale", DQ, pmScale, 0.5, 0.5, {0, 0.8, 0, 0}, 0.6},
        {"add clamps to 1", MASK, pmAdd, 0.5, 1.0, {0, 0.8, 0, 0}, 1.0},
        {"add clamps to 0", DQ, pmAdd, -2.0, 1.0, {0, 0.8, 0, 0}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mask and blend weights share one list type, so the case picks which list to fill.
        SkinLayerWeightList& list = c.target == MASK ? layer->mask : layer->dqWeights;
        list.resize(4, 0.0);
        for (unsigned v = 0; v < 4; ++v)
            list.setWeight(v, c.before[v]);
        layer->setCurrPaintTarget(c.target);
        layer->setPaintValue(c.mode, false, c.intensity, c.value, 1, change);
        EXPECT_NEAR(list.getWeight(1), c.expected, 1e-15);
        for (unsigned v : {0u, 2u, 3u})
            EXPECT_EQ(list.getWeight(v), c.before[v]);
        // Released so the list is uninitialised again for the next case that uses it.
        list.release();
    }
}

// The mask scales the layer's blend weights in the mix too, so the root's blend weights follow a
// painted mask.
TEST_F(Painting, PaintingTheMaskRemixesTheBlendWeights)
{
    // Blend weights of 1 on every vertex, pushed into the root by reporting the whole layer.
    layer->dqWeights.resize(4, 1.0);
    layer->wholeLayerChanged(BOTH);
    ASSERT_EQ(root()->dqWeights.getWeight(2), 1.0);

    layer->setCurrPaintTarget(SkinLayer::PAINT_TARGET_MASK);
    layer->setPaintValue(pmReplace, false, 0.5, 1.0, 1, change); // creates the mask at 0
    layer->setPaintValue(pmReplace, false, 0.8, 1.0, 2, change);
    // The root's blend weights follow the layer's blend weights times its mask: 0 where the mask
    // was created, 0.5 and 0.8 where it was painted.
    for (unsigned v = 0; v < 4; ++v)
        EXPECT_DOUBLE_EQ(root()->dqWeights.getWeight(v), (std::vector<double>{0, 0.5, 0.8, 0})[v]) << v;

    layer->setCurrPaintTarget(SkinLayer::PAINT_TARGET_DQ);
    // Halving vertex 2's blend weight to 0.5, times its mask of 0.8, gives 0.4 in the root.
    layer->setPaintValue(pmScale, false, 0.5, 1.0, 2, change);
    EXPECT_DOUBLE_EQ(root()->dqWeights.getWeight(2), 0.4);
}

// ---- selection weights and stroke weights

TEST_F(SkinnedLayer, ASampleThatTheSelectionWeighsZeroIsRecordedAndChangesNoValue)
{
    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    layer->setParent(manager.getRootLayer(), LAST);
    manager.setCurrentLayer(layer);
    // Only vertex 1 is selected, at half weight.
    MDagPath path;
    MDagPath::getAPathTo(plane.shape, path);
    MFnSingleIndexedComponent fn;
    MObject component = fn.create(MFn::kMeshVertComponent);
    fn.addElement(1);
    fn.setWeight(0, MWeight(0.5f));
    MSelectionList selection;
    selection.add(path, component);
    // Selection weights come from the selected component, so any vertex not listed weighs 0.
    manager.getSelectionWeight().addWeightFromSelectionList(selection);
    ASSERT_TRUE(manager.getSelectionWeight().isActive());
    // Every vertex on the positive side, so that the stroke's side is its mean stroke weight.
    manager.getMirrorAssoc().vertexAssociations.resize(8);
    for (unsigned v = 0; v < 8; ++v)
        manager.getMirrorAssoc().vertexAssociations.setSide(v, 1.0);
    manager.startPaintStroke();
    LayerWeightsChange change;

    // The layer has no column 2 yet.
    layer->setCurrPaintTarget(2);
    // Vertex 2 has selection weight 0: the column is still added and an undo entry recorded, but
    // the value stays 0 and so does the stroke side.
    layer->setPaintValue(SkinLayerPaintGlobals::pmReplace, false, 0.8, 1.0, 2, change);
    ASSERT_TRUE(layer->weights.hasLogicalInfluence(2));
    EXPECT_EQ(cell(*layer, 2, 2), 0.0);
    EXPECT_EQ(change.weightsChange.getUndoData().size(), 1u);
    EXPECT_EQ(manager.getPaintStrokeInfo().calculateSide(manager.getMirrorAssoc()), 0.0);

    // Vertex 1 weighs 0.5, so the cell reaches half of 0.8.
    layer->setPaintValue(SkinLayerPaintGlobals::pmReplace, false, 0.8, 1.0, 1, change);
    EXPECT_DOUBLE_EQ(cell(*layer, 2, 1), 0.4); // s = 0.5
    EXPECT_DOUBLE_EQ(manager.getPaintStrokeInfo().calculateSide(manager.getMirrorAssoc()), 0.4); // i * s

    layer->setCurrPaintTarget(SkinLayer::PAINT_TARGET_MASK);
    // Adding to a mask that does not exist yet creates it, but the zero selection weight at vertex
    // 2 leaves it at 0 there.
    layer->setPaintValue(SkinLayerPaintGlobals::pmAdd, false, 0.8, 1.0, 2, change);
    ASSERT_TRUE(layer->mask.isInitialized());
    EXPECT_EQ(layer->mask.getWeight(2), 0.0);
    EXPECT_EQ(change.maskChange.getUndoData().size(), 1u);
}

// ---- mirror painting and undo

TEST_F(Painting, MirrorPaintingRepaintsTheMirroredVertexFromThePaintedOne)
{
    // Every row at 0.5 and 0.5, so painted and mirrored vertices start alike.
    setRows({{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}});
    layer->setCurrPaintTarget(0);

    // Without an initialised association mirror painting is off.
    layer->setPaintValue(pmReplace, true, 1.0, 1.0, 0, change);
    // Only vertex 0 changed, A to 1 and B capped to 0; vertex 3, its would-be mirror, is
    // untouched.
    EXPECT_EQ(rowAB(0), (std::vector<double>{1, 0}));
    EXPECT_EQ(rowAB(3), (std::vector<double>{0.5, 0.5}));

    makeMirrorAssociation();
    // Without the mirror flag: A goes from 0.5 halfway to 1, giving 0.75, and B is capped to 0.25.
    layer->setPaintValue(pmReplace, false, 1.0, 0.5, 1, change);
    EXPECT_EQ(rowAB(1), (std::vector<double>{0.75, 0.25}));
    EXPECT_EQ(rowAB(2), (std::vector<double>{0.5, 0.5}));
    // With the mirror flag: A is replaced toward 0.5 at full strength, B's 0.25 still fits, and
    // vertex 2 takes vertex 1's row with A and B swapped.
    layer->setPaintValue(pmReplace, true, 0.5, 1.0, 1, change);
    EXPECT_EQ(rowAB(1), (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(rowAB(2), (std::vector<double>{0.25, 0.5})); // A and B swap across the axis
    // One entry each for the first two samples and two for the mirrored one, vertex 1 and vertex
    // 2.
    EXPECT_EQ(change.weightsChange.getUndoData().size(), 4u);
    // Both vertices were mixed into the root.
    EXPECT_DOUBLE_EQ(cell(*root(), 1, 1), 1.0 / 3.0);
    // Vertex 2's B of 0.5 over its row sum 0.75; vertex 1 above is 0.25 over 0.75.
    EXPECT_DOUBLE_EQ(cell(*root(), 1, 2), 2.0 / 3.0);

    // Vertex 0 and its mirror 3 are mixed each on its own, not with the vertices between them.
    setRow(*layer, 1, {{0, 0.0}, {1, 1.0}}); // not reported
    // Vertex 0, still {1, 0}, has A replaced toward 0.5; its mirror 3 takes the swapped row {0,
    // 0.5}, which the root normalises to B = 1.
    layer->setPaintValue(pmReplace, true, 0.5, 1.0, 0, change);
    EXPECT_EQ(rowAB(3), (std::vector<double>{0.0, 0.5}));
    EXPECT_DOUBLE_EQ(cell(*root(), 1, 3), 1.0);
    // Vertex 1 was rewritten without a report, so the root still holds its old 1/3, which shows
    // that painting 0 and 3 did not remix it.
    EXPECT_DOUBLE_EQ(cell(*root(), 1, 1), 1.0 / 3.0);
}

// A vertex on the mirror plane is its own image and is mirrored in place, but only after the other
// vertices that take a share of it have read its painted row: vertex 2's image lies halfway between
// the centre vertex 1 and vertex 0.
TEST_F(Painting, AMirrorPlaneVertexIsMirroredInPlaceAfterItsOtherDependents)
{
    // Vertex 0's uneven row makes its share in vertex 2 visible.
    setRows({{0.25, 0.75}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}});
    makeMirrorAssociation();
    VertexTransferAssociations& table = manager.getMirrorAssoc().vertexAssociations;
    // Vertex 1 lies on the plane and is its own source at full weight.
    table.setSources(1, {VertexWeight{1, 1.0}});
    // Vertex 2 takes half of vertex 1 and half of vertex 0.
    table.setSources(2, {VertexWeight{1, 0.5}, VertexWeight{0, 0.5}});
    table.setDependents(0, {2, 3});
    // Vertex 1's dependents are itself and 2, and 2 has to read it before it is mirrored in place.
    table.setDependents(1, {1, 2});
    table.setDependents(2, {});
    layer->setCurrPaintTarget(0);

    // Worked: vertex 1 becomes {1, 0}; vertex 2 reads half {1, 0} plus half {0.25, 0.75} = {0.625,
    // 0.375} and swaps to {0.375, 0.625}; then vertex 1 swaps in place to {0, 1}. Had vertex 1
    // been mirrored first, vertex 2 would have read {0, 1} and ended at {0.875, 0.125}.
    layer->setPaintValue(pmReplace, true, 1.0, 1.0, 1, change);
    EXPECT_EQ(rowAB(1), (std::vector<double>{0, 1}));         // painted {1, 0}, then mirrored
    EXPECT_EQ(rowAB(2), (std::vector<double>{0.375, 0.625})); // half {1, 0}, half {0.25, 0.75}, swapped
    EXPECT_EQ(rowAB(0), (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(rowAB(3), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(change.weightsChange.getUndoData().size(), 3u); // the painted vertex, then each dependent
    change.undo(*layer);
    // Undo returns both vertex 1 and its dependent 2 to their starting rows.
    EXPECT_EQ(rowAB(1), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(rowAB(2), (std::vector<double>{0.5, 0.5}));
}

TEST_F(Painting, UndoingAStrokeRestoresEveryVertexItTouchedAndRedoRepaintsThem)
{
    // Vertex 2 starts empty, so the mirrored adds write into an empty row.
    const std::vector<std::vector<double>> before{{0.5, 0.5}, {0.2, 0.8}, {0.0, 0.0}, {0.5, 0.5}};
    setRows(before);
    makeMirrorAssociation();
    // Pushes the starting rows into the root so that undo can be checked against them.
    layer->wholeLayerChanged(BOTH);
    layer->setCurrPaintTarget(1);
    // Two mirrored adds to B on vertex 1, which also repaint vertex 2, then a smooth on vertex 0
    // and a replace in a new column 7 on vertex 3, all collected in one change.
    layer->setPaintValue(pmAdd, true, 0.3, 1.0, 1, change);
    layer->setPaintValue(pmAdd, true, 0.3, 1.0, 1, change);
    layer->setPaintValue(pmSmooth, false, 0.5, 1.0, 0, change);
    layer->setCurrPaintTarget(7);
    layer->setPaintValue(pmReplace, false, 1.0, 1.0, 3, change);
    std::vector<std::vector<double>> painted;
    for (unsigned v = 0; v < 4; ++v)
        painted.push_back(rowAB(v));
    // Vertex 3's column 7 was replaced toward 1 at full strength, and the root reads 1 for it.
    const double paintedRoot = cell(*root(), 7, 3);
    ASSERT_EQ(paintedRoot, 1.0);

    // Undo must put back every vertex, including those touched by smoothing and mirroring, and
    // remix the root.
    change.undo(*layer);
    for (unsigned v = 0; v < 4; ++v) {
        EXPECT_EQ(rowAB(v), before[v]) << v;
        EXPECT_EQ(cell(*layer, 7, v), 0.0) << v;
    }
    EXPECT_EQ(cell(*root(), 7, 3), 0.0);
    // Vertex 1 started at {0.2, 0.8}, which already sums to 1, so the root's B is 0.8.
    EXPECT_EQ(cell(*root(), 1, 1), 0.8);

    // Redo must give back exactly the painted rows and the painted root value.
    change.redo(*layer);
    for (unsigned v = 0; v < 4; ++v)
        EXPECT_EQ(rowAB(v), painted[v]) << v;
    EXPECT_EQ(cell(*root(), 7, 3), paintedRoot);
}
