/*
 * Tests the undoable layer-tree changes. Each test builds a small tree of skin layers under a
 * manager bound to a skinned nine-vertex plane, runs a change through run or runWith, and checks
 * the tree, the current layer, the layer properties and the skin cluster's weights after the
 * change, after host::undo and after host::redo. Table-driven tests rebind a fresh manager per
 * case with boundManager, and some flush the undo queue so that a case's undo steps never reach an
 * earlier case. The readers here pull weights straight from the skin cluster, and rigSkinCluster
 * writes values no layer mix reproduces, so an exact match after undo shows the old values were
 * kept rather than recomputed. Other tests check that refusals leave the tree and the queue
 * untouched, and cover the display and data nodes that changes insert into the dependency graph.
 */
#include "layers/SkinLayerChanges.h"

#include "core/utils.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "nodes/vxSkinLayerDataNode.h"
#include "support/LayerChangesSupport.h"

#include <host/Commands.h>
#include <host/Geometry.h>
#include <host/Scene.h>

#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace SkinLayerChanges;

namespace {

// Shorthand for SkinLayer's last-position constant, passed to setParent to attach a layer under
// another manager's root.
const int LAST = SkinLayer::LAYER_POSITION_LAST;

using ChangePtr = boost::shared_ptr<SkinLayerChange>;

// The nodes fed by the skin cluster's "message" plug that are layer data nodes.
std::vector<MObject> dataNodesOf(const MObject& skinCluster)
{
    // With asDst false and asSrc true, connectedTo lists only the plugs this message plug feeds,
    // so the array holds the downstream side of each connection.
    MPlugArray destinations;
    MFnDependencyNode(skinCluster).findPlug("message").connectedTo(destinations, false, true);
    std::vector<MObject> nodes;
    // The type ID test keeps only layer data nodes and ignores any other node fed by the message
    // plug.
    for (unsigned i = 0; i < destinations.length(); ++i)
        if (MFnDependencyNode(destinations[i].node()).typeId() == vxSkinLayerDataNode::NODEID)
            nodes.push_back(destinations[i].node());
    return nodes;
}

// Returns the node feeding the attribute, or a null object when nothing is connected. asDst true
// and asSrc false list only the upstream plug, and a plain input plug has at most one source, so
// taking the first entry is enough.
MObject sourceOf(const MObject& node, const char* attribute)
{
    MPlugArray sources;
    MFnDependencyNode(node).findPlug(attribute).connectedTo(sources, true, false);
    return sources.length() ? sources[0].node() : MObject::kNullObj;
}

// The fixture's frame with readers of the skin cluster and a tree of five layers.
struct LayerChanges : LayerChangeFixture {
    // Root children A to E.
    std::vector<SkinLayer*> fiveLayers()
    {
        // Each layer is created directly, outside the undo queue, and appended in turn, so the
        // root's children read "A B C D E".
        std::vector<SkinLayer*> layers;
        for (const char* name : {"A", "B", "C", "D", "E"})
            layers.push_back(layer(name));
        return layers;
    }

    // With a null component, getWeights returns every vertex's weights for every influence,
    // vertex-major. For the nine-vertex plane with two influences that is 18 values: index 2v is
    // influence 0 and 2v + 1 is influence 1, the layout every test indexes.
    std::vector<double> skinClusterWeights()
    {
        MDoubleArray values;
        unsigned count = 0;
        MFnSkinCluster(scene.skinCluster).getWeights(pathTo(scene.plane.shape), MObject::kNullObj, values, count);
        // Copying into a std::vector lets gtest compare whole arrays with EXPECT_EQ and print both
        // on failure.
        return std::vector<double>(&values[0], &values[0] + values.length());
    }

    std::vector<double> skinClusterBlendWeights()
    {
        MDoubleArray values;
        // The complete component over nine vertices yields one blend weight per vertex.
        MFnSkinCluster(scene.skinCluster).getBlendWeights(pathTo(scene.plane.shape), Utils::completeVertexComponent(9), values);
        return std::vector<double>(&values[0], &values[0] + values.length());
    }

    // Weights and blend weights a rigger may have put on the skin cluster: rows that do not sum to
    // one and values that float can't hold, so that no mix or float copy gives them back.
    void rigSkinCluster(std::vector<double>& weights, std::vector<double>& blendWeights)
    {
        // Vertex v takes row v % 3, so vertex 4 gets {0.5, 0.25}, which sums to 0.75. Its blend
        // weight is 0.3 + 0.05 * 4, about 0.5.
        const double rows[3][2] = {{0.75, 0.25}, {0.5, 0.25}, {0.1, 0.7}};
        weights.clear();
        blendWeights.clear();
        for (unsigned v = 0; v < 9; ++v) {
            weights.insert(weights.end(), {rows[v % 3][0], rows[v % 3][1]});
            blendWeights.push_back(0.3 + 0.05 * v);
        }
        MFnSkinCluster skinFn(scene.skinCluster);
        MIntArray influences;
        influences.append(0);
        influences.append(1);
        // MDoubleArray is sized up front and filled by index, because setWeights and
        // setBlendWeights take Maya arrays rather than std::vector.
        MDoubleArray values(static_cast<unsigned>(weights.size()));
        MDoubleArray blend(static_cast<unsigned>(blendWeights.size()));
        for (unsigned i = 0; i < weights.size(); ++i)
            values[i] = weights[i];
        for (unsigned i = 0; i < blendWeights.size(); ++i)
            blend[i] = blendWeights[i];
        const MDagPath path = pathTo(scene.plane.shape);
        // normalize false keeps rows that do not sum to one. ASSERT inside a void helper returns
        // only from the helper, so the calling test goes on after a failure here.
        ASSERT_TRUE(skinFn.setWeights(path, Utils::completeVertexComponent(9), influences, values, false));
        ASSERT_TRUE(skinFn.setBlendWeights(path, Utils::completeVertexComponent(9), blend));
    }
};

} // namespace

// ---------------------------------------------------------------------------- adding and removing

TEST_F(LayerChanges, OnlyTheFirstLayerOfAnEmptyTreeTakesTheSkinClusterWeightsAndNotWhenForcedEmpty)
{
    // forceEmpty is passed to addLayer; filled is the expected outcome, whether the layer took the
    // skin cluster's weights.
    struct Case {
        bool forceEmpty;
        bool filled;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        // A fresh manager per case makes the added layer the first of an empty tree, the only case
        // in which it is filled.
        manager = boundManager();
        const host::CommandOutcome first = run(addLayer("base", manager->getRootLayer(), c.forceEmpty));
        ASSERT_TRUE(first.status) << c.forceEmpty;
        ASSERT_EQ(root().getChildren().size(), 1u);
        SkinLayer* added = root().getChildren()[0];
        // The command's integer result carries exactly the new layer's ID.
        EXPECT_EQ(first.result.ints(), std::vector<int>{added->getID()});
        EXPECT_STREQ(added->getName().asChar(), "base");
        EXPECT_EQ(added->weights.hasLogicalInfluence(0), c.filled) << c.forceEmpty;
        if (c.filled) {
            // planeWeights uses the skinClusterWeights layout, so vertex v's two influences sit at
            // 2v and 2v + 1.
            const std::vector<double> expected = planeWeights();
            for (unsigned v = 0; v < 9; ++v) {
                EXPECT_EQ(*added->weights.getLogicalInfluence(0, v), expected[2 * v]) << v;
                EXPECT_EQ(*added->weights.getLogicalInfluence(1, v), expected[2 * v + 1]) << v;
            }
        }

        // A second layer is not filled even with forceEmpty false, because the tree is no longer
        // empty.
        ASSERT_TRUE(run(addLayer("second", manager->getRootLayer(), false)).status);
        EXPECT_FALSE(root().getChildren()[1]->weights.hasLogicalInfluence(0));
        EXPECT_EQ(manager->getCurrentLayer(), nullptr); // adding never changes the current layer
    }
}

