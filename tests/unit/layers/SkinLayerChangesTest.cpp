#include "layers/SkinLayerChanges.h"
#include "layers/SkinLayerWeightEdits.h"

#include "support/LayerNodeTypesSupport.h"
#include "layers/SkinLayer.h"
#include "layers/MirrorSetup.h"
#include "layers/SkinLayerManager.h"
#include "layers/SkinLayerPaintGlobals.h"
#include "support/SkinnedPlaneSupport.h"
#include "core/StatusException.h"
#include "support/SymmetricMeshSupport.h"
#include "core/utils.h"

#include <host/Commands.h>
#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Selection.h>

#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPointArray.h>
#include <maya/MPxCommand.h>
#include <maya/MSelectionList.h>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <utility>
#include <string>
#include <vector>

using namespace SkinLayerChanges;

namespace {

const int LAST = SkinLayer::LAYER_POSITION_LAST;

using ChangePtr = boost::shared_ptr<SkinLayerChange>;

// Runs one change as the layer command does: execute in doIt, undo and redo from the undo queue,
// queued only when the change is undoable; a StatusException becomes the returned status.
class ChangeCommand : public MPxCommand {
public:
    static constexpr const char* NAME = "testLayerChange";
    static boost::shared_ptr<SkinLayerChange> next;
    static std::string lastError;

    static void* creator() { return new ChangeCommand; }

    MStatus doIt(const MArgList&) override
    {
        change.swap(next);
        return guarded([this] { change->execute(); });
    }
    MStatus undoIt() override
    {
        return guarded([this] { change->undo(); });
    }
    MStatus redoIt() override
    {
        return guarded([this] { change->redo(); });
    }
    bool isUndoable() const override { return change && change->undoable; }

private:
    static MStatus guarded(const std::function<void()>& step)
    {
        try {
            step();
        } catch (const StatusException& error) {
            lastError = error.what();
            return error.getStatus();
        }
        return MStatus::kSuccess;
    }

    boost::shared_ptr<SkinLayerChange> change;
};

boost::shared_ptr<SkinLayerChange> ChangeCommand::next;
std::string ChangeCommand::lastError;

// Vertex v of the 3 x 3 plane: joint1 (v % 5) / 4, joint2 the rest; all exact in float.
std::vector<double> planeWeights()
{
    std::vector<double> weights;
    for (unsigned v = 0; v < 9; ++v) {
        weights.push_back((v % 5) * 0.25);
        weights.push_back(1.0 - (v % 5) * 0.25);
    }
    return weights;
}

std::string childNames(const SkinLayer& parent)
{
    std::string names;
    for (const SkinLayer* child : parent.getChildren())
        names += (names.empty() ? "" : " ") + std::string(child->getName().asChar());
    return names;
}

MDagPath pathTo(const MObject& node)
{
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    return path;
}

// The nodes fed by the skin cluster's "message" plug that are layer data nodes.
std::vector<MObject> dataNodesOf(const MObject& skinCluster)
{
    MPlugArray destinations;
    MFnDependencyNode(skinCluster).findPlug("message").connectedTo(destinations, false, true);
    std::vector<MObject> nodes;
    for (unsigned i = 0; i < destinations.length(); ++i)
        if (MFnDependencyNode(destinations[i].node()).typeId() == vxSkinLayerDataNode::NODEID)
            nodes.push_back(destinations[i].node());
    return nodes;
}

MObject sourceOf(const MObject& node, const char* attribute)
{
    MPlugArray sources;
    MFnDependencyNode(node).findPlug(attribute).connectedTo(sources, true, false);
    return sources.length() ? sources[0].node() : MObject::kNullObj;
}

// A layer's influence weights as stored: the logical index of each mapped column, in column order,
// and every row's cells of those columns.
struct StoredWeights {
    unsigned rows = 0;
    std::vector<unsigned> columns;
    std::vector<double> cells;
    bool operator==(const StoredWeights& other) const
    {
        return rows == other.rows && columns == other.columns && cells == other.cells;
    }
};

StoredWeights storedWeights(const SkinLayer& layer)
{
    StoredWeights stored;
    const InfluenceWeightsMap& map = layer.weights;
    stored.rows = map.getNumVerts();
    for (unsigned p = 0; map.hasPhysicalInfluence(p); ++p)
        stored.columns.push_back(map.getLogicalIndex(p));
    for (unsigned v = 0; v < stored.rows; ++v)
        for (unsigned p = 0; p < stored.columns.size(); ++p)
            stored.cells.push_back(map.getVertWeights(v)[p]);
    return stored;
}

// A 3 x 3 vertex plane on two joints with planeWeights, and a manager bound to it.
struct LayerChanges : ::testing::Test {
    void SetUp() override
    {
        if (!host::commandExists(ChangeCommand::NAME)) {
            ASSERT_TRUE(host::registerCommand(ChangeCommand::NAME, ChangeCommand::creator));
        }
        loadLayerDataTypes();
        defineDisplayNodeType();
        scene = makeSkinnedPlane(2, 2, 2, planeWeights());
        manager = boundManager();
    }
    void TearDown() override
    {
        host::flushUndo();
        SkinLayerManager::autoDisplayNodes.clear();
        host::newScene();
    }

    boost::shared_ptr<SkinLayerManager> boundManager()
    {
        auto bound = boost::make_shared<SkinLayerManager>();
        bound->setTargetMesh(scene.plane.shape);
        bound->setSkinCluster(scene.skinCluster);
        return bound;
    }

    // Runs the change as one command invocation, with the fixture's manager.
    host::CommandOutcome run(const ChangePtr& change) { return runWith(change, manager); }
    host::CommandOutcome runWith(const ChangePtr& change, const boost::shared_ptr<SkinLayerManager>& owner)
    {
        change->manager = owner;
        ChangeCommand::next = change;
        ChangeCommand::lastError.clear();
        return host::run(ChangeCommand::NAME, MArgList());
    }

    SkinLayer* layer(const char* name, SkinLayer* parent = nullptr)
    {
        SkinLayer* created = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        created->setName(name);
        created->setParent(parent ? parent : manager->rootLayer, LAST);
        return created;
    }
    SkinLayer& root() { return *manager->rootLayer; }
    // Root children A to E.
    std::vector<SkinLayer*> fiveLayers()
    {
        std::vector<SkinLayer*> layers;
        for (const char* name : {"A", "B", "C", "D", "E"})
            layers.push_back(layer(name));
        return layers;
    }

    // Gives the layer one column per (logical influence, weight of vertex v) and mixes it again.
    void setWeights(SkinLayer* target, const std::vector<std::pair<unsigned, std::function<double(unsigned)>>>& columns)
    {
        for (const auto& column : columns) {
            target->weights.addInfluenceMapping(9, column.first);
            for (unsigned v = 0; v < 9; ++v)
                *target->weights.getLogicalInfluence(column.first, v) = column.second(v);
        }
        target->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    }

    std::vector<double> skinClusterWeights()
    {
        MDoubleArray values;
        unsigned count = 0;
        MFnSkinCluster(scene.skinCluster).getWeights(pathTo(scene.plane.shape), MObject::kNullObj, values, count);
        return std::vector<double>(&values[0], &values[0] + values.length());
    }

    std::vector<double> skinClusterBlendWeights()
    {
        MDoubleArray values;
        MFnSkinCluster(scene.skinCluster).getBlendWeights(pathTo(scene.plane.shape), MObject::kNullObj, values);
        return std::vector<double>(&values[0], &values[0] + values.length());
    }

    // Weights and blend weights a rigger may have put on the skin cluster: rows that do not sum to
    // one and values that float can't hold, so that no mix or float copy gives them back.
    void rigSkinCluster(std::vector<double>& weights, std::vector<double>& blendWeights)
    {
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
        MDoubleArray values(static_cast<unsigned>(weights.size()));
        MDoubleArray blend(static_cast<unsigned>(blendWeights.size()));
        for (unsigned i = 0; i < weights.size(); ++i)
            values[i] = weights[i];
        for (unsigned i = 0; i < blendWeights.size(); ++i)
            blend[i] = blendWeights[i];
        const MDagPath path = pathTo(scene.plane.shape);
        ASSERT_TRUE(skinFn.setWeights(path, MObject::kNullObj, influences, values, false));
        ASSERT_TRUE(skinFn.setBlendWeights(path, MObject::kNullObj, blend));
    }

    SkinnedPlaneScene scene;
    boost::shared_ptr<SkinLayerManager> manager;
};

} // namespace

// ---------------------------------------------------------------------------- adding and removing

TEST_F(LayerChanges, OnlyTheFirstLayerOfAnEmptyTreeTakesTheSkinClusterWeightsAndNotWhenForcedEmpty)
{
    struct Case {
        bool forceEmpty;
        bool filled;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        manager = boundManager();
        const host::CommandOutcome first = run(addLayer("base", manager->rootLayer, c.forceEmpty));
        ASSERT_TRUE(first.status) << c.forceEmpty;
        ASSERT_EQ(root().getChildren().size(), 1u);
        SkinLayer* added = root().getChildren()[0];
        EXPECT_EQ(first.result.ints(), std::vector<int>{added->getID()});
        EXPECT_STREQ(added->getName().asChar(), "base");
        EXPECT_EQ(added->weights.hasLogicalInfluence(0), c.filled) << c.forceEmpty;
        if (c.filled) {
            const std::vector<double> expected = planeWeights();
            for (unsigned v = 0; v < 9; ++v) {
                EXPECT_EQ(*added->weights.getLogicalInfluence(0, v), expected[2 * v]) << v;
                EXPECT_EQ(*added->weights.getLogicalInfluence(1, v), expected[2 * v + 1]) << v;
            }
        }

        ASSERT_TRUE(run(addLayer("second", manager->rootLayer, false)).status);
        EXPECT_FALSE(root().getChildren()[1]->weights.hasLogicalInfluence(0));
        EXPECT_EQ(manager->currentLayer, nullptr); // adding never changes the current layer
    }
}