// Undo detaches the added layer but the manager still finds it by ID, so redo can reattach the
// very same object.
TEST_F(LayerChanges, UndoingAnAddDetachesTheLayerAndRedoAttachesTheSameLayerLastAgain)
{
    SkinLayer* group = layer("group");
    layer("first", group);
    const host::CommandOutcome added = run(addLayer("new", group, false));
    ASSERT_TRUE(added.status);
    ASSERT_EQ(added.result.ints().size(), 1u);
    SkinLayer* created = manager->getLayerByID(added.result.ints()[0]);
    ASSERT_NE(created, nullptr);
    // childNames joins the children's names with single spaces, in order.
    EXPECT_EQ(childNames(*group), "first new");

    ASSERT_TRUE(host::undo());
    EXPECT_EQ(childNames(*group), "first");
    EXPECT_EQ(created->getParent(), nullptr);
    EXPECT_EQ(manager->getLayerByID(created->getID()), created);

    // Another child meanwhile (outside the undo queue): redo still appends the same layer.
    layer("other", group);
    // Redo appends at the last position rather than at the recorded index, so "new" lands after
    // "other", which was added meanwhile.
    ASSERT_TRUE(host::redo());
    EXPECT_EQ(childNames(*group), "first other new");
    EXPECT_EQ(group->getChildren().back(), created);
}

// The removed layer stays registered by ID so undo can reinsert the same object. When C, the
// current layer, is removed, the first child becomes current, and undo does not make C current
// again.
TEST_F(LayerChanges, RemovingALayerAndUndoingPutsItBackAtItsPlaceWithTheDefaultCurrentLayer)
{
    const std::vector<SkinLayer*> layers = fiveLayers();
    manager->setCurrentLayer(layers[2]);
    ASSERT_TRUE(run(removeLayer(layers[2])).status);
    EXPECT_EQ(childNames(root()), "A B D E");
    // A removal that takes the current layer picks the first remaining child as the new current
    // layer.
    EXPECT_EQ(manager->getCurrentLayer(), layers[0]);
    EXPECT_EQ(manager->getLayerByID(layers[2]->getID()), layers[2]);

    ASSERT_TRUE(host::undo());
    // Undo restores C between B and D, its old index, not at the end.
    EXPECT_EQ(childNames(root()), "A B C D E");
    EXPECT_EQ(manager->getCurrentLayer(), layers[0]);
    ASSERT_TRUE(host::redo());
    EXPECT_EQ(childNames(root()), "A B D E");
}

TEST_F(LayerChanges, RemovingAGroupWithTheCurrentLayerInsideLeavesOnlyLayersOfTheTreeCurrent)
{
    // currentAfter names the layer expected to be current after the removal, or is null when the
    // tree is left with no layer at all.
    struct Case {
        bool withSibling;
        const char* currentAfter; // after the removal
    };
    // With the sibling "top", it becomes current once the group goes; without it, nothing remains
    // that could be current.
    for (const Case& c : {Case{true, "top"}, Case{false, nullptr}}) {
        manager = boundManager();
        if (c.withSibling)
            layer("top");
        SkinLayer* group = layer("group");
        SkinLayer* inside = layer("inside", group);
        SkinLayer* other = layer("other", group);
        manager->setCurrentLayer(other);

        // A later change of the current layer, then the removal.
        ASSERT_TRUE(run(changeCurrentLayer(inside)).status);
        // Removing the group also takes "inside", the current layer, out of the tree.
        ASSERT_TRUE(run(removeLayer(group)).status);
        if (c.currentAfter) {
            ASSERT_NE(manager->getCurrentLayer(), nullptr);
            EXPECT_STREQ(manager->getCurrentLayer()->getName().asChar(), c.currentAfter);
        } else {
            EXPECT_EQ(manager->getCurrentLayer(), nullptr);
        }

        // Undo in reverse order: every layer made current again is in the tree.
        ASSERT_TRUE(host::undo());
        EXPECT_EQ(group->getParent(), manager->getRootLayer());
        // The second undo reverses changeCurrentLayer. It can restore "other" only because the
        // group is back in the tree by now.
        ASSERT_TRUE(host::undo());
        EXPECT_EQ(manager->getCurrentLayer(), other);
        ASSERT_TRUE(host::redo());
        EXPECT_EQ(manager->getCurrentLayer(), inside);
        // Clearing the queue keeps the next case's undo and redo from reaching this case's manager
        // and layers.
        host::flushUndo();
    }
}

// ---------------------------------------------------------------------------- moving

TEST_F(LayerChanges, ReparentingMasksTheNewParentsPaintTargetAndUndoRestoresTargetAndPlace)
{
    // "inner" makes D a parent already, so B is appended after it. D's paint target is set to
    // influence 1 so the switch to the mask target can be seen.
    const std::vector<SkinLayer*> layers = fiveLayers();
    SkinLayer* inner = layer("inner", layers[3]);
    layers[3]->setCurrPaintTarget(1);
    ASSERT_TRUE(run(changeLayerParent(*layers[1], *layers[3])).status);
    EXPECT_EQ(childNames(root()), "A C D E");
    EXPECT_EQ(childNames(*layers[3]), "inner B");
    EXPECT_EQ(layers[3]->getCurrPaintTarget(), SkinLayer::PAINT_TARGET_MASK);

    ASSERT_TRUE(host::undo());
    EXPECT_EQ(childNames(root()), "A B C D E");
    EXPECT_EQ(childNames(*layers[3]), "inner");
    // Undo restores the parent's exact former paint target, not a default.
    EXPECT_EQ(layers[3]->getCurrPaintTarget(), 1);
    ASSERT_TRUE(host::redo());
    EXPECT_EQ(layers[1]->getParent(), layers[3]);
    EXPECT_EQ(layers[3]->getCurrPaintTarget(), SkinLayer::PAINT_TARGET_MASK);

    // A detached layer moves into the tree; undo detaches it again.
    SkinLayer* loose = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    ASSERT_TRUE(run(changeLayerParent(*loose, *inner)).status);
    EXPECT_EQ(loose->getParent(), inner);
    ASSERT_TRUE(host::undo());
    // Undo detaches the loose layer again rather than moving it to the root, so inner ends up with
    // no children.
    EXPECT_EQ(loose->getParent(), nullptr);
    EXPECT_EQ(childNames(*inner), "");
}

TEST_F(LayerChanges, UndoGivesAParentThatHadNoChildrenItsOwnWeightsBack)
{
    // Mixing overwrites a layer's weights with its children's mix once it has a child; undoing the
    // change that gave it the child must bring back its own weights, and the skin cluster's.
    struct Case {
        // Label printed with each failure so the failing case can be found.
        const char* name;
        // Builds the tree below a base layer filled from the skin cluster; returns the parent
        // that is to receive a child, and the change that gives it one.
        std::function<std::pair<SkinLayer*, ChangePtr>()> build;
    };
    // Constant weight 0.5 for every vertex.
    const auto half = [](unsigned) { return 0.5; };
    const Case cases[] = {
        {"a layer added under a leaf",
         [&] {
             // Only influence 1 mapped, so the child's influence 0 column must go away again.
             SkinLayer* leaf = layer("leaf");
             // Vertices v = 0, 1, 2 get 0.3125, 0.4375 and 0.5625, and the pattern repeats every
             // three vertices.
             setWeights(leaf, {{1, [](unsigned v) { return 0.3125 + (v % 3) * 0.125; }}});
             return std::make_pair(leaf, ChangePtr(addLayer("child", leaf, false)));
         }},
        {"a layer moved under a leaf",
         [&] {
             SkinLayer* leaf = layer("leaf");
             // Vertices give 0, 0.25, 0.5 and 0.75 in turn, repeating every four vertices.
             setWeights(leaf, {{1, [](unsigned v) { return 0.25 * (v % 4); }}});
             SkinLayer* mover = layer("mover");
             setWeights(mover, {{0, half}});
             // A halved opacity makes the leaf's mix differ from the mover's own weights.
             mover->setOpacity(0.5);
             return std::make_pair(leaf, ChangePtr(changeLayerParent(*mover, *leaf)));
         }},
        {"a layer moved into a group that lost its children",
         [&] {
             // The group holds the mix of its former child, which it shows as a leaf now.
             SkinLayer* group = layer("group");
             SkinLayer* former = layer("former", group);
             // Vertex v gets 0.125 * (v % 8), so vertex 7 gets 0.875 and vertex 8 gets 0.
             setWeights(former, {{1, [](unsigned v) { return 0.125 * (v % 8); }}});
             // Detaching directly, outside the undo queue, leaves the group childless while it
             // still holds the mix of its former child.
             former->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
             SkinLayer* mover = layer("mover");
             setWeights(mover, {{0, half}});
             return std::make_pair(group, ChangePtr(changeLayerParent(*mover, *group)));
         }},
        {"a detached layer moved under a leaf",
         [&] {
             SkinLayer* leaf = layer("leaf");
             // Weights rise by 0.0625 per vertex, up to 0.5 at vertex 8.
             setWeights(leaf, {{0, [](unsigned v) { return 0.0625 * v; }}});
             SkinLayer* loose = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
             setWeights(loose, {{1, half}});
             return std::make_pair(leaf, ChangePtr(changeLayerParent(*loose, *leaf)));
         }},
        {"an empty layer added to a tree whose layers were removed",
         [&] {
             // The root keeps the last mix and the skin cluster shows it; the empty layer zeroes it.
             root().getChildren()[0]->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
             // An empty layer forced into the emptied tree mixes zeros over the root's last mix.
             return std::make_pair(&root(), ChangePtr(addLayer("empty", &root(), true)));
         }},
    };
    // Every case rebuilds from a fresh manager with a base layer filled from the skin cluster, so
    // no case inherits another's tree.
    for (const Case& c : cases) {
        manager = boundManager();
        ASSERT_TRUE(run(addLayer("base", manager->getRootLayer(), false)).status) << c.name;
        const std::pair<SkinLayer*, ChangePtr> built = c.build();
        SkinLayer* parent = built.first;
        // Snapshot of the parent's own weights before it receives a child; undo must bring these
        // back exactly.
        const StoredWeights own = storedWeights(*parent);
        const std::vector<double> skinBefore = skinClusterWeights();

        ASSERT_TRUE(run(built.second).status) << c.name << ": " << ChangeCommand::lastError;
        ASSERT_EQ(parent->getChildren().size(), 1u) << c.name;
        const StoredWeights mixed = storedWeights(*parent);
        const std::vector<double> skinApplied = skinClusterWeights();
        // If the mix left the parent's weights unchanged, the undo check below would pass without
        // proving anything.
        ASSERT_FALSE(mixed == own) << c.name << ": the parent's weights were not mixed over";
        ASSERT_NE(skinApplied, skinBefore) << c.name;

        // Two rounds show that the restore survives a redo: the second undo must give the same
        // values as the first.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(host::undo()) << c.name << ": " << ChangeCommand::lastError;
            EXPECT_TRUE(parent->getChildren().empty()) << c.name;
            EXPECT_TRUE(storedWeights(*parent) == own) << c.name << " round " << round;
            EXPECT_EQ(skinClusterWeights(), skinBefore) << c.name << " round " << round;
            // Redo mixes over the parent's weights exactly as the change did.
            ASSERT_TRUE(host::redo()) << c.name << ": " << ChangeCommand::lastError;
            EXPECT_TRUE(storedWeights(*parent) == mixed) << c.name << " round " << round;
            EXPECT_EQ(skinClusterWeights(), skinApplied) << c.name << " round " << round;
        }
        // Empties the queue so the next case's undo cannot reach this case's changes.
        host::flushUndo();
    }
}

// Worked example at vertex 1: a = 0.25 and w = 0.5, so the skin cluster holds (0.25 * 0.5, 0.75 *
// 0.5 + 0.5) = (0.125, 0.875).
TEST_F(LayerChanges, UndoingAnAddUnderALeafGivesTheSkinClusterTheLeafsWeights)
{
    // The base layer holds planeWeights, (a, 1 - a) with a = (v % 5) / 4; the leaf above it holds
    // w = 0.25 or 0.5 of influence 1 alone, so the skin cluster has (a (1 - w), (1 - a)(1 - w) + w).
    ASSERT_TRUE(run(addLayer("base", manager->getRootLayer(), false)).status);
    SkinLayer* leaf = layer("leaf");
    const auto w = [](unsigned v) { return v % 2 ? 0.5 : 0.25; };
    setWeights(leaf, {{1, w}});
    // Setting DQ weights and reporting a DQ change makes the mix also write blend weights, 0.375
    // at every vertex.
    leaf->dqWeights.resize(9, 0.375);
    leaf->wholeLayerChanged(Flattener::CHANGE_TYPE_DQ);
    std::vector<double> expected;
    for (unsigned v = 0; v < 9; ++v) {
        // a runs 0, 0.25, 0.5, 0.75, 1 over v % 5, so vertex 4 is all influence 0.
        const double a = (v % 5) * 0.25;
        expected.push_back(a * (1 - w(v)));
        expected.push_back((1 - a) * (1 - w(v)) + w(v));
    }
    ASSERT_EQ(skinClusterWeights(), expected);
    // Reads one element of the blendWeights plug directly, without going through MFnSkinCluster.
    const auto blendWeight = [&](unsigned v) {
        return MFnDependencyNode(scene.skinCluster).findPlug("blendWeights").elementByLogicalIndex(v).asDouble();
    };
    ASSERT_EQ(blendWeight(4), 0.375);

    // The empty child leaves the leaf empty: only the base layer is seen.
    ASSERT_TRUE(run(addLayer("child", leaf, true)).status);
    EXPECT_EQ(skinClusterWeights(), planeWeights());
    EXPECT_EQ(blendWeight(4), 0.0);
    // Undo must give back both the leaf's weights and the skin cluster's mix and blend weights
    // from before the child.
    ASSERT_TRUE(host::undo());
    EXPECT_EQ(skinClusterWeights(), expected);
    EXPECT_EQ(blendWeight(4), 0.375);
    for (unsigned v = 0; v < 9; ++v)
        EXPECT_EQ(*leaf->weights.getLogicalInfluence(1, v), w(v)) << v;
    // The child's influence 0 column must not be left on the leaf after undo.
    EXPECT_FALSE(leaf->weights.hasLogicalInfluence(0));
}