TEST_F(LayerChanges, UndoingAnAddDetachesTheLayerAndRedoAttachesTheSameLayerLastAgain)
{
    SkinLayer* group = layer("group");
    layer("first", group);
    const host::CommandOutcome added = run(addLayer("new", group, false));
    ASSERT_TRUE(added.status);
    ASSERT_EQ(added.result.ints().size(), 1u);
    SkinLayer* created = manager->getLayerByID(added.result.ints()[0]);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(childNames(*group), "first new");

    ASSERT_TRUE(host::undo());
    EXPECT_EQ(childNames(*group), "first");
    EXPECT_EQ(created->getParent(), nullptr);
    EXPECT_EQ(manager->getLayerByID(created->getID()), created);

    // Another child meanwhile (outside the undo queue): redo still appends the same layer.
    layer("other", group);
    ASSERT_TRUE(host::redo());
    EXPECT_EQ(childNames(*group), "first other new");
    EXPECT_EQ(group->getChildren().back(), created);
}

TEST_F(LayerChanges, RemovingALayerAndUndoingPutsItBackAtItsPlaceWithTheDefaultCurrentLayer)
{
    const std::vector<SkinLayer*> layers = fiveLayers();
    manager->setCurrentLayer(layers[2]);
    ASSERT_TRUE(run(removeLayer(layers[2])).status);
    EXPECT_EQ(childNames(root()), "A B D E");
    EXPECT_EQ(manager->currentLayer, layers[0]);
    EXPECT_EQ(manager->getLayerByID(layers[2]->getID()), layers[2]);

    ASSERT_TRUE(host::undo());
    EXPECT_EQ(childNames(root()), "A B C D E");
    EXPECT_EQ(manager->currentLayer, layers[0]);
    ASSERT_TRUE(host::redo());
    EXPECT_EQ(childNames(root()), "A B D E");
}

TEST_F(LayerChanges, RemovingAGroupWithTheCurrentLayerInsideLeavesOnlyLayersOfTheTreeCurrent)
{
    struct Case {
        bool withSibling;
        const char* currentAfter; // after the removal
    };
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
        ASSERT_TRUE(run(removeLayer(group)).status);
        if (c.currentAfter) {
            ASSERT_NE(manager->currentLayer, nullptr);
            EXPECT_STREQ(manager->currentLayer->getName().asChar(), c.currentAfter);
        } else {
            EXPECT_EQ(manager->currentLayer, nullptr);
        }

        // Undo in reverse order: every layer made current again is in the tree.
        ASSERT_TRUE(host::undo());
        EXPECT_EQ(group->getParent(), manager->rootLayer);
        ASSERT_TRUE(host::undo());
        EXPECT_EQ(manager->currentLayer, other);
        ASSERT_TRUE(host::redo());
        EXPECT_EQ(manager->currentLayer, inside);
        host::flushUndo();
    }
}

// ---------------------------------------------------------------------------- moving

TEST_F(LayerChanges, ReparentingMasksTheNewParentsPaintTargetAndUndoRestoresTargetAndPlace)
{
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
    EXPECT_EQ(layers[3]->getCurrPaintTarget(), 1);
    ASSERT_TRUE(host::redo());
    EXPECT_EQ(layers[1]->getParent(), layers[3]);
    EXPECT_EQ(layers[3]->getCurrPaintTarget(), SkinLayer::PAINT_TARGET_MASK);

    // A detached layer moves into the tree; undo detaches it again.
    SkinLayer* loose = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    ASSERT_TRUE(run(changeLayerParent(*loose, *inner)).status);
    EXPECT_EQ(loose->getParent(), inner);
    ASSERT_TRUE(host::undo());
    EXPECT_EQ(loose->getParent(), nullptr);
    EXPECT_EQ(childNames(*inner), "");
}

TEST_F(LayerChanges, UndoGivesAParentThatHadNoChildrenItsOwnWeightsBack)
{
    // Mixing overwrites a layer's weights with its children's mix once it has a child; undoing the
    // change that gave it the child must bring back its own weights, and the skin cluster's.
    struct Case {
        const char* name;
        // Builds the tree below a base layer filled from the skin cluster; returns the parent
        // that is to receive a child, and the change that gives it one.
        std::function<std::pair<SkinLayer*, ChangePtr>()> build;
    };
    const auto half = [](unsigned) { return 0.5; };
    const Case cases[] = {
        {"a layer added under a leaf",
         [&] {
             // Only influence 1 mapped, so the child's influence 0 column must go away again.
             SkinLayer* leaf = layer("leaf");
             setWeights(leaf, {{1, [](unsigned v) { return 0.3125 + (v % 3) * 0.125; }}});
             return std::make_pair(leaf, ChangePtr(addLayer("child", leaf, false)));
         }},
        {"a layer moved under a leaf",
         [&] {
             SkinLayer* leaf = layer("leaf");
             setWeights(leaf, {{1, [](unsigned v) { return 0.25 * (v % 4); }}});
             SkinLayer* mover = layer("mover");
             setWeights(mover, {{0, half}});
             mover->setOpacity(0.5);
             return std::make_pair(leaf, ChangePtr(changeLayerParent(*mover, *leaf)));
         }},
        {"a layer moved into a group that lost its children",
         [&] {
             // The group holds the mix of its former child, which it shows as a leaf now.
             SkinLayer* group = layer("group");
             SkinLayer* former = layer("former", group);
             setWeights(former, {{1, [](unsigned v) { return 0.125 * (v % 8); }}});
             former->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
             SkinLayer* mover = layer("mover");
             setWeights(mover, {{0, half}});
             return std::make_pair(group, ChangePtr(changeLayerParent(*mover, *group)));
         }},
        {"a detached layer moved under a leaf",
         [&] {
             SkinLayer* leaf = layer("leaf");
             setWeights(leaf, {{0, [](unsigned v) { return 0.0625 * v; }}});
             SkinLayer* loose = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
             setWeights(loose, {{1, half}});
             return std::make_pair(leaf, ChangePtr(changeLayerParent(*loose, *leaf)));
         }},
        {"an empty layer added to a tree whose layers were removed",
         [&] {
             // The root keeps the last mix and the skin cluster shows it; the empty layer zeroes it.
             root().getChildren()[0]->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
             return std::make_pair(&root(), ChangePtr(addLayer("empty", &root(), true)));
         }},
    };
    for (const Case& c : cases) {
        manager = boundManager();
        ASSERT_TRUE(run(addLayer("base", manager->rootLayer, false)).status) << c.name;
        const std::pair<SkinLayer*, ChangePtr> built = c.build();
        SkinLayer* parent = built.first;
        const StoredWeights own = storedWeights(*parent);
        const std::vector<double> skinBefore = skinClusterWeights();

        ASSERT_TRUE(run(built.second).status) << c.name << ": " << ChangeCommand::lastError;
        ASSERT_EQ(parent->getChildren().size(), 1u) << c.name;
        const StoredWeights mixed = storedWeights(*parent);
        const std::vector<double> skinApplied = skinClusterWeights();
        ASSERT_FALSE(mixed == own) << c.name << ": the parent's weights were not mixed over";
        ASSERT_NE(skinApplied, skinBefore) << c.name;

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
        host::flushUndo();
    }
}

TEST_F(LayerChanges, UndoingAnAddUnderALeafGivesTheSkinClusterTheLeafsWeights)
{
    // The base layer holds planeWeights, (a, 1 - a) with a = (v % 5) / 4; the leaf above it holds
    // w = 0.25 or 0.5 of influence 1 alone, so the skin cluster has (a (1 - w), (1 - a)(1 - w) + w).
    ASSERT_TRUE(run(addLayer("base", manager->rootLayer, false)).status);
    SkinLayer* leaf = layer("leaf");
    const auto w = [](unsigned v) { return v % 2 ? 0.5 : 0.25; };
    setWeights(leaf, {{1, w}});
    leaf->dqWeights.resize(9, 0.375);
    leaf->wholeLayerChanged(Flattener::CHANGE_TYPE_DQ);
    std::vector<double> expected;
    for (unsigned v = 0; v < 9; ++v) {
        const double a = (v % 5) * 0.25;
        expected.push_back(a * (1 - w(v)));
        expected.push_back((1 - a) * (1 - w(v)) + w(v));
    }
    ASSERT_EQ(skinClusterWeights(), expected);
    const auto blendWeight = [&](unsigned v) {
        return MFnDependencyNode(scene.skinCluster).findPlug("blendWeights").elementByLogicalIndex(v).asDouble();
    };
    ASSERT_EQ(blendWeight(4), 0.375);

    // The empty child leaves the leaf empty: only the base layer is seen.
    ASSERT_TRUE(run(addLayer("child", leaf, true)).status);
    EXPECT_EQ(skinClusterWeights(), planeWeights());
    EXPECT_EQ(blendWeight(4), 0.0);
    ASSERT_TRUE(host::undo());
    EXPECT_EQ(skinClusterWeights(), expected);
    EXPECT_EQ(blendWeight(4), 0.375);
    for (unsigned v = 0; v < 9; ++v)
        EXPECT_EQ(*leaf->weights.getLogicalInfluence(1, v), w(v)) << v;
    EXPECT_FALSE(leaf->weights.hasLogicalInfluence(0));
}