TEST_F(LayerChanges, UndoingTheFirstLayerOfAnEmptyTreeGivesTheSkinClusterItsOwnWeightsExactly)
{
    // Mixing the first layer overwrites the skin cluster (zeros for an empty layer, the normalised
    // float copy for a filled one); the tree has nothing to mix the rigger's values back from.
    struct Case {
        // Label printed with each failure.
        const char* name;
        std::function<ChangePtr()> build;
    };
    const Case cases[] = {
        {"a layer forced empty", [&] { return addLayer("first", manager->getRootLayer(), true); }},
        {"a layer filled from the skin cluster", [&] { return addLayer("first", manager->getRootLayer(), false); }},
        {"a detached layer moved into the tree",
         [&]() -> ChangePtr {
             // Its passes outside the tree write nothing: neither weights nor blend weights.
             SkinLayer* loose = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
             // The loose layer gets weight 0.5 for influence 0 and DQ weights, so its own passes
             // would have something to write if they wrote at all.
             setWeights(loose, {{0, [](unsigned) { return 0.5; }}});
             loose->dqWeights.resize(9, 0.5);
             loose->wholeLayerChanged(Flattener::CHANGE_TYPE_DQ);
             return changeLayerParent(*loose, root());
         }},
    };
    // Each case starts from a fresh manager and a rigged skin cluster whose values no mix
    // reproduces.
    for (const Case& c : cases) {
        manager = boundManager();
        std::vector<double> own, ownBlend;
        rigSkinCluster(own, ownBlend);
        const ChangePtr change = c.build();
        // Building the change, including the loose layer's edits, must not touch the skin cluster
        // before the change runs.
        ASSERT_EQ(skinClusterWeights(), own) << c.name;
        ASSERT_EQ(skinClusterBlendWeights(), ownBlend) << c.name;

        ASSERT_TRUE(run(change).status) << c.name << ": " << ChangeCommand::lastError;
        ASSERT_EQ(root().getChildren().size(), 1u) << c.name;
        SkinLayer* first = root().getChildren()[0];
        const std::vector<double> applied = skinClusterWeights();
        const std::vector<double> appliedBlend = skinClusterBlendWeights();
        // The first layer's mix must overwrite the rigged values, or the undo check would prove
        // nothing.
        ASSERT_NE(applied, own) << c.name;

        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(host::undo()) << c.name << ": " << ChangeCommand::lastError;
            EXPECT_TRUE(root().getChildren().empty()) << c.name;
            EXPECT_EQ(skinClusterWeights(), own) << c.name << " round " << round;
            EXPECT_EQ(skinClusterBlendWeights(), ownBlend) << c.name << " round " << round;
            ASSERT_TRUE(host::redo()) << c.name << ": " << ChangeCommand::lastError;
            // Redo reattaches the very same layer object as the root's only child.
            EXPECT_EQ(root().getChildren(), std::vector<SkinLayer*>{first}) << c.name;
            EXPECT_EQ(skinClusterWeights(), applied) << c.name << " round " << round;
            EXPECT_EQ(skinClusterBlendWeights(), appliedBlend) << c.name << " round " << round;
        }
        // This final undo leaves the layer detached, ready for the edit below.
        ASSERT_TRUE(host::undo()) << c.name;
        // The layer, now outside the tree, is edited: the empty tree still writes nothing.
        first->setOpacity(0.5);
        // The rigged values survive an edit to a layer outside the tree.
        EXPECT_EQ(skinClusterWeights(), own) << c.name;
        EXPECT_EQ(skinClusterBlendWeights(), ownBlend) << c.name;
        host::flushUndo();
    }
}

TEST_F(LayerChanges, UndoingTheRemovalOfTheLastLayerGivesTheSkinClusterItsMixBack)
{
    // The removed layer keeps its data, so undo mixes the same weights and blend weights again.
    ASSERT_TRUE(run(addLayer("base", manager->getRootLayer(), false)).status);
    // The base layer is the only child, filled from the skin cluster by the add.
    SkinLayer* base = root().getChildren()[0];
    // Only influence 1 is set, 0.25 or 0.5 by vertex parity, which changes the mix away from
    // planeWeights.
    setWeights(base, {{1, [](unsigned v) { return v % 2 ? 0.5 : 0.25; }}});
    base->dqWeights.resize(9, 0.375);
    base->wholeLayerChanged(Flattener::CHANGE_TYPE_DQ);
    const std::vector<double> mixed = skinClusterWeights();
    ASSERT_EQ(skinClusterBlendWeights(), std::vector<double>(9, 0.375));

    // The last layer is removed, which leaves the tree empty.
    ASSERT_TRUE(run(removeLayer(base)).status);
    // The empty tree mixes nothing: the skin cluster keeps the last mix, blend weights too.
    EXPECT_EQ(skinClusterWeights(), mixed);
    EXPECT_EQ(skinClusterBlendWeights(), std::vector<double>(9, 0.375));
    // Undo reattaches the same base layer; its kept weights and DQ weights mix back to the same
    // values, and redo empties the tree again without touching the skin cluster.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(host::undo());
        EXPECT_EQ(root().getChildren(), std::vector<SkinLayer*>{base});
        EXPECT_EQ(skinClusterWeights(), mixed) << round;
        EXPECT_EQ(skinClusterBlendWeights(), std::vector<double>(9, 0.375)) << round;
        ASSERT_TRUE(host::redo());
        EXPECT_TRUE(root().getChildren().empty());
        EXPECT_EQ(skinClusterWeights(), mixed) << round;
        EXPECT_EQ(skinClusterBlendWeights(), std::vector<double>(9, 0.375)) << round;
    }
}