TEST_F(LayerChanges, UndoingTheFirstLayerOfAnEmptyTreeGivesTheSkinClusterItsOwnWeightsExactly)
{
    // Mixing the first layer overwrites the skin cluster (zeros for an empty layer, the normalised
    // float copy for a filled one); the tree has nothing to mix the rigger's values back from.
    struct Case {
        const char* name;
        std::function<ChangePtr()> build;
    };
    const Case cases[] = {
        {"a layer forced empty", [&] { return addLayer("first", manager->rootLayer, true); }},
        {"a layer filled from the skin cluster", [&] { return addLayer("first", manager->rootLayer, false); }},
        {"a detached layer moved into the tree",
         [&]() -> ChangePtr {
             // Its passes outside the tree write nothing: neither weights nor blend weights.
             SkinLayer* loose = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
             setWeights(loose, {{0, [](unsigned) { return 0.5; }}});
             loose->dqWeights.resize(9, 0.5);
             loose->wholeLayerChanged(Flattener::CHANGE_TYPE_DQ);
             return changeLayerParent(*loose, root());
         }},
    };
    for (const Case& c : cases) {
        manager = boundManager();
        std::vector<double> own, ownBlend;
        rigSkinCluster(own, ownBlend);
        const ChangePtr change = c.build();
        ASSERT_EQ(skinClusterWeights(), own) << c.name;
        ASSERT_EQ(skinClusterBlendWeights(), ownBlend) << c.name;

        ASSERT_TRUE(run(change).status) << c.name << ": " << ChangeCommand::lastError;
        ASSERT_EQ(root().getChildren().size(), 1u) << c.name;
        SkinLayer* first = root().getChildren()[0];
        const std::vector<double> applied = skinClusterWeights();
        const std::vector<double> appliedBlend = skinClusterBlendWeights();
        ASSERT_NE(applied, own) << c.name;

        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(host::undo()) << c.name << ": " << ChangeCommand::lastError;
            EXPECT_TRUE(root().getChildren().empty()) << c.name;
            EXPECT_EQ(skinClusterWeights(), own) << c.name << " round " << round;
            EXPECT_EQ(skinClusterBlendWeights(), ownBlend) << c.name << " round " << round;
            ASSERT_TRUE(host::redo()) << c.name << ": " << ChangeCommand::lastError;
            EXPECT_EQ(root().getChildren(), std::vector<SkinLayer*>{first}) << c.name;
            EXPECT_EQ(skinClusterWeights(), applied) << c.name << " round " << round;
            EXPECT_EQ(skinClusterBlendWeights(), appliedBlend) << c.name << " round " << round;
        }
        ASSERT_TRUE(host::undo()) << c.name;
        // The layer, now outside the tree, is edited: the empty tree still writes nothing.
        first->setOpacity(0.5);
        EXPECT_EQ(skinClusterWeights(), own) << c.name;
        EXPECT_EQ(skinClusterBlendWeights(), ownBlend) << c.name;
        host::flushUndo();
    }
}

TEST_F(LayerChanges, UndoingTheRemovalOfTheLastLayerGivesTheSkinClusterItsMixBack)
{
    // The removed layer keeps its data, so undo mixes the same weights and blend weights again.
    ASSERT_TRUE(run(addLayer("base", manager->rootLayer, false)).status);
    SkinLayer* base = root().getChildren()[0];
    setWeights(base, {{1, [](unsigned v) { return v % 2 ? 0.5 : 0.25; }}});
    base->dqWeights.resize(9, 0.375);
    base->wholeLayerChanged(Flattener::CHANGE_TYPE_DQ);
    const std::vector<double> mixed = skinClusterWeights();
    ASSERT_EQ(skinClusterBlendWeights(), std::vector<double>(9, 0.375));

    ASSERT_TRUE(run(removeLayer(base)).status);
    // The empty tree writes its last mix again; its blend weights, summed over no layer, are 0.
    EXPECT_EQ(skinClusterWeights(), mixed);
    EXPECT_EQ(skinClusterBlendWeights(), std::vector<double>(9, 0.0));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(host::undo());
        EXPECT_EQ(root().getChildren(), std::vector<SkinLayer*>{base});
        EXPECT_EQ(skinClusterWeights(), mixed) << round;
        EXPECT_EQ(skinClusterBlendWeights(), std::vector<double>(9, 0.375)) << round;
        ASSERT_TRUE(host::redo());
        EXPECT_TRUE(root().getChildren().empty());
        EXPECT_EQ(skinClusterBlendWeights(), std::vector<double>(9, 0.0)) << round;
    }
}

TEST_F(LayerChanges, ACircularOrRootReparentIsRefusedBeforeAnyPaintTargetChanges)
{
    SkinLayer* group = layer("group");
    SkinLayer* child = layer("child", group);
    SkinLayer* grandChild = layer("grandChild", child);
    for (SkinLayer* target : {group, child, grandChild})
        target->setCurrPaintTarget(0);
    struct Case {
        SkinLayer* layer;
        SkinLayer* newParent;
        const char* error;
    };
    const Case cases[] = {
        {group, group, "Can't create circular dependency"},
        {group, child, "Can't create circular dependency"},
        {group, grandChild, "Can't create circular dependency"},
        {manager->rootLayer, group, "the root layer can't be moved or removed"},
    };
    for (const Case& c : cases) {
        const host::CommandOutcome outcome = run(changeLayerParent(*c.layer, *c.newParent));
        EXPECT_EQ(outcome.status, MStatus::kInvalidParameter) << c.newParent->getName().asChar();
        EXPECT_EQ(ChangeCommand::lastError, c.error);
        EXPECT_EQ(c.newParent->getCurrPaintTarget(), 0) << c.newParent->getName().asChar();
        EXPECT_EQ(childNames(root()), "group");
        EXPECT_EQ(childNames(*group), "child");
        EXPECT_EQ(childNames(*child), "grandChild");
    }
    EXPECT_EQ(host::undoQueueLength(), 0u);
}

TEST_F(LayerChanges, UndoRefusesAReparentThatANonUndoableChangeMadeCircular)
{
    SkinLayer* group = layer("group");
    SkinLayer* moved = layer("moved", group);
    SkinLayer* target = layer("target");
    ASSERT_TRUE(run(changeLayerParent(*moved, *target)).status);
    const auto outsideTheQueue = changeLayerParent(*group, *moved);
    outsideTheQueue->undoable = false;
    ASSERT_TRUE(run(outsideTheQueue).status);

    EXPECT_FALSE(host::undo());
    EXPECT_EQ(ChangeCommand::lastError, "Can't create circular dependency");
    EXPECT_EQ(moved->getParent(), target);
    EXPECT_EQ(group->getParent(), moved);
    EXPECT_EQ(target->getCurrPaintTarget(), SkinLayer::PAINT_TARGET_MASK);
}

TEST_F(LayerChanges, MovingTheCurrentLayerUnderADetachedLayerLeavesNoCurrentLayer)
{
    SkinLayer* current = layer("current");
    layer("stays");
    SkinLayer* loose = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    manager->setCurrentLayer(current);
    ASSERT_TRUE(run(changeLayerParent(*current, *loose)).status);
    EXPECT_EQ(manager->currentLayer, nullptr);
    ASSERT_TRUE(host::undo());
    EXPECT_EQ(childNames(root()), "current stays");
}