TEST_F(LayerChanges, ACircularOrRootReparentIsRefusedBeforeAnyPaintTargetChanges)
{
    SkinLayer* group = layer("group");
    SkinLayer* child = layer("child", group);
    SkinLayer* grandChild = layer("grandChild", child);
    // Paint target 0 on every candidate parent shows that a refused reparent never switches the
    // new parent to the mask target.
    for (SkinLayer* target : {group, child, grandChild})
        target->setCurrPaintTarget(0);
    struct Case {
        SkinLayer* layer;
        SkinLayer* newParent;
        const char* error;
    };
    // Moving a layer under itself or any of its descendants is circular, and the root can never be
    // moved.
    const Case cases[] = {
        {group, group, "Can't create circular dependency"},
        {group, child, "Can't create circular dependency"},
        {group, grandChild, "Can't create circular dependency"},
        {manager->getRootLayer(), group, "the root layer can't be moved or removed"},
    };
    for (const Case& c : cases) {
        const host::CommandOutcome outcome = run(changeLayerParent(*c.layer, *c.newParent));
        // Refusals report kInvalidParameter and set lastError to the exact message.
        EXPECT_EQ(outcome.status, MStatus::kInvalidParameter) << c.newParent->getName().asChar();
        EXPECT_EQ(ChangeCommand::lastError, c.error);
        EXPECT_EQ(c.newParent->getCurrPaintTarget(), 0) << c.newParent->getName().asChar();
        EXPECT_EQ(childNames(root()), "group");
        EXPECT_EQ(childNames(*group), "child");
        EXPECT_EQ(childNames(*child), "grandChild");
    }
    // Refused changes are never queued.
    EXPECT_EQ(host::undoQueueLength(), 0u);
}

TEST_F(LayerChanges, UndoRefusesAReparentThatANonUndoableChangeMadeCircular)
{
    SkinLayer* group = layer("group");
    SkinLayer* moved = layer("moved", group);
    SkinLayer* target = layer("target");
    // The queued move puts "moved" under target, which switches target's paint target to the mask.
    ASSERT_TRUE(run(changeLayerParent(*moved, *target)).status);
    // Not undoable, so it runs without entering the queue, and its effect stays through the undo
    // below.
    const auto outsideTheQueue = changeLayerParent(*group, *moved);
    outsideTheQueue->undoable = false;
    ASSERT_TRUE(run(outsideTheQueue).status);

    // Undoing the queued move would put "moved" back under group, which now sits under "moved": a
    // cycle, so the undo is refused.
    EXPECT_FALSE(host::undo());
    EXPECT_EQ(ChangeCommand::lastError, "Can't create circular dependency");
    EXPECT_EQ(moved->getParent(), target);
    EXPECT_EQ(group->getParent(), moved);
    // The undo is refused before it restores target's paint target, so the mask stays.
    EXPECT_EQ(target->getCurrPaintTarget(), SkinLayer::PAINT_TARGET_MASK);
}

TEST_F(LayerChanges, MovingTheCurrentLayerUnderADetachedLayerLeavesNoCurrentLayer)
{
    SkinLayer* current = layer("current");
    layer("stays");
    SkinLayer* loose = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    manager->setCurrentLayer(current);
    // The current layer leaves the tree with the detached layer, so no layer can stay current.
    ASSERT_TRUE(run(changeLayerParent(*current, *loose)).status);
    EXPECT_EQ(manager->getCurrentLayer(), nullptr);
    ASSERT_TRUE(host::undo());
    // Undo puts it back first under the root, before "stays".
    EXPECT_EQ(childNames(root()), "current stays");
}

TEST_F(LayerChanges, ReorderingClampsEveryIndexPastTheEndOrNegativeToTheLastPosition)
{
    struct Case {
        int index;
        const char* order;
    };
    // Index 0 puts B first, and 2 puts it at index 2 of the new order, A C B. Any index of 4 or
    // more, and any negative index down to INT_MIN, puts B last.
    const Case cases[] = {
        {0, "B A C D E"}, {2, "A C B D E"}, {4, "A C D E B"}, {5, "A C D E B"},
        {1000, "A C D E B"}, {-1, "A C D E B"}, {INT_MIN, "A C D E B"},
    };
    const std::vector<SkinLayer*> layers = fiveLayers();
    for (const Case& c : cases) {
        // Each case is run, undone, redone and undone again, so the next case starts from "A B C D
        // E".
        ASSERT_TRUE(run(changeLayerIndex(*layers[1], c.index)).status) << c.index;
        EXPECT_EQ(childNames(root()), c.order) << c.index;
        ASSERT_TRUE(host::undo());
        EXPECT_EQ(childNames(root()), "A B C D E") << c.index;
        ASSERT_TRUE(host::redo());
        EXPECT_EQ(childNames(root()), c.order) << c.index;
        ASSERT_TRUE(host::undo());
    }

    // A detached layer stays as it is; the root layer is refused.
    SkinLayer* loose = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    // Reordering a detached layer succeeds and is queued, but leaves it without a parent.
    ASSERT_TRUE(run(changeLayerIndex(*loose, 0)).status);
    EXPECT_EQ(loose->getParent(), nullptr);
    ASSERT_TRUE(host::undo());
    // The root layer cannot be reordered.
    EXPECT_EQ(run(changeLayerIndex(root(), 0)).status, MStatus::kInvalidParameter);
    EXPECT_EQ(childNames(root()), "A B C D E");
}

// ---------------------------------------------------------------------------- layer properties

TEST_F(LayerChanges, NameOpacityEnabledAndPaintTargetChangesUndoToTheExactOldValue)
{
    // Opacity and paint target are set directly first, so each case has a known old value to undo
    // back to.
    SkinLayer* edited = layer("before");
    edited->setOpacity(0.3);
    edited->setCurrPaintTarget(SkinLayer::PAINT_TARGET_DQ);
    struct Case {
        const char* what;
        std::function<ChangePtr()> make;
        std::function<std::string()> read;
        std::string before, after;
    };
    // std::to_string prints six decimals, so any difference shows up when the values are compared
    // as strings.
    const auto number = [](double value) { return std::to_string(value); };
    // Opacity 1.7 and paint target 12345 show that these changes store any value as given, without
    // range checks.
    const Case cases[] = {
        {"name",
         [&] { return changeLayerName(edited, "after"); },
         [&] { return std::string(edited->getName().asChar()); }, "before", "after"},
        {"opacity, unchecked",
         [&] { return changeOpacity(edited, 1.7); },
         [&] { return number(edited->getOpacity()); }, number(0.3), number(1.7)},
        {"enabled",
         [&] { return changeEnabled(edited, false); },
         [&] { return std::string(edited->isEnabled() ? "on" : "off"); }, "on", "off"},
        {"paint target, any integer",
         [&] { return changeCurrentInfluence(*edited, 12345); },
         [&] { return std::to_string(edited->getCurrPaintTarget()); }, "-3", "12345"},
    };
    // Each case ends with an undo, which leaves the property at its old value.
    for (const Case& c : cases) {
        ASSERT_TRUE(run(c.make()).status) << c.what;
        EXPECT_EQ(c.read(), c.after) << c.what;
        ASSERT_TRUE(host::undo());
        EXPECT_EQ(c.read(), c.before) << c.what;
        ASSERT_TRUE(host::redo());
        EXPECT_EQ(c.read(), c.after) << c.what;
        ASSERT_TRUE(host::undo());
    }
}