TEST_F(LayerChanges, ReorderingClampsEveryIndexPastTheEndOrNegativeToTheLastPosition)
{
    struct Case {
        int index;
        const char* order;
    };
    const Case cases[] = {
        {0, "B A C D E"}, {2, "A C B D E"}, {4, "A C D E B"}, {5, "A C D E B"},
        {1000, "A C D E B"}, {-1, "A C D E B"}, {INT_MIN, "A C D E B"},
    };
    const std::vector<SkinLayer*> layers = fiveLayers();
    for (const Case& c : cases) {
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
    ASSERT_TRUE(run(changeLayerIndex(*loose, 0)).status);
    EXPECT_EQ(loose->getParent(), nullptr);
    ASSERT_TRUE(host::undo());
    EXPECT_EQ(run(changeLayerIndex(root(), 0)).status, MStatus::kInvalidParameter);
    EXPECT_EQ(childNames(root()), "A B C D E");
}

// ---------------------------------------------------------------------------- layer properties

TEST_F(LayerChanges, NameOpacityEnabledAndPaintTargetChangesUndoToTheExactOldValue)
{
    SkinLayer* edited = layer("before");
    edited->setOpacity(0.3);
    edited->setCurrPaintTarget(SkinLayer::PAINT_TARGET_DQ);
    struct Case {
        const char* what;
        std::function<ChangePtr()> make;
        std::function<std::string()> read;
        std::string before, after;
    };
    const auto number = [](double value) { return std::to_string(value); };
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
    ASSERT_TRUE(run(addLayer("base", manager->rootLayer, false)).status);
    SkinLayer* top = layer("top");
    top->weights.addInfluenceMapping(9, 0);
    for (unsigned v = 0; v < 9; ++v)
        *top->weights.getLogicalInfluence(0, v) = 1.0;
    top->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    const std::vector<double> allFirst = skinClusterWeights();
    for (unsigned v = 0; v < 9; ++v)
        ASSERT_EQ(allFirst[2 * v], 1.0) << v;

    ASSERT_TRUE(run(changeEnabled(top, false)).status);
    EXPECT_EQ(skinClusterWeights(), planeWeights());
    ASSERT_TRUE(host::undo());
    EXPECT_EQ(skinClusterWeights(), allFirst);
}

// ---------------------------------------------------------------------------- current layer

TEST_F(LayerChanges, OnlyNoLayerOrALayerOfTheTreeCanBecomeCurrent)
{
    SkinLayer* kept = layer("kept");
    SkinLayer* removed = layer("removed");
    SkinLayer* belowRemoved = layer("belowRemoved", removed);
    removed->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
    auto other = boundManager();
    SkinLayer* foreign = other->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    foreign->setParent(other->rootLayer, LAST);
    manager->setCurrentLayer(kept);

    struct Case {
        SkinLayer* layer;
        MStatus::MStatusCode status;
        SkinLayer* current;
    };
    const Case cases[] = {
        {nullptr, MStatus::kSuccess, nullptr},
        {manager->rootLayer, MStatus::kSuccess, nullptr},
        {kept, MStatus::kSuccess, kept},
        {removed, MStatus::kInvalidParameter, kept},
        {belowRemoved, MStatus::kInvalidParameter, kept},
        {foreign, MStatus::kInvalidParameter, kept},
    };
    for (const Case& c : cases) {
        const std::string name = c.layer ? c.layer->getName().asChar() : "null";
        EXPECT_EQ(run(changeCurrentLayer(c.layer)).status, c.status) << name;
        EXPECT_EQ(manager->currentLayer, c.current) << name;
        if (c.status == MStatus::kSuccess) {
            ASSERT_TRUE(host::undo());
            EXPECT_EQ(manager->currentLayer, kept) << name;
        }
    }
}

TEST_F(LayerChanges, UndoRefusesToMakeALayerCurrentThatANonUndoableChangeRemoved)
{
    SkinLayer* first = layer("first");
    SkinLayer* second = layer("second");
    manager->setCurrentLayer(first);
    ASSERT_TRUE(run(changeCurrentLayer(second)).status);
    const auto remove = removeLayer(first);
    remove->undoable = false;
    ASSERT_TRUE(run(remove).status);
    EXPECT_EQ(host::undoQueueLength(), 1u);

    EXPECT_FALSE(host::undo());
    EXPECT_EQ(ChangeCommand::lastError, "the layer is not in the layer tree and can't become the current layer");
    EXPECT_EQ(manager->currentLayer, second);
    EXPECT_TRUE(host::redo());
    EXPECT_EQ(manager->currentLayer, second);
}

// ---------------------------------------------------------------------------- mixing settings

TEST_F(LayerChanges, MixingSettingsAreStoredAsGivenAndUndone)
{
    manager->setInfluenceLimitPerVert(3);
    manager->setPruneWeightsFilterThreshold(0.01);
    ASSERT_TRUE(run(setMaxInfluencesPerVert(static_cast<unsigned>(-1))).status);
    EXPECT_EQ(manager->getInfluenceLimitPerVert(), 4294967295u);
    ASSERT_TRUE(run(setPruneFilterValue(0.25)).status);
    EXPECT_EQ(manager->getPruneWeightsFilterThreshold(), 0.25);

    ASSERT_TRUE(host::undo());
    EXPECT_EQ(manager->getPruneWeightsFilterThreshold(), 0.01);
    ASSERT_TRUE(host::undo());
    EXPECT_EQ(manager->getInfluenceLimitPerVert(), 3u);
    ASSERT_TRUE(host::redo());
    EXPECT_EQ(manager->getInfluenceLimitPerVert(), 4294967295u);
}

TEST_F(LayerChanges, WithTheLimitOfOneTheSkinClusterKeepsOnlyTheLargestWeight)
{
    ASSERT_TRUE(run(addLayer("base", manager->rootLayer, false)).status);
    ASSERT_TRUE(run(setMaxInfluencesPerVert(1)).status);
    const std::vector<double> limited = skinClusterWeights();
    for (unsigned v = 0; v < 9; ++v)
        EXPECT_EQ(limited[2 * v] + limited[2 * v + 1], 1.0) << v;
    EXPECT_EQ(limited[2 * 4], 1.0);
    EXPECT_EQ(limited[2 * 4 + 1], 0.0);
    ASSERT_TRUE(host::undo());
    EXPECT_EQ(skinClusterWeights(), planeWeights());
}

// ---------------------------------------------------------------------------- refusals

TEST_F(LayerChanges, AChangeWithoutManagerOrWithALayerOfAnotherManagerIsRefusedAndChangesNothing)
{
    SkinLayer* own = layer("own");
    auto other = boundManager();
    SkinLayer* foreign = other->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    foreign->setParent(other->rootLayer, LAST);
    const boost::shared_ptr<SkinLayerManager> none;

    struct Case {
        const char* what;
        std::function<ChangePtr()> make;
        boost::shared_ptr<SkinLayerManager> owner;
        MStatus::MStatusCode status;
    };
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
         [&] { return removeLayer(manager->rootLayer); },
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
        EXPECT_EQ(runWith(c.make(), c.owner).status, c.status) << c.what;
        EXPECT_EQ(childNames(root()), "own") << c.what;
        EXPECT_EQ(childNames(*other->rootLayer), "<untitled>") << c.what;
        EXPECT_EQ(foreign->getOpacity(), 1.0) << c.what;
    }
    EXPECT_EQ(manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID)->getID(), own->getID() + 1);
    EXPECT_EQ(host::undoQueueLength(), 0u);
    MObject display;
    EXPECT_FALSE(manager->detectDisplayNode(display));
}

// ---------------------------------------------------------------------------- display and data nodes

TEST_F(LayerChanges, TheColourDisplayNodeIsInsertedOnceAndUndoRedoReplaysTheSameNode)
{
    const host::CommandOutcome outcome = run(addDisplay());
    ASSERT_TRUE(outcome.status);
    MObject node = sourceOf(scene.plane.shape, "inMesh");
    ASSERT_EQ(MFnDependencyNode(node).typeId(), vxLayerColorDisplayNode::NODEID);
    EXPECT_EQ(outcome.result.strings(), std::vector<std::string>{MFnDependencyNode(node).name().asChar()});

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(host::undo());
        EXPECT_TRUE(sourceOf(scene.plane.shape, "inMesh") == scene.skinCluster) << round;
        ASSERT_TRUE(host::redo());
        // One display node between the skin cluster and the mesh, the same one.
        EXPECT_TRUE(sourceOf(scene.plane.shape, "inMesh") == node) << round;
        EXPECT_TRUE(sourceOf(node, "inMesh") == scene.skinCluster) << round;
        EXPECT_EQ(SkinLayerManager::autoDisplayNodes.size(), 1u) << round;
    }
    EXPECT_TRUE(host::findNode("vxSkinLayerDisplay2").isNull());

    // A second insertion finds the node: nothing new, the same name.
    const host::CommandOutcome again = run(addDisplay());
    ASSERT_TRUE(again.status);
    EXPECT_EQ(again.result.strings(), outcome.result.strings());
}

TEST_F(LayerChanges, RemovedDisplayNodesComeBackOnUndoAndARemovalAfterThatFindsThemAgain)
{
    ASSERT_TRUE(run(addDisplay()).status);
    const MObjectHandle node(sourceOf(scene.plane.shape, "inMesh"));
    MObject shape = scene.plane.shape;
    Utils::enableDisplayColors(shape, true); // as painting mode does
    const MFnDependencyNode mesh(shape);
    const auto coloured = [&] { return mesh.findPlug("displayColors").asBool(); };
    // Back in the mesh history with the mesh's colour display on, and listed as inserted so that a
    // removal finds it.
    const auto restored = [&] {
        return node.isValid() && sourceOf(scene.plane.shape, "inMesh") == node.object() &&
               SkinLayerManager::autoDisplayNodes == std::vector<MObjectHandle>{node} && coloured();
    };
    ASSERT_TRUE(restored());
    ASSERT_TRUE(runWith(removeDisplay(), nullptr).status);
    EXPECT_FALSE(node.isValid());
    EXPECT_FALSE(coloured());

    ASSERT_TRUE(host::undo());
    EXPECT_TRUE(restored());
    ASSERT_TRUE(host::redo());
    EXPECT_FALSE(node.isValid());
    EXPECT_FALSE(coloured());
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
    const MObjectHandle first(manager->insertDisplayNode(undone));
    ASSERT_TRUE(undone.undoIt());
    ASSERT_TRUE(first.isAlive() && !first.isValid());

    host::PlaneOptions options;
    host::MeshNodes other = host::polyPlane(options);
    auto otherManager = boost::make_shared<SkinLayerManager>();
    otherManager->setTargetMesh(other.shape);
    MObject otherSkinCluster = host::bindSkin(other.shape, scene.joints);
    otherManager->setSkinCluster(otherSkinCluster);
    ASSERT_TRUE(runWith(addDisplay(), otherManager).status);
    const MObjectHandle second(sourceOf(other.shape, "inMesh"));
    ASSERT_EQ(SkinLayerManager::autoDisplayNodes.size(), 2u);

    ASSERT_TRUE(runWith(removeDisplay(), nullptr).status);
    EXPECT_FALSE(second.isValid());
    ASSERT_TRUE(host::undo());
    EXPECT_TRUE(second.isValid());
    EXPECT_EQ(SkinLayerManager::autoDisplayNodes, std::vector<MObjectHandle>{second});
    EXPECT_TRUE(host::redo()) << ChangeCommand::lastError;
    EXPECT_FALSE(second.isValid());
    EXPECT_FALSE(first.isValid());
}