TEST_F(LayerChanges, DisablingALayerAndUndoingMixesTheSkinClusterAgain)
{
    ASSERT_TRUE(run(addLayer("base", manager->getRootLayer(), false)).status);
    SkinLayer* top = layer("top");
    // The top layer gains influence 0, and each vertex's weight for it is set to 1 below.
    top->weights.addInfluenceMapping(9, 0);
    for (unsigned v = 0; v < 9; ++v)
        *top->weights.getLogicalInfluence(0, v) = 1.0;
    // Reporting a whole-layer weight change triggers the mix, so the skin cluster shows top's
    // weights over base's.
    top->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    const std::vector<double> allFirst = skinClusterWeights();
    for (unsigned v = 0; v < 9; ++v)
        ASSERT_EQ(allFirst[2 * v], 1.0) << v;

    // Disabling top takes it out of the mix, so only base's planeWeights are seen.
    ASSERT_TRUE(run(changeEnabled(top, false)).status);
    EXPECT_EQ(skinClusterWeights(), planeWeights());
    ASSERT_TRUE(host::undo());
    // Undo re-enables the layer and mixes top back in.
    EXPECT_EQ(skinClusterWeights(), allFirst);
}

// ---------------------------------------------------------------------------- current layer

TEST_F(LayerChanges, OnlyNoLayerOrALayerOfTheTreeCanBecomeCurrent)
{
    // "removed" is detached directly while "belowRemoved" stays under it, so both are outside the
    // tree. "foreign" belongs to another manager's tree.
    SkinLayer* kept = layer("kept");
    SkinLayer* removed = layer("removed");
    SkinLayer* belowRemoved = layer("belowRemoved", removed);
    removed->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
    auto other = boundManager();
    SkinLayer* foreign = other->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    foreign->setParent(other->getRootLayer(), LAST);
    manager->setCurrentLayer(kept);

    struct Case {
        SkinLayer* layer;
        MStatus::MStatusCode status;
        SkinLayer* current;
    };
    // Both null and the root give no current layer; every layer outside this manager's tree is
    // refused and leaves "kept" current.
    const Case cases[] = {
        {nullptr, MStatus::kSuccess, nullptr},
        {manager->getRootLayer(), MStatus::kSuccess, nullptr},
        {kept, MStatus::kSuccess, kept},
        {removed, MStatus::kInvalidParameter, kept},
        {belowRemoved, MStatus::kInvalidParameter, kept},
        {foreign, MStatus::kInvalidParameter, kept},
    };
    for (const Case& c : cases) {
        const std::string name = c.layer ? c.layer->getName().asChar() : "null";
        EXPECT_EQ(run(changeCurrentLayer(c.layer)).status, c.status) << name;
        EXPECT_EQ(manager->getCurrentLayer(), c.current) << name;
        // Only successful changes are queued, so only those are undone.
        if (c.status == MStatus::kSuccess) {
            ASSERT_TRUE(host::undo());
            EXPECT_EQ(manager->getCurrentLayer(), kept) << name;
        }
    }
}

TEST_F(LayerChanges, UndoRefusesToMakeALayerCurrentThatANonUndoableChangeRemoved)
{
    SkinLayer* first = layer("first");
    SkinLayer* second = layer("second");
    manager->setCurrentLayer(first);
    ASSERT_TRUE(run(changeCurrentLayer(second)).status);
    // Not undoable: the removal runs outside the queue, which holds only the current-layer change.
    const auto remove = removeLayer(first);
    remove->undoable = false;
    ASSERT_TRUE(run(remove).status);
    EXPECT_EQ(host::undoQueueLength(), 1u);

    // Undo would make "first" current again, but it is out of the tree, so the undo is refused
    // with that message.
    EXPECT_FALSE(host::undo());
    EXPECT_EQ(ChangeCommand::lastError, "the layer is not in the layer tree and can't become the current layer");
    EXPECT_EQ(manager->getCurrentLayer(), second);
    // Redo succeeds and leaves "second" current.
    EXPECT_TRUE(host::redo());
    EXPECT_EQ(manager->getCurrentLayer(), second);
}

// ---------------------------------------------------------------------------- mixing settings

TEST_F(LayerChanges, MixingSettingsAreStoredAsGivenAndUndone)
{
    // Start values set directly, outside the queue, so undo has known targets.
    manager->setInfluenceLimitPerVert(3);
    manager->setPruneWeightsFilterThreshold(0.01);
    // static_cast<unsigned>(-1) wraps to 4294967295, which is stored as given.
    ASSERT_TRUE(run(setMaxInfluencesPerVert(static_cast<unsigned>(-1))).status);
    EXPECT_EQ(manager->getInfluenceLimitPerVert(), 4294967295u);
    ASSERT_TRUE(run(setPruneFilterValue(0.25)).status);
    EXPECT_EQ(manager->getPruneWeightsFilterThreshold(), 0.25);

    // Undo goes in reverse order: the prune threshold first, then the limit.
    ASSERT_TRUE(host::undo());
    EXPECT_EQ(manager->getPruneWeightsFilterThreshold(), 0.01);
    ASSERT_TRUE(host::undo());
    EXPECT_EQ(manager->getInfluenceLimitPerVert(), 3u);
    ASSERT_TRUE(host::redo());
    EXPECT_EQ(manager->getInfluenceLimitPerVert(), 4294967295u);
}

TEST_F(LayerChanges, WithTheLimitOfOneTheSkinClusterKeepsOnlyTheLargestWeight)
{
    ASSERT_TRUE(run(addLayer("base", manager->getRootLayer(), false)).status);
    // With a limit of one, each vertex keeps a single influence that takes its whole weight, so
    // every row sums to 1.
    ASSERT_TRUE(run(setMaxInfluencesPerVert(1)).status);
    const std::vector<double> limited = skinClusterWeights();
    for (unsigned v = 0; v < 9; ++v)
        EXPECT_EQ(limited[2 * v] + limited[2 * v + 1], 1.0) << v;
    // planeWeights puts vertex 4 at a = 1, so influence 0 already held all of its weight.
    EXPECT_EQ(limited[2 * 4], 1.0);
    EXPECT_EQ(limited[2 * 4 + 1], 0.0);
    // Undo restores the default limit, and the skin cluster gets the unlimited mix back.
    ASSERT_TRUE(host::undo());
    EXPECT_EQ(skinClusterWeights(), planeWeights());
}

// ---------------------------------------------------------------------------- refusals

TEST_F(LayerChanges, AChangeWithoutManagerOrWithALayerOfAnotherManagerIsRefusedAndChangesNothing)
{
    SkinLayer* own = layer("own");
    auto other = boundManager();
    SkinLayer* foreign = other->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    foreign->setParent(other->getRootLayer(), LAST);
    // An empty manager pointer, for the cases that must fail for lack of a manager.
    const boost::shared_ptr<SkinLayerManager> none;

    struct Case {
        const char* what;
        std::function<ChangePtr()> make;
        boost::shared_ptr<SkinLayerManager> owner;
        MStatus::MStatusCode status;
    };
    // Without a manager the status is kFailure; a null layer or parent, a layer of another
    // manager, or the root is rejected with kInvalidParameter.
    const Case cases[] = {
        {"add without manager", [&] { return addLayer("x", own, false); }, none, MStatus::kFailure},
        {"add under another manager's layer", [&] { return addLayer("x", foreign, false); }, manager,
         MStatus::kInvalidParameter},
        {"add without parent", [&] { return addLayer("x", nullptr, false); }, manager, MStatus::kInvalidParameter},
        {"remove without manager",
         [&] { return removeLayer(own); },
         none, MStatus::kFailure},
        {"remove another manager's layer",
         [&] { return removeLayer(foreign); },
         manager, MStatus::kInvalidParameter},
        {"remove the root",
         [&] { return removeLayer(manager->getRootLayer()); },
         manager, MStatus::kInvalidParameter},
        {"reparent under another manager's layer", [&] { return changeLayerParent(*own, *foreign); }, manager,
         MStatus::kInvalidParameter},
        {"rename without layer", [&] { return changeLayerName(nullptr, "renamed"); }, manager, MStatus::kInvalidParameter},
        {"opacity of another manager's layer",
         [&] { return changeOpacity(foreign, 0.5); },
         manager, MStatus::kInvalidParameter},
        {"limit without manager", [&] { return setMaxInfluencesPerVert(2); }, none, MStatus::kFailure},
        {"display without manager", [&] { return addDisplay(); }, none, MStatus::kFailure},
    };
    for (const Case& c : cases) {
        // runWith runs the change against the given owner in place of the test's manager.
        EXPECT_EQ(runWith(c.make(), c.owner).status, c.status) << c.what;
        EXPECT_EQ(childNames(root()), "own") << c.what;
        // The other manager's tree keeps its single default-named layer through every refusal.
        EXPECT_EQ(childNames(*other->getRootLayer()), "<untitled>") << c.what;
        EXPECT_EQ(foreign->getOpacity(), 1.0) << c.what;
    }
    // No refusal creates a layer, so the next one created gets the ID right after "own".
    EXPECT_EQ(manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID)->getID(), own->getID() + 1);
    EXPECT_EQ(host::undoQueueLength(), 0u);
    MObject display;
    // The refused display insertion left no display node.
    EXPECT_FALSE(manager->detectDisplayNode(display));
}

// ---------------------------------------------------------------------------- display and data nodes

TEST_F(LayerChanges, TheColourDisplayNodeIsInsertedOnceAndUndoRedoReplaysTheSameNode)
{
    const host::CommandOutcome outcome = run(addDisplay());
    ASSERT_TRUE(outcome.status);
    // The display node is placed upstream of the mesh, feeding its inMesh.
    MObject node = sourceOf(scene.plane.shape, "inMesh");
    ASSERT_EQ(MFnDependencyNode(node).typeId(), vxLayerColorDisplayNode::NODEID);
    // The command returns the inserted node's name.
    EXPECT_EQ(outcome.result.strings(), std::vector<std::string>{MFnDependencyNode(node).name().asChar()});

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(host::undo());
        // Undo restores the direct connection from the skin cluster to the mesh.
        EXPECT_TRUE(sourceOf(scene.plane.shape, "inMesh") == scene.skinCluster) << round;
        ASSERT_TRUE(host::redo());
        // One display node between the skin cluster and the mesh, the same one.
        EXPECT_TRUE(sourceOf(scene.plane.shape, "inMesh") == node) << round;
        EXPECT_TRUE(sourceOf(node, "inMesh") == scene.skinCluster) << round;
        // autoDisplayNodes stays at one entry through undo and redo; redo does not list the node
        // twice.
        EXPECT_EQ(SkinLayerManager::autoDisplayNodes.size(), 1u) << round;
    }
    // Redo reuses the node instead of creating a second, numbered one.
    EXPECT_TRUE(host::findNode("vxSkinLayerDisplay2").isNull());

    // A second insertion finds the node: nothing new, the same name.
    const host::CommandOutcome again = run(addDisplay());
    ASSERT_TRUE(again.status);
    EXPECT_EQ(again.result.strings(), outcome.result.strings());
}

TEST_F(LayerChanges, RemovedDisplayNodesComeBackOnUndoAndARemovalAfterThatFindsThemAgain)
{
    ASSERT_TRUE(run(addDisplay()).status);
    // The handle detects whether the node has been deleted.
    const MObjectHandle node(sourceOf(scene.plane.shape, "inMesh"));
    MObject shape = scene.plane.shape;
    Utils::enableDisplayColors(shape, true); // as painting mode does
    const MFnDependencyNode mesh(shape);
    const auto coloured = [&] { return mesh.findPlug("displayColors").asBool(); };
    // Back in the mesh history with the mesh's colour display on, and listed as inserted so that a
    // removal finds it.
    const auto restored = [&] {
        // Checks that the node is alive, feeds the mesh, is the only listed display node, and that
        // colours are on.
        return node.isValid() && sourceOf(scene.plane.shape, "inMesh") == node.object() &&
               SkinLayerManager::autoDisplayNodes == std::vector<MObjectHandle>{node} && coloured();
    };
    ASSERT_TRUE(restored());
    // Removal runs without a manager and works from the autoDisplayNodes list.
    ASSERT_TRUE(runWith(removeDisplay(), nullptr).status);
    // Deleting the node also turns off the mesh's colour display.
    EXPECT_FALSE(node.isValid());
    EXPECT_FALSE(coloured());

    ASSERT_TRUE(host::undo());
    EXPECT_TRUE(restored());
    ASSERT_TRUE(host::redo());
    EXPECT_FALSE(node.isValid());
    EXPECT_FALSE(coloured());
    // Redo deletes the node again and empties the list.
    EXPECT_TRUE(SkinLayerManager::autoDisplayNodes.empty());
    ASSERT_TRUE(host::undo());
    EXPECT_TRUE(restored());

    // A new removal (the redo part of the queue is dropped) deletes the restored node again.
    ASSERT_TRUE(runWith(removeDisplay(), nullptr).status);
    EXPECT_FALSE(node.isValid());
    ASSERT_TRUE(host::undo());
    EXPECT_TRUE(restored());
}