TEST_F(LayerChanges, AttachingDataCreatesOneConnectedNodeThatUndoAndRedoReplay)
{
    MDagPath path = pathTo(scene.plane.shape);
    ASSERT_TRUE(runWith(attachData(path), nullptr).status);
    std::vector<MObject> nodes = dataNodesOf(scene.skinCluster);
    ASSERT_EQ(nodes.size(), 1u);
    MObject node = nodes[0];
    EXPECT_STREQ(MFnDependencyNode(node).name().asChar(), "VarnwickData_skinCluster1");
    const boost::shared_ptr<SkinLayerManager> found = SkinLayerManager::findManagerShared(path);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SkinLayerManager::findManager(path), found.get());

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
    ASSERT_TRUE(runWith(attachData(pathTo(bare.shape)), nullptr).status);
    EXPECT_TRUE(host::findNode("VarnwickData_").isNull());
    EXPECT_TRUE(dataNodesOf(scene.skinCluster).empty());
    ASSERT_TRUE(host::undo());
    ASSERT_TRUE(host::redo());
    EXPECT_TRUE(dataNodesOf(scene.skinCluster).empty());
}

TEST_F(LayerChanges, AttachingDataWhoseNodeCannotBeMadeFailsWithTheCreationStatus)
{
    ASSERT_TRUE(host::unloadPlugin("layerDataTypes"));
    const host::CommandOutcome outcome = runWith(attachData(pathTo(scene.plane.shape)), nullptr);
    EXPECT_EQ(outcome.status, MStatus::kInvalidParameter);
    EXPECT_EQ(ChangeCommand::lastError, "");
    EXPECT_EQ(host::undoQueueLength(), 0u);
    EXPECT_TRUE(dataNodesOf(scene.skinCluster).empty());
}

// ---------------------------------------------------------------------------- ownership

TEST_F(LayerChanges, QueuedChangesKeepTheirManagerAfterTheDataNodeIsDeleted)
{
    MObject node = host::createNode(vxSkinLayerDataNode::NODENAME, "VarnwickData_skinCluster1");
    ASSERT_TRUE(host::connect(MFnDependencyNode(scene.skinCluster).findPlug("message"),
                              MFnDependencyNode(node).findPlug("skinCluster")));
    MDagPath path = pathTo(scene.plane.shape);
    manager = SkinLayerManager::findManagerShared(path);
    ASSERT_NE(manager, nullptr);
    const boost::weak_ptr<SkinLayerManager> watched = manager;

    ASSERT_TRUE(run(addLayer("base", manager->rootLayer, false)).status);
    SkinLayer* base = manager->rootLayer->getChildren()[0];
    ASSERT_TRUE(run(changeLayerName(base, "renamed")).status);
    ASSERT_TRUE(run(changeCurrentLayer(base)).status);
    ASSERT_TRUE(run(setMaxInfluencesPerVert(1)).status);
    manager.reset();

    // The node goes for good; the queue still holds what it uses.
    ASSERT_TRUE(host::deleteNode(node));
    ASSERT_FALSE(watched.expired());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(host::undo()) << i;
    EXPECT_TRUE(watched.lock()->rootLayer->getChildren().empty());
    EXPECT_EQ(watched.lock()->currentLayer, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(host::redo()) << i;
    {
        const boost::shared_ptr<SkinLayerManager> alive = watched.lock();
        ASSERT_EQ(alive->rootLayer->getChildren().size(), 1u);
        EXPECT_STREQ(alive->currentLayer->getName().asChar(), "renamed");
        EXPECT_EQ(alive->getInfluenceLimitPerVert(), 1u);
    }

    // The manager goes with the last change that holds it.
    host::flushUndo();
    EXPECT_TRUE(watched.expired());
}

// ============================================================================ weight edits

namespace {

std::vector<double> listOf(const SkinLayerWeightList& list)
{
    return list.isInitialized() ? std::vector<double>(list.getWeights(), list.getWeights() + list.getSize())
                                : std::vector<double>();
}

// What a weight edit may change of one layer, as stored; an empty list is one that is not set.
struct LayerState {
    StoredWeights weights;
    std::vector<double> mask;
    std::vector<double> dq;
    bool operator==(const LayerState& other) const
    {
        return weights == other.weights && mask == other.mask && dq == other.dq;
    }
};

LayerState stateOf(const SkinLayer& layer)
{
    return LayerState{storedWeights(layer), listOf(layer.mask), listOf(layer.dqWeights)};
}

// The layers below a manager's root (each by its path of names, depth first) and what its skin
// cluster holds: weights and blend weights.
struct MeshState {
    std::vector<std::pair<std::string, LayerState>> layers;
    std::vector<double> skinWeights;
    std::vector<double> blendWeights;
    bool operator==(const MeshState& other) const
    {
        return layers == other.layers && skinWeights == other.skinWeights && blendWeights == other.blendWeights;
    }
};

void collectLayers(const SkinLayer& parent, const std::string& path, MeshState& state)
{
    for (const SkinLayer* child : parent.getChildren()) {
        const std::string childPath = path + "/" + child->getName().asChar();
        state.layers.emplace_back(childPath, stateOf(*child));
        collectLayers(*child, childPath, state);
    }
}

MeshState meshStateOf(const SkinLayerManager& manager, const MObject& shape, const MObject& skinCluster)
{
    MeshState state;
    collectLayers(*manager.rootLayer, "", state);
    MDoubleArray values;
    unsigned count = 0;
    MFnSkinCluster(skinCluster).getWeights(pathTo(shape), MObject::kNullObj, values, count);
    state.skinWeights.assign(&values[0], &values[0] + values.length());
    const MPlug blend = MFnDependencyNode(skinCluster).findPlug("blendWeights");
    for (unsigned v = 0; v < manager.getMeshVertCount(); ++v)
        state.blendWeights.push_back(blend.elementByLogicalIndex(v).asDouble());
    return state;
}

// The process-wide paint settings that a test changes, put back when it ends.
struct PaintSettingsScope {
    ~PaintSettingsScope()
    {
        SkinLayerPaintGlobals::currentPaintMode = mode;
        SkinLayerPaintGlobals::brushIntensity = intensity;
        SkinLayerPaintGlobals::redistributeRemovedWeight = redistribute;
    }
    SkinLayerPaintGlobals::PaintMode mode = SkinLayerPaintGlobals::currentPaintMode;
    double intensity = SkinLayerPaintGlobals::brushIntensity;
    bool redistribute = SkinLayerPaintGlobals::redistributeRemovedWeight;
};

MDoubleArray arrayOf(const std::vector<double>& values)
{
    MDoubleArray array;
    for (double value : values)
        array.append(value);
    return array;
}

// The fixture's plane with a base layer filled from the skin cluster (planeWeights).
struct WeightEdits : LayerChanges {
    void SetUp() override
    {
        LayerChanges::SetUp();
        ASSERT_TRUE(run(addLayer("base", manager->rootLayer, false)).status);
        base = root().getChildren()[0];
        host::flushUndo();
    }

    MeshState meshState() const { return meshStateOf(*manager, scene.plane.shape, scene.skinCluster); }

    // Runs the change, then undo and redo twice: every undo must give back exactly `restored` (the
    // state from before the change when null), every redo exactly the state that the change left,
    // which is returned. observe reads the state (the fixture's mesh by default).
    MeshState expectExactUndoRedo(const ChangePtr& change, const std::string& label,
                                  const MeshState* restored = nullptr, std::function<MeshState()> observe = nullptr)
    {
        if (!observe)
            observe = [this] { return meshState(); };
        const MeshState before = observe();
        const host::CommandOutcome outcome = run(change);
        EXPECT_TRUE(outcome.status) << label << ": " << ChangeCommand::lastError;
        const MeshState applied = observe();
        EXPECT_EQ(host::undoQueueLength(), 1u) << label;
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(host::undo()) << label << ": " << ChangeCommand::lastError;
            EXPECT_TRUE(observe() == (restored ? *restored : before)) << label << ", undo " << round;
            EXPECT_TRUE(host::redo()) << label << ": " << ChangeCommand::lastError;
            EXPECT_TRUE(observe() == applied) << label << ", redo " << round;
        }
        host::flushUndo();
        return applied;
    }

    SkinLayer* base = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------- setting weights

TEST_F(WeightEdits, SettingAnInfluenceReplacesItsColumnAndScalesTheOthersDownWhereTheRowWouldExceedOne)
{
    // Only influence 0 mapped, at 0.5: the set maps influence 1, and undo leaves it mapped at 0.
    SkinLayer* top = layer("top");
    setWeights(top, {{0, [](unsigned) { return 0.5; }}});
    std::vector<double> values;
    for (unsigned v = 0; v < 9; ++v)
        values.push_back(0.125 * v);
    values[0] = -0.25; // stored as 0
    values[7] = 1.7;   // stored as 1

    MeshState restored = meshState();
    for (auto& entry : restored.layers)
        if (entry.first == "/top") {
            entry.second.weights.columns = {0, 1};
            entry.second.weights.cells.clear();
            for (unsigned v = 0; v < 9; ++v)
                entry.second.weights.cells.insert(entry.second.weights.cells.end(), {0.5, 0.0});
        }
    expectExactUndoRedo(setLayerWeights(*top, arrayOf(values), 1), "influence 1", &restored);
    for (unsigned v = 0; v < 9; ++v) {
        const double value = std::min(std::max(values[v], 0.0), 1.0);
        EXPECT_EQ(*top->weights.getLogicalInfluence(1, v), value) << v;
        EXPECT_EQ(*top->weights.getLogicalInfluence(0, v), std::min(0.5, 1.0 - value)) << v;
    }
}

TEST_F(WeightEdits, SettingOrReleasingTheMaskOrTheBlendWeightsIsUndoneExactly)
{
    const std::vector<double> given = {1.7, -0.25, 0.5, 0.25, 1.0, 0.0, 0.75, 0.125, 0.375};
    const std::vector<double> clamped = {1.0, 0.0, 0.5, 0.25, 1.0, 0.0, 0.75, 0.125, 0.375};
    struct Case {
        const char* name;
        int target;
        bool listBefore; // the list is set (to 0.625) before
        bool group;      // the layer has a child: its mask and blend weights are its own
        std::vector<double> values;
        std::vector<double> stored;
    };
    const int MASK = SkinLayer::PAINT_TARGET_MASK, DQ = SkinLayer::PAINT_TARGET_DQ;
    const Case cases[] = {
        {"a first mask", MASK, false, false, given, clamped},
        {"a mask replaced", MASK, true, false, given, clamped},
        {"a mask released", MASK, true, false, {}, {}},
        {"the mask of a group", MASK, false, true, given, clamped},
        {"first blend weights", DQ, false, false, given, clamped},
        {"blend weights replaced", DQ, true, false, given, clamped},
        {"blend weights released", DQ, true, false, {}, {}},
        {"the blend weights of a group", DQ, true, true, given, clamped},
    };
    for (const Case& c : cases) {
        SkinLayer* top = layer(c.name);
        setWeights(top, {{0, [](unsigned v) { return 0.125 * (v % 3); }}});
        if (c.group)
            setWeights(layer("child", top), {{1, [](unsigned) { return 0.5; }}});
        SkinLayerWeightList& list = c.target == MASK ? top->mask : top->dqWeights;
        if (c.listBefore) {
            list.resize(9, 0.625);
            top->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ);
        }
        expectExactUndoRedo(setLayerWeights(*top, arrayOf(c.values), c.target), c.name);
        EXPECT_EQ(listOf(list), c.stored) << c.name;
        top->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
    }
}

TEST_F(WeightEdits, AMaskGivenToALayerWithBlendWeightsScalesItsBlendWeightsInTheSkinCluster)
{
    // The leaf's blend weights 0.5 reach the skin cluster scaled by its mask, whichever edit sets it.
    const auto blendWeight = [&](unsigned v) {
        return MFnDependencyNode(scene.skinCluster).findPlug("blendWeights").elementByLogicalIndex(v).asDouble();
    };
    struct Case {
        const char* name;
        double maskBefore; // 0: no mask
        std::function<ChangePtr(SkinLayer&)> make;
        std::function<double(unsigned)> maskAfter; // 1: no mask
    };
    const auto quarters = [](unsigned v) { return 0.25 * (v % 4); };
    std::vector<double> maskValues;
    for (unsigned v = 0; v < 9; ++v)
        maskValues.push_back(quarters(v));
    const Case cases[] = {
        {"setting the mask", 0.0,
         [&](SkinLayer& top) { return setLayerWeights(top, arrayOf(maskValues), SkinLayer::PAINT_TARGET_MASK); },
         quarters},
        {"transparency to mask", 0.0, [](SkinLayer& top) { return transparencyToMask(top); },
         [](unsigned) { return 0.25; }},
        {"mask to transparency", 0.5, [](SkinLayer& top) { return maskToTransparency(top); },
         [](unsigned) { return 1.0; }},
        {"pruning the mask", 0.5,
         [](SkinLayer& top) { return pruneWeights(top, 0.5, false, true); },
         [](unsigned) { return 0.0; }},
    };
    for (const Case& c : cases) {
        SkinLayer* top = layer(c.name);
        setWeights(top, {{0, [](unsigned) { return 0.125; }}, {1, [](unsigned) { return 0.125; }}});
        top->dqWeights.resize(9, 0.5);
        if (c.maskBefore != 0.0)
            top->mask.resize(9, c.maskBefore);
        top->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ);
        const double before = 0.5 * (c.maskBefore != 0.0 ? c.maskBefore : 1.0);
        ASSERT_EQ(blendWeight(4), before) << c.name;

        ASSERT_TRUE(run(c.make(*top)).status) << c.name << ": " << ChangeCommand::lastError;
        for (unsigned v = 0; v < 9; ++v)
            EXPECT_EQ(blendWeight(v), 0.5 * c.maskAfter(v)) << c.name << ", vertex " << v;
        ASSERT_TRUE(host::undo());
        for (unsigned v = 0; v < 9; ++v)
            EXPECT_EQ(blendWeight(v), before) << c.name << ", vertex " << v;
        host::flushUndo();
        top->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
    }
}

TEST_F(WeightEdits, SettingWeightsWithoutUndoTakesEffectAndIsNotQueued)
{
    SkinLayer* top = layer("top");
    const auto set = setLayerWeights(*top, arrayOf(std::vector<double>(9, 0.25)), 0);
    set->undoable = false;
    ASSERT_TRUE(run(set).status);
    EXPECT_EQ(host::undoQueueLength(), 0u);
    for (unsigned v = 0; v < 9; ++v)
        EXPECT_EQ(*top->weights.getLogicalInfluence(0, v), 0.25) << v;
}

TEST_F(WeightEdits, WithoutASkinClusterAnyLogicalInfluenceCanBeSet)
{
    auto unbound = boost::make_shared<SkinLayerManager>();
    unbound->setMeshVertCount(9);
    SkinLayer* loose = unbound->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    loose->setParent(unbound->rootLayer, LAST);
    ASSERT_TRUE(runWith(setLayerWeights(*loose, arrayOf(std::vector<double>(9, 0.5)), 7), unbound).status)
        << ChangeCommand::lastError;
    for (unsigned v = 0; v < 9; ++v)
        EXPECT_EQ(*loose->weights.getLogicalInfluence(7, v), 0.5) << v;
    ASSERT_TRUE(host::undo());
    for (unsigned v = 0; v < 9; ++v)
        EXPECT_EQ(*loose->weights.getLogicalInfluence(7, v), 0.0) << v;
}

// ---------------------------------------------------------------------------- refusals

TEST_F(WeightEdits, BadTargetsListsAndEditsOfMixedWeightsAreRefusedWithNothingChanged)
{
    // base, group (with a child; its weights are their mix; it has a mask), top (a leaf with a mask).
    SkinLayer* group = layer("group");
    setWeights(layer("inside", group), {{0, [](unsigned) { return 0.5; }}});
    group->mask.resize(9, 0.5);
    SkinLayer* top = layer("top");
    setWeights(top, {{1, [](unsigned v) { return 0.0625 * v; }}});
    top->mask.resize(9, 0.75);
    base->dqWeights.resize(9, 0.25);
    base->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ);
    auto other = boundManager();
    SkinLayer* foreign = other->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);

    const MDoubleArray full = arrayOf(std::vector<double>(9, 0.5));
    std::vector<double> withNan(9, 0.5);
    withNan[3] = std::nan("");
    const auto mixed = [](const char* edit, const char* name) {
        return std::string("cannot ") + edit + " of layer \"" + name +
               "\": a layer with children holds the mix of its children";
    };
    const auto flood = [&](SkinLayer& target, int paintTarget, int mode, double intensity) {
        return [&target, paintTarget, mode, intensity]() -> ChangePtr {
            target.setCurrPaintTarget(paintTarget);
            SkinLayerPaintGlobals::currentPaintMode = static_cast<SkinLayerPaintGlobals::PaintMode>(mode);
            SkinLayerPaintGlobals::brushIntensity = intensity;
            return floodWeights(target);
        };
    };
    const auto mirror = [&](SkinLayer& target, bool validMap, bool weights, bool dq) {
        return [this, &target, validMap, weights, dq]() -> ChangePtr {
            manager->mirrorAssoc.influences.clear();
            if (validMap)
                manager->configureInfluenceMirror({{0, 1}, {1, 0}});
            const auto change = mirrorLayer(target);
            change->setup.mirrorLayerWeights = weights;
            change->setup.mirrorLayerMask = false;
            change->setup.mirrorLayerDq = dq;
            return change;
        };
    };
    const auto prune = [](SkinLayer& target, bool weights) {
        return [&target, weights]() -> ChangePtr {
            return pruneWeights(target, 0.75, weights, true);
        };
    };
    const std::string rootName = root().getName().asChar();

    struct Case {
        const char* what;
        std::function<ChangePtr()> make;
        MStatus::MStatusCode status;
        std::string error;
    };
    const MStatus::MStatusCode INVALID = MStatus::kInvalidParameter;
    const Case cases[] = {
        {"set without target", [&] { return setLayerWeights(*top, full, SkinLayer::PAINT_TARGET_UNDEFINED); },
         INVALID, "no paint target to set weights for (an influence index, \"mask\" or \"dq\")"},
        {"set an unknown target", [&] { return setLayerWeights(*top, full, -4); }, MStatus::kFailure,
         "unrecognised paint target -4 (an influence index, -2 for the mask or -3 for the blend weights)"},
        {"unset an influence", [&] { return setLayerWeights(*top, MDoubleArray(), 1); }, INVALID,
         "Cannot unset weights for an influence"},
        {"set one value short", [&] { return setLayerWeights(*top, arrayOf(std::vector<double>(8, 0.5)), 1); },
         INVALID, "Invalid vertex count"},
        {"set a mask one value long",
         [&] { return setLayerWeights(*top, arrayOf(std::vector<double>(10, 0.5)), SkinLayer::PAINT_TARGET_MASK); },
         INVALID, "Invalid vertex count"},
        {"set an influence the skin cluster lacks", [&] { return setLayerWeights(*top, full, 2); }, INVALID,
         "Skin cluster does not have provided logical influence"},
        {"set a value that is not a number",
         [&] { return setLayerWeights(*top, arrayOf(withNan), SkinLayer::PAINT_TARGET_MASK); }, INVALID,
         "the weight of vertex 3 is not a number"},
        {"set another manager's layer", [&] { return setLayerWeights(*foreign, full, 0); }, INVALID,
         "the layer does not belong to the mesh's layers"},
        {"set a group's influence", [&] { return setLayerWeights(*group, full, 0); }, INVALID,
         mixed("set the weights", "group")},
        {"set the root's blend weights", [&] { return setLayerWeights(root(), full, SkinLayer::PAINT_TARGET_DQ); },
         INVALID, mixed("set the weights", rootName.c_str())},
        // 0 lies within the paint operations' value range but names none.
        {"flood with no paint operation", flood(*top, 1, 0, 0.5), INVALID, "cannot flood with paint operation 0"},
        {"flood with an intensity that is not finite", flood(*top, 1, SkinLayerPaintGlobals::pmAdd, HUGE_VAL),
         INVALID, "cannot flood with intensity inf"},
        {"flood an unknown target", flood(*top, -5, SkinLayerPaintGlobals::pmReplace, 0.5), MStatus::kFailure,
         "unrecognised paint target -5 (an influence index, -2 for the mask or -3 for the blend weights)"},
        {"flood a group's influence", flood(*group, 0, SkinLayerPaintGlobals::pmReplace, 0.5), INVALID,
         mixed("flood the weights", "group")},
        {"smooth a group without target",
         flood(*group, SkinLayer::PAINT_TARGET_UNDEFINED, SkinLayerPaintGlobals::pmSmooth, 0.5), INVALID,
         mixed("flood the weights", "group")},
        {"transparency to mask of a group", [&] { return transparencyToMask(*group); }, INVALID,
         mixed("turn the transparency into the mask", "group")},
        {"mask to transparency of a group", [&] { return maskToTransparency(*group); }, INVALID,
         mixed("turn the mask into transparency", "group")},
        {"mirror with an invalid influence map", mirror(*top, false, true, false), INVALID,
         "failed to mirror (mirror configuration is invalid)"},
        {"mirror a group's weights", mirror(*group, true, true, false), INVALID, mixed("mirror the weights", "group")},
        {"mirror the root's blend weights", mirror(root(), true, false, true), INVALID,
         mixed("mirror the blend weights", rootName.c_str())},
        {"prune a group's weights", prune(*group, true), INVALID, mixed("prune the weights", "group")},
        {"merge onto a group", [&] { return mergeLayer(*top); }, INVALID,
         "cannot merge layer \"top\" down onto layer \"group\": a layer with children holds the mix of its children"},
        {"merge the root", [&] { return mergeLayer(root()); }, INVALID,
         "the root layer can't be moved or removed"},
    };
    PaintSettingsScope settings;
    for (const Case& c : cases) {
        const MeshState before = meshState();
        const host::CommandOutcome outcome = run(c.make());
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_EQ(ChangeCommand::lastError, c.error) << c.what;
        EXPECT_TRUE(meshState() == before) << c.what;
        EXPECT_EQ(childNames(root()), "base group top") << c.what;
        EXPECT_EQ(host::undoQueueLength(), 0u) << c.what;
    }
    // What may be edited of a group: its mask, a mask prune, smoothing its mask.
    ASSERT_TRUE(run(setLayerWeights(*group, full, SkinLayer::PAINT_TARGET_MASK)).status);
    ASSERT_TRUE(run(prune(*group, false)()).status);
    ASSERT_TRUE(run(flood(*group, SkinLayer::PAINT_TARGET_MASK, SkinLayerPaintGlobals::pmSmooth, 0.5)()).status);
    EXPECT_EQ(host::undoQueueLength(), 3u);
}