TEST_F(LayerChanges, ARemovalSkipsADisplayNodeWhoseInsertionWasUndoneAndDeletesTheOthers)
{
    // A first node, inserted and taken back (still held by its modifier), then a second mesh's.
    MDGModifier undone;
    // The modifier still holds the undone node, so the handle stays alive but is no longer valid.
    const MObjectHandle first(manager->insertDisplayNode(undone));
    ASSERT_TRUE(undone.undoIt());
    ASSERT_TRUE(first.isAlive() && !first.isValid());

    host::PlaneOptions options;
    // A second plane, bound to the same joints, with its own manager.
    host::MeshNodes other = host::polyPlane(options);
    auto otherManager = boost::make_shared<SkinLayerManager>();
    otherManager->setTargetMesh(other.shape);
    MObject otherSkinCluster = host::bindSkin(other.shape, scene.joints);
    otherManager->setSkinCluster(otherSkinCluster);
    ASSERT_TRUE(runWith(addDisplay(), otherManager).status);
    const MObjectHandle second(sourceOf(other.shape, "inMesh"));
    // The list holds both nodes, including the undone one.
    ASSERT_EQ(SkinLayerManager::autoDisplayNodes.size(), 2u);

    // The removal skips the undone node and deletes the second mesh's node.
    ASSERT_TRUE(runWith(removeDisplay(), nullptr).status);
    EXPECT_FALSE(second.isValid());
    ASSERT_TRUE(host::undo());
    EXPECT_TRUE(second.isValid());
    // Undo brings back and lists only the node that was deleted.
    EXPECT_EQ(SkinLayerManager::autoDisplayNodes, std::vector<MObjectHandle>{second});
    EXPECT_TRUE(host::redo()) << ChangeCommand::lastError;
    EXPECT_FALSE(second.isValid());
    // Redo deletes the second node; the first stays invalid.
    EXPECT_FALSE(first.isValid());
}

TEST_F(LayerChanges, AttachingDataCreatesOneConnectedNodeThatUndoAndRedoReplay)
{
    MDagPath path = pathTo(scene.plane.shape);
    // attachData needs no manager; it works from the mesh path.
    ASSERT_TRUE(runWith(attachData(path), nullptr).status);
    std::vector<MObject> nodes = dataNodesOf(scene.skinCluster);
    ASSERT_EQ(nodes.size(), 1u);
    MObject node = nodes[0];
    // The data node's name is built from the skin cluster's name.
    EXPECT_STREQ(MFnDependencyNode(node).name().asChar(), "VarnwickData_skinCluster1");
    // The manager is found through the new node, and the shared and raw lookups agree.
    const boost::shared_ptr<SkinLayerManager> found = SkinLayerManager::findManagerShared(path);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SkinLayerManager::findManager(path), found.get());

    // Undo deletes the node, and redo restores that same node object, connected again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(host::undo());
        EXPECT_TRUE(dataNodesOf(scene.skinCluster).empty()) << round;
        EXPECT_TRUE(host::findNode("VarnwickData_skinCluster1").isNull()) << round;
        ASSERT_TRUE(host::redo());
        nodes = dataNodesOf(scene.skinCluster);
        ASSERT_EQ(nodes.size(), 1u) << round;
        EXPECT_TRUE(nodes[0] == node) << round;
    }

    // The change does not look for an existing node: a second one joins the same skin cluster.
    ASSERT_TRUE(runWith(attachData(path), nullptr).status);
    EXPECT_EQ(dataNodesOf(scene.skinCluster).size(), 2u);
}

TEST_F(LayerChanges, AttachingDataToAMeshWithoutSkinClusterCreatesNothingAndSucceeds)
{
    host::PlaneOptions options;
    const host::MeshNodes bare = host::polyPlane(options);
    // Succeeds with nothing to attach to.
    ASSERT_TRUE(runWith(attachData(pathTo(bare.shape)), nullptr).status);
    EXPECT_TRUE(host::findNode("VarnwickData_").isNull());
    EXPECT_TRUE(dataNodesOf(scene.skinCluster).empty());
    // Undo and redo of an empty change both succeed and still create nothing.
    ASSERT_TRUE(host::undo());
    ASSERT_TRUE(host::redo());
    EXPECT_TRUE(dataNodesOf(scene.skinCluster).empty());
}

TEST_F(LayerChanges, AttachingDataWhoseNodeCannotBeMadeFailsWithTheCreationStatus)
{
    // Unloading the plugin removes the node type, so the node cannot be created.
    ASSERT_TRUE(host::unloadPlugin("layerDataTypes"));
    const host::CommandOutcome outcome = runWith(attachData(pathTo(scene.plane.shape)), nullptr);
    // The creation status is passed through as is, lastError stays empty, and nothing is queued.
    EXPECT_EQ(outcome.status, MStatus::kInvalidParameter);
    EXPECT_EQ(ChangeCommand::lastError, "");
    EXPECT_EQ(host::undoQueueLength(), 0u);
    EXPECT_TRUE(dataNodesOf(scene.skinCluster).empty());
}

// ---------------------------------------------------------------------------- ownership

TEST_F(LayerChanges, QueuedChangesKeepTheirManagerAfterTheDataNodeIsDeleted)
{
    // The data node is made and connected by hand so that findManagerShared finds the manager
    // through it.
    MObject node = host::createNode(vxSkinLayerDataNode::NODENAME, "VarnwickData_skinCluster1");
    ASSERT_TRUE(host::connect(MFnDependencyNode(scene.skinCluster).findPlug("message"),
                              MFnDependencyNode(node).findPlug("skinCluster")));
    MDagPath path = pathTo(scene.plane.shape);
    manager = SkinLayerManager::findManagerShared(path);
    ASSERT_NE(manager, nullptr);
    // The weak pointer watches the manager's lifetime without keeping it alive.
    const boost::weak_ptr<SkinLayerManager> watched = manager;

    // Four queued changes, each of which keeps a shared reference to the manager.
    ASSERT_TRUE(run(addLayer("base", manager->getRootLayer(), false)).status);
    SkinLayer* base = manager->getRootLayer()->getChildren()[0];
    ASSERT_TRUE(run(changeLayerName(base, "renamed")).status);
    ASSERT_TRUE(run(changeCurrentLayer(base)).status);
    ASSERT_TRUE(run(setMaxInfluencesPerVert(1)).status);
    // The test's own reference is dropped, leaving the queued changes as the only owners.
    manager.reset();

    // The node goes for good; the queue still holds what it uses.
    ASSERT_TRUE(host::deleteNode(node));
    // The manager outlives its node because the queue still holds it.
    ASSERT_FALSE(watched.expired());
    // The four undos reverse all the changes on the orphaned manager.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(host::undo()) << i;
    EXPECT_TRUE(watched.lock()->getRootLayer()->getChildren().empty());
    EXPECT_EQ(watched.lock()->getCurrentLayer(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(host::redo()) << i;
    {
        // The scope releases this lock's shared pointer, so it does not keep the manager alive
        // past the flush below.
        const boost::shared_ptr<SkinLayerManager> alive = watched.lock();
        ASSERT_EQ(alive->getRootLayer()->getChildren().size(), 1u);
        EXPECT_STREQ(alive->getCurrentLayer()->getName().asChar(), "renamed");
        EXPECT_EQ(alive->getInfluenceLimitPerVert(), 1u);
    }

    // The manager goes with the last change that holds it.
    host::flushUndo();
    // Flushing the queue drops the last shared references, so the manager is destroyed.
    EXPECT_TRUE(watched.expired());
}