// ---------------------------------------------------------------------------- snapshots and floods

TEST_F(WeightEdits, ASnapshotBracketTakesBackAndRedoesEditsMadeOutsideTheUndoQueue)
{
    SkinLayer* top = layer("top");
    setWeights(top, {{0, [](unsigned v) { return 0.0625 * v; }}, {1, [](unsigned) { return 0.25; }}});
    const MeshState before = meshState();
    ASSERT_TRUE(run(createLayerWeightsSnapshot(*top)).status);
    EXPECT_TRUE(meshState() == before);

    // Edits without undo: an influence, a first mask, first blend weights.
    for (int target : {1, SkinLayer::PAINT_TARGET_MASK, SkinLayer::PAINT_TARGET_DQ}) {
        const auto set = setLayerWeights(*top, arrayOf(std::vector<double>(9, 0.375)), target);
        set->undoable = false;
        ASSERT_TRUE(run(set).status) << target;
    }
    ASSERT_EQ(host::undoQueueLength(), 1u);
    const MeshState after = meshState();
    ASSERT_FALSE(after == before);

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(host::undo());
        EXPECT_TRUE(meshState() == before) << round;
        EXPECT_FALSE(top->mask.isInitialized()) << round;
        ASSERT_TRUE(host::redo());
        EXPECT_TRUE(meshState() == after) << round;
    }
}

TEST_F(WeightEdits, FloodingReplacesTheTargetOfEverySelectedVertexWithTheOperationTakenWhenItRan)
{
    PaintSettingsScope settings;
    SkinLayerPaintGlobals::redistributeRemovedWeight = true;
    SkinLayer* top = layer("top");
    top->setCurrPaintTarget(0);
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> softSelection; // vertex, weight; none selected when empty
    };
    const Case cases[] = {
        {"nothing selected", {}},
        {"a soft selection", {{1, 0.5f}, {2, 1.0f}, {6, 0.25f}}},
    };
    for (const Case& c : cases) {
        setWeights(top, {{0, [](unsigned) { return 0.5; }}, {1, [](unsigned) { return 0.5; }}});
        MSelectionList selection;
        if (!c.softSelection.empty()) {
            MFnSingleIndexedComponent fn;
            MObject vertices = fn.create(MFn::kMeshVertComponent);
            for (unsigned i = 0; i < c.softSelection.size(); ++i) {
                fn.addElement(c.softSelection[i].first);
                fn.setWeight(static_cast<int>(i), MWeight(c.softSelection[i].second));
            }
            selection.add(pathTo(scene.plane.shape), vertices);
        }
        host::setRichSelection(selection);
        host::setSoftSelection(!c.softSelection.empty());
        SkinLayerPaintGlobals::currentPaintMode = SkinLayerPaintGlobals::pmReplace;
        SkinLayerPaintGlobals::brushIntensity = 0.25;

        const MeshState before = meshState();
        ASSERT_TRUE(run(floodWeights(*top)).status) << c.name << ": " << ChangeCommand::lastError;
        for (unsigned v = 0; v < 9; ++v) {
            double w = c.softSelection.empty() ? 1.0 : 0.0;
            for (const auto& selected : c.softSelection)
                if (selected.first == static_cast<int>(v))
                    w = selected.second;
            // Replace: 0.5 (1 - w) + 0.25 w; the removed weight goes to influence 1.
            const double painted = 0.5 * (1 - w) + 0.25 * w;
            EXPECT_EQ(*top->weights.getLogicalInfluence(0, v), painted) << c.name << ", vertex " << v;
            EXPECT_EQ(*top->weights.getLogicalInfluence(1, v), 1 - painted) << c.name << ", vertex " << v;
        }
        const MeshState applied = meshState();

        // Redo floods with the operation and intensity of the first run, not the current ones.
        SkinLayerPaintGlobals::currentPaintMode = SkinLayerPaintGlobals::pmAdd;
        SkinLayerPaintGlobals::brushIntensity = 0.75;
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(host::undo());
            EXPECT_TRUE(meshState() == before) << c.name << ", undo " << round;
            ASSERT_TRUE(host::redo());
            EXPECT_TRUE(meshState() == applied) << c.name << ", redo " << round;
        }
        host::flushUndo();
    }
}

// ---------------------------------------------------------------------------- mask and transparency

TEST_F(WeightEdits, TransparencyTurnsIntoTheMaskAndBackAndEachIsUndoneExactly)
{
    // Rows sum to 0.5, 0.25 at vertex 4 and 0 at vertex 8, which takes its neighbours' normalised row.
    SkinLayer* top = layer("top");
    const auto half = [](unsigned v) { return v == 4 ? 0.125 : v == 8 ? 0.0 : 0.25; };
    setWeights(top, {{0, half}, {1, half}});

    expectExactUndoRedo(transparencyToMask(*top), "transparency to mask");
    for (unsigned v = 0; v < 9; ++v) {
        EXPECT_EQ(top->mask.getWeight(v), 2 * half(v)) << v;
        EXPECT_EQ(*top->weights.getLogicalInfluence(0, v), 0.5) << v;
        EXPECT_EQ(*top->weights.getLogicalInfluence(1, v), 0.5) << v;
    }

    expectExactUndoRedo(maskToTransparency(*top), "mask to transparency");
    EXPECT_FALSE(top->mask.isInitialized());
    for (unsigned v = 0; v < 9; ++v) {
        EXPECT_EQ(*top->weights.getLogicalInfluence(0, v), half(v)) << v;
        EXPECT_EQ(*top->weights.getLogicalInfluence(1, v), half(v)) << v;
    }

    // Without a mask there is nothing to turn into transparency.
    const MeshState without = meshState();
    ASSERT_TRUE(run(maskToTransparency(*top)).status);
    EXPECT_TRUE(meshState() == without);
    ASSERT_TRUE(host::undo());
    EXPECT_TRUE(meshState() == without);
}

// ---------------------------------------------------------------------------- mirroring

TEST_F(WeightEdits, MirroringGivesOneSideTheOtherSidesSwappedWeightsAndIsUndoneExactly)
{
    // The base layer's rows (a, 1 - a), a = (v % 5) / 4, are not symmetric; the joints swap.
    manager->configureInfluenceMirror({{0, 1}, {1, 0}});
    MPointArray points;
    MFnMesh(manager->inputMesh).getPoints(points, MSpace::kObject);
    const std::vector<double> original = planeWeights();
    struct Case {
        const char* name;
        bool guessDirection;
        bool negativeSideTakes; // else the positive side takes the negative side's image
    };
    const Case cases[] = {
        {"the default direction", false, true},
        // Without a paint stroke the last stroke's side is 0, not positive.
        {"a guessed direction without a stroke", true, false},
    };
    for (const Case& c : cases) {
        setWeights(base, {{0, [&](unsigned v) { return original[2 * v]; }},
                          {1, [&](unsigned v) { return original[2 * v + 1]; }}});
        const auto change = mirrorLayer(*base);
        change->setup.guessDirection = c.guessDirection;
        change->setup.mirrorLayerMask = false;
        change->setup.mirrorLayerDq = false;
        expectExactUndoRedo(change, c.name);
        for (unsigned v = 0; v < 9; ++v) {
            const bool takes = c.negativeSideTakes ? points[v].x <= 0.0 : points[v].x > 0.0;
            const int r = reflectedVertex(points, v, 0);
            ASSERT_GE(r, 0) << v;
            const unsigned from = takes ? static_cast<unsigned>(r) : v;
            EXPECT_NEAR(*base->weights.getLogicalInfluence(0, v), original[2 * from + (takes ? 1 : 0)], 1e-12)
                << c.name << ", vertex " << v;
            EXPECT_NEAR(*base->weights.getLogicalInfluence(1, v), original[2 * from + (takes ? 0 : 1)], 1e-12)
                << c.name << ", vertex " << v;
        }
    }
}

// ---------------------------------------------------------------------------- transfer, merge, prune

TEST_F(WeightEdits, UndoingATransferDetachesTheCreatedLayersAndRedoAttachesTheSameOnesInOrder)
{
    SkinLayer* one = layer("one");
    setWeights(one, {{0, [](unsigned v) { return 0.125 * (v % 4); }}});
    setWeights(layer("nested", one), {{1, [](unsigned) { return 0.25; }}});
    SkinLayer* two = layer("two");
    setWeights(two, {{1, [](unsigned v) { return 0.0625 * v; }}});
    two->mask.resize(9, 0.5);

    host::PlaneOptions options;
    options.name = "pPlane2";
    options.subdivisionsX = 2;
    options.subdivisionsY = 2;
    const host::MeshNodes other = host::polyPlane(options);
    std::vector<double> otherWeights;
    for (unsigned v = 0; v < 9; ++v)
        otherWeights.insert(otherWeights.end(), {0.75, 0.25});
    MObject otherSkinCluster = host::bindSkin(other.shape, scene.joints, otherWeights);

    enum Target { WITH_A_LAYER, EMPTIED, NEVER_LAYERED };
    struct Case {
        const char* name;
        Target target;
    };
    const Case cases[] = {
        {"a target with a layer", WITH_A_LAYER},
        // The root keeps the removed layer's mix, and the skin cluster shows it.
        {"a target whose layer was removed", EMPTIED},
        // The skin cluster holds its own weights, which the tree has nothing to mix back from.
        {"a target that never had a layer", NEVER_LAYERED},
    };
    for (const Case& c : cases) {
        MIntArray influences;
        influences.append(0);
        influences.append(1);
        MDoubleArray bound = arrayOf(otherWeights);
        ASSERT_TRUE(MFnSkinCluster(otherSkinCluster)
                        .setWeights(pathTo(other.shape), MObject::kNullObj, influences, bound, false));
        auto target = boost::make_shared<SkinLayerManager>();
        MObject otherShape = other.shape;
        target->setTargetMesh(otherShape);
        target->setSkinCluster(otherSkinCluster);
        if (c.target != NEVER_LAYERED) {
            SkinLayer* kept = target->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
            kept->setName("kept");
            kept->initializeFromSkinCluster();
            kept->setParent(target->rootLayer, LAST);
            setWeights(kept, {{1, [](unsigned v) { return 0.125 * (v % 8); }}});
            if (c.target == EMPTIED)
                kept->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
        }
        const auto observe = [&] { return meshStateOf(*target, other.shape, otherSkinCluster); };
        const MeshState before = observe();
        const std::string keptNames = c.target == WITH_A_LAYER ? "kept" : "";

        const auto transfer = transferWeights(target, {{0, 0}, {1, 1}}, VERTEX_TRANSFER_VERTEX_ID);
        ASSERT_TRUE(run(transfer).status) << c.name << ": " << ChangeCommand::lastError;
        const std::vector<SkinLayer*> created = transfer->createdLayers;
        ASSERT_EQ(created.size(), 4u) << c.name;
        EXPECT_EQ(childNames(*target->rootLayer), keptNames + (keptNames.empty() ? "" : " ") + "base one two")
            << c.name;
        EXPECT_EQ(created[2]->getParent(), created[1]) << c.name;
        EXPECT_EQ(listOf(created[3]->mask), std::vector<double>(9, 0.5)) << c.name;
        const MeshState applied = observe();
        ASSERT_FALSE(applied == before) << c.name;
        target->setCurrentLayer(created[2]);

        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(host::undo()) << c.name;
            EXPECT_TRUE(observe() == before) << c.name << ", undo " << round;
            EXPECT_EQ(childNames(*target->rootLayer), keptNames) << c.name;
            EXPECT_EQ(target->currentLayer, nullptr) << c.name;
            EXPECT_EQ(created[2]->getParent(), created[1]) << c.name;
            ASSERT_TRUE(host::redo()) << c.name;
            EXPECT_TRUE(observe() == applied) << c.name << ", redo " << round;
            const std::vector<SkinLayer*>& children = target->rootLayer->getChildren();
            EXPECT_EQ(std::vector<SkinLayer*>(children.end() - 3, children.end()),
                      (std::vector<SkinLayer*>{created[0], created[1], created[3]}))
                << c.name;
        }
        host::flushUndo();
    }
}

TEST_F(WeightEdits, MergingALayerDownAndUndoingPutsItAndTheSiblingsWeightsBack)
{
    // top holds 0.5 of influence 0 over base's (a, 1 - a): merged, base becomes (0.5 a + 0.5, 0.5 (1 - a)).
    const std::vector<double> original = planeWeights();
    struct Case {
        const char* name;
        bool mergeFirst;
        const char* remaining;
    };
    const Case cases[] = {
        {"the first child, removed without merging", true, "top"},
        {"a layer merged onto the one below", false, "base"},
    };
    for (const Case& c : cases) {
        manager = boundManager();
        base = layer("base");
        setWeights(base, {{0, [&](unsigned v) { return original[2 * v]; }},
                          {1, [&](unsigned v) { return original[2 * v + 1]; }}});
        SkinLayer* top = layer("top");
        setWeights(top, {{0, [](unsigned) { return 0.5; }}});

        expectExactUndoRedo(mergeLayer(c.mergeFirst ? *base : *top), c.name);
        EXPECT_EQ(childNames(root()), c.remaining) << c.name;
        for (unsigned v = 0; v < 9; ++v) {
            const double a = original[2 * v];
            EXPECT_EQ(*base->weights.getLogicalInfluence(0, v), c.mergeFirst ? a : 0.5 * a + 0.5) << c.name << v;
            EXPECT_EQ(*base->weights.getLogicalInfluence(1, v), c.mergeFirst ? 1 - a : 0.5 * (1 - a)) << c.name << v;
        }
    }
}

TEST_F(WeightEdits, PruningZeroesWeightsOrMaskValuesAtOrBelowTheThresholdAndUndoRestoresThem)
{
    // Rows by v % 3: (0.01, 0.49), (0.0078125, 0.5), (0.25, 0.25); the mask 0.01 or 0.5.
    const auto first = [](unsigned v) { return v % 3 == 0 ? 0.01 : v % 3 == 1 ? 0.0078125 : 0.25; };
    const auto second = [](unsigned v) { return v % 3 == 0 ? 0.49 : v % 3 == 1 ? 0.5 : 0.25; };
    const auto maskValue = [](unsigned v) { return v % 2 ? 0.5 : 0.01; };
    struct Case {
        const char* name;
        bool pruneWeights;
        bool pruneMask;
        bool withMask;
    };
    const Case cases[] = {
        {"weights", true, false, true},
        {"mask", false, true, true},
        {"weights and mask", true, true, true},
        {"weights and the mask of a layer without one", true, true, false},
        {"only the mask of a layer without one", false, true, false},
    };
    for (const Case& c : cases) {
        SkinLayer* top = layer(c.name);
        setWeights(top, {{0, first}, {1, second}});
        if (c.withMask) {
            top->mask.resize(9, 0.0);
            for (unsigned v = 0; v < 9; ++v)
                top->mask.setWeight(v, maskValue(v));
            top->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
        }
        const MeshState before = meshState();
        const MeshState applied = expectExactUndoRedo(pruneWeights(*top, 0.01, c.pruneWeights, c.pruneMask), c.name);
        if (!c.pruneWeights && !c.withMask) {
            EXPECT_TRUE(applied == before) << c.name;
        }
        for (unsigned v = 0; v < 9; ++v) {
            const double sum = first(v) + second(v);
            const bool pruned = c.pruneWeights && v % 3 != 2;
            EXPECT_EQ(*top->weights.getLogicalInfluence(0, v), pruned ? 0.0 : first(v)) << c.name << v;
            EXPECT_NEAR(*top->weights.getLogicalInfluence(1, v), pruned ? sum : second(v), 1e-15) << c.name << v;
            if (c.withMask) {
                EXPECT_EQ(top->mask.getWeight(v), c.pruneMask && v % 2 == 0 ? 0.0 : maskValue(v)) << c.name << v;
            }
        }
        EXPECT_EQ(top->mask.isInitialized(), c.withMask) << c.name;
        top->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
    }
}
